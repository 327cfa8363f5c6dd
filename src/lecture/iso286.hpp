#pragma once
// ISO 286 limits and fits: the deviations of the usual hole and shaft positions.

#include <optional>
#include <string_view>
#include <utility>

namespace dorvane {

// (lower deviation, upper deviation) in millimetres of the fit `lettre` + `degre`
// for the nominal size `diametre` (mm). `lettre` is one ASCII letter, or "JS" /
// "js"; a capital is a hole, a lower-case letter a shaft. Computed for the shafts
// d e f g h js k m n p and holes D E F G H JS K M N P, grades 4 to 13, sizes in
// (0, 500]; anything else (other letters, grades, sizes, K above grade 8, NaN)
// gives nullopt.
std::optional<std::pair<double, double>> ecarts_iso286(double diametre, std::string_view lettre,
                                                       int degre);

namespace lecture::detail {
// The size range of d: range i holds the sizes above bound i - 1 (above 0 for
// the first) up to and including bound i of 3, 6, 10, 18, 30, 50, 80, 120, 180,
// 250, 315, 400, 500 mm. nullopt when d <= 0, d > 500 or d is NaN.
std::optional<int> plage(double d);
}  // namespace lecture::detail

}  // namespace dorvane
