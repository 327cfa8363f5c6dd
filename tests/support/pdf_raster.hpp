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

namespace dorvane::test {

// A 600 x 400 pt sheet with a frame and a zone grid in its margins (1 to 6
// along the top and bottom edges, A to D down both sides), and three
// dimensions: horizontal "12.5", bottom to top "48.2", top to bottom "36.4".
inline PdfFixture& dessin_avec_grille(PdfFixture& pdf) {
  pdf.page(600, 400);
  pdf.ligne(25, 25, 575, 25).ligne(25, 375, 575, 375).ligne(25, 25, 25, 375).ligne(575, 25, 575, 375);
  for (int i = 0; i < 6; ++i) {
    const double x = 50 + 100 * i - 3.3;
    pdf.texte(x, 383, 12, 0, std::to_string(i + 1)).texte(x, 8, 12, 0, std::to_string(i + 1));
  }
  for (int i = 0; i < 4; ++i) {
    const double y = 400 - (50 + 100 * i) - 4.3;
    const std::string lettre(1, static_cast<char>('A' + i));
    pdf.texte(8, y, 12, 0, lettre).texte(583, y, 12, 0, lettre);
  }
  pdf.texte(120, 250, 14, 0, "12.5").ligne(110, 245, 200, 245);
  pdf.texte(450, 120, 14, 90, "48.2").ligne(455, 110, 455, 210);
  pdf.texte(330, 280, 14, -90, "36.4").ligne(325, 290, 325, 190);
  return pdf;
}

}  // namespace dorvane::test
