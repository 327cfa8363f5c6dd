// Reading a measurement file into rows: CSV texts and the first sheet of an XLSX workbook.

#include "mesures/mesures.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "commun/archive_zip.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane::mesures {

namespace {

const char* const MESSAGE_ILLISIBLE = "Fichier de mesures illisible.";

std::string message_lignes() {
  return "Fichier de mesures trop long (au plus " + std::to_string(LIGNES_MAX) + " lignes).";
}
std::string message_colonnes() {
  return "Fichier de mesures trop large (au plus " + std::to_string(COLONNES_MAX) + " colonnes).";
}
std::string message_cellule() {
  return "Cellule trop longue dans le fichier de mesures (au plus " +
         std::to_string(CELLULE_MAX_OCTETS) + " octets).";
}

// Walks the text one sequence at a time: the lead byte gives the length n, and the n - 1 bytes
// after it must look like 10xxxxxx. A Windows-1252 "été" (E9 74 E9) fails at once: E9 announces
// three bytes but 74 is no continuation byte, so lire_csv falls back to depuis_cp1252. Plain ASCII
// and an empty text pass.
bool utf8_valide(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    // The length test must come before the loop below, which would otherwise read past the end on
    // a sequence cut short.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (n == 2 && c < 0xC2) return false;  // overlong
    i += n;
  }
  return true;
}

// Windows-1252 bytes 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char32_t, 32> CP1252 = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Appends p as UTF-8. Three bytes are the longest form needed, since the callers' code points come
// from a byte or from CP1252 and stay below 0x10000. Byte 0x80 maps to U+20AC and comes out as E2
// 82 AC; 0xE9 comes out as C3 A9.
void ajouter_point(std::string& sortie, char32_t p) {
  if (p < 0x80) {
    sortie += static_cast<char>(p);
  } else if (p < 0x800) {
    sortie += static_cast<char>(0xC0 | (p >> 6));
    sortie += static_cast<char>(0x80 | (p & 0x3F));
  } else {
    sortie += static_cast<char>(0xE0 | (p >> 12));
    sortie += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (p & 0x3F));
  }
}

std::string depuis_cp1252(std::string_view s) {
  std::string sortie;
  sortie.reserve(s.size() + s.size() / 4);
  for (char octet : s) {
    const auto c = static_cast<unsigned char>(octet);
    ajouter_point(sortie, c >= 0x80 && c < 0xA0 ? CP1252[c - 0x80] : static_cast<char32_t>(c));
  }
  return sortie;
}

// The separator the first row holds most of, outside quotes; ";" wins ties,
// the usual form where the decimal mark is a comma.
char separateur(std::string_view texte) {
  std::size_t pv = 0, tab = 0, virgule = 0;
  bool guillemets = false;
  for (char c : texte) {
    // A doubled quote flips the flag twice and so leaves it unchanged. Line breaks inside quotes
    // do not end the first row.
    if (c == '"') guillemets = !guillemets;
    if (guillemets) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ';') ++pv;
    if (c == '\t') ++tab;
    if (c == ',') ++virgule;
  }
  // Both >= tests put ";" first: "a;b,c" counts one of each and gives ";". A row with no candidate
  // at all also gives ";".
  if (pv >= tab && pv >= virgule && pv > 0) return ';';
  if (tab >= virgule && tab > 0) return '\t';
  return virgule > 0 ? ',' : ';';
}

bool ligne_vide(const std::vector<Saisie>& ligne) {
  return std::all_of(ligne.begin(), ligne.end(), [](const Saisie& c) {
    if (std::holds_alternative<std::monostate>(c)) return true;
    // A number makes t null, so the row counts as filled, even for 0.
    const std::string* t = std::get_if<std::string>(&c);
    return t && t->find_first_not_of(" \t") == std::string::npos;
  });
}

// Adds a finished row, keeping the bounds.
void garder(Tableau& tableau, std::vector<Saisie>&& ligne, std::size_t numero) {
  if (ligne_vide(ligne)) return;
  if (ligne.size() > COLONNES_MAX) throw ErreurMesures(message_colonnes());
  // Tested before the push, so LIGNES_MAX + 1 rows fit: the header row and LIGNES_MAX data rows.
  // Empty rows have already returned and do not count.
  if (tableau.lignes.size() > LIGNES_MAX) throw ErreurMesures(message_lignes());
  tableau.lignes.push_back(std::move(ligne));
  tableau.numeros.push_back(numero);
}

// What the package really holds, decompressed, before the workbook layer (whose
// bounds are a template's) reads it whole: a small upload may expand a lot.
void verifier_paquet(const std::filesystem::path& chemin) {
  try {
    const ArchiveLue archive(chemin, XLSX_MEMBRES_MAX);
    // One budget shared by the whole package: after a member of 10 MiB the next one is read with
    // 54 MiB left. The pieces are counted and dropped.
    std::uint64_t reste = XLSX_DECOMPRESSE_MAX;
    for (std::size_t i = 0; i < archive.entrees().size(); ++i) {
      std::uint64_t lu = 0;
      archive.lire(i, reste, [&](std::string_view piece) { lu += piece.size(); });
      reste -= lu;
    }
  } catch (const ErreurArchive&) {
    throw ErreurMesures(MESSAGE_ILLISIBLE);
  }
}

