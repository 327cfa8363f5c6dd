/*
 * Checks how the zones of a drawing sheet are read from the marks in its margins, on frames built
 * so that the expected cells can be worked out by hand. A Cadre gathers words and hands them to
 * grille_du_texte, while the tests of one axis give candidates and a length straight to
 * ajuster_axe. The sheet built by cadre_net is the reference: several tests add noise to it or
 * leave marks out, then compare whole grids with it. The last tests turn boxes into zone names.
 * Each test builds its own data, so their order does not matter.
 */
#include "grille/grille.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dorvane {
namespace {

using grille::detail::ajuster_axe;
using grille::detail::Candidat;

// A word of one mark, centred on (cx, cy).
MotSimple mot(const std::string& texte, double cx, double cy) {
  return MotSimple{0, cx - 4, cy - 5, cx + 4, cy + 5, texte};
}

// The marks printed in the frame of a page: columns along the top and bottom
// margins, rows along the left and right margins, 12 points inside the edges.
struct Cadre {
  // The size has to be set before marks are added, because the far margins are computed from it.
  double w, h;
  std::vector<MotSimple> mots;

  // Each call places the mark in two opposite margins, so it is read twice. That matters to the
  // rule for axes with only two marks.
  Cadre& colonne(const std::string& label, double x) {
    mots.push_back(mot(label, x, 12));
    mots.push_back(mot(label, x, h - 12));
    return *this;
  }
  Cadre& ligne(const std::string& label, double y) {
    mots.push_back(mot(label, 12, y));
    mots.push_back(mot(label, w - 12, y));
    return *this;
  }
  // Adds a single word at its own place, for noise or for a mark that must be read only once.
  Cadre& ajouter(const MotSimple& m) {
    mots.push_back(m);
    return *this;
  }
  Grille grille() const { return grille_du_texte(w, h, mots); }
};

std::vector<std::string> labels(const std::vector<CelluleGrille>& cellules) {
  std::vector<std::string> vus;
  for (const auto& c : cellules) vus.push_back(c.label);
  return vus;
}

std::vector<std::string> labels_de(const std::string& lettres) {
  std::vector<std::string> vus;
  for (char c : lettres) vus.emplace_back(1, c);
  return vus;
}

// 1200 x 800 points: columns A..H every 150 points from 75, rows 1..4 every
// 200 points from 100.
Cadre cadre_net() {
  // Limits fall midway between centres: A at 75 and B at 225 meet at 150. The last column stands
  // at 1125 and the last row at 700, each half a step from the far edge.
  Cadre cadre{1200, 800, {}};
  for (int k = 0; k < 8; ++k) cadre.colonne(std::string(1, char('A' + k)), 75 + 150.0 * k);
  for (int k = 0; k < 4; ++k) cadre.ligne(std::to_string(k + 1), 100 + 200.0 * k);
  return cadre;
}

TEST(Grille, A3LandscapeGraduatedOnBothPairsOfMargins) {
  const double w = 1190.55, h = 841.89;
  Cadre cadre{w, h, {}};
  // The odd sixteenths of the width are the centres of eight equal zones; the rows use the odd
  // eighths of the height in the same way.
  for (int k = 0; k < 8; ++k) cadre.colonne(std::string(1, char('A' + k)), w / 16 * (2 * k + 1));
  for (int k = 0; k < 4; ++k) cadre.ligne(std::to_string(k + 1), h / 8 * (2 * k + 1));
  const Grille grille = cadre.grille();

  EXPECT_EQ(grille.source, "detected");
  EXPECT_EQ(grille.lecture, "texte");
  EXPECT_EQ(labels(grille.cols), labels_de("ABCDEFGH"));
  EXPECT_EQ(labels(grille.rows), (std::vector<std::string>{"1", "2", "3", "4"}));
  ASSERT_EQ(grille.cols.size(), 8u);
  ASSERT_EQ(grille.rows.size(), 4u);
  EXPECT_EQ(grille.cols.front().lo, 0.0);
  EXPECT_EQ(grille.cols.back().hi, 1190.55);
  EXPECT_EQ(grille.rows.front().lo, 0.0);
  EXPECT_EQ(grille.rows.back().hi, 841.89);
  for (const auto* liste : {&grille.cols, &grille.rows})
    for (size_t i = 0; i + 1 < liste->size(); ++i)
      EXPECT_NEAR((*liste)[i].hi, (*liste)[i + 1].lo, 0.011) << "zones are contiguous";
  // Half a hundredth is the most that rounding to two decimals can move a centre: C lies at
  // 372.046875 and may be given as 372.05.
  EXPECT_NEAR(grille.cols[2].center, w / 16 * 5, 0.005);
  EXPECT_NEAR(grille.rows[1].center, h / 8 * 3, 0.005);
}

TEST(Grille, ExactCellsAndJson) {
  const Grille grille = cadre_net().grille();
  ASSERT_EQ(grille.cols.size(), 8u);
  EXPECT_EQ(grille.cols[0], (CelluleGrille{"A", 75, 0, 150}));
  EXPECT_EQ(grille.cols[3], (CelluleGrille{"D", 525, 450, 600}));
  EXPECT_EQ(grille.cols[7], (CelluleGrille{"H", 1125, 1050, 1200}));
  ASSERT_EQ(grille.rows.size(), 4u);
  EXPECT_EQ(grille.rows[0], (CelluleGrille{"1", 100, 0, 200}));
  EXPECT_EQ(grille.rows[3], (CelluleGrille{"4", 700, 600, 800}));

  // The ordered type keeps keys in the order of insertion, so the order of the output is checked
  // too, not just its content.
  const nlohmann::ordered_json json = grille_vers_json(grille);
  std::vector<std::string> cles;
  for (const auto& [cle, valeur] : json.items()) cles.push_back(cle);
  EXPECT_EQ(cles, (std::vector<std::string>{"cols", "rows", "source", "lecture"}));
  EXPECT_EQ(json["cols"][0].dump(), R"({"label":"A","center":75.0,"lo":0.0,"hi":150.0})");
  EXPECT_EQ(json["rows"][3].dump(), R"({"label":"4","center":700.0,"lo":600.0,"hi":800.0})");
  EXPECT_EQ(json["lecture"], "texte");

  const Grille detectee = detect_grid(1200, 800, cadre_net().mots);
  EXPECT_FALSE(detectee.lecture) << "detect_grid itself leaves lecture out";
  EXPECT_FALSE(grille_vers_json(detectee).contains("lecture"));
  EXPECT_EQ(grille_vers_json(Grille{}).dump(), R"({"cols":[],"rows":[],"source":"absent"})");
}

TEST(Grille, GraduationsRunningAgainstTheAxes) {
  Cadre cadre{1200, 800, {}};
  // Ranks fall as the position grows: H stands at 75 and A at 1125, so the fitted step is negative
  // while the cells still run left to right.
  for (int k = 0; k < 8; ++k) cadre.colonne(std::string(1, char('H' - k)), 75 + 150.0 * k);
  for (int k = 0; k < 4; ++k) cadre.ligne(std::to_string(4 - k), 100 + 200.0 * k);
  const Grille grille = cadre.grille();
  EXPECT_EQ(labels(grille.cols), labels_de("HGFEDCBA")) << "negative step, left to right";
  EXPECT_EQ(labels(grille.rows), (std::vector<std::string>{"4", "3", "2", "1"}))
      << "numbers growing upward";
  ASSERT_EQ(grille.cols.size(), 8u);
  EXPECT_EQ(grille.cols.front(), (CelluleGrille{"H", 75, 0, 150}));
  EXPECT_EQ(grille.cols.back(), (CelluleGrille{"A", 1125, 1050, 1200}));
}

// Whole grids are compared, so a stray word may neither add a zone nor shift a centre by a
// hundredth. The stray C at 250, for instance, competes with the two real readings of C at 375.
TEST(Grille, WordsOffTheGraduationMakeNoZone) {
  const Grille nette = cadre_net().grille();
  const struct {
    std::vector<MotSimple> bruit;
    const char* raison;
  } cas[] = {
      {{mot("62", 610, 30), mot("62", 800, 25)}, "62 is outside the number range"},
      {{mot("8", 640, 20), mot("8", 700, 20), mot("8", 20, 250)}, "a value 8 off the fitted line"},
      {{mot("AB", 300, 15), mot("AB", 20, 420)}, "two letters are never a mark"},
      {{mot("A1", 300, 15), mot("3A", 20, 420), mot("Ø", 500, 15)}, "letter and digit mixed"},
      {{mot("C", 250, 30)}, "a letter between two marks"},
      {{mot("5", 600, 400), mot("E", 600, 400)}, "marks in the middle of the sheet"},
  };
  for (const auto& c : cas) {
    Cadre cadre = cadre_net();
    for (const MotSimple& m : c.bruit) cadre.ajouter(m);
    EXPECT_EQ(cadre.grille(), nette) << c.raison;
  }
}

TEST(Grille, HiddenAndUnreadMarksAreReconstructed) {
  Cadre cache{1200, 800, {}};
  // The position comes from the letter and not from its index in the string, so leaving out D and
  // E opens a gap at 525 and 675. Both centres must come back exactly.
  for (char lettre : std::string("ABCFGH")) cache.colonne(std::string(1, lettre), 75 + 150.0 * (lettre - 'A'));
  for (int k = 0; k < 4; ++k) cache.ligne(std::to_string(k + 1), 100 + 200.0 * k);
  EXPECT_EQ(cache.grille(), cadre_net().grille()) << "D and E under the title block";

  Cadre bouts{1200, 800, {}};
  for (char lettre : std::string("BCDEFG")) bouts.colonne(std::string(1, lettre), 75 + 150.0 * (lettre - 'A'));
  for (int k = 0; k < 4; ++k) bouts.ligne(std::to_string(k + 1), 100 + 200.0 * k);
  EXPECT_EQ(bouts.grille(), cadre_net().grille()) << "A and H unread, inside the edge margins";
}

TEST(Grille, EndZonesMustKeepAFifthOfAStepInsideTheEdgeMargins) {
  auto numeros = [](int de, int a, double origine) {
    std::vector<Candidat> cands;
    for (int r = de; r <= a; ++r) cands.push_back({std::to_string(r), origine + 150.0 * r});
    return cands;
  };
  // The edge margins are 34 points, so on an axis of 1000 the usable part is 34..966, and a fifth
  // of the 150-point step is 30. With origin 111, rank 6 is centred on 1011 and starts at 936,
  // which leaves 30 points: it is added although its centre is off the axis. With origin 112 it
  // starts at 937, which leaves 29. No rank 0 appears, as numbers start at 1.
  const struct {
    std::vector<Candidat> cands;
    std::vector<std::string> attendus;
    const char* raison;
  } cas[] = {
      {numeros(1, 5, 111), {"1", "2", "3", "4", "5", "6"},
       "zone 6 spans 936..1086: exactly 30 points before 966"},
      {numeros(1, 5, 112), {"1", "2", "3", "4", "5"}, "zone 6 keeps 29 points: not added"},
      {numeros(2, 6, -161), {"1", "2", "3", "4", "5", "6", "7"},
       "zone 1 spans -86..64: exactly 30 points after 34"},
      {numeros(2, 6, -162), {"2", "3", "4", "5", "6", "7"}, "zone 1 keeps 29 points: not added"},
  };
  for (const auto& c : cas) EXPECT_EQ(labels(ajuster_axe(c.cands, 1000)), c.attendus) << c.raison;
}

TEST(Grille, LetterAlphabets) {
  // Eight marks 100 points apart end at 800. The ninth zone spans 850..950 and is added; a tenth
  // would span 950..1050 and keep only 16 points before 966, under a fifth of the step, so the
  // lists stop at nine. Its label shows which alphabet was chosen.
  const struct {
    std::string lettres;
    std::vector<std::string> attendus;
    const char* raison;
  } cas[] = {
      {"ABCDEFGH", labels_de("ABCDEFGHJ"), "without I: the ISO alphabet, ninth zone J"},
      {"ABCDEFGHI", labels_de("ABCDEFGHI"), "a printed I fits the full alphabet better"},
      {"abcdefgh", labels_de("ABCDEFGHJ"), "lower-case marks read upper-cased"},
  };
  for (const auto& c : cas) {
    Cadre cadre{1000, 800, {}};
    for (size_t i = 0; i < c.lettres.size(); ++i)
      cadre.colonne(std::string(1, c.lettres[i]), 100 + 100.0 * double(i));
    for (int k = 0; k < 4; ++k) cadre.ligne(std::to_string(k + 1), 100 + 200.0 * k);
    EXPECT_EQ(labels(cadre.grille().cols), c.attendus) << c.raison;
  }
}

TEST(Grille, TwoMarksAreTrustedOnlyWhenEachWasReadTwiceAtOnePlace) {
  const std::vector<std::string> a_k = labels_de("ABCDEFGHJK");
  // Two marks fit any line exactly, so only repeated readings can confirm them. The spread allowed
  // on 1000 points is 10: 250 and 260 pass, 250 and 261 do not. Once accepted, C at 250 and D at
  // 350 give a step of 100, which puts A at 50 and K, the tenth letter without I, at 950.
  const struct {
    std::vector<Candidat> cands;
    std::vector<std::string> attendus;
    const char* raison;
  } cas[] = {
      {{{"C", 250}, {"D", 350}}, {}, "each read once"},
      {{{"C", 250}, {"D", 350}, {"C", 250}, {"D", 350}}, a_k,
       "both read on opposite margins; extended by the edge rule"},
      {{{"C", 250}, {"D", 350}, {"C", 260}, {"D", 360}}, a_k, "spread of 1% of the axis"},
      {{{"C", 250}, {"D", 350}, {"C", 261}, {"D", 361}}, {}, "spread above 1% of the axis"},
      {{{"C", 250}, {"D", 350}, {"C", 250}}, {}, "only one mark read twice"},
  };
  for (const auto& c : cas) EXPECT_EQ(labels(ajuster_axe(c.cands, 1000)), c.attendus) << c.raison;
}

TEST(Grille, ATableColumnBesideTheFrameIsNoGraduation) {
  // A4 landscape, columns 1..8 on the top and bottom margins, rows A..F on both
  // side margins; inside the right band a table column lists 10.40, 10.90,
  // 11.40, ... one row every 8 points, its integer parts read as words: twice
  // each, lined up like a finer graduation of more marks than the letters.
  Cadre cadre{842, 595, {}};
  for (int k = 0; k < 8; ++k) cadre.colonne(std::to_string(k + 1), 63 + 102.1 * k);
  for (int k = 0; k < 6; ++k) cadre.ligne(std::string(1, char('A' + k)), 59 + 96.2 * k);
  Cadre avec_table = cadre;
  // Nineteen values, each twice, make 38 words 46 points from the right edge, within the margin
  // band. The two readings of a value are 8.05 points apart, more than 1% of the 595-point axis,
  // which is 5.95.
  for (int valeur = 10; valeur <= 28; ++valeur)
    for (int rangee = 0; rangee < 2; ++rangee)
      avec_table.ajouter(
          mot(std::to_string(valeur), 796, 198.8 + 16.1 * (valeur - 10) + 8.05 * rangee));
  const Grille grille = avec_table.grille();
  EXPECT_EQ(labels(grille.rows), labels_de("ABCDEF"));
  EXPECT_EQ(grille, cadre.grille()) << "the table changes nothing";

  // A graduation keeps its other marks when a stray word repeats one of them
  // in the same margin; the repeated mark is reconstructed from the others.
  std::vector<Candidat> cands;
  // The third field tells the two opposite margins apart. The marks stand at 75, 225, up to 825,
  // so 3 belongs at 375 and the stray one at 520 is 145 points off.
  for (int r = 1; r <= 6; ++r) cands.push_back({std::to_string(r), 150.0 * r - 75, 0});
  const std::vector<CelluleGrille> net = ajuster_axe(cands, 900);
  cands.push_back({"3", 520, 0});
  EXPECT_EQ(ajuster_axe(cands, 900), net);
  ASSERT_EQ(labels(net), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // The same word in the opposite margin, or at the same place, is a second
  // reading of the mark.
  cands.back() = {"3", 375, 1};
  EXPECT_EQ(ajuster_axe(cands, 900), net);
  cands.back() = {"3", 380, 0};
  // Only the labels are compared here: a second reading 5 points away, within 1% of 900, may move
  // the centres slightly.
  EXPECT_EQ(labels(ajuster_axe(cands, 900)), labels(net));
}

TEST(Grille, AxesWithoutAGraduation) {
  // A step must lie between a fortieth of the length and the length divided by 1.5, so between 25
  // and about 667 on an axis of 1000. The remaining cases fail on the marks themselves or on a
  // length that is not positive.
  const struct {
    std::vector<Candidat> cands;
    double longueur;
    const char* raison;
  } cas[] = {
      {{}, 1000, "no candidate"},
      {{{"3", 300}}, 1000, "one candidate"},
      {{{"1", 100}, {"2", 110}, {"3", 120}, {"4", 130}}, 1000, "step of 10 below 1000 / 40"},
      {{{"1", 10}, {"2", 900}}, 1000, "step of 890 above 1000 / 1.5"},
      {{{"1", 10}, {"2", 900}, {"1", 10}, {"2", 900}}, 1000, "read twice, step still too long"},
      {{{"A", 100}, {"1", 300}, {"B", 500}, {"2", 700}}, 1000, "two families, each with two marks read once"},
      {{{"5", 100}, {"5", 300}, {"5", 500}}, 1000, "a single rank"},
      {{{"0", 100}, {"61", 300}, {"99", 500}}, 1000, "numbers outside 1..60"},
      {{{"Α", 100}, {"Β", 200}, {"Γ", 300}}, 1000, "Greek letters belong to no alphabet"},
      {{{"1", 100}, {"2", 200}, {"3", 300}}, 0, "an axis without length"},
      {{{"1", 100}, {"2", 200}, {"3", 300}}, -1000, "a negative axis"},
  };
  for (const auto& c : cas) EXPECT_TRUE(ajuster_axe(c.cands, c.longueur).empty()) << c.raison;
}

TEST(Grille, AFamilyOfMoreThanFiveHundredMarksIsNoise) {
  std::vector<Candidat> cands;
  for (int fois = 0; fois < 50; ++fois)
    for (int r = 1; r <= 10; ++r) cands.push_back({std::to_string(r), 5.0 + 90 * r});
  ASSERT_EQ(cands.size(), 500u);
  EXPECT_EQ(ajuster_axe(cands, 1000).size(), 10u) << "500 marks are still read";
  // The extra 4 lies exactly on the fitted line, 5 + 90 x 4 = 365, so the count alone can make the
  // axis fail.
  cands.push_back({"4", 365});
  EXPECT_TRUE(ajuster_axe(cands, 1000).empty()) << "501 are not";
}

// Eight perfect columns are dropped when no row is found, so callers get both lists filled or both
// empty.
TEST(Grille, OneAxisAloneIsNoGrid) {
  Cadre cadre{1200, 800, {}};
  for (int k = 0; k < 8; ++k) cadre.colonne(std::string(1, char('A' + k)), 75 + 150.0 * k);
  const Grille grille = cadre.grille();
  EXPECT_EQ(grille.source, "absent");
  EXPECT_TRUE(grille.cols.empty());
  EXPECT_TRUE(grille.rows.empty());
  EXPECT_FALSE(grille.lecture);
}

TEST(Grille, WordAsFarFromBothEdgesIsIgnored) {
  // One axis is complete; the other has three marks, its first one placed at
  // (x, y). Without that mark, two marks read once make no graduation.
  auto lignes_incompletes = [](double x, double y) {
    // These marks are read once each, so the outcome hangs on the first one. At (40, 40) it
    // belongs to neither margin and two marks remain, which is too few; at (12, 40) it completes
    // 40, 240, 440. Zone 4 is then added at 640, but zone 5 would start at 740 and keep 26 points
    // before 766, under a fifth of 200.
    Cadre c{1000, 800, {}};
    for (int k = 0; k < 8; ++k) c.colonne(std::string(1, char('A' + k)), 62.5 + 125.0 * k);
    c.ajouter(mot("1", x, y)).ajouter(mot("2", 12, 240)).ajouter(mot("3", 12, 440));
    return c.grille();
  };
  auto colonnes_incompletes = [](double x, double y) {
    Cadre c{1000, 800, {}};
    for (int k = 0; k < 4; ++k) c.ligne(std::to_string(k + 1), 100 + 200.0 * k);
    c.ajouter(mot("A", x, y)).ajouter(mot("B", 240, 12)).ajouter(mot("C", 440, 12));
    return c.grille();
  };
  EXPECT_EQ(lignes_incompletes(40, 40).source, "absent") << "row mark as far from both edges";
  EXPECT_EQ(labels(lignes_incompletes(12, 40).rows), (std::vector<std::string>{"1", "2", "3", "4"}))
      << "the same mark nearer the left edge";
  EXPECT_EQ(colonnes_incompletes(40, 40).source, "absent") << "column mark as far from both edges";
  EXPECT_EQ(labels(colonnes_incompletes(40, 12).cols),
            (std::vector<std::string>{"A", "B", "C", "D", "E"}))
      << "the same mark nearer the top edge";
}

TEST(Grille, OnlyDecimalDigitsAreNumbers) {
  // The columns are complete in each case, so only the texts of the rows decide. Where they are no
  // numbers the whole grid is absent, and its list of rows is empty for that reason.
  const struct {
    std::vector<std::string> textes;
    std::vector<std::string> attendus;
    const char* raison;
  } cas[] = {
      {{"1", "2", "3", "4"}, {"1", "2", "3", "4"}, "ASCII digits"},
      {{"01", "02", "03", "04"}, {"1", "2", "3", "4"}, "leading zeros dropped"},
      {{"١", "٢", "٣", "٤"}, {"1", "2", "3", "4"}, "Arabic-Indic digits are decimal digits"},
      {{" 1", "2 ", "\t3", "4\u00a0"}, {"1", "2", "3", "4"}, "white space around is removed"},
      {{"¹", "²", "³", "⁴"}, {}, "superscripts are not decimal digits"},
      {{"①", "②", "③", "④"}, {}, "circled digits are not decimal digits"},
      {{"1.", "2.", "3.", "4."}, {}, "punctuation makes no mark"},
  };
  for (const auto& c : cas) {
    Cadre cadre = Cadre{1200, 800, {}};
    for (int k = 0; k < 8; ++k) cadre.colonne(std::string(1, char('A' + k)), 75 + 150.0 * k);
    for (size_t k = 0; k < c.textes.size(); ++k) cadre.ligne(c.textes[k], 100 + 200.0 * double(k));
    EXPECT_EQ(labels(cadre.grille().rows), c.attendus) << c.raison;
  }
}

TEST(Grille, BandDepths) {
  // The first depth is for the left and right margins, the second for the top and bottom. The
  // large sheet gives 3.5% of 4000 and 4.5% of 2000; on A3 those shares fall below 62, which acts
  // as a floor. The small sheet is capped at 14%: 42 of 300 and 28 of 200.
  const struct {
    double w, h, bx, by;
    const char* raison;
  } cas[] = {
      {1190.55, 841.89, 62, 62, "A3 landscape"},
      {595.28, 841.89, 62, 62, "A4 portrait"},
      {4000, 2000, 140, 90, "a large sheet: proportional depths"},
      {300, 200, 42, 28, "a small sheet: at most 14% of the side"},
  };
  for (const auto& c : cas) {
    auto [bx, by] = bandes_de_marge(c.w, c.h);
    EXPECT_DOUBLE_EQ(bx, c.bx) << c.raison;
    EXPECT_DOUBLE_EQ(by, c.by) << c.raison;
  }
}

TEST(Grille, Median) {
  // The values need not be sorted, and an even count gives the mean of the two middle ones: 4, 1,
  // 3, 2 gives 2.5.
  const struct {
    std::vector<double> valeurs;
    double attendu;
  } cas[] = {{{7}, 7}, {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{5, 5}, 5}, {{-1, 10}, 4.5}};
  for (const auto& c : cas) EXPECT_EQ(grille::detail::mediane(c.valeurs), c.attendu);
}

CelluleGrille cellule(const std::string& label, double lo, double hi) {
  return {label, (lo + hi) / 2, lo, hi};
}

TEST(Grille, ZoneOfABox) {
  const Grille nette = cadre_net().grille();
  const Grille lettres_en_ligne{{cellule("5", 0, 100), cellule("6", 100, 200)},
                                {cellule("C", 0, 100)}, "detected", std::nullopt};
  const Grille numeros{{cellule("5", 0, 100)}, {cellule("3", 0, 100)}, "detected", std::nullopt};
  // Only the centre of a box counts. The box 140..170 by 190..230 has its centre at (155, 210),
  // past the limits 150 and 200, hence B2. A zone includes its lower limit, so (150, 400) is B3.
  // No zone contains (1200, 800), so the nearest centres, 1125 and 700, give H4.
  const struct {
    const Grille* grille;
    std::array<double, 4> boite;
    std::string attendu;
    const char* raison;
  } cas[] = {
      {&nette, {70, 90, 90, 130}, "A1", "inside one zone"},
      {&nette, {140, 190, 170, 230}, "B2", "straddling limits: the centre decides"},
      {&nette, {145, 395, 155, 405}, "B3", "a centre on a limit belongs to the upper zone"},
      {&nette, {1190, 790, 1210, 810}, "H4", "centre on the far edges: nearest centres"},
      {&nette, {-30, -30, -10, -10}, "A1", "centre outside the page"},
      {&lettres_en_ligne, {10, 10, 20, 20}, "C5", "numbered columns: the letter first"},
      {&numeros, {10, 10, 20, 20}, "35", "numbers on both axes: row then column"},
  };
  for (const auto& c : cas) EXPECT_EQ(zone_de(*c.grille, c.boite), c.attendu) << c.raison;

  EXPECT_EQ(zone_de(Grille{}, {0, 0, 10, 10}), "") << "absent grid";
  // A grid with columns but no rows is made by hand here, to check that zone_de does not rely on
  // both lists being filled.
  Grille boiteuse = nette;
  boiteuse.rows.clear();
  EXPECT_EQ(zone_de(boiteuse, {0, 0, 10, 10}), "") << "one list empty";
}

}  // namespace
}  // namespace dorvane
