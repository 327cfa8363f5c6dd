#pragma once
// Text tokens of a page: the records every reading of a page works on.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dorvane {

// One oriented text token of a page, display frame (points, origin top-left, y down).
struct Jeton {
  std::string text;              // characters in reading order
  std::array<double, 4> bbox{};  // x0, y0, x1, y1, rounded to 2 decimals
  double a = 0.0;                // text angle, degrees counter-clockwise on screen
  double s = 0.0;                // text height, points
  std::array<double, 2> c{};     // centre
  double l = 0.0;                // length along the reading direction
  std::optional<long long> id;   // number within the page, from 0
  bool operator==(const Jeton&) const = default;
};

// Stored form: an object with members in the order text, bbox, a, s, c, l, id
// (id omitted when absent).
nlohmann::ordered_json jeton_vers_json(const Jeton& jeton);

// One character as the PDF text-extraction layer gives it, before grouping.
// Coordinates: x to the right, y measured downward from the top edge of the
// displayed MediaBox; the page's CropBox corner is subtracted by `jetons`.
struct CaracterePdf {
  std::string text;                             // one character, UTF-8; may be blank
  std::string fontname;                         // as stored in the PDF, without subset tag
  std::optional<std::array<double, 6>> matrix;  // a b c d e f, displayed orientation, y up
  double adv = 0.0;      // advance width in text space before the matrix's scaling; 0 if none
  bool upright = true;   // used only when the matrix is unusable
  double x0 = 0, x1 = 0, top = 0, bottom = 0;  // glyph box (em box), y downward
  bool operator==(const CaracterePdf&) const = default;
};

// The simple word form read by the grid detection: id, box (left, top, right,
// bottom, display frame) and text.
struct MotSimple {
  long long id = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
  bool operator==(const MotSimple&) const = default;
};

MotSimple mot_simple(const Jeton& jeton);

}  // namespace dorvane
