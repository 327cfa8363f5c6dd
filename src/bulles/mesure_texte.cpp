/*
 * Measures text in the two Helvetica fonts and wraps notes into lines. Widths are added up as
 * whole thousandths of the type size and become points only when compared or returned. Measuring,
 * wrapping and byte output all go through octet_winansi with the same "?" fallback, so a character
 * is measured as it will be drawn.
 */
#include "bulles/mesure_texte.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "bulles/metriques_polices.hpp"
#include "commun/utf8.hpp"

namespace dorvane {
namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 where the byte is undefined.
constexpr std::array<char32_t, 32> SPECIAUX_1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char32_t POINTS_DE_SUSPENSION = 0x2026;

const std::array<std::uint16_t, 256>& table(Police police) {
  return police == Police::helvetica ? LARGEURS_HELVETICA : LARGEURS_HELVETICA_BOLD;
}

unsigned char octet_ou_question(char32_t point) {
  return octet_winansi(point).value_or(static_cast<unsigned char>('?'));
}

// Thousandths of the type size, summed as integers so that the result does not
// depend on the order of additions.
long long milliemes(std::u32string_view points, Police police) {
  const auto& largeurs = table(police);
  long long total = 0;
  for (char32_t p : points) total += largeurs[octet_ou_question(p)];
  return total;
}

double largeur(std::u32string_view points, Police police, double taille) {
  return static_cast<double>(milliemes(points, police)) * taille / 1000.0;
}

// Words of a paragraph: the runs between white space.
std::vector<std::u32string> mots(std::u32string_view paragraphe) {
  std::vector<std::u32string> resultat;
  size_t i = 0;
  while (i < paragraphe.size()) {
    while (i < paragraphe.size() && est_espace(paragraphe[i])) ++i;
    size_t debut = i;
    while (i < paragraphe.size() && !est_espace(paragraphe[i])) ++i;
    // White space at the end leaves i equal to debut, and no empty word is added.
    if (i > debut) resultat.emplace_back(paragraphe.substr(debut, i - debut));
  }
  return resultat;
}

// Number of leading characters of `mot` that fit in `disponible` (at least one).
size_t debut_qui_tient(std::u32string_view mot, double disponible, double taille) {
  const auto& largeurs = table(Police::helvetica);
  long long total = 0;
  size_t n = 0;
  while (n < mot.size()) {
    total += largeurs[octet_ou_question(mot[n])];
    if (static_cast<double>(total) * taille / 1000.0 > disponible) break;
    ++n;
  }
  // At least one character is always taken, since the cutting loop of couper_note would otherwise
  // never advance.
  return std::max<size_t>(n, 1);
}

}  // namespace

std::optional<unsigned char> octet_winansi(char32_t point) {
  // In these ranges the byte equals the code point. Code points 0x80 to 0x9F are left out, as
  // Windows-1252 gives those bytes other characters.
  if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) return static_cast<unsigned char>(point);
  // The index gives the byte: U+2026 is entry 5, hence 0x85.
  for (size_t i = 0; i < SPECIAUX_1252.size(); ++i)
    if (SPECIAUX_1252[i] != 0 && SPECIAUX_1252[i] == point)
      return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

std::string octets_winansi(std::string_view texte) {
  std::string octets;
  // One byte comes out per code point, so the result is no longer UTF-8 and must not be decoded as
  // such.
  for (char32_t p : decoder_utf8(texte)) octets.push_back(static_cast<char>(octet_ou_question(p)));
  return octets;
}

double largeur_police(std::string_view texte, Police police, double taille) {
  return largeur(decoder_utf8(texte), police, taille);
}

double largeur_texte(std::string_view texte, double taille) {
  return largeur_police(texte, Police::helvetica_bold, taille);
}

double largeur_texte(long long nombre, double taille) {
  return largeur_texte(std::to_string(nombre), taille);
}

