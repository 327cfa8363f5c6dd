#pragma once
// Cell values the three workbook writers share: a Saisie as a cell value, and
// tolerance symbols in their own font.

#include <cstdint>
#include <string>
#include <string_view>

#include "commun/saisie.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane {

// The geometric tolerance symbols, in the order of the characteristics:
// straightness, flatness, roundness, cylindricity, profile of a line, profile
// of a surface, angularity, perpendicularity, parallelism (two forms),
// position, concentricity, symmetry, circular and total run-out.
inline constexpr std::u32string_view SYMBOLES_GEOMETRIQUES =
    U"\u23E4\u23E5\u25CB\u232D\u2312\u2313\u2220\u22A5\u2AFD\u2225\u2316\u25CE\u232F\u2197\u2330";

// The face every run of symbol characters is written in, whatever the cell's font.
inline constexpr std::string_view POLICE_SYMBOLES = "Segoe UI Symbol";

// The cell value of `valeur`: unchanged, unless it is a text holding a symbol
// character (a geometric symbol or the diameter sign U+2300; the letter Ø is
// not one), then a rich text of the text's maximal runs, symbol runs in
// POLICE_SYMBOLES at `taille` points, bold only when `gras`, the other runs
// without a font of their own. Callers pass the target cell's font size and
// bold flag.
xlsx::Valeur texte_symboles(const Saisie& valeur, double taille = 10.0, bool gras = false);

// The cell value of a plain Saisie (nothing, integer, real or text).
xlsx::Valeur valeur_cellule(const Saisie& valeur);

namespace tableurs::detail {

// The value's text as it reads: an integer "12", a real with its decimal
// point ("12.5", "12.0", shortest form), a text as it is, nothing "".
std::string texte_usuel(const Saisie& valeur);

// True for the characters written in POLICE_SYMBOLES.
bool est_symbole_police(char32_t point);

// A number stays a number; a text that reads as a number (a comma counts as
// the decimal point) becomes that number, a real when it holds a point and an
// integer otherwise; an empty text becomes nothing; any other text comes back
// trimmed, its commas untouched ("N/A", "12 H7", "1,2,3", "1e3").
Saisie gac_num(const Saisie& valeur);

}  // namespace tableurs::detail
}  // namespace dorvane
