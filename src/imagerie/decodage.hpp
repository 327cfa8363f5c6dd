#pragma once
// Decoding of PNG, JPEG, GIF and BMP pictures (logos, test images).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "imagerie/image.hpp"

namespace dorvane {

// The largest side, in pixels, of a picture that is decoded: a larger one is
// refused from its header, before any pixel memory is taken (a 20,000 x 20,000
// picture would need 1.6 GB).
inline constexpr int COTE_MAX_IMAGE = 10000;

// What a picture's header says.
struct FormatImage {
  int largeur = 0;       // pixels
  int hauteur = 0;       // pixels
  int canaux = 0;        // as stored: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  bool palette = false;  // colours from a palette (PNG colour type 3, GIF, BMP of 8 bits or less)
  bool cmjn = false;     // a JPEG of four components (CMYK or YCCK); `canaux` says 3 then
  bool operator==(const FormatImage&) const = default;
};

// The header of a PNG, JPEG, GIF or BMP picture, without decoding it; nullopt
// for any other content or a picture with a zero side.
std::optional<FormatImage> lire_format_image(std::string_view octets);

// Decodes the picture (the first frame of a GIF). `canaux` 1, 3 or 4 converts
// to greyscale, RGB or RGBA; 0 keeps the stored model, except that grey with
// alpha becomes RGBA (an Image has 1, 3 or 4 channels). nullopt when the
// content is not a picture of those formats, is damaged, or has a side over
// COTE_MAX_IMAGE. A CMYK JPEG gives RGB (RGBA when asked): stored inverted when
// it carries Adobe's marker, as Adobe's programs write it, plain otherwise.
// REQUIRES: canaux is 0, 1, 3 or 4.
std::optional<Image> decoder_image(std::string_view octets, int canaux = 0);

// The same from a file; nullopt also when the file cannot be read.
std::optional<Image> decoder_fichier_image(const std::filesystem::path& chemin, int canaux = 0);

}  // namespace dorvane
