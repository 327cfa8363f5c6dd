#pragma once
// A small vector canvas that writes PDF content-stream operators: colours,
// line widths, lines, rectangles, rounded rectangles, circles (Bézier curves),
// graphic state, translation, rotation and text in the two standard fonts.
// Coordinates are the canvas's user space (points, origin bottom-left, y up).
// Numbers are written without locale, at most 6 decimals, never in exponent
// form; values beyond ±1e7 points are clamped and non-finite ones written as 0,
// so that any input gives a content stream every reader parses.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bulles/mesure_texte.hpp"

namespace dorvane {

struct Couleur {
  double r = 0, g = 0, b = 0;  // components from 0 to 1
  bool operator==(const Couleur&) const = default;
};

enum class Peinture { trait, fond, trait_et_fond };

class CanevasPdf {
 public:
  // The page resource names under which the fonts are referenced ("F1"...).
  CanevasPdf(std::string nom_helvetica, std::string nom_helvetica_bold);

  void couleur_trait(const Couleur& c);
  void couleur_fond(const Couleur& c);
  void epaisseur(double largeur);
  void sauver();
  void restaurer();
  void translater(double x, double y);
  // Turns the coordinate system counter-clockwise by `degres`.
  void tourner(double degres);
  // Concatenates the matrix (a b c d e f) to the current transformation.
  void transformer(const std::array<double, 6>& m);

  void ligne(double x1, double y1, double x2, double y2);
  void rectangle(double x, double y, double largeur, double hauteur, Peinture peinture);
  void rectangle_arrondi(double x, double y, double largeur, double hauteur, double rayon,
                         Peinture peinture);
  void cercle(double cx, double cy, double rayon, Peinture peinture);
  // UTF-8 text shown in WinAnsi bytes, its baseline starting at (x, y), filled
  // with the fill colour.
  void texte(Police police, double taille, double x, double y, std::string_view texte);

  const std::string& contenu() const { return flux_; }

 private:
  void nombre(double v);
  void nombres(std::initializer_list<double> valeurs, std::string_view operateur);
  void peindre(Peinture peinture);
  std::string nom_helvetica_, nom_helvetica_bold_;
  std::string flux_;
};

namespace bulles::detail {

// Writes the number as the canvas does (fixed notation rounded to 6 decimals,
// halves to even, of the exact value; no trailing zeros; "0" for minus zero;
// clamped to ±1e7, non-finite as 0) into `tampon` of at least 32 bytes and
// returns its length.
size_t ecrire_nombre(double v, char* tampon);

}  // namespace bulles::detail
}  // namespace dorvane
