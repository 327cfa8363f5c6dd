// The zone grid read from the margins of the page image: isolated marks found
// by geometry, the recognition sheet and its box output, and the whole path
// with the real engine on a scanned fixture.

#include <gtest/gtest.h>

#include <mutex>

#include "grille/grille.hpp"
#include "grille/marges.hpp"
#include "ocr/ocr_page.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"
#include "support/pdf_raster.hpp"

namespace fs = std::filesystem;

namespace dorvane {
namespace {

using grille::detail::reperes_isoles;

// At 110 dpi a millimetre is about 4.33 px: characters from 6 to 30 px high.
constexpr double E = 110.0 / 72.0;

TEST(ReperesIsoles, Table) {
  struct Cas {
    const char* raison;
    std::vector<Tache> boites;
    std::vector<Tache> attendu;
  };
  const std::vector<Cas> cas = {
      {"a lone character", {{100, 10, 108, 22}}, {{100, 10, 108, 22}}},
      {"two digits side by side are one mark", {{100, 10, 108, 22}, {111, 10, 119, 22}},
       {{100, 10, 119, 22}}},
      {"three in a row: a pair, then the third too close to it",
       {{100, 10, 108, 22}, {111, 10, 119, 22}, {122, 10, 130, 22}},
       {}},
      {"a neighbour nearer than 0.9 x height rejects it", {{100, 10, 108, 22}, {112, 25, 115, 28}}, {}},
      {"a neighbour farther away does not", {{100, 10, 108, 22}, {118, 60, 121, 63}},
       {{100, 10, 108, 22}}},
      {"a long frame line touching it does not", {{100, 10, 108, 22}, {0, 22, 900, 23}},
       {{100, 10, 108, 22}}},
      {"too small", {{100, 10, 103, 14}}, {}},
      {"too large", {{100, 10, 120, 45}}, {}},
      {"too wide for its height", {{100, 10, 120, 22}}, {}},
      {"pairs only on one line", {{100, 10, 108, 22}, {111, 18, 119, 30}}, {}},
  };
  for (const Cas& c : cas) EXPECT_EQ(reperes_isoles(c.boites, E), c.attendu) << c.raison;
  EXPECT_EQ(grille::detail::ecart({0, 0, 10, 10}, {13, 20, 15, 22}), 10.0);
  EXPECT_EQ(grille::detail::ecart({0, 0, 10, 10}, {5, 5, 15, 15}), 0.0);
}

TEST(BoitesDesMarges, Table) {
  // Two marks, one cell each.
  const std::vector<RepereMarge> reperes = {{0, {10, 1, 14, 7}}, {2, {1, 50, 5, 56}}};
  const std::vector<std::array<double, 4>> cellules = {{13, 7, 77, 99}, {81, 7, 145, 99}};
  const int h = 152;  // a sheet of one line
  struct Cas {
    const char* raison;
    std::string boites;
    std::vector<MotSimple> attendu;
  };
  const std::vector<Cas> cas = {
      {"one character per mark, y measured from the bottom",
       "a 30 80 50 120 0\nB 100 80 120 120 0\n",
       {{10000, 10, 1, 14, 7, "A"}, {10001, 1, 50, 5, 56, "B"}}},
      {"two digits ordered by x make a number", "2 50 80 70 120 0\n1 30 80 50 120 0\n",
       {{10000, 10, 1, 14, 7, "12"}}},
      {"two letters are dropped", "A 30 80 50 120 0\nB 50 80 70 120 0\n", {}},
      {"three characters are dropped", "1 20 80 30 120 0\n2 30 80 40 120 0\n3 40 80 50 120 0\n", {}},
      {"outside every cell, unreadable or short lines are ignored",
       "C 300 80 320 120 0\nD x 80 50 120 0\nE 30 80\n\n4 30 80 50 120 0\n",
       {{10000, 10, 1, 14, 7, "4"}}},
  };
  for (const Cas& c : cas) EXPECT_EQ(grille::detail::mots_des_boites(c.boites, h, cellules, reperes), c.attendu) << c.raison;
}

// Records the sheet handed to it and answers nothing.
class MoteurMuet : public ocr::MoteurOcr {
 public:
  mutable std::vector<std::pair<Image, std::string>> recus;
  std::vector<ocr::LigneTsv> table_mots(Image, const std::string&) const override { return {}; }
  std::string boites_caracteres(Image image, const std::string& options) const override {
    recus.emplace_back(std::move(image), options);
    return "";
  }
};

struct Fixtures {
  test::DossierTemporaire dossier;
  fs::path vectoriel, scan;
  Fixtures() {
    test::PdfFixture v;
    test::dessin_avec_grille(v);
    vectoriel = v.ecrire(dossier.chemin() / "vectoriel.pdf");
    test::PdfFixture s;
    test::page_scannee(s, vectoriel, 0, 3.0);
    scan = s.ecrire(dossier.chemin() / "scan.pdf");
  }
};

TEST(OcrMarges, OneSheetOfTheIsolatedMarks) {
  Fixtures f;
  Plan plan(f.scan.string());
  MoteurMuet moteur;
  EXPECT_TRUE(ocr_marges(plan, 0, moteur).empty());
  ASSERT_EQ(moteur.recus.size(), 1u) << "one engine run for the whole page";
  const auto& [planche, options] = moteur.recus[0];
  EXPECT_EQ(options, "--psm 6 -c tessedit_char_whitelist=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(planche.canaux, 1);
  // 6 marks on the top and bottom bands, 4 on each side: a line per band.
  EXPECT_EQ(planche.hauteur, 4 * 92 + 60);
}

TEST(GrilleDuPlan, ReadFromTheMarginsOfAScan) {
  Fixtures f;
  Plan vectoriel(f.vectoriel.string());
  const Grille texte = grille_du_plan(vectoriel, 0, vectoriel.mots(0), false);
  ASSERT_EQ(texte.source, "detected") << "the fixture's own text gives the grid";
  ASSERT_EQ(texte.cols.size(), 6u);
  ASSERT_EQ(texte.rows.size(), 4u);

  Plan scan(f.scan.string());
  ocr::ParametresOcr parametres = ocr::parametres_ocr();
  parametres.dossier_temporaire = f.dossier.chemin();
  const Grille marges = grille_du_plan(scan, 0, std::vector<MotSimple>{}, true, parametres);
  EXPECT_EQ(marges.source, "detected");
  EXPECT_EQ(marges.lecture, "marges");
  ASSERT_EQ(marges.cols.size(), texte.cols.size());
  ASSERT_EQ(marges.rows.size(), texte.rows.size());
  for (std::size_t i = 0; i < texte.cols.size(); ++i) {
    EXPECT_EQ(marges.cols[i].label, texte.cols[i].label);
    EXPECT_NEAR(marges.cols[i].center, texte.cols[i].center, 2.0);
  }
  for (std::size_t i = 0; i < texte.rows.size(); ++i) EXPECT_EQ(marges.rows[i].label, texte.rows[i].label);

  const std::vector<MotSimple> lus = ocr_marges(scan, 0, ocr::trouver_tesseract(parametres));
  ASSERT_FALSE(lus.empty());
  for (const MotSimple& m : lus) EXPECT_GE(m.id, 10000);
  EXPECT_TRUE(fs::is_empty(f.dossier.chemin() / ocr::NOM_DOSSIER_ECHANGE));

  // The finer segmentation finds the same marks on clean lettering.
  const std::vector<MotSimple> fins =
      ocr_marges(scan, 0, ocr::trouver_tesseract(parametres), SEG_PPP_FIN);
  ASSERT_EQ(fins.size(), lus.size());
  for (std::size_t i = 0; i < lus.size(); ++i) {
    EXPECT_EQ(fins[i].text, lus[i].text);
    EXPECT_NEAR((fins[i].x0 + fins[i].x1) / 2, (lus[i].x0 + lus[i].x1) / 2, 1.0);
    EXPECT_NEAR((fins[i].y0 + fins[i].y1) / 2, (lus[i].y0 + lus[i].y1) / 2, 1.0);
  }

  EXPECT_EQ(grille_du_plan(scan, 0, std::vector<MotSimple>{}, false, parametres), Grille{})
      << "no margin reading asked";
  EXPECT_EQ(grille_du_plan(scan, 0, std::vector<MotSimple>{}, true, test::sans_moteur()), Grille{})
      << "no engine: the absent grid, nothing raised";
}

TEST(GrilleDuPlan, HairlineFrameLettersOfTheCorpus) {
  // The ACES sheet letters its frame in hairline serif strokes: at the usual
  // segmentation they break into specks, and A..F touch the frame line. Read
  // from the margins alone (as when forced OCR replaces the text), the finer
  // segmentation gets the printed graduation.
  const auto chemin = test::dessin_du_corpus("aces-wafer-conn-rot270-strokes.pdf");
  if (chemin.empty()) GTEST_SKIP() << "corpus absent";
  test::DossierTemporaire dossier;
  ocr::ParametresOcr parametres = ocr::parametres_ocr();
  parametres.dossier_temporaire = dossier.chemin();
  Plan plan(chemin.string());
  const Grille grille = grille_du_plan(plan, 0, std::vector<MotSimple>{}, true, parametres);
  EXPECT_EQ(grille.lecture, "marges");
  std::vector<std::string> cols, rows;
  for (const CelluleGrille& c : grille.cols) cols.push_back(c.label);
  for (const CelluleGrille& c : grille.rows) rows.push_back(c.label);
  EXPECT_EQ(cols, (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // The same zones as the sheet's own text layer gives.
  const Grille texte = grille_du_plan(plan, 0, plan.mots_detail(0), false);
  ASSERT_EQ(texte.cols.size(), grille.cols.size());
  for (std::size_t i = 0; i < texte.cols.size(); ++i)
    EXPECT_NEAR(grille.cols[i].center, texte.cols[i].center, 3.0) << cols[i];
  EXPECT_TRUE(fs::is_empty(dossier.chemin() / ocr::NOM_DOSSIER_ECHANGE));
}

TEST(GrilleDuPlan, ScannedSheetWithATableBesideItsFrame) {
  // The Hefeng scan lists DIM D in a table column inside the right margin
  // band; its OCR words 10, 10, 11, 11, ... must not pass for a row
  // graduation: the rows are the letters printed in the side margins.
  const auto chemin = test::dessin_du_corpus("hefeng-fpc-raster-rot270-2p.pdf");
  if (chemin.empty()) GTEST_SKIP() << "corpus absent";
  test::DossierTemporaire dossier;
  ocr::ParametresOcr parametres = ocr::parametres_ocr();
  parametres.dossier_temporaire = dossier.chemin();
  Plan plan(chemin.string());
  const std::vector<Jeton> jetons = ocr::extract_words_ocr_detail(plan, 0, {}, parametres);
  const Grille grille = grille_du_plan(plan, 0, jetons, true, parametres);
  EXPECT_EQ(grille.lecture, "marges");
  std::vector<std::string> cols, rows;
  for (const CelluleGrille& c : grille.cols) cols.push_back(c.label);
  for (const CelluleGrille& c : grille.rows) rows.push_back(c.label);
  EXPECT_EQ(cols, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
}

}  // namespace
}  // namespace dorvane
