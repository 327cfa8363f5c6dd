#pragma once
// Pictures in the workbooks: pixel measures of cells, a picture placed in a
// block of cells, and the logo band above a finished sheet.

#include <filesystem>
#include <optional>
#include <string_view>

#include "xlsx/classeur.hpp"

namespace dorvane {

// Height of the logo band above a sheet, in points.
inline constexpr double HAUTEUR_BANDEAU_LOGO = 52.0;

namespace tableurs::detail {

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

}  // namespace tableurs::detail
}  // namespace dorvane
