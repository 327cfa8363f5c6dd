#pragma once
// Finding characters by geometry before any OCR: the grey level that separates
// ink from paper, and the connected ink blots of a two-level mask.

#include <vector>

#include "imagerie/image.hpp"

namespace dorvane {

// Bounds of the value returned by seuil_otsu, and its value for a picture
// without pixels or of a single grey level.
inline constexpr int SEUIL_MIN = 60;
inline constexpr int SEUIL_MAX = 200;
inline constexpr int SEUIL_DEFAUT = 128;
// Value of an ink pixel in a mask; paper is 0.
inline constexpr unsigned char ENCRE = 255;

// One connected ink blot: its box in mask pixels, x0 and y0 included, x1 and
// y1 excluded.
struct Tache {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool operator==(const Tache&) const = default;
};

// The threshold of Otsu's method over the picture's 256-level histogram (the
// first level of largest between-class variance), clamped to SEUIL_MIN..SEUIL_MAX.
// Levels strictly below it are ink. REQUIRES: 1 channel.
int seuil_otsu(const Image& gris);

// The mask of `gris`: ENCRE where the level is below `seuil`, 0 elsewhere.
Image masque_encre(const Image& gris, int seuil);

// The 8-connected ink components of a mask (1 channel, ink ENCRE, paper 0), in
// one pass over the rows with a union-find over run labels. Listed in
// increasing order of their surviving label: when two components join, the
// label of the leftmost previous-row run touching the joining run survives.
std::vector<Tache> composantes(const Image& masque);

}  // namespace dorvane