namespace bulles::detail {

std::string texte_pdf(std::string_view texte) {
  std::u32string points = decoder_utf8(texte);
  for (char32_t& p : points)
    if (!octet_winansi(p)) p = U'?';
  return encoder_utf8(points);
}

NoteCoupee couper_note(std::string_view texte, std::string_view prefixe, double taille) {
  // The limit scales with the type size just as the widths do (225 points at size 12), so a note
  // breaks at the same places at any size, rounding aside.
  const double maximum = LARGEUR_NOTE * taille / TAILLE_NOTE;
  const double retrait = largeur_texte(prefixe, taille);
  const long long espace = table(Police::helvetica)[' '];
  auto en_points = [taille](long long m) { return static_cast<double>(m) * taille / 1000.0; };

  // Characters are replaced before wrapping, so the lines returned already hold the "?" that was
  // measured.
  std::u32string points = decoder_utf8(texte_pdf(texte));
  // With carriage returns gone, a CR LF pair counts as a single line break.
  std::erase(points, U'\r');

  // Once a non-empty line lies beyond the 8th, the first 8 lines are final and
  // the note is cut: the rest of a long note is not wrapped at all.
  std::vector<std::u32string> lignes;
  bool complet = false;
  auto finir = [&](std::u32string ligne) {
    // The size is read before the push: with 8 lines held, a ninth that has text completes the
    // note. A blank ninth does not, since it may be a trailing line that is dropped below without
    // an ellipsis.
    complet = lignes.size() >= static_cast<size_t>(LIGNES_NOTE) && !ligne.empty();
    lignes.push_back(std::move(ligne));
  };

  size_t debut = 0;
  // The <= lets an empty text, or one ending in a line feed, yield a last empty paragraph.
  while (!complet && debut <= points.size()) {
    size_t fin = points.find(U'\n', debut);
    if (fin == std::u32string::npos) fin = points.size();
    std::u32string_view paragraphe(points.data() + debut, fin - debut);
    debut = fin + 1;

    std::u32string courante;
    // Width of courante in thousandths, kept in step with it so that the line is not measured
    // again for each word.
    long long courante_m = 0;
    std::vector<std::u32string> liste = mots(paragraphe);
    for (size_t k = 0; k < liste.size() && !complet; ++k) {
      std::u32string_view mot = liste[k];
      long long mot_m = milliemes(mot, Police::helvetica);
      // Worked out anew for each word, as only the first line shares its width with the prefix.
      double disponible = lignes.empty() ? maximum - retrait : maximum;
      // A word is cut only at the start of a line. Each piece closes a line, so the remainder has
      // the full width, and integer widths make the subtraction exact.
      while (!complet && courante.empty() && en_points(mot_m) > disponible) {
        size_t n = debut_qui_tient(mot, disponible, taille);
        mot_m -= milliemes(mot.substr(0, n), Police::helvetica);
        finir(std::u32string(mot.substr(0, n)));
        mot.remove_prefix(n);
        disponible = maximum;
      }
      if (complet) break;
      long long essai_m = courante.empty() ? mot_m : courante_m + espace + mot_m;
      // At size 8, 150 points are 18750 thousandths: a full-width line of 18000 cannot take a word
      // of 800.
      if (en_points(essai_m) <= disponible) {
        if (!courante.empty()) courante.push_back(U' ');
        courante += mot;
        courante_m = essai_m;
      } else {
        finir(std::move(courante));
        courante = mot;
        courante_m = mot_m;
      }
    }
    // Closes the paragraph's last line, or adds the empty line of a blank paragraph. A paragraph
    // whose words were all used up by cutting adds nothing.
    if (!complet && (!courante.empty() || liste.empty())) finir(std::move(courante));
  }

  while (!lignes.empty() && lignes.back().empty()) lignes.pop_back();
  if (lignes.size() > static_cast<size_t>(LIGNES_NOTE)) {
    lignes.resize(static_cast<size_t>(LIGNES_NOTE));
    std::u32string& derniere = lignes.back();
    // The ellipsis takes the place of the last character and of any space before it; on a blank
    // eighth line it stands alone.
    if (!derniere.empty()) derniere.pop_back();
    while (!derniere.empty() && est_espace(derniere.back())) derniere.pop_back();
    derniere.push_back(POINTS_DE_SUSPENSION);
  }

  NoteCoupee note;
  for (size_t i = 0; i < lignes.size(); ++i) {
    // Measured on the final lines, ellipsis included. Without any line the width stays 0 and the
    // prefix is not counted.
    double l = largeur(lignes[i], Police::helvetica, taille) + (i == 0 ? retrait : 0.0);
    note.largeur = std::max(note.largeur, l);
    note.lignes.push_back(encoder_utf8(lignes[i]));
  }
  return note;
}

}  // namespace bulles::detail
}  // namespace dorvane
