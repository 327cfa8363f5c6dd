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

namespace dorvane {

// The spot where a sign before `premier` would stand, display frame: as high
// as the token, about one character wide, ending just before it; nullopt when
// the token is not upright (only horizontal text is looked at) or when any
// token of `jetons` reaches into that spot (a character is there).
std::optional<std::array<double, 4>> place_du_signe(const std::vector<Jeton>& jetons,
                                                    const Jeton& premier);

// The board rendered to read the sign at `place`: the spot with room above and
// below, since a drawn sign may stand taller than the text's box.
std::array<double, 4> planche_du_signe(const std::array<double, 4>& place);

// Whether a stroke of the page (display-frame boxes, Plan::traits) of at most
// twice the size of `place` reaches into it: the test that spares a click any
// render when no sign-sized path stands there.
bool trait_dans(const std::array<double, 4>& place,
                const std::vector<std::array<double, 4>>& traits);

// The board rendered to tell whether the text over `texte` (the token and its
// sign's spot) stands in a frame: `texte` with PORTEE_CADRE of its height above
// and below.
inline constexpr double PORTEE_CADRE = 0.6;
std::array<double, 4> planche_du_cadre(const std::array<double, 4>& texte);

// Whether the render of planche_du_cadre shows the text framed, as a feature
// control frame's value is: a line of ink across the whole board just above
// the text and another just below (one below alone is a dimension line).
// Frame strokes are no sign, and a frame's value is no dimension.
bool encadre(const Image& planche);

// The zoom that renders a spot of `hauteur` points about HAUTEUR_RENDU pixels high.
inline constexpr double HAUTEUR_RENDU = 60.0;
double zoom_du_signe(double hauteur);

// "Ø" or "□" when the render of the spot holds exactly that drawn shape, clear
// of the spot's edges; nullopt for anything else (no ink, a line crossing the
// spot, an arrowhead, a plain circle, a letter).
std::optional<std::string> signe_trace(const Image& zone);

}  // namespace dorvane
