#pragma once
// Rasters as the tests look at them: pixels of an Image, and the PPM files
// that pdftoppm writes.

#include <filesystem>

#include "imagerie/image.hpp"
#include "imagerie/png.hpp"

namespace dorvane::test {

struct Pixel {
  int r, g, b;
};

// The pixel at (x, y) of an RGB or RGBA image (the first three channels).
// REQUIRES: 0 <= x < largeur, 0 <= y < hauteur, canaux >= 3.
Pixel pixel(const Image& image, int x, int y);

// A P6 raster as pdftoppm writes it; an empty image when the file is not one.
Image lire_ppm(const std::filesystem::path& chemin);

// Writes a PNG file of `largeur` x `hauteur` RGB pixels of one grey.
inline void ecrire_png_uni(const std::filesystem::path& chemin, int largeur, int hauteur) {
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = 3;
  image.pixels.assign(static_cast<std::size_t>(largeur * hauteur * 3), 200);
  ecrire_png(image, chemin.string());
}

}  // namespace dorvane::test
