/*
 * Gives tests direct access to pixels: one function indexes interleaved rows of channels, the
 * other loads a binary PPM into a three-channel image.
 */
#include "support/raster.hpp"

#include <fstream>
#include <string>

namespace dorvane::test {

Pixel pixel(const Image& image, int x, int y) {
  // Rows follow one another, channels side by side: in a 10-wide RGB image, (2, 1) starts at (1 *
  // 10 + 2) * 3 = 36.
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(image.largeur) + static_cast<size_t>(x)) *
      static_cast<size_t>(image.canaux);
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

Image lire_ppm(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::string magie;
  int largeur = 0, hauteur = 0, maximum = 0;
  f >> magie >> largeur >> hauteur >> maximum;
  f.get();  // the one white-space byte before the pixels
  Image image;
  if (!f || magie != "P6" || largeur <= 0 || hauteur <= 0) return image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = 3;
  image.pixels.resize(static_cast<size_t>(largeur) * static_cast<size_t>(hauteur) * 3);
  f.read(reinterpret_cast<char*>(image.pixels.data()),
         static_cast<std::streamsize>(image.pixels.size()));
  return image;
}

}  // namespace dorvane::test
