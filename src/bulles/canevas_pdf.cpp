/*
 * Turns drawing calls into PDF operators appended, in call order, to the one string contenu()
 * exposes. Each coordinate goes through nombre and ecrire_nombre, so the number format is settled
 * in one place, and closed shapes end by handing their path to peindre. Colours, widths and
 * matrices act on what is drawn after them, so a caller sets them before the shape and brackets
 * temporary changes between sauver and restaurer.
 */
#include "bulles/canevas_pdf.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace dorvane {
namespace {

constexpr double LIMITE_COORDONNEE = 1e7;
constexpr int DECIMALES = 6;
constexpr double PUISSANCE_DECIMALES = 1e6;  // 10 to the power DECIMALES
// Control-point distance of a quarter circle drawn as one cubic Bézier curve.
constexpr double KAPPA = 0.5522847498307936;

}  // namespace

CanevasPdf::CanevasPdf(std::string nom_helvetica, std::string nom_helvetica_bold)
    : nom_helvetica_(std::move(nom_helvetica)),
      nom_helvetica_bold_(std::move(nom_helvetica_bold)) {}

namespace bulles::detail {

size_t ecrire_nombre(double v, char* tampon) {
  // Has to come before the clamp, which would let NaN through and turn an infinity into the limit
  // instead of 0.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -LIMITE_COORDONNEE, LIMITE_COORDONNEE);
  // Most numbers need no general conversion: |v| <= 1e7 makes |v| x 1e6 at most
  // 1e13, whose product is off the exact one by 0.001 at most, so an integer
  // nearer than 0.49 to the product is the correctly rounded one. Near a half,
  // std::to_chars decides.
  const double echelle = v * PUISSANCE_DECIMALES;
  const double entier = std::nearbyint(echelle);
  if (std::abs(echelle - entier) <= 0.49) {
    const auto k = static_cast<long long>(entier);
    if (k == 0) {
      tampon[0] = '0';
      return 1;
    }
    char* p = tampon;
    if (k < 0) *p++ = '-';
    const unsigned long long absolu =
        k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    const auto unites = static_cast<unsigned long long>(PUISSANCE_DECIMALES);
    p = std::to_chars(p, tampon + 32, absolu / unites).ptr;
    unsigned long long fraction = absolu % unites;
    if (fraction != 0) {
      int chiffres = DECIMALES;
      while (fraction % 10 == 0) {
        fraction /= 10;
        --chiffres;
      }
      *p++ = '.';
      // Filled from the right over a fixed count of digits, so that leading zeros survive: 1.05
      // leaves 5 with chiffres at 2 and writes "05".
      for (int i = chiffres - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      p += chiffres;
    }
    return static_cast<size_t>(p - tampon);
  }
  const char* fin = std::to_chars(tampon, tampon + 32, v, std::chars_format::fixed, DECIMALES).ptr;
  // Six decimals are always present here, so stripping zeros stops at the point at the latest and
  // cannot eat into the integer part: "100.000000" becomes "100." and then "100".
  std::string_view texte(tampon, static_cast<size_t>(fin - tampon));
  while (texte.back() == '0') texte.remove_suffix(1);
  if (texte.back() == '.') texte.remove_suffix(1);
  // -0.000000495 scales to -0.495, too far from an integer for the short path, and is rounded to
  // "-0.000000".
  if (texte == "-0") {
    tampon[0] = '0';
    return 1;
  }
  return texte.size();
}

}  // namespace bulles::detail

void CanevasPdf::nombre(double v) {
  char tampon[32];
  flux_.append(tampon, bulles::detail::ecrire_nombre(v, tampon));
  flux_ += ' ';
}

void CanevasPdf::nombres(std::initializer_list<double> valeurs, std::string_view operateur) {
  for (double v : valeurs) nombre(v);
  flux_ += operateur;
  flux_ += '\n';
}

void CanevasPdf::peindre(Peinture peinture) {
  switch (peinture) {
    case Peinture::trait:
      flux_ += "S\n";
      break;
    case Peinture::fond:
      flux_ += "f\n";
      break;
    case Peinture::trait_et_fond:
      flux_ += "B\n";
      break;
  }
}

void CanevasPdf::couleur_trait(const Couleur& c) { nombres({c.r, c.g, c.b}, "RG"); }
void CanevasPdf::couleur_fond(const Couleur& c) { nombres({c.r, c.g, c.b}, "rg"); }
void CanevasPdf::epaisseur(double largeur) { nombres({largeur}, "w"); }
void CanevasPdf::sauver() { flux_ += "q\n"; }
void CanevasPdf::restaurer() { flux_ += "Q\n"; }
void CanevasPdf::translater(double x, double y) { nombres({1, 0, 0, 1, x, y}, "cm"); }

void CanevasPdf::transformer(const std::array<double, 6>& m) {
  nombres({m[0], m[1], m[2], m[3], m[4], m[5]}, "cm");
}

// The turn is about the current origin, so translate first to turn about another point. 90 degrees
// gives 0 1 -1 0, the x axis pointing up.
void CanevasPdf::tourner(double degres) {
  const double a = degres * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  nombres({c, s, -s, c, 0, 0}, "cm");
}

void CanevasPdf::ligne(double x1, double y1, double x2, double y2) {
  nombres({x1, y1}, "m");
  nombres({x2, y2}, "l");
  flux_ += "S\n";
}

void CanevasPdf::rectangle(double x, double y, double largeur, double hauteur, Peinture peinture) {
  nombres({x, y, largeur, hauteur}, "re");
  peindre(peinture);
}

void CanevasPdf::rectangle_arrondi(double x, double y, double largeur, double hauteur, double rayon,
                                   Peinture peinture) {
  // Capped at half the shorter side so that two corners never overlap: a 30 x 8 box asked for a
  // radius of 10 gets 4. A negative radius becomes 0, which gives square corners.
  const double r = std::max(0.0, std::min({rayon, std::abs(largeur) / 2, std::abs(hauteur) / 2}));
  // Control points are placed from the box corner here, hence 1 - KAPPA, whereas cercle measures
  // from its centre lines: a radius of 10 gives 4.477 here and 5.523 there.
  const double k = r * (1 - KAPPA);
  const double x1 = x + largeur, y1 = y + hauteur;
  nombres({x + r, y}, "m");
  nombres({x1 - r, y}, "l");
  nombres({x1 - k, y, x1, y + k, x1, y + r}, "c");
  nombres({x1, y1 - r}, "l");
  nombres({x1, y1 - k, x1 - k, y1, x1 - r, y1}, "c");
  nombres({x + r, y1}, "l");
  nombres({x + k, y1, x, y1 - k, x, y1 - r}, "c");
  nombres({x, y + r}, "l");
  nombres({x, y + k, x + k, y, x + r, y}, "c");
  flux_ += "h\n";
  peindre(peinture);
}

void CanevasPdf::cercle(double cx, double cy, double rayon, Peinture peinture) {
  const double k = rayon * KAPPA;
  nombres({cx + rayon, cy}, "m");
  nombres({cx + rayon, cy + k, cx + k, cy + rayon, cx, cy + rayon}, "c");
  nombres({cx - k, cy + rayon, cx - rayon, cy + k, cx - rayon, cy}, "c");
  nombres({cx - rayon, cy - k, cx - k, cy - rayon, cx, cy - rayon}, "c");
  nombres({cx + k, cy - rayon, cx + rayon, cy - k, cx + rayon, cy}, "c");
  flux_ += "h\n";
  peindre(peinture);
}

// BT resets the text position, so the Td offset counts from the user-space origin and not from the
// preceding text.
void CanevasPdf::texte(Police police, double taille, double x, double y, std::string_view texte) {
  flux_ += "BT\n/";
  flux_ += police == Police::helvetica ? nom_helvetica_ : nom_helvetica_bold_;
  flux_ += ' ';
  nombres({taille}, "Tf");
  nombres({x, y}, "Td");
  flux_ += '(';
  for (char octet : octets_winansi(texte)) {
    const auto o = static_cast<unsigned char>(octet);
    if (o == '(' || o == ')' || o == '\\') {
      flux_ += '\\';
      flux_ += octet;
    } else if (o < 0x20 || o >= 0x7F) {
      // Three octal digits in every case, so that a digit following in the text is not read as
      // part of the escape: 0xE9 becomes \351.
      const char chiffres[] = {'\\', static_cast<char>('0' + (o >> 6)),
                               static_cast<char>('0' + ((o >> 3) & 7)),
                               static_cast<char>('0' + (o & 7))};
      flux_.append(chiffres, 4);
    } else {
      flux_ += octet;
    }
  }
  flux_ += ") Tj\nET\n";
}

}  // namespace dorvane
