#pragma once
// The few raster operations the zone reading needs: greyscale, quarter turns,
// Lanczos resampling, Otsu's threshold and connected ink components.

#include <vector>

#include "imagerie/image.hpp"

namespace dorvane::relecture::detail {

// One connected ink blot: its box in pixels, x0 and y0 included, x1 and y1 excluded.
struct Tache {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Tache&) const = default;
};

// The raster in one grey channel (ITU-R 601 luma for colour, alpha ignored).
Image en_gris(const Image& image);
// Greyscale raster turned a quarter turn clockwise / counter-clockwise (exact transposition).
Image quart_de_tour_horaire(const Image& gris);
Image quart_de_tour_antihoraire(const Image& gris);
// Greyscale raster resampled to largeur x hauteur with a Lanczos filter (a = 3),
// the support widened when shrinking. REQUIRES: both sizes >= 1.
Image redimensionner(const Image& gris, int largeur, int hauteur);

// Otsu's grey level separating ink from paper, clamped to 60..200; levels
// strictly below it are ink. 128 for an empty raster or a single level.
int seuil_otsu(const Image& gris);
// The 8-connected ink components of the mask (255 ink, 0 paper), one pass with
// union-find, in increasing order of their surviving label.
std::vector<Tache> composantes(const Image& masque);

}  // namespace dorvane::relecture::detail
