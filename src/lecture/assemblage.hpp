#pragma once
// Assembly of one dimension from a page's tokens, at a click or in a drawn
// rectangle: the dimension line, the smaller texts continuing it and the two
// deviations stacked after it, all worked out in the frame of the text that was
// hit, so that vertical and oblique dimensions assemble like horizontal ones.
//
// Tokens are the page's records already passed through `completer`; they are told
// apart by their place in the list, never by their values.

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lecture/jeton.hpp"
#include "lecture/jetons.hpp"

namespace dorvane {

// The texts of one dimension and where it is.
struct Assemblage {
  std::vector<std::string> textes;  // reading order: the line, then what continues it
  std::optional<std::pair<std::string, std::string>> ecarts;  // (upper, lower) as read
  std::array<double, 4> bbox{};                // frame to balloon, display frame, 2 decimals
  std::optional<double> rot;                   // oblique click: frame rotation, degrees clockwise
  std::vector<std::optional<long long>> mots;  // ids of the tokens used (none when re-read)
  std::optional<double> a;                     // click and re-reading: angle of the text hit
  std::optional<double> s;                     // click and re-reading: its height, points
  std::optional<bool> tolerance_illisible;     // re-reading only
  std::optional<bool> coherent;                // re-reading only
  std::optional<bool> incertain;               // re-reading only
  // Click only, never in JSON: the texts near the line's end taken neither as
  // deviations nor into the continuation. One that is a tolerance means the
  // dimension may not be free of its own.
  std::vector<std::string> laissees;
  bool operator==(const Assemblage&) const = default;
};

// Members in the order textes, ecarts (null or [upper, lower]), bbox, rot, mots,
// a, s, tolerance_illisible, coherent, incertain; absent ones (and an empty mots)
// are left out.
nlohmann::ordered_json assemblage_vers_json(const Assemblage& assemblage);

// Thresholds. S is the height (`s`) of the reference token of a line.
inline constexpr double PORTEE_CLIC = 8.0;          // reach of a click, points...
inline constexpr double PORTEE_CLIC_HAUTEUR = 0.6;  // ...or this x the token's s when larger
inline constexpr double ESPACE_MAX = 0.95;          // widest gap along a line, x S
inline constexpr double ECART_ANGLE_MAX = 4.0;      // same direction, degrees
inline constexpr double TAILLE_LIGNE_MIN = 0.78;    // line member size, x S (inclusive)
inline constexpr double TAILLE_LIGNE_MAX = 1.28;
inline constexpr double TRAVERS_LIGNE_MAX = 0.36;  // line member across offset, x S
inline constexpr double TAILLE_SUITE_MIN = 0.35;   // following text size, x S (inclusive)
inline constexpr double TAILLE_SUITE_MAX = 1.08;
inline constexpr double DEBUT_SUITE_AVANT = 0.35;    // following text starts from this x S
inline constexpr double DEBUT_SUITE_APRES = 1.0;     // before the line's end up to this after
inline constexpr double TRAVERS_SUITE_MAX = 1.05;    // following text across offset, x S
inline constexpr double TRAVERS_MEME_NIVEAU = 0.15;  // a text this close across...
inline constexpr double TAILLE_MEME_NIVEAU = 0.9;    // ...and larger than this is no tolerance
inline constexpr double SEPARATION_PAIRE = 0.3;      // stacked pair, x the smaller height
inline constexpr double TRAVERS_CONTINUATION = 0.7;  // continuation across offset, x S
inline constexpr double TAILLE_CONTINUATION = 0.9;   // continuation size below this x S
inline constexpr double CHEVAUCHEMENT_CONTINUATION = 0.2;  // overlap cancelling it, x S
inline constexpr double TAILLE_BASE_MIN = 0.92;            // base of a superscript, x its size
inline constexpr double TAILLE_PIVOT_ZONE = 0.85;          // rectangle pivots, x the largest size
inline constexpr double MARGE_BOITE = 2.5;                 // frame margin, points
inline constexpr double TOLERANCE_DROIT = 3.0;             // straight-text tolerance, degrees
inline constexpr double DEMI_HAUTEUR_CADRE = 0.6;          // half height of a token, x its s
inline constexpr double ESPACE_ZONE = 1e9;                 // gap limit in a rectangle: none

// The dimension at the click (x, y), display frame; nullopt when no token's box
// lies within max(PORTEE_CLIC, PORTEE_CLIC_HAUTEUR x s) of the point.
std::optional<Assemblage> assembler(const std::vector<Jeton>& mots, double x, double y);

// The dimension of a click that hits token `touche` (an index into `mots`):
// what `assembler` gives once it has chosen that token.
// REQUIRES: touche < mots.size().
Assemblage assembler_au_jeton(const std::vector<Jeton>& mots, std::size_t touche);

// The texts inside the rectangle, the dimension line first; bbox is the rectangle.
// REQUIRES: x0 <= x1 and y0 <= y1. nullopt when no token overlaps the rectangle
// with positive area.
std::optional<Assemblage> assembler_zone(const std::vector<Jeton>& mots, double x0, double y0,
                                         double x1, double y1);

namespace lecture::detail {

// Distance from the point to the box, 0 inside or on it.
double dist_boite(const std::array<double, 4>& b, double x, double y);
// Difference of two angles in degrees, from 0 to 180.
double ecart_angle(double a, double b);
// A deviation-like text: optional sign (+, -, U+2212, U+2013, ±), optional spaces,
// digits, optional decimal part; surrounding spaces allowed.
bool est_ecart(const std::string& texte);

// The text frame of a reference angle, and positions of tokens in it.
class Ligne {
 public:
  explicit Ligne(double angle) : r_(repere(angle)) {}
  double s(const Jeton& j) const { return j.c[0] * r_.ux + j.c[1] * r_.uy; }
  double p(const Jeton& j) const { return j.c[0] * r_.vx + j.c[1] * r_.vy; }
  double debut(const Jeton& j) const { return s(j) - j.l / 2; }
  double fin(const Jeton& j) const { return s(j) + j.l / 2; }
  const RepereTexte& repere_de() const { return r_; }