Saisie cellule_de(const xlsx::Valeur& valeur) {
  if (const auto* e = std::get_if<std::int64_t>(&valeur)) return *e;
  if (const auto* r = std::get_if<double>(&valeur)) return *r;
  if (const auto* t = std::get_if<std::string>(&valeur)) return *t;
  if (const auto* riche = std::get_if<xlsx::TexteRiche>(&valeur)) {
    std::string texte;
    // The formatting runs are joined with nothing between them, so a value split across two fonts
    // reads as one text.
    for (const auto& f : *riche) texte += f.texte;
    return texte;
  }
  if (const auto* b = std::get_if<bool>(&valeur)) return std::string(*b ? "VRAI" : "FAUX");
  return std::monostate{};
}

// Where the header row is, once the rows are read.
Tableau avec_entete(Tableau tableau) {
  const std::size_t fin = std::min(tableau.lignes.size(), ENTETE_RECHERCHE);
  for (std::size_t k = 0; k < fin; ++k) {
    // Set before the call because entetes() reads the row that `entete` points to.
    tableau.entete = k;
    const Colonnes c = colonnes_proposees(entetes(tableau));
    if (c.num && c.mesure) return tableau;
  }
  // No row named both columns, or there are no rows; the loop has moved the index, so it has to go
  // back to 0.
  tableau.entete = 0;
  return tableau;
}

}  // namespace

Tableau lire_csv(std::string_view octets) {
  if (octets.starts_with("\xEF\xBB\xBF")) octets.remove_prefix(3);
  const std::string texte = utf8_valide(octets) ? std::string(octets) : depuis_cp1252(octets);
  const char sep = separateur(texte);
  Tableau tableau;
  std::vector<Saisie> ligne;
  std::string champ;
  bool guillemets = false, cite = false;
  std::size_t numero = 1, debut_ligne = 1;
  const auto finir_champ = [&] {
    if (champ.size() > CELLULE_MAX_OCTETS) throw ErreurMesures(message_cellule());
    // Tested before the cell is added: the 256th is accepted, the 257th refused.
    if (ligne.size() >= COLONNES_MAX) throw ErreurMesures(message_colonnes());
    // A quoted empty field stays an empty text; an unquoted one becomes an empty cell.
    if (champ.empty() && !cite)
      ligne.emplace_back(std::monostate{});
    else
      ligne.emplace_back(champ);
    champ.clear();
    cite = false;
  };
  const auto finir_ligne = [&] {
    finir_champ();
    garder(tableau, std::move(ligne), debut_ligne);
    // garder() returns without moving the cells of an empty row, so they must be cleared here or
    // they would run into the next row.
    ligne.clear();
    debut_ligne = numero;
  };
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    if (guillemets) {
      if (c == '"') {
        // Two quotes inside a quoted field stand for one: "a""b" reads as a"b. The second is
        // skipped so that it does not close the field.
        if (i + 1 < texte.size() && texte[i + 1] == '"') {
          champ += '"';
          ++i;
        } else {
          guillemets = false;
        }
      } else {
        if (c == '\n') ++numero;
        champ += c;
      }
      // Checked as the text grows, so an unclosed quote stops at the bound instead of swallowing
      // the rest of the file.
      if (champ.size() > CELLULE_MAX_OCTETS) throw ErreurMesures(message_cellule());
      continue;
    }
    // A quote opens a quoted field only when nothing but blanks precede it, and those blanks are
    // dropped. Elsewhere it is an ordinary character, as in 12"3.
    if (c == '"' && champ.find_first_not_of(" \t") == std::string::npos) {
      champ.clear();
      guillemets = cite = true;
    } else if (c == sep) {
      finir_champ();
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line end; a lone CR or LF counts too.
      if (c == '\r' && i + 1 < texte.size() && texte[i + 1] == '\n') ++i;
      ++numero;
      finir_ligne();
    } else {
      champ += c;
      if (champ.size() > CELLULE_MAX_OCTETS) throw ErreurMesures(message_cellule());
    }
  }
  if (guillemets) throw ErreurMesures(MESSAGE_ILLISIBLE);
  // Keeps a last row that has no line end. After a final line end all three are empty and no row
  // is added; `cite` covers a last row made of "" alone.
  if (!champ.empty() || !ligne.empty() || cite) finir_ligne();
  return avec_entete(std::move(tableau));
}

Tableau lire_xlsx(const std::filesystem::path& chemin) {
  verifier_paquet(chemin);
  Tableau tableau;
  try {
    xlsx::Classeur classeur = xlsx::Classeur::ouvrir(chemin);
    xlsx::Feuille feuille = classeur.feuille(std::size_t{0});
    const int lignes = feuille.derniere_ligne();
    const int colonnes = feuille.derniere_colonne();
    if (colonnes > static_cast<int>(COLONNES_MAX)) throw ErreurMesures(message_colonnes());
    // Empty rows are dropped, but each one read costs a pass over the columns.
    if (lignes > static_cast<int>(2 * LIGNES_MAX + 1)) throw ErreurMesures(message_lignes());
    for (int l = 1; l <= lignes; ++l) {
      std::vector<Saisie> ligne;
      for (int c = 1; c <= colonnes; ++c) {
        Saisie cellule = cellule_de(feuille.valeur_affichee({l, c}));
        if (const auto* t = std::get_if<std::string>(&cellule); t && t->size() > CELLULE_MAX_OCTETS)
          throw ErreurMesures(message_cellule());
        ligne.push_back(std::move(cellule));
      }
      // The sheet's own row number is passed, so dropping empty rows does not shift the numbers.
      garder(tableau, std::move(ligne), static_cast<std::size_t>(l));
    }
  } catch (const xlsx::ErreurClasseur&) {
    throw ErreurMesures(MESSAGE_ILLISIBLE);
  }
  return avec_entete(std::move(tableau));
}

}  // namespace dorvane::mesures
