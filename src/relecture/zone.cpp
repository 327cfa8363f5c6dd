/*
 * Renders a small region of a page magnified and turns it so that the text reads from left to
 * right. The angle picks the turn, the text height S sets the margins and the zoom, and the Zone
 * keeps the region's corner, the zoom and the raster's size before turning. The two conversions
 * rest on those values, so they must describe the very raster that was rendered.
 */
#include "relecture/zone.hpp"

#include <algorithm>
#include <cmath>

#include "imagerie/traitements.hpp"

namespace dorvane::relecture::detail {

namespace {
// Quarter turns in the image tools' convention: degrees counter-clockwise.
constexpr int QUART_HORAIRE = -90;
constexpr int QUART_ANTIHORAIRE = 90;
}  // namespace

Sens sens_de(double angle) {
  // The bound itself counts as horizontal: 45 gives 45 and stays as rendered, 60 gives 30 and is
  // montant, -90 gives 0 and is descendant.
  if (std::abs(std::abs(angle) - 90.0) >= SEUIL_VERTICALE) return Sens::horizontal;
  return angle > 0 ? Sens::montant : Sens::descendant;
}

double zoom_de(double S) {
  // With S = 10 a digit is 8 points high and the zoom is 44 / 8 = 5.5; S = 2 asks for 27.5 and
  // gets 14.
  return std::clamp(HAUTEUR_CIBLE / std::max(1.0, PART_HAUTEUR * S), ZOOM_MIN, ZOOM_MAX);
}

Point Zone::vers_page(double u, double v) const {
  switch (sens) {
    case Sens::horizontal:
      return {rx0 + u / zoom, ry0 + v / zoom};
    case Sens::montant:
      // After the clockwise turn, column u holds raster row h - 1 - u: column 0 is the bottom row,
      // where upward text begins.
      return {rx0 + v / zoom, ry0 + (h - 1 - u) / zoom};
    case Sens::descendant:
      break;
  }
  return {rx0 + (w - 1 - v) / zoom, ry0 + u / zoom};
}

Point Zone::depuis_page(double x, double y) const {
  switch (sens) {
    case Sens::horizontal:
      return {(x - rx0) * zoom, (y - ry0) * zoom};
    case Sens::montant:
      return {h - 1 - (y - ry0) * zoom, (x - rx0) * zoom};
    case Sens::descendant:
      break;
  }
  return {(y - ry0) * zoom, w - 1 - (x - rx0) * zoom};
}

Zone zone_depuis_rendu(const Image& rendu, double rx0, double ry0, double zoom, Sens sens) {
  Zone z;
  z.zoom = zoom;
  z.sens = sens;
  z.rx0 = rx0;
  z.ry0 = ry0;
  z.w = rendu.largeur;
  z.h = rendu.hauteur;
  Image gris = en_gris(rendu);
  switch (sens) {
    case Sens::horizontal:
      z.image = std::move(gris);
      break;
    case Sens::montant:
      z.image = tourner(gris, QUART_HORAIRE);
      break;
    case Sens::descendant:
      z.image = tourner(gris, QUART_ANTIHORAIRE);
      break;
  }
  return z;
}

std::array<double, 4> region_de(const std::array<double, 4>& boite, Sens sens, double S, double W,
                                double H) {
  const bool verticale = sens != Sens::horizontal;
  const double mx = (verticale ? MARGE_TRAVERS : MARGE_LONG) * S;
  const double my = (verticale ? MARGE_LONG : MARGE_TRAVERS) * S;
  return {std::max(0.0, boite[0] - mx), std::max(0.0, boite[1] - my), std::min(W, boite[2] + mx),
          std::min(H, boite[3] + my)};
}

Zone zone(const Plan& plan, int pno, const std::array<double, 4>& boite, double angle, double S) {
  const auto [W, H] = plan.taille(pno);
  const Sens sens = sens_de(angle);
  const std::array<double, 4> region = region_de(boite, sens, S, W, H);
  // A zone drawn around a huge frame keeps its raster within the pixel budget.
  const double z = zoom_borne(region[2] - region[0], region[3] - region[1], zoom_de(S));
  return zone_depuis_rendu(plan.image_zone(pno, z, region), region[0], region[1], z, sens);
}

}  // namespace dorvane::relecture::detail
