// Cell references of the A1 form.

#include "xlsx/classeur.hpp"

#include <cctype>

namespace dorvane::xlsx {

// Columns count in base 26 without a zero digit, so one is taken off before both the remainder and
// the division. 28 gives remainder 1, "B", then 27 / 26 = 1, "A": "AB". Zero or a negative number
// gives an empty text.
std::string lettre_colonne(int colonne) {
  std::string lettres;
  while (colonne > 0) {
    int reste = (colonne - 1) % 26;
    lettres.insert(lettres.begin(), static_cast<char>('A' + reste));
    colonne = (colonne - 1) / 26;
  }
  return lettres;
}

std::optional<int> numero_colonne(std::string_view lettres) {
  // With three letters at most, n stays at or below 18278 and cannot overflow before the check
  // against COLONNES_MAX.
  if (lettres.empty() || lettres.size() > 3) return std::nullopt;
  int n = 0;
  for (char ch : lettres) {
    if (!std::isalpha(static_cast<unsigned char>(ch))) return std::nullopt;
    n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 1);
  }
  if (n > COLONNES_MAX) return std::nullopt;
  return n;
}

std::string texte_adresse(Adresse adresse) {
  return lettre_colonne(adresse.colonne) + std::to_string(adresse.ligne);
}

std::optional<Adresse> lire_adresse(std::string_view texte) {
  std::size_t i = 0;
  if (i < texte.size() && texte[i] == '$') ++i;
  std::size_t debut_lettres = i;
  while (i < texte.size() && std::isalpha(static_cast<unsigned char>(texte[i]))) ++i;
  auto colonne = numero_colonne(texte.substr(debut_lettres, i - debut_lettres));
  if (i < texte.size() && texte[i] == '$') ++i;
  std::size_t debut_chiffres = i;
  long ligne = 0;
  // Reading stops once the row passes LIGNES_MAX, so a long run of digits cannot overflow; the
  // check below then refuses the text.
  while (i < texte.size() && std::isdigit(static_cast<unsigned char>(texte[i])) &&
         ligne <= LIGNES_MAX)
    ligne = ligne * 10 + (texte[i++] - '0');
  if (!colonne || i == debut_chiffres || i != texte.size() || ligne < 1 || ligne > LIGNES_MAX)
    return std::nullopt;
  return Adresse{static_cast<int>(ligne), *colonne};
}

std::string texte_plage(const Plage& plage) {
  if (plage.debut == plage.fin) return texte_adresse(plage.debut);
  return texte_adresse(plage.debut) + ":" + texte_adresse(plage.fin);
}

std::optional<Plage> lire_plage(std::string_view texte) {
  auto deux_points = texte.find(':');
  auto debut = lire_adresse(texte.substr(0, deux_points));
  if (!debut) return std::nullopt;
  // Without a colon, substr(0, npos) above has read the whole text: one cell is a range of itself.
  if (deux_points == std::string_view::npos) return Plage{*debut, *debut};
  auto fin = lire_adresse(texte.substr(deux_points + 1));
  if (!fin) return std::nullopt;
  // The corners may come in either order: "C5:A2" and "A5:C2" both become A2:C5.
  return Plage{{std::min(debut->ligne, fin->ligne), std::min(debut->colonne, fin->colonne)},
               {std::max(debut->ligne, fin->ligne), std::max(debut->colonne, fin->colonne)}};
}

}  // namespace dorvane::xlsx
