#pragma once
// The straightened zone of a dimension: a small part of a page rendered again,
// magnified and turned so that the dimension reads from left to right, with the
// two conversions between its pixels and display-frame points.

#include <array>

#include "imagerie/image.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane::relecture::detail {

inline constexpr double HAUTEUR_CIBLE = 44.0;  // pixels of a digit once magnified
inline constexpr double ZOOM_MIN = 4.0;        // pixels per point
inline constexpr double ZOOM_MAX = 14.0;
inline constexpr double PART_HAUTEUR = 0.8;      // a digit's height, x the text height S
inline constexpr double MARGE_LONG = 2.2;        // zone margin along the reading direction, x S
inline constexpr double MARGE_TRAVERS = 1.1;     // zone margin across it, x S
inline constexpr double SEUIL_VERTICALE = 45.0;  // | |angle| - 90 | below this: vertical

// How the rendered region is turned.
enum class Sens {
  horizontal,  // as rendered (text near 180 degrees included)
  montant,     // angle > 0, written bottom-to-top: turned a quarter turn clockwise
  descendant,  // angle <= 0, written top-to-bottom: turned counter-clockwise
};

Sens sens_de(double angle);
// 44 / max(1, 0.8 S), clamped to ZOOM_MIN .. ZOOM_MAX.
double zoom_de(double S);

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The straightened zone. (rx0, ry0) is the rendered region's top-left corner
// (display frame); (w, h) the rendered raster's size before turning.
struct Zone {
  Image image;  // greyscale, straightened
  double zoom = 1.0;
  Sens sens = Sens::horizontal;
  double rx0 = 0, ry0 = 0;
  int w = 0, h = 0;
  Point vers_page(double u, double v) const;    // straightened pixel -> display point
  Point depuis_page(double x, double y) const;  // display point -> straightened pixel
};

// The zone from a raster rendered of the region whose top-left corner is
// (rx0, ry0), at `zoom`: converted to grey and turned by `sens`.
Zone zone_depuis_rendu(const Image& rendu, double rx0, double ry0, double zoom, Sens sens);

// The region read for a zone box: widened by 2.2 S along the reading direction
// and 1.1 S across it, clamped to the page (W, H).
std::array<double, 4> region_de(const std::array<double, 4>& boite, Sens sens, double S, double W,
                                double H);

// The straightened zone of `boite` on page `pno`. Throws ErreurPdf when the
// region has no area on the page.
Zone zone(const Plan& plan, int pno, const std::array<double, 4>& boite, double angle, double S);

}  // namespace dorvane::relecture::detail
