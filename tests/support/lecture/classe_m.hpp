#pragma once
// The general tolerance the reading service supplies by default (ISO 2768 class
// m), for tests of the reading module that cannot use the service's own rule.

#include "lecture/interpretation.hpp"

namespace dorvane::test {

// ISO 2768-m limits of a linear value up to 120 mm, of a radius, or of an angle.
std::optional<std::pair<double, double>> classe_m(double v, std::string_view genre);

}  // namespace dorvane::test
