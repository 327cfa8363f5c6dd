/*
 * Returns symmetric limits around a value, the margin chosen by kind and size with inclusive
 * steps: a linear 30 takes 0.2, giving 29.8 to 30.2.
 */
#include "support/lecture/classe_m.hpp"

#include "commun/arrondi.hpp"

namespace dorvane::test {

std::optional<std::pair<double, double>> classe_m(double v, std::string_view genre) {
  double t = 0.0;
  if (genre == "angle")
    t = 1.0;
  else if (genre == "radius")
    t = v <= 3 ? 0.2 : v <= 6 ? 0.5 : 1.0;
  else
    t = v <= 6 ? 0.1 : v <= 30 ? 0.2 : v <= 120 ? 0.3 : 0.5;
  return std::pair{arrondi(v - t, 4), arrondi(v + t, 4)};
}

}  // namespace dorvane::test
