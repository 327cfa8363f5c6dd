// Random pages: whatever the words and the page size, the detection ends and
// returns a grid that keeps its invariants.
#include "grille/grille.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "commun/arrondi.hpp"

namespace dorvane {
namespace {

// Valid marks are mixed with numbers outside 1..60, leading zeros, blanks, an empty text,
// non-ASCII characters and bytes that are not UTF-8, since the detection has to cope with whatever
// a text layer holds.
const std::vector<std::string> TEXTES = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "O", "Z", "a", "h", "1", "2", "3",
    "4", "5", "6", "7", "8", "9", "10", "12", "24", "59", "60", "61", "62", "00", "07", "99",
    "AB", "A1", "Ø", "±", "²", "٣", "", " ", "  7 ", "Ω", "M6", "0.1", "é", "\xff\xfe", "12345"};

// Accepts one capital letter, or a number from 1 to 60 written without a leading zero: "7" and
// "60" pass, "07" fails on its first digit and "61" on its value.
bool label_valide(const std::string& label) {
  if (label.size() == 1 && label[0] >= 'A' && label[0] <= 'Z') return true;
  if (label.empty() || label.size() > 2 || label[0] == '0') return false;
  int valeur = 0;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
    valeur = valeur * 10 + (c - '0');
  }
  return valeur >= 1 && valeur <= 60;
}

// The cells must cover the axis from 0 to its length rounded to two decimals, with centres in
// order. Neighbouring limits may differ by one hundredth, and 0.011 leaves room for the
// floating-point error on top.
void verifier_axe(const std::vector<CelluleGrille>& cellules, double longueur) {
  ASSERT_FALSE(cellules.empty());
  EXPECT_EQ(cellules.front().lo, 0.0);
  EXPECT_EQ(cellules.back().hi, arrondi(longueur, 2));
  for (size_t i = 0; i < cellules.size(); ++i) {
    EXPECT_TRUE(label_valide(cellules[i].label)) << cellules[i].label;
    EXPECT_TRUE(std::isfinite(cellules[i].center));
    if (i + 1 < cellules.size()) {
      EXPECT_LE(cellules[i].center, cellules[i + 1].center);
      EXPECT_NEAR(cellules[i].hi, cellules[i + 1].lo, 0.011);
    }
  }
}

TEST(GrilleAleatoire, AnyPageGivesAWellFormedGrid) {
  std::mt19937_64 alea(20240611);
  const std::vector<std::pair<double, double>> formats = {
      {1190.55, 841.89}, {595.28, 841.89}, {0, 0}, {-500, -300}, {-500, 800}, {1, 1},
      {1e-3, 2000}, {4000, 2000}, {1e7, 1e7}, {300, 200}};
  int detectees = 0;
  for (int essai = 0; essai < 600; ++essai) {
    auto [w, h] = formats[static_cast<size_t>(essai) % formats.size()];
    // One page in twenty may hold up to 600 words; as 20 is a multiple of the ten formats, those
    // pages all have the first format, 1190.55 x 841.89.
    std::uniform_int_distribution<int> nombre(0, essai % 20 == 0 ? 600 : 80);
    // The floor of 10 keeps the ranges below from being empty when a side is 0. A width of -500
    // counts as 500, so x runs from -100 to 600 and some words fall off the page.
    const double etendue_x = std::max(std::abs(w), 10.0), etendue_y = std::max(std::abs(h), 10.0);
    std::uniform_real_distribution<double> x(-0.2 * etendue_x, 1.2 * etendue_x);
    std::uniform_real_distribution<double> y(-0.2 * etendue_y, 1.2 * etendue_y);
    std::uniform_real_distribution<double> taille(0, 20);
    std::uniform_int_distribution<size_t> texte(0, TEXTES.size() - 1);

    std::vector<MotSimple> mots;
    const int n = nombre(alea);
    for (int i = 0; i < n; ++i) {
      double x0 = x(alea), y0 = y(alea);
      mots.push_back({i, x0, y0, x0 + taille(alea), y0 + taille(alea), TEXTES[texte(alea)]});
    }
    // A regular graduation hidden among the random words on some pages.
    if (essai % 3 == 0 && w > 100 && h > 100) {
      // Six equal zones with a mark at the centre of each: on a width of 300, A to F stand at 25,
      // 75, up to 275.
      for (int k = 0; k < 6; ++k) {
        mots.push_back({0, w * (k + 0.5) / 6 - 3, 5, w * (k + 0.5) / 6 + 3, 15, std::string(1, char('A' + k))});
        mots.push_back({0, 5, h * (k + 0.5) / 6 - 3, 15, h * (k + 0.5) / 6 + 3, std::to_string(k + 1)});
      }
    }

    const Grille grille = detect_grid(w, h, mots);
    ASSERT_EQ(grille.cols.empty(), grille.rows.empty());
    if (grille.cols.empty()) {
      EXPECT_EQ(grille.source, "absent");
      EXPECT_EQ(zone_de(grille, {0, 0, w, h}), "");
      continue;
    }
    ++detectees;
    EXPECT_EQ(grille.source, "detected");
    verifier_axe(grille.cols, w);
    verifier_axe(grille.rows, h);
    // The four coordinates are drawn independently, so the box may be inverted or off the page and
    // must still get a zone.
    EXPECT_FALSE(zone_de(grille, {x(alea), y(alea), x(alea), y(alea)}).empty());
  }
  EXPECT_GT(detectees, 0) << "the hidden graduations are found among the noise";
}

TEST(GrilleAleatoire, CrowdedMarginsAreNoGraduation) {
  // Thousands of short texts along the margins, as a page made of tables may
  // carry: far more marks than a frame prints, so no graduation is read.
  std::mt19937_64 alea(7);
  std::uniform_real_distribution<double> le_long(0, 1190);
  std::uniform_real_distribution<double> marge(0, 30);
  std::uniform_int_distribution<int> valeur(1, 60);
  std::vector<MotSimple> mots;
  for (int i = 0; i < 3000; ++i) {
    double cx = le_long(alea), cy = marge(alea);
    mots.push_back({i, cx - 2, cy - 2, cx + 2, cy + 2, std::to_string(valeur(alea))});
    // The factor 0.7 brings the range 0..1190 down to 0..833, so the letters stay within the page
    // height of 841.89.
    mots.push_back({i, cy - 2, cx * 0.7 - 2, cy + 2, cx * 0.7 + 2, std::string(1, char('A' + i % 26))});
  }
  const Grille grille = detect_grid(1190.55, 841.89, mots);
  EXPECT_EQ(grille.source, "absent");
  EXPECT_TRUE(grille.cols.empty());
  EXPECT_TRUE(grille.rows.empty());
}

}  // namespace
}  // namespace dorvane
