#include "ocr/ocr_page.hpp"

#include "commun/erreurs.hpp"

namespace dorvane {

// The page OCR is not part of this build yet: every call meets the
// engine-missing failure, which page preparation absorbs (the page keeps its
// native tokens and the answer says `ocr_failed`).
std::vector<Jeton> extract_words_ocr_detail(const Plan&, int, const AvanceOcr&) {
  throw ErreurOcr("tesseract: page OCR is not available in this build");
}

}  // namespace dorvane
