#pragma once
// Balloon layout of one page: frames, numbered balloons, leader lines and notes.
//
// Everything is in the display frame (points, origin at the top-left corner of
// the displayed page, y downward). `disposer` is the single source of the
// layout: the screen (through the layout endpoint) and the ballooned PDF use
// the same computation with the same inputs.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dorvane {

using Rect = std::array<double, 4>;   // x0, y0, x1, y1 (left, top, right, bottom)
using Point = std::array<double, 2>;  // x, y

// One balloon as handed to the layout, as the interface stores and sends it.
struct Repere {
  Rect bbox{};                                  // the dimension's box, unrotated
  long long num = 0;                            // the balloon number
  std::string note;                             // the user's note; blank: none
  std::optional<std::vector<double>> bulle;     // balloon centre placed by hand
  std::optional<std::vector<double>> note_pos;  // top-left of the note box placed by hand
  double rot = 0.0;  // frame rotation, degrees clockwise on screen, about its centre
  bool operator==(const Repere&) const = default;
};

struct BulleDisposee {
  Point c{};                  // centre
  double r = 0;               // radius
  double t = 0;               // type size of the number
  bool automatique = true;    // "auto": placed automatically
  std::optional<Rect> trait;  // leader x1 y1 x2 y2 from the frame to the circle's edge
  bool operator==(const BulleDisposee&) const = default;
};

struct NoteDisposee {
  Rect rect{};                      // the note box
  std::vector<std::string> lignes;  // wrapped lines, 1 to 8
  std::string prefixe;              // "{num}  ", printed bold before the first line
  double t = 0;                     // type size
  double marge = 0;                 // inner margin of the box
  double interligne = 0;            // distance between two baselines
  bool automatique = true;          // "auto": placed automatically
  Rect trait{};  // px py qx qy: from the box point nearest the frame's centre to the frame
  bool operator==(const NoteDisposee&) const = default;
};

struct Disposition {
  Rect cadre{};    // bbox grown by PAD_CADRE, before rotation
  double rot = 0;  // degrees clockwise about the frame's centre
  BulleDisposee bulle;
  std::optional<NoteDisposee> note;  // only for a note that was laid out
  bool operator==(const Disposition&) const = default;
};

inline constexpr double TAILLE_NUM = 14.0;        // reference size of numbers: k = taille_num / 14
inline constexpr double PAD_CADRE = 2.5;          // frame margin around the dimension's box
inline constexpr double RAYON_MIN = 11.5;         // smallest balloon radius at k = 1
inline constexpr double MARGE_CHIFFRES = 5.0;     // radius beyond half the number's width, k = 1
inline constexpr double ECART_BULLE = 11.0;       // gap between a frame and its balloon, k = 1
inline constexpr double MARGE_PAGE_BULLE = 28.0;  // automatic balloons keep inside the page
inline constexpr double MARGE_PAGE_NOTE = 12.0;   // automatic notes keep inside the page
inline constexpr double DEGAGEMENT_NOTE = 3.0;    // automatic notes keep clear of occupied places
inline constexpr std::array<double, 7> ANNEAUX_NOTE = {14, 30, 52, 80, 115, 160, 220};
inline constexpr double COUT_TEXTE_COUVERT = 1000.0;  // cost of a text box under a note
inline constexpr double COUT_DISTANCE = 4.0;          // cost per point of ring distance

// JSON forms. A Repere is read with `bbox` (4 numbers) and `num` (integer)
// required, `note` absent or null as "", `bulle` and `note_pos` absent or null
// as none, `rot` absent or null as 0; any other shape throws
// std::invalid_argument. Written: all six members. A Disposition is written
// with the members cadre, rot, bulle {c, r, t, auto, trait}, then note {rect,
// lignes, prefixe, t, marge, interligne, auto, trait} when present.
void from_json(const nlohmann::json& j, Repere& repere);
void to_json(nlohmann::ordered_json& j, const Repere& repere);
void to_json(nlohmann::ordered_json& j, const Disposition& disposition);

// The balloon radius of a number at size taille_num: max(11.5 k, w / 2 + 5 k).
double rayon_bulle(long long num, double taille_num);

// Lays out the page's balloons on a page of displayed size (W, H); automatic
// notes avoid the text boxes `mots`. Sizes are already limited to their ranges.
// Returns one Disposition per item, in input order. Hand placements are kept as
// given (even off the page); crowded pages give overlaps, never an error.
std::vector<Disposition> disposer(const std::vector<Repere>& items, double W, double H,
                                  const std::vector<Rect>& mots = {},
                                  double taille_num = TAILLE_NUM, double taille_note = 8.0);

namespace bulles::detail {

class IndexRects;

// A hand position counts when present with exactly two values.
std::optional<Point> position_main(const std::optional<std::vector<double>>& valeur);

// Free place of an automatic balloon around the box `cadre`: the first of the
// four diagonals (top-left, top-right, bottom-right, bottom-left) whose square
// stays 28 points inside the page and overlaps nothing occupied; top-left when
// none. Returns (start point on the box, centre).
std::pair<Point, Point> bulle_libre(const Rect& cadre, double rayon, double L,
                                    const IndexRects& occupes, double W, double H);

// Free place of an automatic note box of bw x bh around `cadre`: the cheapest of
// eight places on rings of growing distance (1000 per text box covered, 4 per
// point of distance, plus the rank), stopping at the first ring that has a place
// covering no text; below the frame, clamped into the page, when none survives.
Rect note_libre(const Rect& cadre, double bw, double bh, const IndexRects& occupes,
                const IndexRects& mots, double W, double H);

// Leader from `depart` to the edge of the circle; none when depart lies inside it.
std::optional<Rect> trait_vers_cercle(const Point& depart, const Point& centre, double rayon);

// Rectangles overlap unless one lies entirely on one side of the other; touching
// edges do not overlap. Inline: the layout tests it for every text of a page
// at each place it tries.
inline bool chevauche(const Rect& a, const Rect& b) {
  return !(a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1]);
}
Point point_proche(const Rect& r, double x, double y);
// Unit axes (ex, ey) of a frame turned `rot` degrees clockwise on screen.
std::pair<Point, Point> axes(double rot);
// Corners of r turned about its centre: (-,-), (+,-), (+,+), (-,+) along the axes.
std::array<Point, 4> coins(const Rect& r, double rot);
Rect englobant(const Rect& r, double rot);
Point point_proche_cadre(const Rect& r, double rot, double x, double y);

}  // namespace bulles::detail
}  // namespace dorvane
