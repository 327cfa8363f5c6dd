#pragma once
// The system's own raster type.

#include <cstdint>
#include <string>
#include <vector>

namespace dorvane {

// Pixels row by row from the top-left corner, `canaux` bytes per pixel:
// 1 greyscale, 3 RGB, 4 RGBA.
struct Image {
  int largeur = 0;
  int hauteur = 0;
  int canaux = 3;
  std::vector<std::uint8_t> pixels;
  bool operator==(const Image&) const = default;
};

}  // namespace dorvane
