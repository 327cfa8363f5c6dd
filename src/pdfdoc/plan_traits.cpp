// Plan's strokes: where the page draws with path objects.

#include "pdfdoc/plan.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "commun/erreurs.hpp"
#include "pdfdoc/plan_interne.hpp"

namespace dorvane {

namespace {

using pdfdoc::detail::Affichage;
using pdfdoc::detail::Point;

// An affine map of PDF user space: (a c e / b d f).
struct Matrice {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point appliquer(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This map after `interieure`: a point of a form's content, then the form's place.
  Matrice apres(const pdfium::FS_MATRIX& m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
  }
};

// Forms inside forms deeper than this are not looked into (a loop of
// references would otherwise never end).
constexpr int PROFONDEUR_MAX = 16;

struct Collecte {
  const pdfium::Fonctions& f;
  const Affichage& vue;
  Point coin;
  std::vector<std::array<double, 4>>& boites;

  void objet(pdfium::FPDF_PAGEOBJECT objet, const Matrice& vers_page, int profondeur) {
    const int genre = f.FPDFPageObj_GetType(objet);
    if (genre == pdfium::FPDF_PAGEOBJ_FORM && profondeur < PROFONDEUR_MAX) {
      pdfium::FS_MATRIX m{1, 0, 0, 1, 0, 0};
      if (!f.FPDFPageObj_GetMatrix(objet, &m)) return;
      const Matrice dedans = vers_page.apres(m);
      const int nombre = f.FPDFFormObj_CountObjects(objet);
      for (int i = 0; i < nombre; ++i)
        if (pdfium::FPDF_PAGEOBJECT enfant =
                f.FPDFFormObj_GetObject(objet, static_cast<unsigned long>(i)))
          this->objet(enfant, dedans, profondeur + 1);
      return;
    }
    if (genre != pdfium::FPDF_PAGEOBJ_PATH) return;
    float g = 0, b = 0, d = 0, h = 0;
    if (!f.FPDFPageObj_GetBounds(objet, &g, &b, &d, &h)) return;
    std::array<double, 4> boite{1e300, 1e300, -1e300, -1e300};
    for (Point sommet : {Point{g, b}, Point{d, b}, Point{g, h}, Point{d, h}}) {
      const Point p = vue.point(vers_page.appliquer(sommet));
      boite[0] = std::min(boite[0], p.x - coin.x);
      boite[1] = std::min(boite[1], p.y - coin.y);
      boite[2] = std::max(boite[2], p.x - coin.x);
      boite[3] = std::max(boite[3], p.y - coin.y);
    }
    boites.push_back(boite);
  }
};

}  // namespace

namespace pdfdoc::detail {

std::vector<std::array<double, 4>> traits_de_page(const PageAffichee& affichee) {
  const pdfium::FPDF_PAGE page = affichee.page.get();
  const pdfium::Fonctions& f = pdfium::pdfium();
  std::vector<std::array<double, 4>> boites;
  Collecte collecte{f, affichee.vue, affichee.coin, boites};
  const int nombre = f.FPDFPage_CountObjects(page);
  for (int i = 0; i < nombre; ++i)
    if (pdfium::FPDF_PAGEOBJECT objet = f.FPDFPage_GetObject(page, i))
      collecte.objet(objet, Matrice{}, 0);
  return boites;
}

}  // namespace pdfdoc::detail

std::vector<std::array<double, 4>> Plan::traits(int pno) const {
  std::lock_guard verrou(pdfium::verrou_pdfium());
  return pdfdoc::detail::traits_de_page(pdfdoc::detail::ouvrir_page_affichee(
      document_ ? document_->pdf.get() : nullptr, page_count_, pno));
}

}  // namespace dorvane
