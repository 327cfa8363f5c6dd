// The page OCR with the real engine on drawings made here: vector fixtures
// rendered into image-only pages, and pages that give the engine nothing
// sensible to read. Kept few and small: each engine pass takes a second.

#include <gtest/gtest.h>

#include <random>

#include "commun/erreurs.hpp"
#include "ocr/ocr_page.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_raster.hpp"

namespace fs = std::filesystem;

namespace dorvane::ocr {
namespace {

struct Moteur {
  test::DossierTemporaire dossier;
  ParametresOcr parametres = [this] {
    ParametresOcr p = parametres_ocr();
    p.dossier_temporaire = dossier.chemin();
    return p;
  }();
  fs::path echange() const { return dossier.chemin() / NOM_DOSSIER_ECHANGE; }
  bool echange_vide() const { return fs::is_empty(echange()); }
};

// Three dimensions on a 300 x 200 pt sheet: horizontal, bottom to top, top to
// bottom, with a few lines around them.
fs::path dessin_vectoriel(const fs::path& dossier) {
  test::PdfFixture pdf;
  pdf.page(300, 200)
      .texte(40, 150, 14, 0, "12.5")
      .ligne(30, 145, 120, 145)
      .texte(250, 40, 14, 90, "48.2")
      .ligne(255, 30, 255, 130)
      .texte(180, 150, 14, -90, "36.4")
      .ligne(175, 160, 175, 60);
  return pdf.ecrire(dossier / "vectoriel.pdf");
}

const Jeton* trouver(const std::vector<Jeton>& jetons, const std::string& texte) {
  for (const Jeton& j : jetons)
    if (j.text == texte) return &j;
  return nullptr;
}

TEST(PageOcrReelle, ThreeOrientationsOnAScannedPageAndItsRotatedTwin) {
  Moteur moteur;
  const fs::path vectoriel = dessin_vectoriel(moteur.dossier.chemin());
  test::PdfFixture scan;
  test::page_scannee(scan, vectoriel, 0, 3.0);
  test::page_scannee(scan, vectoriel, 0, 3.0, 90);
  Plan plan(scan.ecrire(moteur.dossier.chemin() / "scan.pdf").string());
  ASSERT_TRUE(plan.mots_detail(0).empty()) << "an image-only page";

  struct Attendu {
    std::string texte;
    double angle;
    double cx, cy;  // display frame, points
  };
  // Helvetica digits at 14 pt: the ink of "dd.d" about 26 pt long and 10 pt high.
  const std::vector<Attendu> attendus = {
      {"12.5", 0.0, 55.5, 45.0},
      {"48.2", 90.0, 245.0, 144.5},
      {"36.4", -90.0, 185.0, 65.5},
  };
  std::vector<std::vector<Jeton>> pages;
  for (int pno = 0; pno < 2; ++pno) {
    std::vector<std::pair<int, int>> avances;
    pages.push_back(extract_words_ocr_detail(
        plan, pno, [&](int k, int n) { avances.emplace_back(k, n); }, moteur.parametres));
    EXPECT_EQ(avances, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    for (std::size_t i = 0; i < pages.back().size(); ++i) EXPECT_EQ(pages.back()[i].id, static_cast<long long>(i));
    for (const Attendu& a : attendus) {
      const Jeton* j = trouver(pages.back(), a.texte);
      ASSERT_NE(j, nullptr) << "page " << pno << ": " << a.texte << " not read";
      EXPECT_EQ(j->a, a.angle) << a.texte;
      EXPECT_NEAR(j->c[0], a.cx, 4.0) << a.texte;
      EXPECT_NEAR(j->c[1], a.cy, 4.0) << a.texte;
      EXPECT_NEAR(j->l, 26.0, 3.0) << a.texte << ": length along its own reading direction";
    }
  }
  // The /Rotate 90 page shows the same picture: the same tokens, to a pixel.
  ASSERT_EQ(pages[0].size(), pages[1].size());
  for (std::size_t i = 0; i < pages[0].size(); ++i) {
    EXPECT_EQ(pages[0][i].text, pages[1][i].text);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(pages[0][i].bbox[k], pages[1][i].bbox[k], 0.6);
  }
  EXPECT_TRUE(moteur.echange_vide());
}

Image uni(int largeur, int hauteur, std::uint8_t niveau) {
  return Image{largeur, hauteur, 1,
               std::vector<std::uint8_t>(static_cast<std::size_t>(largeur * hauteur), niveau)};
}

// Pages that give the engine nothing to read: no crash, no token that is not
// there, nothing left behind.
TEST(PageOcrReelle, BadPagesTable) {
  Moteur moteur;
  std::mt19937 hasard(7);
  Image bruit = uni(400, 200, 0);
  for (std::uint8_t& v : bruit.pixels) v = static_cast<std::uint8_t>(hasard() % 256);
  test::PdfFixture pdf;
  pdf.page(0.25, 0.25).image(0, 0, 0.25, 0.25, uni(1, 1, 0));      // 1 x 1 pixel at 3.6
  pdf.page(150, 80).image(0, 0, 150, 80, uni(30, 16, 0));          // all black
  pdf.page(150, 80).image(0, 0, 150, 80, bruit);                   // noise
  pdf.page(20000 / 3.6, 20).image(0, 0, 20000 / 3.6, 20, uni(2000, 4, 255));  // 20,000 px wide
  Plan plan(pdf.ecrire(moteur.dossier.chemin() / "mauvais.pdf").string());
  EXPECT_EQ(plan.image(3, ZOOM_OCR).largeur, 20000);
  EXPECT_EQ(plan.image(0, ZOOM_OCR).largeur, 1);
  for (int pno = 0; pno < plan.page_count(); ++pno) {
    try {
      const std::vector<Jeton> jetons = extract_words_ocr_detail(plan, pno, {}, moteur.parametres);
      if (pno != 2) {
        EXPECT_TRUE(jetons.empty()) << "page " << pno;
      }
      for (const Jeton& j : jetons) EXPECT_FALSE(j.text.empty()) << "page " << pno;
    } catch (const ErreurOcr& e) {
      // The engine may refuse a picture too small to read: that is its failure.
      EXPECT_EQ(pno, 0) << e.what();
      EXPECT_STREQ(e.what(), MESSAGE_PASSE_ECHOUEE);
    }
    EXPECT_TRUE(moteur.echange_vide()) << "page " << pno;
  }
}

}  // namespace
}  // namespace dorvane::ocr
