#pragma once
// Image-only copies of vector fixtures: the drawing rendered and put back into
// a PDF as one picture per page, as a scanner would give it.

#include <filesystem>

#include "imagerie/traitements.hpp"
#include "pdfdoc/plan.hpp"
#include "support/pdf_fixture.hpp"

namespace dorvane::test {

// Page `pno` of the vector PDF `source` at `zoom`, in grey, as an image-only
// page of the same displayed size; `rotation` 90 stores the picture turned so
// that a /Rotate 90 page shows the same thing.
inline PdfFixture& page_scannee(PdfFixture& pdf, const std::filesystem::path& source, int pno,
                                double zoom, int rotation = 0) {
  Plan plan(source.string());
  const auto [w, h] = plan.taille(pno);
  const Image rendu = en_gris(plan.image(pno, zoom));
  if (rotation == 90) {
    pdf.page(h, w).rotate(90).image(0, 0, h, w, tourner(rendu, 90));
  } else {
    pdf.page(w, h).image(0, 0, w, h, rendu);
  }
  return pdf;
}

}  // namespace dorvane::test
