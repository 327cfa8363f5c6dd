#pragma once
// PdfFixture: writes small PDF files from scratch for tests.
//
// Coordinates are PDF user space (points, origin bottom-left, y up), as in a
// content stream. Text uses the standard fonts Helvetica and Helvetica-Bold with
// WinAnsiEncoding (never embedded); UTF-8 input is mapped to WinAnsi bytes, so
// "Ø", "±", "°" and the other Latin-1 characters work. The output is
// deterministic: one uncompressed content stream per page and a correct xref.
//
//   PdfFixture pdf;
//   pdf.page(600, 400).cropbox(100, 50, 500, 350).rotate(90)
//      .texte(120, 60, 12, 0, "Ø20 ±0,1")
//      .rectangle(200, 100, 260, 140);
//   pdf.ecrire(dossier / "plan.pdf");

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imagerie/image.hpp"

namespace dorvane::test {

// WinAnsi bytes of a UTF-8 text. Throws std::invalid_argument for a character
// that WinAnsiEncoding cannot show.
std::string vers_winansi(const std::string& utf8);

class PdfFixture {
 public:
  // Starts a new page with MediaBox [0 0 largeur hauteur]; later calls apply to it.
  PdfFixture& page(double largeur, double hauteur);
  // Replaces the current page's MediaBox.
  PdfFixture& mediabox(double x0, double y0, double x1, double y1);
  PdfFixture& cropbox(double x0, double y0, double x1, double y1);
  // Written as given (90, 270, -90, 450... are all legal PDF values).
  PdfFixture& rotate(int degres);

  // Text whose baseline starts at (x, y), of font size `taille`, its baseline
  // turned by `angle` degrees counter-clockwise (text matrix cos sin -sin cos x y).
  PdfFixture& texte(double x, double y, double taille, double angle, const std::string& texte);
  PdfFixture& texte_gras(double x, double y, double taille, double angle, const std::string& texte);
  // Text under any text matrix (a b c d e f), e.g. a mirrored or stretched one.
  PdfFixture& texte_matrice(const std::array<double, 6>& tm, double taille,
                            const std::string& texte, bool gras = false);

  // Filled rectangle between the two corners; `gris` 0 is black, 1 white.
  PdfFixture& rectangle(double x0, double y0, double x1, double y1, double gris = 0.0);
  // Black stroked segment.
  PdfFixture& ligne(double x0, double y0, double x1, double y1, double epaisseur = 1.0);
  // A raster (1 or 3 channels) stretched over the box between the two corners:
  // an image-only page, as a scan gives.
  PdfFixture& image(double x0, double y0, double x1, double y1, const Image& image);
  // Raw content-stream operators appended to the current page.
  PdfFixture& operateurs(const std::string& operateurs);

  // The whole file. REQUIRES: at least one page.
  std::string pdf() const;
  // Writes pdf() at `chemin` and returns it.
  std::filesystem::path ecrire(const std::filesystem::path& chemin) const;

 private:
  struct Page {
    std::array<double, 4> mediabox{};
    std::optional<std::array<double, 4>> cropbox;
    std::optional<int> rotate;
    std::string contenu;
    std::vector<Image> images;
  };
  Page& courante();
  std::vector<Page> pages_;
};

}  // namespace dorvane::test
