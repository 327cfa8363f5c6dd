#pragma once
// What the two halves of Plan (rendering, text) share. Internal to pdfdoc.

#include "pdfdoc/pdfium.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

struct Plan::Document {
  pdfium::Document pdf;
};

namespace pdfdoc::detail {

// Throws ErreurPdf when the document is null (plan closed) or the index is
// outside 0..page_count - 1.
void verifier_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno);
// Page `pno` of the document, checked as above; ErreurPdf too when PDFium
// cannot load it. REQUIRES: verrou_pdfium() held.
pdfium::Page ouvrir_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno);

}  // namespace pdfdoc::detail
}  // namespace dorvane
