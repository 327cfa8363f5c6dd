#pragma once
// Grouping of a page's characters into oriented tokens, and OCR tokens.
//
// Angles are degrees counter-clockwise on screen: 0 reads left to right, +90
// bottom-to-top, -90 top-to-bottom, 180 upside down. The text frame of an angle r
// (display frame, y down) has the reading vector u = (cos r, -sin r) and the up
// vector v = (-sin r, -cos r); a point's along-position is its dot product with u,
// its across-position (larger is higher on the text) its dot product with v.

#include <algorithm>
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "lecture/jeton.hpp"

namespace dorvane {

// Within a line, a gap wider than ECART_MOT x the larger height starts a new token.
inline constexpr double ECART_MOT = 0.19;
// Across-positions differing by more than ECART_LIGNE x the smaller height start a new line.
inline constexpr double ECART_LIGNE = 0.22;
// Characters are split by angle into buckets floor((a + DECALAGE_CASE_ANGLE) / LARGEUR_CASE_ANGLE):
// the multiples of 90 sit just above their bucket's lower edge.
inline constexpr double LARGEUR_CASE_ANGLE = 1.5;
inline constexpr double DECALAGE_CASE_ANGLE = 0.37;
// Neighbours whose log-heights differ by more than this fall into different size classes.
inline constexpr double PAS_TAILLE = 0.11;
// A repeated glyph closer than this fraction of its height along the line is a double print.
inline constexpr double DISTANCE_DOUBLON = 0.12;
// An OCR token's height is this factor times its ink extent across the reading direction.
inline constexpr double FACTEUR_HAUTEUR_OCR = 1.25;
// An OCR angle is vertical when | |a| - 90 | is below this (degrees).
inline constexpr double SEUIL_VERTICAL = 45.0;
// Characters farther than this from the page origin (points, any coordinate or the
// width) cannot belong to a drawing; they are dropped so that no arithmetic overflows.
inline constexpr double LIMITE_COORDONNEE = 1e9;

// The page's tokens, numbered from 0 in (y0 rounded to 1 decimal, x0) order.
// (dx, dy) is the top-left corner of the visible area in the characters' coordinates.
// Blank characters, characters whose height comes out non-positive (a glyph box
// without extent) and characters with non-finite or absurd coordinates are dropped.
std::vector<Jeton> jetons(const std::vector<CaracterePdf>& chars, double dx = 0.0, double dy = 0.0);

// One OCR token (without id) from its corrected text, its ink box in the display
// frame and the reading angle of the pass that read it (0, 90 or -90).
Jeton jeton_ocr(const std::string& text, const std::array<double, 4>& bbox, double angle = 0.0);

// The safe corrections of a text read by OCR: a misread diameter sign becomes "Ø",
// letters read inside a plain number ("1O", "R1.S") become the digits they stand for.
std::string corriger_ocr(const std::string& texte);

// A token from a stored record that may hold only id, text, bbox and perhaps a.
// A record with all of c, s, l and a is taken as it is; otherwise the geometry is
// that of an OCR token with the record's box and angle (0 when absent), keeping
// its id and text. A member holding null counts as absent.
// REQUIRES: the record is an object with a bbox of four numbers, and its other
// members have their stored types (else std::invalid_argument).
Jeton completer(const nlohmann::json& mot);

// Text frame of an angle: reading vector u and up vector v, display frame (y down).
struct RepereTexte {
  double ux, uy, vx, vy;
};
RepereTexte repere(double angle);
// The angle brought into (-180, 180]; -180 becomes 180.
double norm_angle(double a);

namespace lecture::detail {

// One character during grouping.
struct Caractere {
  std::string t;                 // the character, after the symbol-font mapping
  double cx = 0, cy = 0;         // centre of its glyph box, display frame
  double w = 0;                  // width along its reading direction (points)
  double h = 0;                  // height across its reading direction (points), > 0
  double a = 0;                  // its own angle, normalised
  std::array<double, 4> bbox{};  // glyph box x0, y0, x1, y1, display frame, not rounded
  double s = 0;                  // along-position in its bucket's frame
  double p = 0;                  // across-position in its bucket's frame
  bool operator==(const Caractere&) const = default;
};

// The characters prepared for grouping, in input order, blank ones removed.
std::vector<Caractere> caracteres(const std::vector<CaracterePdf>& chars, double dx, double dy);

// Clusters of the elements sorted by cle (ascending, stable): a new cluster starts
// before e when cle(e) - cle(previous) > seuil(previous, e). Keys are computed once.
template <class T, class Cle, class Seuil>
std::vector<std::vector<T>> grappes(const std::vector<T>& elements, Cle cle, Seuil seuil) {
  std::vector<std::pair<double, std::size_t>> ordre;
  ordre.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) ordre.emplace_back(cle(elements[i]), i);
  std::stable_sort(ordre.begin(), ordre.end(),
                   [](const auto& g, const auto& d) { return g.first < d.first; });
  std::vector<std::vector<T>> resultat;
  for (std::size_t k = 0; k < ordre.size(); ++k) {
    const T& e = elements[ordre[k].second];
    if (k == 0 || ordre[k].first - ordre[k - 1].first > seuil(elements[ordre[k - 1].second], e))
      resultat.emplace_back();
    resultat.back().push_back(e);
  }
  return resultat;
}

// The token (without id) of one word's characters in reading order; `angle` is the
// bucket angle and the characters' s and p are positions in its frame.
// REQUIRES: cars is not empty.
Jeton jeton(const std::vector<Caractere>& cars, double angle);

}  // namespace lecture::detail

}  // namespace dorvane
