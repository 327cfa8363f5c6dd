#pragma once
// What the two halves of Plan (rendering, text) share. Internal to pdfdoc.

#include "pdfdoc/pdfium.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

struct Plan::Document {
  pdfium::Document pdf;
};

namespace detail {

// Page `pno` of the document. Throws ErreurPdf when it is null (plan closed), the
// index is outside 0..page_count - 1 or PDFium cannot load the page.
// REQUIRES: verrou_pdfium() held.
pdfium::Page ouvrir_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno);

}  // namespace detail
}  // namespace dorvane
