#pragma once
// Interpretation of one dimension's texts into a proposal: label, nominal value
// and limits, from the written deviations, an ISO 286 fit or the general
// tolerance. What the texts do not determine is given with empty limits.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dorvane {

// A proposed value: a text, a real or an integer (JSON keeps the kind: 25.0
// stays a real, the lower limit 0 of a roughness stays an integer).
using Valeur = std::variant<std::string, double, long long>;

// The interpretation of one dimension.
struct Proposition {
  std::string label;          // the dimension as it will be listed
  Valeur nominal;             // a number for a plain number, otherwise the dimension's text
  Valeur mini;                // lower limit: a number; "-" when not applicable; "" to be entered
  Valeur maxi;                // upper limit, same conventions
  bool from_general = false;  // limits taken from the general tolerance
  std::optional<std::string> avertissement;  // warning added by the magnified re-reading
  bool operator==(const Proposition&) const = default;
};

// Members in the order label, nominal, mini, maxi, then from_general (only when
// true) and avertissement (only when present).
nlohmann::ordered_json proposition_vers_json(const Proposition& proposition);

// The general tolerance of a dimension without its own: (lower, upper limit) of
// the value `valeur` (mm or degrees) of kind `genre` ("linear", "radius" for radii,
// spherical radii and chamfers, or "angle"), or nullopt when none applies.
using BornesGenerales =
    std::function<std::optional<std::pair<double, double>>(double valeur, std::string_view genre)>;

// Stacked deviations written one above the other: (upper text, lower text).
using EcartsEmpiles = std::pair<std::string, std::string>;

// The text with the drawing notations unified ("%%c", "∅", "⌀", "φ"... -> "Ø";
// "%%p", "+/-" -> "±"; "%%d", "º", "˚" -> "°"; dashes -> "-"; "×" -> "x";
// special spaces -> " "), every run of white space made one space, trimmed.
// Invalid UTF-8 bytes become U+FFFD.
std::string normaliser(std::string_view texte);

// The proposal for a dimension's texts in reading order, with its stacked
// deviations when there are some, and the general tolerance when a callback is
// given (without one, no general limits). Never throws by itself and runs in
// time linear in the length of the texts; an exception of the callback goes to
// the caller.
Proposition interpreter(const std::vector<std::string>& textes,
                        const std::optional<EcartsEmpiles>& ecarts = std::nullopt,
                        const BornesGenerales& bornes_generales = {});

// True when the text alone is a tolerance as the main form reads one after its
// number: "±" NUM, two deviations (not both "0"), a fit designation, or a lone
// signed deviation ("H9", "+0,036/0", "-0,02").
bool est_une_tolerance(std::string_view texte);

namespace lecture::detail {
// The joined texts as the rules match them: spaces removed, and every "X" between
// a digit and a digit, "Ø", "R", "(" or the end made "x" (so "4X Ø6" counts like
// "4xØ6").
std::string compacter(std::string_view joint);

// The value of a number text: commas read as decimal points, spaces ignored, an
// optional sign, digits with an optional fraction and exponent. nullopt when the
// text is not such a number or its value is not finite.
std::optional<double> f(std::string_view texte);

// The signed value of a deviation text: normalised, spaces removed and leading
// "±" signs dropped ("±" counts as positive), then read as by f.
std::optional<double> signe(std::string_view texte);
}  // namespace lecture::detail

}  // namespace dorvane
