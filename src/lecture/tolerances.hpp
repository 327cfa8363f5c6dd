#pragma once
// ISO 2768-1 general tolerances, and the conformity verdict of a measurement.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commun/saisie.hpp"

namespace dorvane {

inline constexpr std::string_view DEFAULT_CLASS = "m";

// The ISO 2768-1 half-tolerance (a positive number, mm, or degrees for an angle)
// of a dimension without a tolerance of its own: the limits are value - t and
// value + t. `kind` is "linear", "angle", or anything else for radii and chamfer
// heights; a class other than "f", "m", "c", "v" is taken as "m". An angle is
// selected by its side length (10 mm when absent), not by its value. A class
// without a value in a range gets class m's; values beyond the last range get the
// last range's.
double iso2768_tol(double value, std::string_view kind = "linear",
                   std::optional<double> side_length = std::nullopt,
                   std::string_view cls = DEFAULT_CLASS);

struct Verdict {
  std::string verdict;          // "Conforme", "Non conforme", or "" to be entered by hand
  std::optional<double> ecart;  // signed distance to the limit passed, 4 decimals
  bool operator==(const Verdict&) const = default;
};

// The verdict of measurement `mesure` against the inclusive limits `mini` and
// `maxi`. A missing (or unreadable, or non-finite) measurement, or two missing
// limits, give ("", absent); one present limit is enough to judge.
Verdict verdict(const Saisie& mesure, const Saisie& mini, const Saisie& maxi);

namespace lecture::detail {
// The number a Saisie reads as: commas read as points, surrounding white space
// ignored, usual notation with optional sign and exponent; nullopt when absent,
// unreadable or not finite.
std::optional<double> num(const Saisie& valeur);
}  // namespace lecture::detail

}  // namespace dorvane
