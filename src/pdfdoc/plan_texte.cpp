// The page's own text: PDFium's characters as CaracterePdf records, then tokens.

#include "pdfdoc/plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "lecture/jetons.hpp"
#include "pdfdoc/nom_police.hpp"
#include "pdfdoc/plan_interne.hpp"

namespace dorvane {

namespace {

// The deepest descent an em box takes, in ems.
constexpr double DESCENTE_MAX_EM = 0.3;

using pdfdoc::detail::Affichage;
using pdfdoc::detail::affichage;
using pdfdoc::detail::Point;

std::string texte_du_caractere(unsigned int code) {
  bool valide = code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return valide ? encoder_utf8(static_cast<char32_t>(code)) : std::string();
}

std::string nom_de_police(const pdfium::Fonctions& f, pdfium::FPDF_TEXTPAGE texte, int i) {
  unsigned long longueur = f.FPDFText_GetFontInfo(texte, i, nullptr, 0, nullptr);
  if (longueur <= 1) return {};
  std::string nom(longueur, '\0');
  f.FPDFText_GetFontInfo(texte, i, nom.data(), longueur, nullptr);
  nom.resize(std::strlen(nom.c_str()));
  // This PDFium gives the BaseFont as stored, subset tag included.
  return pdfdoc::detail::sans_sous_ensemble(nom);
}

}  // namespace

namespace pdfdoc::detail {

std::vector<CaracterePdf> caracteres_de_page(const PageAffichee& affichee, int pno, double* dx,
                                             double* dy) {
  const pdfium::FPDF_PAGE page = affichee.page.get();
  const Affichage& vue = affichee.vue;
  const pdfium::Fonctions& f = pdfium::pdfium();

  // The CropBox corner shown top-left, in the characters' coordinates.
  if (dx) *dx = affichee.coin.x;
  if (dy) *dy = affichee.coin.y;

  pdfium::PageTexte texte(f.FPDFText_LoadPage(page));
  if (!texte) throw ErreurPdf("Texte illisible, page " + std::to_string(pno));
  int nombre = f.FPDFText_CountChars(texte.get());
  std::vector<CaracterePdf> caracteres;
  caracteres.reserve(static_cast<size_t>(std::max(0, nombre)));
  for (int i = 0; i < nombre; ++i) {
    // PDFium inserts line breaks and spaces of its own between text objects.
    if (f.FPDFText_IsGenerated(texte.get(), i) == 1) continue;
    CaracterePdf c;
    unsigned int code = f.FPDFText_GetUnicode(texte.get(), i);
    c.text = texte_du_caractere(code);
    c.fontname = nom_de_police(f, texte.get(), i);

    // CTM × Tm of the character's text object, without the font size.
    pdfium::FS_MATRIX m{};
    double ox = 0, oy = 0;
    bool geometrie = f.FPDFText_GetMatrix(texte.get(), i, &m) &&
                     f.FPDFText_GetCharOrigin(texte.get(), i, &ox, &oy);
    double taille = f.FPDFText_GetFontSize(texte.get(), i);
    pdfium::FPDF_PAGEOBJECT objet = f.FPDFText_GetTextObject(texte.get(), i);
    pdfium::FPDF_FONT police = objet ? f.FPDFTextObj_GetFont(objet) : nullptr;
    float avance = 0, descente = 0;
    if (police) {
      f.FPDFFont_GetGlyphWidth(police, code, static_cast<float>(taille), &avance);
      f.FPDFFont_GetDescent(police, static_cast<float>(taille), &descente);
    }
    // Some symbol fonts announce a descent far below their glyphs (0.8 em for
    // the "±" of one CAD font): their characters would leave the line of the
    // dimension they belong to, and the tolerance would be lost.
    descente = std::clamp(descente, static_cast<float>(-DESCENTE_MAX_EM * taille), 0.0f);

    if (geometrie && taille > 0 && (m.a != 0 || m.b != 0)) {
      Point u = vue.direction({m.a, m.b});
      Point v = vue.direction({m.c, m.d});
      Point o = vue.point({ox, oy});
      c.matrix = std::array<double, 6>{u.x, u.y, v.x, v.y, o.x, vue.hauteur_affichee() - o.y};
      c.adv = std::max(0.0, static_cast<double>(avance));
      c.upright = u.x * v.y > 0 && u.y * v.x <= 0;
      // The em box: along the baseline over the advance, across from the
      // descent over the font size, mapped like the glyph itself.
      double bas = descente, haut = descente + taille;
      double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
      for (Point coin : {Point{0, bas}, Point{c.adv, bas}, Point{0, haut}, Point{c.adv, haut}}) {
        Point p = vue.point({ox + m.a * coin.x + m.c * coin.y, oy + m.b * coin.x + m.d * coin.y});
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
      }
      c.x0 = x0;
      c.x1 = x1;
      c.top = y0;
      c.bottom = y1;
    } else {
      // No usable matrix: PDFium's own (axis-aligned) box.
      double gauche = 0, droite = 0, bas = 0, haut = 0;
      f.FPDFText_GetCharBox(texte.get(), i, &gauche, &droite, &bas, &haut);
      Point a = vue.point({gauche, bas}), b = vue.point({droite, haut});
      c.x0 = std::min(a.x, b.x);
      c.x1 = std::max(a.x, b.x);
      c.top = std::min(a.y, b.y);
      c.bottom = std::max(a.y, b.y);
      c.upright = vue.quarts % 2 == 0;
    }
    caracteres.push_back(std::move(c));
  }
  return caracteres;
}

}  // namespace pdfdoc::detail

std::vector<CaracterePdf> Plan::caracteres(int pno, double* dx, double* dy) const {
  std::lock_guard verrou(pdfium::verrou_pdfium());
  const pdfdoc::detail::PageAffichee affichee = pdfdoc::detail::ouvrir_page_affichee(
      document_ ? document_->pdf.get() : nullptr, page_count_, pno);
  return pdfdoc::detail::caracteres_de_page(affichee, pno, dx, dy);
}

std::vector<Jeton> Plan::mots_detail(int pno) const {
  double dx = 0, dy = 0;
  std::vector<CaracterePdf> liste = caracteres(pno, &dx, &dy);
  return jetons(liste, dx, dy);
}

std::vector<MotSimple> Plan::mots(int pno) const {
  std::vector<MotSimple> simples;
  for (const Jeton& jeton : mots_detail(pno)) simples.push_back(mot_simple(jeton));
  return simples;
}

}  // namespace dorvane
