#pragma once
// Pixel operations on the system's raster type: colour models, crop, quarter
// turns, paste, histogram and Lanczos resampling.

#include <array>
#include <cstdint>
#include <functional>

#include "imagerie/image.hpp"

namespace dorvane {

// The same picture with 1 (grey), 3 (RGB) or 4 (RGBA) channels. Grey from
// colour uses the luminance weights 0.3 R + 0.5 G + 0.2 B rounded to the nearest
// level, as the OCR engine's own conversion does, so that handing it a grey
// raster changes nothing it sees; alpha is dropped without compositing, and is
// opaque when added. REQUIRES: canaux is 1, 3 or 4.
Image convertir(const Image& image, int canaux);
Image en_gris(const Image& image);

// The box (x, y, largeur, hauteur) of the picture, clamped to it; an empty
// picture (0 x 0) when nothing of the box lies inside.
Image recadrer(const Image& image, int x, int y, int largeur, int hauteur);

// The picture turned by `degres` counter-clockwise on screen, a multiple of 90
// (taken modulo 360): an exact transposition of pixels, no resampling.
// Throws std::invalid_argument for any other angle.
Image tourner(const Image& image, int degres);

// The picture turned as by tourner, handed over as successive horizontal bands
// of at most `rangees` rows, top first; `recevoir` gets each band (turned
// width, rows, channels of `image`). Only one band is held at a time, so a
// large raster is turned with a band's memory. Throws std::invalid_argument
// for an angle that is not a multiple of 90, or `rangees` < 1.
void tourner_par_bandes(const Image& image, int degres, int rangees,
                        const std::function<void(const Image& bande)>& recevoir);

// Copies `motif` into `fond` with its top-left pixel at (x, y); what falls
// outside `fond` is cut off. Channels are converted to those of `fond`.
void coller(Image& fond, const Image& motif, int x, int y);

// Count of pixels per grey level of a greyscale picture. REQUIRES: 1 channel.
std::array<std::uint64_t, 256> histogramme(const Image& gris);

// The picture resampled to largeur x hauteur with the Lanczos filter (a = 3),
// the filter's support widened by the scale when shrinking, so that every
// source pixel counts. REQUIRES: largeur, hauteur >= 1 and a non-empty picture.
Image redimensionner(const Image& image, int largeur, int hauteur);

}  // namespace dorvane
