/*
 * Geometry of rectangles turned about their centre by an angle in degrees, and of the line that
 * joins a point to a circle. The turned cases express points as a centre plus distances along the
 * two unit vectors from axes.
 */
#include "bulles/disposition.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvane::bulles::detail {

// Were r reversed, the upper bound would win, where std::clamp would be undefined.
Point point_proche(const Rect& r, double x, double y) {
  return {std::min(std::max(x, r[0]), r[2]), std::min(std::max(y, r[1]), r[3])};
}

// With y pointing down the page, a positive angle turns clockwise.
std::pair<Point, Point> axes(double rot) {
  const double a = rot * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  return {Point{c, s}, Point{-s, c}};
}

std::array<Point, 4> coins(const Rect& r, double rot) {
  const auto [ex, ey] = axes(rot);
  const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  const double hw = (r[2] - r[0]) / 2, hh = (r[3] - r[1]) / 2;
  constexpr std::array<std::array<double, 2>, 4> SIGNES = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  std::array<Point, 4> resultat{};
  for (size_t i = 0; i < 4; ++i) {
    const double sx = SIGNES[i][0] * hw, sy = SIGNES[i][1] * hh;
    resultat[i] = {cx + sx * ex[0] + sy * ey[0], cy + sx * ex[1] + sy * ey[1]};
  }
  return resultat;
}

// Example: {0, 0, 4, 2} turned by 90 degrees keeps its centre (2, 1) and gives {1, -1, 3, 3}.
Rect englobant(const Rect& r, double rot) {
  if (rot == 0.0) return r;
  const auto points = coins(r, rot);
  Rect e{points[0][0], points[0][1], points[0][0], points[0][1]};
  for (const Point& p : points) {
    e[0] = std::min(e[0], p[0]);
    e[1] = std::min(e[1], p[1]);
    e[2] = std::max(e[2], p[0]);
    e[3] = std::max(e[3], p[1]);
  }
  return e;
}

Point point_proche_cadre(const Rect& r, double rot, double x, double y) {
  if (rot == 0.0) return point_proche(r, x, y);
  const auto [ex, ey] = axes(rot);
  const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  const double hw = (r[2] - r[0]) / 2, hh = (r[3] - r[1]) / 2;
  // Projecting on the axes undoes the turn, so that clamping to the half sizes is enough; the
  // return line turns the result back.
  double lx = (x - cx) * ex[0] + (y - cy) * ex[1];
  double ly = (x - cx) * ey[0] + (y - cy) * ey[1];
  lx = std::min(std::max(lx, -hw), hw);
  ly = std::min(std::max(ly, -hh), hh);
  return {cx + lx * ex[0] + ly * ey[0], cy + lx * ex[1] + ly * ey[1]};
}

std::optional<Rect> trait_vers_cercle(const Point& depart, const Point& centre, double rayon) {
  const double vx = centre[0] - depart[0], vy = centre[1] - depart[1];
  const double d = std::hypot(vx, vy);
  // A start within or on the circle needs no line. The negated test also refuses NaN, and a
  // non-negative radius then guarantees d > 0 for the division.
  if (!(d > rayon)) return std::nullopt;
  return Rect{depart[0], depart[1], centre[0] - vx / d * rayon, centre[1] - vy / d * rayon};
}

}  // namespace dorvane::bulles::detail
