// The grids of the corpus drawings whose graduation is in the text layer.
#include "grille/grille.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"

namespace dorvane {
namespace {

std::vector<std::string> labels(const std::vector<CelluleGrille>& cellules) {
  std::vector<std::string> vus;
  for (const auto& c : cellules) vus.push_back(c.label);
  return vus;
}

// Splits a string into labels of one character: "ABC" gives "A", "B", "C".
std::vector<std::string> suite(const std::string& lettres) {
  std::vector<std::string> vus;
  for (char c : lettres) vus.emplace_back(1, c);
  return vus;
}

// Both ends are included; `de` above `a` gives an empty list.
std::vector<std::string> numeros(int de, int a) {
  std::vector<std::string> vus;
  for (int n = de; n <= a; ++n) vus.push_back(std::to_string(n));
  return vus;
}

// True when `attendus` appear in `vus` one after the other: zones beyond the
// printed marks may be reconstructed on either side.
bool contient(const std::vector<std::string>& vus, const std::vector<std::string>& attendus) {
  // The order counts and nothing may stand between the labels: A to G contains B, C, D but neither
  // D, C, B nor B, D.
  return std::search(vus.begin(), vus.end(), attendus.begin(), attendus.end()) != vus.end();
}

TEST(GrilleCorpus, PrintedGraduationsAreRead) {
  if (test::dessins_du_corpus().empty()) GTEST_SKIP() << "corpus absent";
  // Pages are counted from 0, so the third page is 2. Columns run left to right and rows top to
  // bottom, which is why the turned page expects F down to A.
  const struct {
    const char* dessin;
    int page;
    std::vector<std::string> cols, rows;
    const char* raison;
  } cas[] = {
      {"fw-hinge-a3-grid-2p.pdf", 1, suite("ABCDEFGH"), numeros(1, 5), "marks set in from the edge"},
      {"fw-desktop-tile-a3-grid-3p.pdf", 2, suite("ABCDEFGH"), numeros(1, 5), "third page"},
      {"fw-display-a1-grid-3p.pdf", 0, suite("ABCDEFGHIJKLMNO"), numeros(1, 10),
       "I and O printed: the full alphabet"},
      {"fw-expcard-a4-grid-mojibake.pdf", 0, suite("ABCDEFG"), numeros(1, 5), "A4 landscape"},
      {"fw-onekey-userunit-grid-3p.pdf", 0, suite("ABCDE"), numeros(1, 3), "page enlarged by UserUnit"},
      {"lotes-usbc-rot270-a3-grid-4p.pdf", 0, numeros(1, 8), suite("FEDCBA"),
       "turned page: numbered columns, A at the bottom"},
      {"openeai-jxs0203-a4-gb-grid.pdf", 0, numeros(1, 9), suite("ABCDEF"), "numbered columns"},
      {"aces-wafer-conn-rot270-strokes.pdf", 0, suite("ABCDEF"), numeros(1, 5),
       "only B D E F and the numbers in the text: A and C reconstructed"},
  };
  for (const auto& c : cas) {
    const auto chemin = test::dessin_du_corpus(c.dessin);
    // A drawing missing from a partial corpus is passed over, so the others are still checked.
    if (chemin.empty()) continue;
    Plan plan(chemin.string());
    const Grille grille = grille_du_plan(plan, c.page, plan.mots_detail(c.page), false);
    // The labels alone would not tell how the grid was obtained; this requires that it was read
    // from the text.
    EXPECT_EQ(grille.lecture, "texte") << c.dessin;
    EXPECT_TRUE(contient(labels(grille.cols), c.cols)) << c.dessin << ": " << c.raison;
    EXPECT_TRUE(contient(labels(grille.rows), c.rows)) << c.dessin << ": " << c.raison;
  }
}

TEST(GrilleCorpus, FramesWithoutZonesGiveNoGrid) {
  if (test::dessins_du_corpus().empty()) GTEST_SKIP() << "corpus absent";
  for (const char* dessin : {"openamr-drive-shaft-a3-fits.pdf", "bcn3d-extruder-clamp-a3.pdf",
                             "odri-shaft-a4-inch.pdf"}) {
    const auto chemin = test::dessin_du_corpus(dessin);
    if (chemin.empty()) continue;
    Plan plan(chemin.string());
    // The comparison is with a default Grille, so a frame without zones must leave no cells behind
    // and no trace of a reading either.
    EXPECT_EQ(grille_du_plan(plan, 0, plan.mots_detail(0), false), Grille{}) << dessin;
  }
}

}  // namespace
}  // namespace dorvane
