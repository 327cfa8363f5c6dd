#pragma once
// The one reader of numbers written as text. It never depends on the locale:
// a decimal point is a point wherever the program runs.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvane {

// What a form of number accepts beyond an optional "-" and a body that
// std::from_chars reads whole (digits with an optional point and exponent, no
// hexadecimal, at least one digit).
struct FormeNombre {
  bool espaces_autour = false;  // white space at either end ignored (Unicode white space)
  bool virgule = false;         // every comma read as a decimal point
  bool plus = false;            // one leading "+"
  bool plus_moins = false;      // with `plus`, a "-" right after the "+" ("+-5" reads -5)
  bool non_finis = false;       // "inf", "infinity", "nan" after the sign, any case
};

// The forms the system reads, each named by what it reads.
// A dimension's number as the interpretation isolates it from a drawing's text.
inline constexpr FormeNombre FORME_COTE{.plus = true};
// A value typed by the user or read back from a request: limits and
// tolerances, values cleaned for workbook cells.
inline constexpr FormeNombre FORME_SAISIE{.espaces_autour = true, .virgule = true, .plus = true};
// Numbers as the workbook format stores them in its XML.
inline constexpr FormeNombre FORME_XML{.non_finis = true};
// The GAC's limits, already trimmed and with points for commas.
inline constexpr FormeNombre FORME_GAC{.plus = true, .plus_moins = true};
// The layout's text sizes, where "nan" means the default and "inf" the largest.
inline constexpr FormeNombre FORME_TAILLE{
    .espaces_autour = true, .plus = true, .plus_moins = true, .non_finis = true};

// The value of `texte` read whole in `forme`, or nothing. Without `non_finis`
// the value is finite (an exponent past the range of double reads nothing).
std::optional<double> lire_reel(std::string_view texte, const FormeNombre& forme);

// The same for a whole number within 64 bits: digits only after the sign,
// `virgule` and `non_finis` do not apply.
std::optional<std::int64_t> lire_entier(std::string_view texte, const FormeNombre& forme);

}  // namespace dorvane
