#pragma once
// The precision a drawing gives a dimension, kept in the workbooks: a number
// cell shows the decimals written on the drawing ("6,70" shows 6.70, not 6.7),
// through its number format, while its value stays a number.

#include <optional>
#include <string>
#include <string_view>

#include "commun/saisie.hpp"

namespace dorvane {

// The number formats of one characteristic's cells; an empty code leaves
// the cell's own format.
struct FormatsEcrits {
  std::string nominal;  // "0.00" for 6,70, "0" for 6
  std::string limites;  // both limits and what is computed from them
  bool operator==(const FormatsEcrits&) const = default;
};

// Most decimals a format shows: past this a value is taken as computed, not written.
inline constexpr int DECIMALES_MAX = 6;

// The decimals of a number as written: "6,70" and "6.70" give 2, "6" and
// "-3" give 0; nullopt when the text (trimmed) is not a plain decimal number
// ("Ø12", "1e3", "12 H7").
std::optional<int> decimales_du_texte(std::string_view texte);

// The decimals a value shows at most: those written for a text, the shortest
// form of a real once rounded to DECIMALES_MAX places, 0 for an integer.
std::optional<int> decimales_de(const Saisie& valeur);

// "0" for 0 decimals, "0.00" for 2.
std::string format_decimales(int decimales);
// The decimals a format of format_decimales shows; 0 for an empty code.
int decimales_du_format(std::string_view code);

// The formats of a characteristic read from `label` with its nominal value
// and limits as given (before cleaning). The nominal shows the decimals
// written for it: its own text, or, for a number, those of the label's number
// of that value. The limits show at least as many decimals as the nominal, as
// every other number written in the label (the deviations), and as the limits
// themselves carry, so a limit never shows rounded.
FormatsEcrits formats_ecrits(std::string_view label, const Saisie& nominal, const Saisie& mini,
                             const Saisie& maxi);

// Gives the cell format `code` to a number: the cell value is unchanged, the
// format applies only when `valeur` is an integer or a real and `code` is set.
bool prend_format(const Saisie& valeur, std::string_view code);

}  // namespace dorvane
