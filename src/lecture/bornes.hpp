#pragma once
// The general tolerance of a reading request, turned into limits, and the
// interpretation of a dimension with it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lecture/interpretation.hpp"

namespace dorvane {

// The interpretation of `texts` (and of the stacked deviations `ecarts`, when
// there are some) with the general tolerance of the request: `cls` "f", "m", "c"
// or "v" (ISO 2768 class), "custom" (the title block's deviations tol_plus and
// tol_minus), anything else: none for lengths and radii.
Proposition parse_cote(const std::vector<std::string>& texts, std::string_view cls = "m",
                       std::optional<double> tol_plus = std::nullopt,
                       std::optional<double> tol_minus = std::nullopt,
                       const std::optional<EcartsEmpiles>& ecarts = std::nullopt);

// The general limits (mini, maxi) of a value `v` of kind `genre` ("linear",
// "radius" or "angle") under the request's settings. Angles always take an
// ISO 2768 class: `cls` when it is one, else "m" (custom and manual modes alike).
std::optional<std::pair<double, double>> bornes(double v, std::string_view genre,
                                                std::string_view cls,
                                                std::optional<double> tol_plus = std::nullopt,
                                                std::optional<double> tol_minus = std::nullopt);

namespace lecture::detail {
// The bounds computation of `bornes`, each bound rounded to 4 decimals:
// - "custom": (v - |tol_minus|, v + |tol_plus|), an absent (or non-finite)
//   deviation counting 0; nullopt when both are absent;
// - "f", "m", "c", "v": v -/+ iso2768_tol(v, kind, side_length, cls);
// - anything else: nullopt.
std::optional<std::pair<double, double>> gen_bounds(double v, std::string_view kind,
                                                    std::string_view cls,
                                                    std::optional<double> side_length = {},
                                                    std::optional<double> tol_plus = {},
                                                    std::optional<double> tol_minus = {});
}  // namespace lecture::detail

}  // namespace dorvane
