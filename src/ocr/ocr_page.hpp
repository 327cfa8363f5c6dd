#pragma once
// Whole-page OCR: the page read by Tesseract in several orientations, merged
// into oriented tokens.

#include <functional>
#include <vector>

#include "lecture/jeton.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

// Called before pass k of n (k from 0).
using AvanceOcr = std::function<void(int k, int n)>;

// The tokens of page `pno` read by OCR, numbered from 0. Throws ErreurOcr when
// the engine cannot be found or one of its runs fails.
std::vector<Jeton> extract_words_ocr_detail(const Plan& plan, int pno, const AvanceOcr& avance);

}  // namespace dorvane
