#pragma once
// What the parts of Plan (rendering, text, strokes) share. Internal to pdfdoc.

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "pdfdoc/pdfium.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

struct Plan::Document {
  pdfium::Document pdf;
  // The page last loaded for a zone's render: the zones of one page asked in
  // series (a sign read before each dimension of a sheet) parse it once.
  // Released before the document.
  int numero_zone = -1;
  pdfium::Page page_zone;
};

namespace pdfdoc::detail {

struct Point {
  double x, y;
};

// From page user space (y up) to the displayed MediaBox (y down): the page's
// quarter turns applied about its MediaBox (left, bottom, right, top).
struct Affichage {
  double gauche, bas, droite, haut;
  int quarts;  // clockwise quarter turns, 0..3

  Point point(Point p) const {
    switch (quarts) {
      case 1:
        return {p.y - bas, p.x - gauche};
      case 2:
        return {droite - p.x, p.y - bas};
      case 3:
        return {haut - p.y, droite - p.x};
      default:
        return {p.x - gauche, haut - p.y};
    }
  }
  // A direction of user space seen on screen with y up, so that its angle is
  // counter-clockwise as displayed. Adding 0.0 turns -0 into +0, which keeps
  // atan2 of a half-turned baseline at 180 rather than -180.
  Point direction(Point v) const {
    switch (quarts) {
      case 1:
        return {v.y + 0.0, -v.x + 0.0};
      case 2:
        return {-v.x + 0.0, -v.y + 0.0};
      case 3:
        return {-v.y + 0.0, v.x + 0.0};
      default:
        return {v.x + 0.0, v.y + 0.0};
    }
  }
  double hauteur_affichee() const { return quarts % 2 ? droite - gauche : haut - bas; }
};

inline Affichage affichage(const pdfium::Fonctions& f, pdfium::FPDF_PAGE page,
                           const pdfium::FS_RECTF& visible) {
  float g = 0, b = 0, d = 0, h = 0;
  Affichage a{};
  if (f.FPDFPage_GetMediaBox(page, &g, &b, &d, &h)) {
    a = {std::min(g, d), std::min(b, h), std::max(g, d), std::max(b, h), 0};
  } else {
    // Without a MediaBox PDFium shows the visible box itself.
    a = {visible.left, visible.bottom, visible.right, visible.top, 0};
  }
  a.quarts = ((f.FPDFPage_GetRotation(page) % 4) + 4) % 4;
  return a;
}

// The visible box's corner shown top-left, in the displayed MediaBox's frame:
// what display-frame coordinates are counted from.
inline Point coin_affiche(const Affichage& vue, const pdfium::FS_RECTF& visible) {
  Point coin{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (Point sommet : {Point{visible.left, visible.top}, Point{visible.right, visible.top},
                       Point{visible.left, visible.bottom}, Point{visible.right, visible.bottom}}) {
    const Point p = vue.point(sommet);
    coin.x = std::min(coin.x, p.x);
    coin.y = std::min(coin.y, p.y);
  }
  return coin;
}

// Throws ErreurPdf when the document is null (plan closed) or the index is
// outside 0..page_count - 1.
void verifier_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno);
// Page `pno` of the document, checked as above; ErreurPdf too when PDFium
// cannot load it. REQUIRES: verrou_pdfium() held.
pdfium::Page ouvrir_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno);

// A page with what places its content on screen.
struct PageAffichee {
  pdfium::Page page;
  pdfium::FS_RECTF visible{};  // the visible box, page user space
  Affichage vue{};
  Point coin{};  // coin_affiche(vue, visible): where display coordinates start
};
// Page `pno` opened as ouvrir_page opens it, with its visible box (ErreurPdf
// when PDFium gives none) and its display frame. REQUIRES: verrou_pdfium() held.
PageAffichee ouvrir_page_affichee(pdfium::FPDF_DOCUMENT document, int page_count, int pno);
// Plan::caracteres of a loaded page. REQUIRES: verrou_pdfium() held.
std::vector<CaracterePdf> caracteres_de_page(const PageAffichee& affichee, int pno, double* dx,
                                             double* dy);
// Plan::traits of a loaded page. REQUIRES: verrou_pdfium() held.
std::vector<std::array<double, 4>> traits_de_page(const PageAffichee& affichee);

}  // namespace pdfdoc::detail
}  // namespace dorvane
