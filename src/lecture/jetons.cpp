/*
 * Groups the characters of a page into oriented words, and brings OCR words and stored records to
 * the same token form. For PDF characters, caracteres drops the unusable ones and works out angle,
 * width and height; jetons then splits them by angle, size and line, and mots_de_la_ligne cuts
 * each line at wide gaps. The positions s and p, along and across the text, exist only once jetons
 * has projected the centres, and line grouping and token building depend on them. Records go
 * through completer, which falls back on jeton_ocr when measurements are missing, while
 * corriger_ocr works on text alone.
 */
#include "lecture/jetons.hpp"

#include <re2/re2.h>

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"

namespace dorvane {
namespace {

using lecture::detail::Caractere;

constexpr double DEGRES = 180.0 / std::numbers::pi;

// Letters of a geometric-tolerancing symbol font and the symbols they draw.
constexpr std::array<std::string_view, 26> GDT = {"∠", "⊥", "⏥", "⌓", "○", "⫽", "⌭", "↗", "⌯",
                                                  "⌖", "⌒", "Ⓛ", "Ⓜ", "Ø", "□", "Ⓟ", "℄", "◎",
                                                  "Ⓢ", "⌰", "⏤", "⌴", "⌵", "↧", "⌲", "⌳"};

bool police_gdt(const std::string& police) {
  std::string minuscule = police;
  for (char& o : minuscule)
    if (o >= 'A' && o <= 'Z') o = static_cast<char>(o - 'A' + 'a');
  return minuscule.find("gdt") != std::string::npos;
}

// True for an empty text too, as no character contradicts it.
bool blanc(const std::string& texte) {
  for (char32_t point : decoder_utf8(texte))
    if (!est_espace(point)) return false;
  return true;
}

bool raisonnable(double v) { return std::isfinite(v) && std::abs(v) <= LIMITE_COORDONNEE; }

// The element at index n/2 of the sorted values (the upper median).
double mediane_haute(std::vector<double> valeurs) {
  // Needs at least one value, since an empty vector has no element to point at; four values give
  // the third smallest.
  auto milieu = valeurs.begin() + static_cast<std::ptrdiff_t>(valeurs.size() / 2);
  std::nth_element(valeurs.begin(), milieu, valeurs.end());
  return *milieu;
}

// The floor keeps buckets equally wide on both sides of zero; the cast alone would round towards
// zero and merge the two around it.
long long case_angle(double a) {
  return static_cast<long long>(std::floor((a + DECALAGE_CASE_ANGLE) / LARGEUR_CASE_ANGLE));
}

// The words of one line of characters (already in one size class and one line).
void mots_de_la_ligne(std::vector<Caractere> ligne, double angle, std::vector<Jeton>& sortie) {
  std::stable_sort(ligne.begin(), ligne.end(),
                   [](const Caractere& g, const Caractere& d) { return g.s < d.s; });
  std::vector<Caractere> mot;
  for (Caractere& c : ligne) {
    if (!mot.empty()) {
      const Caractere& q = mot.back();
      // Skipped before being added, so the first copy stays in the word and the next gap is
      // measured from it.
      if (c.t == q.t && std::abs(c.s - q.s) < DISTANCE_DOUBLON * c.h) continue;
      // Gap between facing edges, negative when glyphs overlap: centres 10 and 16 with widths 4
      // and 6 give 13 - 12 = 1.
      double ecart = (c.s - c.w / 2) - (q.s + q.w / 2);
      if (ecart > ECART_MOT * std::max(c.h, q.h)) {
        sortie.push_back(lecture::detail::jeton(mot, angle));
        // q refers into mot and must not be used after this.
        mot.clear();
      }
    }
    mot.push_back(std::move(c));
  }
  if (!mot.empty()) sortie.push_back(lecture::detail::jeton(mot, angle));
}

// A number whose first character is a digit, optionally with a decimal part; the
// letters OCR takes for digits are allowed after the first character.
const RE2& motif_nombre() {
  static const RE2 motif("(Ø|R)?([0-9][0-9OoIlS]*(?:[.,][0-9OoIlS]+)?)");
  return motif;
}
const RE2& motif_rayon() {
  // Unlike motif_nombre, the first character after the R may already be a misread letter, as in
  // "RS,5".
  static const RE2 motif("R([0-9SOoIl]+(?:[.,][0-9SOoIl]+)?)");
  return motif;
}

// Meant for the numeric part only, as it would also change real letters: "1O,S" becomes "10,5".
// Only ASCII bytes are replaced, so multi-byte characters stay intact.
std::string confus(std::string_view texte) {
  std::string sortie(texte);
  for (char& o : sortie) {
    if (o == 'O' || o == 'o')
      o = '0';
    else if (o == 'I' || o == 'l')
      o = '1';
    else if (o == 'S')
      o = '5';
  }
  return sortie;
}

bool chiffre(char32_t p) { return p >= U'0' && p <= U'9'; }

// Characters that OCR reads in place of a diameter sign.
bool signe_diametre_lu(char32_t p) {
  // Several of these are ordinary letters, so callers also check that a digit follows before
  // replacing one.
  return p == U'@' || p == U'\u00A9' || p == U'\u00AE' || p == U'Ø' || p == U'ø' || p == U'Ö' ||
         p == U'Q' || p == U'O' || p == U'o';
}

// Treats an explicit null like an absent member. The pointer refers into mot and is valid only as
// long as mot is.
const nlohmann::json* membre(const nlohmann::json& mot, const char* nom) {
  auto it = mot.find(nom);
  if (it == mot.end() || it->is_null()) return nullptr;
  return &*it;
}

double nombre(const nlohmann::json& valeur, const char* nom) {
  if (!valeur.is_number())
    throw std::invalid_argument(std::string("token member is not a number: ") + nom);
  return valeur.get<double>();
}

template <std::size_t N>
std::array<double, N> nombres(const nlohmann::json& valeur, const char* nom) {
  if (!valeur.is_array() || valeur.size() != N)
    throw std::invalid_argument(std::string("token member has the wrong shape: ") + nom);
  std::array<double, N> sortie{};
  for (std::size_t i = 0; i < N; ++i) sortie[i] = nombre(valeur[i], nom);
  return sortie;
}

std::string texte_de(const nlohmann::json& mot) {
  const nlohmann::json* texte = membre(mot, "text");
  if (!texte) return "";
  if (!texte->is_string()) throw std::invalid_argument("token member is not a string: text");
  return texte->get<std::string>();
}

std::optional<long long> id_de(const nlohmann::json& mot) {
  const nlohmann::json* id = membre(mot, "id");
  if (!id) return std::nullopt;
  // A real such as 3.0 is refused even though its value is whole.
  if (id->is_number_integer()) return id->get<long long>();
  throw std::invalid_argument("token member is not an integer: id");
}

}  // namespace

// Brings an angle into (-180, 180]: 270 gives 90 after the modulo, then -90.
double norm_angle(double a) {
  // Angles already in range are returned as they are: the modulo arithmetic
  // would add rounding noise (0.4 would come back as 0.39999999999999147).
  if (a > -180.0 && a <= 180.0) return a;
  double r = std::fmod(a + 180.0, 360.0);
  // fmod keeps the sign of its first argument: -190 gives -10, raised to 350, hence 170.
  if (r < 0) r += 360.0;
  double n = r - 180.0;
  return n == -180.0 ? 180.0 : n;
}

// Two perpendicular unit vectors, u along the reading direction and v towards the top of the
// letters, with the signs set for y downward. At 0 degrees u is (1, 0) and v is (0, -1); at 90
// degrees u points up the screen.
RepereTexte repere(double angle) {
  double r = angle / DEGRES;
  double c = std::cos(r), s = std::sin(r);
  return RepereTexte{c, -s, -s, -c};
}

namespace lecture::detail {

std::vector<Caractere> caracteres(const std::vector<CaracterePdf>& chars, double dx, double dy) {
  std::vector<Caractere> sortie;
  sortie.reserve(chars.size());
  for (const CaracterePdf& car : chars) {
    // Blanks are dropped here, so words are later separated by measured gaps alone.
    if (car.text.empty() || blanc(car.text)) continue;
    Caractere c;
    c.t = car.text;
    if (c.t.size() == 1 && c.t[0] >= 'a' && c.t[0] <= 'z' && police_gdt(car.fontname))
      c.t = std::string(GDT[static_cast<std::size_t>(c.t[0] - 'a')]);

    double angle = car.upright ? 0.0 : 90.0;
    double echelle = 1.0;
    // With both terms zero the matrix gives no direction, and the angle guessed from upright
    // stays.
    if (car.matrix && ((*car.matrix)[0] != 0.0 || (*car.matrix)[1] != 0.0)) {
      double ma = (*car.matrix)[0], mb = (*car.matrix)[1];
      // The matrix has y up, so the angle is already counter-clockwise on screen, without a change
      // of sign.
      angle = std::atan2(mb, ma) * DEGRES;
      echelle = std::hypot(ma, mb);
    }

    double x0 = car.x0 - dx, x1 = car.x1 - dx, y0 = car.top - dy, y1 = car.bottom - dy;
    double bw = x1 - x0, bh = y1 - y0;
    double cs = std::abs(std::cos(angle / DEGRES)), sn = std::abs(std::sin(angle / DEGRES));
    double w = car.adv * echelle;
    // Written as a negation so that a NaN width also takes the box side that lies along the text.
    if (!(w > 0.0)) w = cs >= sn ? bw : bh;
    // The box of a tilted glyph measures bw = w·cs + h·sn and bh = w·sn + h·cs. The equation with
    // the larger divisor is solved for h, which avoids dividing by nearly zero: at 30 degrees, w =
    // 6 and bh = 11.66 give (11.66 - 3) / 0.866 = 10.
    double h = cs >= sn ? (bh - w * sn) / cs : (bw - w * cs) / sn;
    if (!(h > 0.0)) h = std::max(bw, bh);

    // A glyph box without extent (or turned inside out) has no height to class
    // by size (the classes work on log-heights): such a character shows nothing
    // that a click could find, so it is dropped. So are characters placed
    // absurdly far away, whose arithmetic would overflow.
    if (!(h > 0.0)) continue;
    if (!raisonnable(x0) || !raisonnable(x1) || !raisonnable(y0) || !raisonnable(y1) ||
        !raisonnable(w) || !raisonnable(h))
      continue;

    c.cx = (x0 + x1) / 2;
    c.cy = (y0 + y1) / 2;
    c.w = w;
    c.h = h;
    c.a = norm_angle(angle);
    c.bbox = {x0, y0, x1, y1};
    sortie.push_back(std::move(c));
  }
  return sortie;
}

// Expects at least one character, in reading order, with s and p projected using this same angle.
Jeton jeton(const std::vector<Caractere>& cars, double angle) {
  Jeton j;
  std::array<double, 4> boite = cars.front().bbox;
  std::vector<double> hauteurs;
  hauteurs.reserve(cars.size());
  double somme_p = 0.0;
  for (const Caractere& c : cars) {
    j.text += c.t;
    boite[0] = std::min(boite[0], c.bbox[0]);
    boite[1] = std::min(boite[1], c.bbox[1]);
    boite[2] = std::max(boite[2], c.bbox[2]);
    boite[3] = std::max(boite[3], c.bbox[3]);
    hauteurs.push_back(c.h);
    somme_p += c.p;
  }
  for (std::size_t i = 0; i < 4; ++i) j.bbox[i] = arrondi(boite[i], 2);
  // Rounding may carry an angle just above -180 onto -180, outside the range.
  j.a = norm_angle(arrondi(angle, 1));
  // The median keeps a few odd-sized glyphs from changing the height of the word.
  j.s = arrondi(mediane_haute(std::move(hauteurs)), 2);
  double debut = cars.front().s - cars.front().w / 2;
  double fin = cars.back().s + cars.back().w / 2;
  j.l = arrondi(fin - debut, 2);
  double milieu = (debut + fin) / 2;
  double p = somme_p / static_cast<double>(cars.size());
  RepereTexte r = repere(angle);
  // As u and v are perpendicular unit vectors, s·u + p·v leads back to page coordinates. The
  // centre thus follows the text's own extent and mean line, not the middle of bbox.
  j.c = {arrondi(milieu * r.ux + p * r.vx, 2), arrondi(milieu * r.uy + p * r.vy, 2)};
  return j;
}

}  // namespace lecture::detail

std::vector<Jeton> jetons(const std::vector<CaracterePdf>& chars, double dx, double dy) {
  std::vector<Caractere> cars = lecture::detail::caracteres(chars, dx, dy);

  // Buckets in the order of their first characters.
  std::map<long long, std::size_t> rang_de_case;
  std::vector<std::vector<Caractere>> cases;
  for (Caractere& c : cars) {
    // The map stores the index the new bucket will have, so emplace_back must follow at once when
    // the key is new.
    auto [it, nouveau] = rang_de_case.emplace(case_angle(c.a), cases.size());
    if (nouveau) cases.emplace_back();
    cases[it->second].push_back(std::move(c));
  }

  std::vector<Jeton> sortie;
  for (std::vector<Caractere>& groupe : cases) {
    std::vector<double> angles;
    angles.reserve(groupe.size());
    for (const Caractere& c : groupe) angles.push_back(c.a);
    // One shared direction per bucket makes the positions of its characters comparable despite
    // small differences in angle.
    double angle = mediane_haute(std::move(angles));
    RepereTexte r = repere(angle);
    // Must come before the grouping below, which reads p, and before the words are cut, which
    // sorts by s.
    for (Caractere& c : groupe) {
      c.s = c.cx * r.ux + c.cy * r.uy;
      c.p = c.cx * r.vx + c.cy * r.vy;
    }

    std::vector<std::size_t> indices(groupe.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    // Logarithms make the step a ratio of heights: 10 to 11 is as far apart as 20 to 22.
    // caracteres has already removed heights that are not positive.
    auto tailles = lecture::detail::grappes(
        indices, [&](std::size_t i) { return std::log(groupe[i].h); },
        [](std::size_t, std::size_t) { return PAS_TAILLE; });
    for (const auto& taille : tailles) {
      auto lignes = lecture::detail::grappes(
          taille, [&](std::size_t i) { return groupe[i].p; },
          [&](std::size_t g, std::size_t d) {
            // Scaled by the smaller height, so the permitted offset shrinks with small text.
            return ECART_LIGNE * std::min(groupe[g].h, groupe[d].h);
          });
      for (const auto& ligne : lignes) {
        std::vector<Caractere> membres;
        membres.reserve(ligne.size());
        for (std::size_t i : ligne) membres.push_back(groupe[i]);
        mots_de_la_ligne(std::move(membres), angle, sortie);
      }
    }
  }

  // Reading order is top to bottom, then left to right. Tops are rounded to one decimal so that
  // words at 100.02 and 100.04 count as level; comparing rounded keys, rather than testing for a
  // small difference, keeps the order consistent for the sort.
  std::vector<std::pair<double, std::size_t>> cles;
  cles.reserve(sortie.size());
  for (std::size_t i = 0; i < sortie.size(); ++i)
    cles.emplace_back(arrondi(sortie[i].bbox[1], 1), i);
  std::stable_sort(cles.begin(), cles.end(), [&](const auto& g, const auto& d) {
    if (g.first != d.first) return g.first < d.first;
    return sortie[g.second].bbox[0] < sortie[d.second].bbox[0];
  });
  std::vector<Jeton> ordonnes;
  ordonnes.reserve(sortie.size());
  for (const auto& [cle, i] : cles) {
    // Moving is possible only now, because the sort's comparison still reads sortie. Ids follow
    // the final order, without gaps from 0.
    ordonnes.push_back(std::move(sortie[i]));
    ordonnes.back().id = static_cast<long long>(ordonnes.size() - 1);
  }
  return ordonnes;
}

// For text near 90 or -90 degrees the box width serves as text height and the box height as
// length. The angle is stored as given, and id stays empty for the caller to set.
Jeton jeton_ocr(const std::string& text, const std::array<double, 4>& bbox, double angle) {
  auto [x0, y0, x1, y1] = bbox;
  bool vertical = std::abs(std::abs(angle) - 90.0) < SEUIL_VERTICAL;
  Jeton j;
  j.text = text;
  for (std::size_t i = 0; i < 4; ++i) j.bbox[i] = arrondi(bbox[i], 2);
  j.a = angle;
  j.s = arrondi((vertical ? x1 - x0 : y1 - y0) * FACTEUR_HAUTEUR_OCR, 2);
  j.c = {arrondi((x0 + x1) / 2, 2), arrondi((y0 + y1) / 2, 2)};
  j.l = arrondi(vertical ? y1 - y0 : x1 - x0, 2);
  return j;
}

std::string corriger_ocr(const std::string& texte) {
  // Decoded to code points so that a sign of several bytes counts as one position in the tests
  // below.
  std::u32string t = decoder_utf8(sans_espaces_autour(texte));

  // A diameter sign misread at the start of a number.
  if (t.size() >= 2 && signe_diametre_lu(t[0]) && chiffre(t[1])) t[0] = U'Ø';
  // A leading zero before further digits and a decimal part is a misread sign:
  // no drawing writes "012.5" for twelve and a half.
  if (t.size() >= 4 && t[0] == U'0' && chiffre(t[1])) {
    std::size_t i = 1;
    while (i < t.size() && chiffre(t[i])) ++i;
    // "012.5" becomes "Ø12.5", while "012" has no decimal part and "0.5" no second digit, so both
    // stay.
    if (i + 1 < t.size() && (t[i] == U'.' || t[i] == U',') && chiffre(t[i + 1])) t[0] = U'Ø';
  }
  // The sign after the count of a repeated diameter ("4xO6").
  for (std::size_t i = 2; i + 1 < t.size(); ++i)
    if (signe_diametre_lu(t[i]) && t[i - 1] == U'x' && chiffre(t[i - 2]) && chiffre(t[i + 1]))
      t[i] = U'Ø';

  std::string sortie = encoder_utf8(t);
  std::string prefixe, nombre_lu;
  // Runs after the sign repairs, so "O1O" has become "Ø1O" and now gives "Ø10". The whole text
  // must match, which leaves "M1O" alone.
  if (RE2::FullMatch(sortie, motif_nombre(), &prefixe, &nombre_lu))
    sortie = prefixe + confus(nombre_lu);
  if (RE2::FullMatch(sortie, motif_rayon(), &nombre_lu)) sortie = "R" + confus(nombre_lu);
  return sortie;
}

// Throws std::invalid_argument on a malformed record; a missing text becomes an empty string.
Jeton completer(const nlohmann::json& mot) {
  if (!mot.is_object()) throw std::invalid_argument("token record is not an object");
  const nlohmann::json* bbox = membre(mot, "bbox");
  if (!bbox) throw std::invalid_argument("token record has no bbox");
  const nlohmann::json* a = membre(mot, "a");
  const nlohmann::json* s = membre(mot, "s");
  const nlohmann::json* c = membre(mot, "c");
  const nlohmann::json* l = membre(mot, "l");
  // Only a record with all four measurements is taken over as it stands, without rounding.
  // Otherwise s, c and l are recomputed from the box, even if some were given, and only the angle
  // is kept, with 0 when absent.
  if (a && s && c && l) {
    Jeton j;
    j.text = texte_de(mot);
    j.bbox = nombres<4>(*bbox, "bbox");
    j.a = nombre(*a, "a");
    j.s = nombre(*s, "s");
    j.c = nombres<2>(*c, "c");
    j.l = nombre(*l, "l");
    j.id = id_de(mot);
    return j;
  }
  Jeton j = jeton_ocr(texte_de(mot), nombres<4>(*bbox, "bbox"), a ? nombre(*a, "a") : 0.0);
  j.id = id_de(mot);
  return j;
}

}  // namespace dorvane
