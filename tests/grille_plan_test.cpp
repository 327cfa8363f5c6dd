/*
 * Builds a two-page PDF in a temporary folder and checks the grid that grille_du_plan derives from
 * the words of its text layer. The first page is graduated and must give labelled columns and rows
 * in displayed coordinates. The second has text but no graduation and must give a default Grille.
 * The words are extracted from the Plan first and passed in with the page index.
 */
#include "grille/grille.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commun/erreurs.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace dorvane {
namespace {

using test::DossierTemporaire;
using test::PdfFixture;

std::vector<std::string> labels(const std::vector<CelluleGrille>& cellules) {
  std::vector<std::string> vus;
  for (const auto& c : cellules) vus.push_back(c.label);
  return vus;
}

// Page 1: a 1200 x 800 frame shown through a CropBox inside a larger MediaBox,
// graduated A..H along the top and bottom and 1..4 along the sides.
// Page 2: text but no graduation.
std::string plan_a_deux_pages(const DossierTemporaire& dossier) {
  PdfFixture pdf;
  pdf.page(1400, 1000).cropbox(100, 100, 1300, 900);
  // Display (x, y) is user space (100 + x, 900 - y); the baseline sits below the centre.
  auto marque = [&pdf](const std::string& texte, double x, double y) {
    pdf.texte(100 + x - 3, 900 - y - 4, 10, 0, texte);
  };
  for (int k = 0; k < 8; ++k) {
    const std::string lettre(1, char('A' + k));
    // Marks sit at cell centres: eight columns over 1200 are 150 wide, so D (k = 3) is centred at
    // 525.
    marque(lettre, 75 + 150.0 * k, 12);
    marque(lettre, 75 + 150.0 * k, 788);
  }
  for (int k = 0; k < 4; ++k) {
    marque(std::to_string(k + 1), 12, 100 + 200.0 * k);
    marque(std::to_string(k + 1), 1188, 100 + 200.0 * k);
  }
  pdf.texte(500, 500, 12, 0, "Ø20 ±0,1");
  pdf.page(600, 400).texte(100, 200, 12, 0, "PLAN SANS CADRE 12");
  return pdf.ecrire(dossier.chemin() / "plan.pdf").string();
}

TEST(GrilleDuPlan, TextPathOnTheDisplayedPage) {
  DossierTemporaire dossier;
  Plan plan(plan_a_deux_pages(dossier));

  const Grille grille = grille_du_plan(plan, 0, plan.mots_detail(0));
  EXPECT_EQ(grille.source, "detected");
  EXPECT_EQ(grille.lecture, "texte");
  EXPECT_EQ(labels(grille.cols), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"}));
  EXPECT_EQ(labels(grille.rows), (std::vector<std::string>{"1", "2", "3", "4"}));
  ASSERT_FALSE(grille.cols.empty());
  ASSERT_FALSE(grille.rows.empty());
  EXPECT_EQ(grille.cols.back().hi, 1200.0) << "the displayed width, not the MediaBox's";
  EXPECT_EQ(grille.rows.back().hi, 800.0);
  // The box centre (540, 490) falls in the column around D (450 to 600) and the row around 3 (400
  // to 600).
  EXPECT_EQ(zone_de(grille, {520, 480, 560, 500}), "D3");

  EXPECT_EQ(grille_du_plan(plan, 0, plan.mots(0)), grille) << "simple words give the same grid";
}

TEST(GrilleDuPlan, NoGraduationGivesTheAbsentGrid) {
  DossierTemporaire dossier;
  Plan plan(plan_a_deux_pages(dossier));
  for (bool marges : {false, true}) {
    const Grille grille = grille_du_plan(plan, 1, plan.mots_detail(1), marges);
    EXPECT_EQ(grille, Grille{}) << "absent, without lecture; margin reading " << marges;
  }
  // Pages count from zero, so index 2 is past the end, and the error comes from grille_du_plan
  // itself since no words are read.
  EXPECT_THROW(grille_du_plan(plan, 2, std::vector<MotSimple>{}), ErreurPdf);
}

}  // namespace
}  // namespace dorvane
