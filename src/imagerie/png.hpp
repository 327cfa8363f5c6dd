#pragma once
// PNG encoding of rasters. Page images are encoded while a drawing opens, so the
// encoder favours speed over size (fast zlib level, one cheap row filter).

#include <cstdint>
#include <string>
#include <vector>

#include "imagerie/image.hpp"

namespace dorvane {

// The PNG file of `image` (1, 3 or 4 channels: grey, RGB, RGBA; 8 bits). An RGB
// image whose pixels are all grey (R = G = B) is stored as a greyscale PNG: the
// same pixels, decoded to RGB by any reader that asks for RGB.
// Throws std::invalid_argument for an empty image, an unknown channel count or
// a pixel buffer whose size does not match.
std::vector<std::uint8_t> encoder_png(const Image& image);

// Turns an RGB image whose pixels are all grey into its one-channel form, in
// place and without a second raster; returns whether it did. encoder_png gives
// the same file for both forms.
bool griser_si_gris(Image& image);

// Writes encoder_png(image) at `chemin`. Throws std::runtime_error when the file
// cannot be written.
void ecrire_png(const Image& image, const std::string& chemin);

}  // namespace dorvane
