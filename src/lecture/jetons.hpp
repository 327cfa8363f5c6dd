#pragma once
// Grouping of a page's characters into oriented tokens, and OCR tokens.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lecture/jeton.hpp"

namespace dorvane {

// The page's tokens, numbered from 0 in (y0 rounded to 1 decimal, x0) order.
// (dx, dy) is the top-left corner of the visible area in the characters' coordinates.
std::vector<Jeton> jetons(const std::vector<CaracterePdf>& chars, double dx = 0.0,
                          double dy = 0.0);

// One OCR token (without id) from its corrected text, its ink box in the display
// frame and the reading angle of the pass that read it (0, 90 or -90).
Jeton jeton_ocr(const std::string& text, const std::array<double, 4>& bbox, double angle = 0.0);

// The safe corrections of a text read by OCR.
std::string corriger_ocr(const std::string& texte);

// A token from a stored record that may hold only id, text, bbox and perhaps a.
// REQUIRES: the record has a bbox of four numbers (else std::invalid_argument).
Jeton completer(const nlohmann::json& mot);

// Text frame of an angle: reading vector u and up vector v, display frame (y down).
struct Repere {
  double ux, uy, vx, vy;
};
Repere repere(double angle);
double norm_angle(double a);

}  // namespace dorvane
