#pragma once
// The zone grid of a drawing page, read from the graduation printed in the
// frame margins: letters along one pair of opposite edges, numbers along the
// other. The grid always comes from marks on the drawing; when they cannot be
// read the grid is absent and no zone is proposed.
//
// Everything here is in the display frame: points, origin at the top-left
// corner of the displayed page, y downward.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lecture/jeton.hpp"
#include "ocr/moteur.hpp"

namespace dorvane {

class Plan;

// One zone along one axis: the mark, its position and the zone's limits, all in
// points on that axis, rounded to 2 decimals.
struct CelluleGrille {
  std::string label;  // one capital letter A-Z, or a number 1-60 without leading zeros
  double center = 0.0;
  double lo = 0.0;
  double hi = 0.0;
  bool operator==(const CelluleGrille&) const = default;
};

inline constexpr std::string_view SOURCE_DETECTEE = "detected";
inline constexpr std::string_view SOURCE_ABSENTE = "absent";
inline constexpr std::string_view LECTURE_TEXTE = "texte";
inline constexpr std::string_view LECTURE_MARGES = "marges";

// A page's zone grid. Invariants: `cols` and `rows` are both empty (source
// "absent") or both non-empty (source "detected"); each list is ordered by
// `center`, contiguous, starts at 0.0 and ends at the page dimension.
struct Grille {
  std::vector<CelluleGrille> cols;  // along x, left to right
  std::vector<CelluleGrille> rows;  // along y, top to bottom
  std::string source{SOURCE_ABSENTE};
  std::optional<std::string> lecture;  // "texte" or "marges", only on a grid from grille_du_plan
  bool operator==(const Grille&) const = default;
};

// {"cols": [...], "rows": [...], "source": ..., "lecture": ...} with cells
// {"label", "center", "lo", "hi"}; "lecture" only when present.
nlohmann::ordered_json grille_vers_json(const Grille& grille);

// Band depths of the margins: min(max(0.035 W, 62), 0.14 W) for the left and
// right bands, min(max(0.045 H, 62), 0.14 H) for the top and bottom bands.
inline constexpr double BANDE_PART_LARGEUR = 0.035;
inline constexpr double BANDE_PART_HAUTEUR = 0.045;
inline constexpr double BANDE_MIN = 62.0;
inline constexpr double BANDE_PART_MAX = 0.14;
// Returns (bx, by): depth of the left/right bands, depth of the top/bottom bands.
std::pair<double, double> bandes_de_marge(double page_w, double page_h);

// Reads the graduation of a page from its words. The result has `cols`, `rows`
// and `source` only. Never fails; a page without a readable graduation on both
// axes gives the absent grid.
Grille detect_grid(double page_w, double page_h, const std::vector<MotSimple>& words);

// One flag per word: whether it is a graduation mark, so that nothing else
// reads those marks as text of the drawing: a word detect_grid takes as a
// mark (a letter or a one- or two-digit number in a margin band), along an
// edge where at least MARQUES_PAR_BORD_MIN such words stand; and a word of
// that shape within BANDE_PART_MAX of an edge that repeats such a mark of the
// opposite edge, at the same place along it.
inline constexpr std::size_t MARQUES_PAR_BORD_MIN = 3;
std::vector<bool> marques_de_marge(double page_w, double page_h,
                                   const std::vector<MotSimple>& words);

// The zone of a box (x0, y0, x1, y1): the cells containing its centre (else the
// nearest centres), letter first, or row then column when both are numbers;
// "" for an absent grid.
std::string zone_de(const Grille& grid, const std::array<double, 4>& bbox);

// The grid of a page from the page's words alone: detect_grid, with `lecture`
// "texte" on a detected grid.
Grille grille_du_texte(double page_w, double page_h, const std::vector<MotSimple>& mots);

// The page-level entry point of page preparation. The page size comes from
// `plan`; the words are the page's kept tokens. When the words give no
// graduation and `lecture_marges` is true, the graduation marks are read in
// the margins of the page image (ocr_marges, with the engine found from
// `parametres`) and detect_grid runs again over the words and those marks: a
// detected grid then has `lecture` "marges"; any failure of that reading gives
// the absent grid. Throws ErreurPdf for a page index out of range.
Grille grille_du_plan(const Plan& plan, int pno, const std::vector<MotSimple>& mots,
                      bool lecture_marges = true,
                      const ocr::ParametresOcr& parametres = ocr::parametres_ocr());
Grille grille_du_plan(const Plan& plan, int pno, const std::vector<Jeton>& mots,
                      bool lecture_marges = true,
                      const ocr::ParametresOcr& parametres = ocr::parametres_ocr());

namespace grille::detail {

inline constexpr std::string_view LETTRES_ISO = "ABCDEFGHJKLMNPQRSTUVWXYZ";  // no I, no O
inline constexpr std::string_view LETTRES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr int NUMERO_MIN = 1;
inline constexpr int NUMERO_MAX = 60;
// A reconstructed end zone must keep part of its extent outside this strip
// along each page edge.
inline constexpr double MARGE_BORD = 34.0;

// One candidate mark on an axis: upper-cased label, position in points, and
// the margin it was read in (0 the top or left one, 1 the bottom or right one).
struct Candidat {
  std::string label;
  double position = 0.0;
  int marge = 0;
  bool operator==(const Candidat&) const = default;
};

// Fits the graduation of one axis of length `axis_len` to the candidates and
// returns its cells ordered by `center`, or an empty list when the candidates
// make no regular graduation. A frame prints each mark once along a margin: a
// label read at two places of one margin (further apart than 1% of the axis)
// is a table column's or a note's, and none of its readings in that margin is
// taken as a mark.
std::vector<CelluleGrille> ajuster_axe(const std::vector<Candidat>& cands, double axis_len);

// Median of a list of numbers (mean of the two middle ones for an even count).
// REQUIRES: non-empty.
double mediane(std::vector<double> valeurs);

}  // namespace grille::detail

}  // namespace dorvane
