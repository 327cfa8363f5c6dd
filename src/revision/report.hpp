#pragma once
// Carrying balloons from one revision of a drawing to the next: the sheet's
// shift and scale found from the texts both revisions share, then each old
// balloon's texts looked for at its transformed place.
//
// Frames are display-frame boxes (points, y down); a frame's `rot` turns it
// clockwise on screen about its centre, as the balloon layout does.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lecture/assemblage.hpp"
#include "lecture/jeton.hpp"

namespace dorvane::revision {

// new point = echelle x old point + (dx, dy).
struct Similitude {
  double echelle = 1.0;
  double dx = 0.0;
  double dy = 0.0;
  std::size_t appuis = 0;  // anchor tokens that agree with it; 0 when none was found
  double residu = 0.0;     // the anchors' largest distance to their transformed place, points
  bool operator==(const Similitude&) const = default;
};

// A text is an anchor when it appears exactly once on each page and holds at
// least this many characters: short texts ("1", "A") repeat and mislead.
inline constexpr std::size_t LONGUEUR_APPUI_MIN = 2;
// An anchor agrees with a transform when its new centre lies this close to the
// transformed old one (points).
inline constexpr double SEUIL_APPUI = 2.0;
// Fewer agreeing anchors than this: no transform is trusted.
inline constexpr std::size_t APPUIS_MIN = 3;
// Two anchors closer than this (points) say nothing about the scale.
inline constexpr double DISTANCE_ECHELLE_MIN = 20.0;
// The scales a new revision may plausibly be printed at.
inline constexpr double ECHELLE_MIN = 0.25;
inline constexpr double ECHELLE_MAX = 4.0;
// Pairs of anchors tried; drawn by a fixed sequence, so results repeat.
inline constexpr int TIRAGES = 400;

// The shift and scale that carry `anciens` onto `nouveaux`: two-anchor samples
// scored by the anchors they agree with, then a least-squares fit on those.
// When fewer than APPUIS_MIN anchors agree, the identity with `appuis` 0.
Similitude estimer_similitude(const std::vector<Jeton>& anciens,
                              const std::vector<Jeton>& nouveaux);

std::array<double, 2> transformer(const Similitude& t, double x, double y);
std::array<double, 4> transformer_boite(const Similitude& t, const std::array<double, 4>& b);

// An old balloon's frame.
struct CadreAncien {
  std::array<double, 4> bbox{};
  double rot = 0.0;  // degrees clockwise
  bool operator==(const CadreAncien&) const = default;
};

enum class Statut {
  inchange,    // the same texts at the transformed place
  deplace,     // the same texts, found elsewhere on the new sheet
  modifie,     // other texts at the transformed place
  introuvable  // nothing at the transformed place and the texts nowhere
};
// "inchange", "deplace", "modifie", "introuvable".
const char* nom_statut(Statut statut);

// What became of one old balloon.
struct Report {
  Statut statut = Statut::introuvable;
  std::array<double, 4> bbox{};  // the frame on the new sheet (transformed when not found)
  double rot = 0.0;
  std::vector<std::string> textes_anciens;   // the old frame's texts, in reading order
  std::vector<std::string> textes_nouveaux;  // the new frame's texts (empty when not found)
  // A changed dimension as a click on it reads it, for its new limits.
  std::optional<Assemblage> assemblage;
  bool operator==(const Report&) const = default;
};

// The texts of the tokens whose centre lies inside the frame, in reading order
// (the line first, then what continues it, then the stacked deviations).
std::vector<std::string> textes_du_cadre(const std::vector<Jeton>& mots, const CadreAncien& cadre);

// One report per frame, in order, for a page of the old revision and the same
// page of the new one. Frames whose texts are unchanged are settled first, so
// that a moved one never takes tokens another frame kept.
std::vector<Report> reporter(const std::vector<CadreAncien>& cadres,
                             const std::vector<Jeton>& anciens, const std::vector<Jeton>& nouveaux,
                             const Similitude& transformation);

}  // namespace dorvane::revision