 private:
  RepereTexte r_;
};

// Token lists below are indices into `mots`; `parmi` is the population searched,
// in `mots` order.

struct LigneDeCote {
  std::vector<std::size_t> membres;  // sorted by s of the frame, the pivot among them
  Ligne ligne;                       // frame of the pivot's angle
};
// The pivot's dimension line among `parmi`; ecart_max is a multiple of the
// pivot's s. A pivot without positive height has no size ratio: its line is itself.
LigneDeCote ligne_de(const std::vector<Jeton>& mots, const std::vector<std::size_t>& parmi,
                     std::size_t pivot, double ecart_max = ESPACE_MAX);

struct Suite {
  std::optional<std::pair<std::size_t, std::size_t>> paire;  // (upper, lower)
  std::vector<std::size_t> continuation;                     // empty when there is a pair
  std::vector<std::size_t> proches;  // every text near the line's end, in the order of `mots`
};
// What follows the line (not empty) among `parmi`, for reference height S.
Suite apres_la_ligne(const std::vector<Jeton>& mots, const std::vector<std::size_t>& parmi,
                     const std::vector<std::size_t>& ligne, const Ligne& repere_ligne, double S);

// The token whose dimension the deviation-like token m follows, if any.
std::optional<std::size_t> base_d_un_exposant(const std::vector<Jeton>& mots, std::size_t m);

// The union of the tokens' boxes widened by the margin, 2 decimals.
// REQUIRES: indices is not empty.
std::array<double, 4> boite(const std::vector<Jeton>& mots, const std::vector<std::size_t>& indices,
                            double marge = MARGE_BOITE);

// For oblique text: the frame before rotation and its rotation (degrees clockwise,
// -90 <= rot < 90); nullopt for straight text or tokens of differing angles.
// REQUIRES: indices is not empty.
std::optional<std::pair<std::array<double, 4>, double>> cadre_oriente(
    const std::vector<Jeton>& mots, const std::vector<std::size_t>& indices, double angle,
    double marge = MARGE_BOITE);

}  // namespace lecture::detail

}  // namespace dorvane
