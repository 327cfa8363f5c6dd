/*
 * Builds character records for tests: the turned form works out its centre and enclosing box, then
 * delegates to the plain form and adds the matrix.
 */
#include "support/lecture/caracteres.hpp"

#include <cmath>
#include <numbers>

#include "lecture/jetons.hpp"

namespace dorvane::test {

CaracterePdf brut(std::string t, double x0, double top, double x1, double bottom, double adv) {
  CaracterePdf c;
  c.text = std::move(t);
  c.fontname = "Helvetica";
  c.adv = adv;
  c.x0 = x0;
  c.x1 = x1;
  c.top = top;
  c.bottom = bottom;
  return c;
}

CaracterePdf tourne(std::string t, double angle, double along, double across, double w, double h) {
  double r = angle * std::numbers::pi / 180.0;
  double co = std::cos(r), si = std::sin(r);
  RepereTexte f = repere(angle);
  double cx = along * f.ux + across * f.vx, cy = along * f.uy + across * f.vy;
  // Half extents of the upright box around the turned glyph: w = 10, h = 4 at 90 degrees gives ex
  // = 2 and ey = 5.
  double ex = (w * std::abs(co) + h * std::abs(si)) / 2;
  double ey = (w * std::abs(si) + h * std::abs(co)) / 2;
  CaracterePdf c = brut(std::move(t), cx - ex, cy - ey, cx + ex, cy + ey, w);
  c.matrix = std::array<double, 6>{co, si, -si, co, 0, 0};
  return c;
}

}  // namespace dorvane::test
