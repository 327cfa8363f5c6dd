#pragma once
// A sign drawn as strokes rather than written as a character: the diameter
// sign (a circle crossed by a rising stroke) or the square sign, found just
// before a dimension's first token of a native page. Letters (R, M) are never
// read here: they belong to the text.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "imagerie/image.hpp"
#include "lecture/jeton.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

// A rectangle in a text's own frame (see `repere`): along-positions s0 < s1 on
// the reading direction, across-positions p0 < p1 (larger is higher on the
// text), for the text angle `a` (degrees, 0 for upright text).
struct ZoneTexte {
  double a = 0;
  double s0 = 0, p0 = 0, s1 = 0, p1 = 0;
  double longueur() const { return s1 - s0; }
  double hauteur() const { return p1 - p0; }
};

// The token's own rectangle in its frame: from its box when its angle is a
// multiple of 90 degrees (the box is then exact), from its centre, length and
// height otherwise. An angle within half a degree of a multiple of 90 is taken
// as that multiple.
ZoneTexte zone_du_jeton(const Jeton& jeton);

// The display-frame box (x0, y0, x1, y1) that holds the zone.
std::array<double, 4> boite_affichee(const ZoneTexte& zone);

// The spot where a sign before `premier` would stand, in the token's frame: as
// high as the token, about one character long, ending just before it along the
// reading direction; nullopt when any token of `jetons` reaches into that spot
// (a character is there) further than a small share of the token's height past
// its far end, or the token has no height.
std::optional<ZoneTexte> place_du_signe(const std::vector<Jeton>& jetons, const Jeton& premier);

// The board rendered to read the sign at `place`: the spot with room above and
// below, since a drawn sign may stand taller than the text's box.
ZoneTexte planche_du_signe(const ZoneTexte& place);

// Whether a stroke of the page (display-frame boxes, Plan::traits) of at most
// twice the size of the board's display box reaches into that box: the test
// that spares a click any render when no sign-sized path stands there.
bool trait_dans(const ZoneTexte& planche, const std::vector<std::array<double, 4>>& traits);

// The board rendered to tell whether the text over `texte` (the token and its
// sign's spot) stands in a frame: `texte` with PORTEE_CADRE of its height above
// and below.
inline constexpr double PORTEE_CADRE = 0.6;
ZoneTexte planche_du_cadre(const ZoneTexte& texte);

// The zone read upright from `rendu`, the render at `zoom` of the display box
// whose top-left corner is (x0, y0): one pixel per 1/zoom point along and
// across the text, its top row the highest across-position; what falls outside
// the render is white. Sampled bilinearly, so a slanted stroke stays whole.
Image redresser(const Image& rendu, double x0, double y0, double zoom, const ZoneTexte& zone);

// The zone of page `pno` rendered at `zoom` and read upright: the render of its
// display box as it is for upright text, turned by `redresser` otherwise.
Image rendre_zone(const Plan& plan, int pno, double zoom, const ZoneTexte& zone);

// Whether the render of planche_du_cadre shows the text framed, as a feature
// control frame's value is: a line of ink across the whole board just above
// the text and another just below (one below alone is a dimension line).
// Frame strokes are no sign, and a frame's value is no dimension.
bool encadre(const Image& planche);

// The zoom that renders a spot of `hauteur` points about HAUTEUR_RENDU pixels high.
inline constexpr double HAUTEUR_RENDU = 60.0;
double zoom_du_signe(double hauteur);

// "Ø" or "□" when the render of the spot holds exactly that drawn shape, clear
// of the spot's edges, with at most thin straight dashes apart from it; nullopt
// for anything else (no ink, a line crossing the spot, an arrowhead, a plain
// circle, a letter).
std::optional<std::string> signe_trace(const Image& zone);

}  // namespace dorvane
