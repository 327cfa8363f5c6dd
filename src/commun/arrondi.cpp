/*
 * Rounds by printing the double with n fixed decimals and parsing that text back.
 */
#include "commun/arrondi.hpp"

#include <charconv>
#include <cmath>

namespace dorvane {

double arrondi(double x, int n) {
  if (!std::isfinite(x)) return x;
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, n);
  // Text too long for the buffer leaves x unrounded.
  if (ec != std::errc()) return x;
  double back = x;
  std::from_chars(buffer, end, back);
  if (back == 0.0) back = 0.0;  // no negative zero in answers
  return back;
}

}  // namespace dorvane
