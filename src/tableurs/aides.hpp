#pragma once
// What the three workbook writers share: cell values, tolerance symbols in
// their own font, pixel measures of cells, a picture placed in a block of
// cells, the logo band above a finished sheet, and the repair of print header
// line breaks in a saved file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tableurs/saisie.hpp"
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

// Height of the logo band above a sheet, in points.
inline constexpr double HAUTEUR_BANDEAU_LOGO = 52.0;

// The cell value of `valeur`: unchanged, unless it is a text holding a symbol
// character (a geometric symbol or the diameter sign U+2300; the letter Ø is
// not one), then a rich text of the text's maximal runs, symbol runs in
// POLICE_SYMBOLES at `taille` points, bold only when `gras`, the other runs
// without a font of their own. Callers pass the target cell's font size and
// bold flag.
xlsx::Valeur texte_symboles(const Saisie& valeur, double taille = 10.0, bool gras = false);

// The cell value of a plain Saisie (nothing, integer, real or text).
xlsx::Valeur valeur_cellule(const Saisie& valeur);

namespace detail {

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

// Pixel width of a column, int(w x 7 + 5) with w = 8.43 when no width is set,
// and pixel height of a row, int(h x 96 / 72) with h = 15 when none is set.
int largeur_px(const xlsx::Feuille& feuille, std::string_view lettre);
int hauteur_px(const xlsx::Feuille& feuille, int ligne);

// Places the picture file `logo` in the cell block `zone` ("J4:M8"), shrunk
// (never enlarged) to fit within `marge` pixels of the block's edges,
// centred horizontally when `centrer` (else `marge` from the left edge) and
// always vertically; a one-cell anchor on the cell where the offsets fall.
// Does nothing, without failing, when the file is missing, is not a PNG, JPEG,
// GIF or BMP picture, is damaged or is larger than COTE_MAX_IMAGE on a side.
void poser_logo_zone(xlsx::Feuille& feuille, const std::filesystem::path& logo,
                     std::string_view zone, int marge = 6, bool centrer = true);

// When `logo` names an existing file: rebuilds the finished sheet `feuille`
// one row lower on a new sheet (cells with formats and values, merges, row
// heights, column widths, print settings, panes and print titles one row
// lower, print area over the whole used range), gives row 1 the height
// `hauteur_pt`, places the logo there 4 pixels from the left edge, and puts
// the new sheet in the old one's place, title and active position included.
// Returns the sheet to use from then on: the new one, or `feuille` itself when
// `logo` is absent or names no file. A file that is not a readable picture
// still gets the band, left empty.
xlsx::Feuille bandeau_logo(xlsx::Classeur& classeur, xlsx::Feuille feuille,
                           const std::optional<std::filesystem::path>& logo,
                           double hauteur_pt = HAUTEUR_BANDEAU_LOGO);

// Rewrites the saved workbook at `chemin` so that the print header and footer
// texts of its sheets hold real line feeds where they hold the escape
// "_x000a_"; every other byte of every member is kept, members in the same
// order with their names, dates and compression methods. A file with nothing
// to repair is left as it is. Throws std::runtime_error when the file cannot
// be read or written.
void entete_impression_brut(const std::filesystem::path& chemin);

}  // namespace detail
}  // namespace dorvane
