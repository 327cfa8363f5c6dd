// Ink components and Otsu's threshold, from masks written row by row with X
// for ink and o for paper.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagerie/taches.hpp"

namespace dorvane {
namespace {

Image masque(const std::vector<std::string>& lignes) {
  Image m;
  m.canaux = 1;
  m.hauteur = static_cast<int>(lignes.size());
  m.largeur = lignes.empty() ? 0 : static_cast<int>(lignes[0].size());
  for (const std::string& l : lignes)
    for (char c : l) m.pixels.push_back(c == 'X' ? ENCRE : 0);
  return m;
}

Image gris(const std::vector<std::pair<int, int>>& niveaux_comptes) {
  Image g;
  g.canaux = 1;
  for (auto [niveau, compte] : niveaux_comptes)
    g.pixels.insert(g.pixels.end(), static_cast<std::size_t>(compte), static_cast<std::uint8_t>(niveau));
  g.largeur = static_cast<int>(g.pixels.size());
  g.hauteur = g.largeur > 0 ? 1 : 0;
  return g;
}

TEST(Composantes, TableOfMasks) {
  struct Cas {
    const char* raison;
    std::vector<std::string> lignes;
    std::vector<Tache> attendu;
  };
  const std::vector<Cas> cas = {
      {"a diagonal is 8-connected", {"Xoooo", "oXooo", "ooXoo"}, {{0, 0, 3, 3}}},
      {"two blocks apart", {"XXooX", "XXooX", "ooooo"}, {{0, 0, 2, 2}, {4, 0, 5, 2}}},
      {"two branches joined at the bottom", {"XoooX", "XoooX", "XXXXX"}, {{0, 0, 5, 3}}},
      {"no ink", {"ooo", "ooo"}, {}},
      {"a single pixel", {"ooo", "oXo"}, {{1, 1, 2, 2}}},
      {"runs meeting only at a corner touch", {"XXooo", "ooXXo"}, {{0, 0, 4, 2}}},
      {"one gap column keeps them apart", {"XoXoo", "XoXoo"}, {{0, 0, 1, 2}, {2, 0, 3, 2}}},
      {"a blot created after a merge comes after it",
       {"oooXo", "XoooX", "XXXXX", "ooooo", "Xoooo"},
       {{0, 0, 5, 3}, {0, 4, 1, 5}}},
  };
  for (const Cas& c : cas) EXPECT_EQ(composantes(masque(c.lignes)), c.attendu) << c.raison;
}

TEST(Composantes, ListedByTheSurvivingLabel) {
  // Label 0 is the top right of the big blot, label 1 the dot, label 2 the big
  // blot's left column; the bottom row joins 2 and 0 with 2 leftmost, so 2
  // survives and the big blot is listed after the dot, not first.
  const Image m = masque({"ooooooX", "ooXoooX", "XoooooX", "XXXXXXX"});
  EXPECT_EQ(composantes(m), (std::vector<Tache>{{2, 1, 3, 2}, {0, 0, 7, 4}}));
}

TEST(SeuilOtsu, TableOfHistograms) {
  struct Cas {
    const char* raison;
    std::vector<std::pair<int, int>> histogramme;
    int attendu;
  };
  const std::vector<Cas> cas = {
      {"first best level 20 clamped up", {{20, 100}, {230, 900}}, 60},
      {"between two close levels", {{100, 50}, {120, 50}}, 100},
      {"clamped down", {{240, 50}, {250, 50}}, 200},
      {"a single level", {{90, 1000}}, 128},
      {"no pixel", {}, 128},
  };
  for (const Cas& c : cas) EXPECT_EQ(seuil_otsu(gris(c.histogramme)), c.attendu) << c.raison;
}

TEST(MasqueEncre, LevelsBelowTheThresholdAreInk) {
  const Image m = masque_encre(gris({{99, 1}, {100, 1}, {101, 1}}), 100);
  EXPECT_EQ(m.pixels, (std::vector<std::uint8_t>{ENCRE, 0, 0}));
}

}  // namespace
}  // namespace dorvane
