// The general tolerance read among a page's tokens: the forms title blocks print
// it in, and the statements that must not be offered.

#include <gtest/gtest.h>

#include "commun/utf8.hpp"
#include "lecture/tolerance_lue.hpp"

namespace dorvane {
namespace {

// Tokens printed left to right on one row at height y, in a font of height h.
struct Page {
  std::vector<Jeton> jetons;

  // Returns the page so that rows can be chained. Each call starts again at its own x, not after
  // the previous row.
  Page& rangee(double y, const std::vector<std::string>& textes, double h = 8.0, double x = 100.0,
               double angle = 0.0) {
    for (const std::string& t : textes) {
      // The width is 0.6 of the font height per character. The length comes from longueur_utf8 and
      // not t.size(), because "±" takes two bytes in UTF-8 and its token would come out too wide.
      const double l = 0.6 * h * static_cast<double>(longueur_utf8(t));
      Jeton j;
      j.text = t;
      // Left, top, right and bottom: a row at 500 in the default font ends at 508, which the bbox
      // checks below rely on.
      j.bbox = {x, y, x + l, y + h};
      j.a = angle;
      j.s = h;
      j.c = {x + l / 2, y + h / 2};
      j.l = l;
      // Taken before the push, so the id equals the token's index in jetons and is unique within
      // the page.
      j.id = static_cast<long long>(jetons.size());
      jetons.push_back(j);
      x += l + 0.4 * h;
    }
    return *this;
  }
};

std::optional<ToleranceLue> lire(const Page& page) { return chercher_tolerance_lue(page.jetons); }

TEST(ToleranceLue, IsoClassesAsTitleBlocksPrintThem) {
  struct Cas {
    std::vector<std::string> textes;
    const char* classe;
    const char* geometrique;
  };
  const Cas cas[] = {
      {{"ISO 2768-m"}, "m", ""},
      {{"ISO", "2768-mK"}, "m", "K"},
      {{"DIN", "ISO", "2768", "f"}, "f", ""},
      {{"ISO", "2768", "-", "m", "H"}, "m", "H"},
      {{"TOLERANCES", "GENERALES", "ISO", "2768", "m"}, "m", ""},
      {{"2.", "General", "tolerance", "DIN", "ISO", "2768", "-", "medium."}, "m", ""},
      {{"ISO 2768-1", "c"}, "c", ""},
      {{"EN ISO 2768-vL"}, "v", "L"},
  };
  for (const Cas& c : cas) {
    // The unrelated TITLE row must stay out of the result, which the check that the box starts at
    // 500 confirms.
    std::optional<ToleranceLue> t = lire(Page().rangee(700, {"TITLE"}).rangee(500, c.textes));
    ASSERT_TRUE(t) << c.textes.front();
    EXPECT_EQ(t->genre, "iso2768");
    EXPECT_EQ(t->classe, c.classe) << c.textes.front();
    EXPECT_EQ(t->classe_geometrique, c.geometrique) << c.textes.front();
    EXPECT_EQ(t->bbox[1], 500);
  }
  Page note;
  note.rangee(500, {"NOTE:", "DIN", "ISO", "2768", "-", "medium."});
  std::optional<ToleranceLue> t = lire(note);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->textes, (std::vector<std::string>{"DIN", "ISO", "2768", "-", "medium."}))
      << "the texts are the statement's, not the whole row";
  // Index 1 is "DIN": the box begins there and leaves out "NOTE:", although both stand on one row.
  EXPECT_EQ(t->bbox[0], note.jetons[1].bbox[0]);
  EXPECT_EQ(t->bbox[2], note.jetons.back().bbox[2]);
}

TEST(ToleranceLue, StatementsNotOffered) {
  struct Cas {
    Page page;
    const char* raison;
  };
  // rangee returns a reference, so each case copies its temporary Page while that object is still
  // alive.
  const Cas cas[] = {
      {Page().rangee(500, {"ISO", "2768-1"}), "the standard without a class"},
      {Page().rangee(500, {"ISO", "2768-2", "K"}), "the geometric part only"},
      {Page().rangee(500, {"ISO 2768-m"}).rangee(600, {"ISO 2768-f"}), "two classes on one page"},
      {Page().rangee(500, {"DIN", "7168-M"}), "another standard"},
      {Page().rangee(500, {"General", "tolerances", "0.05mm"}), "no sign: ± or a total zone?"},
      {Page().rangee(500, {"0.00", "to", "6.35", "+/-", "0.05", "+/-", "0.05"}),
       "a table of several columns"},
      {Page().rangee(500, {"0.5", "-", "6", "±0.1"}).rangee(512, {"3", "-", "30", "±0.2"}),
       "overlapping ranges"},
      {Page().rangee(500, {"X.X", "±0.1", "X.X", "±0.2"}), "two values for one decimal count"},
      {Page().rangee(500, {".X°", "±", "2"}), "an angle row only"},
      {Page().rangee(500, {"ISO 2768-m"}, 8, 100, 90), "a turned token is no title block"},
      {Page().rangee(500, {"300", "ABOVE", ":"}).rangee(512, {"20mm", "BELOW", ":", "0.05"}),
       "values without their sign"},
  };
  for (const Cas& c : cas) {
    std::optional<ToleranceLue> t = lire(c.page);
    EXPECT_FALSE(t) << c.raison << ": " << tolerance_lue_vers_json(*t).dump();
  }
}

TEST(ToleranceLue, TablesByRange) {
  // The three ranges and the angle row must be joined into one table, whose box then runs from 500
  // to 536 + 8 = 544.
  std::optional<ToleranceLue> t = lire(Page()
                                           .rangee(500, {"0.5", "-", "6", "±0.1"})
                                           .rangee(512, {"6", "-", "30", "±0.2"})
                                           .rangee(524, {"30", "-", "120", "±0.3"})
                                           .rangee(536, {"ANGULAR", "+/-0.5", "DEGREE"}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->genre, "plages");
  ASSERT_EQ(t->lignes.size(), 4u);
  EXPECT_EQ(t->lignes[1], (LigneTolerance{6.0, 30.0, false, {}, false, 0.2, 0.2}));
  EXPECT_TRUE(t->lignes[3].angle);
  EXPECT_EQ(t->lignes[3].plus, 0.5);
  EXPECT_EQ(t->bbox[1], 500);
  EXPECT_EQ(t->bbox[3], 544);

  struct Cas {
    double v;
    const char* genre;
    std::optional<std::pair<double, double>> bornes;
  };
  // 6.0 belongs to the first range and gets ±0.1; 6.5 falls in the second, a radius being read
  // from the same rows as a length. 30 as an angle passes over the length ranges and gets ±0.5.
  const Cas cas[] = {
      {6.0, "linear", std::pair{5.9, 6.1}},   {6.5, "radius", std::pair{6.3, 6.7}},
      {0.3, "linear", std::nullopt},          {121, "linear", std::nullopt},
      {30.0, "angle", std::pair{29.5, 30.5}},
  };
  // The decimal count passed is 0 even for 6.5, since a table by range does not depend on it.
  for (const Cas& c : cas) EXPECT_EQ(bornes_lues(*t, c.v, c.genre, 0), c.bornes) << c.v << c.genre;

  std::optional<ToleranceLue> une = lire(Page().rangee(500, {"0.5 - 6 ±0.1 / 6 - 30 ±0.2"}));
  ASSERT_TRUE(une);
  EXPECT_EQ(une->lignes.size(), 2u) << "several ranges on one row";
  std::optional<ToleranceLue> jusqua = lire(Page().rangee(500, {"<", "20", "±0.05"}));
  ASSERT_TRUE(jusqua);
  EXPECT_EQ(bornes_lues(*jusqua, 19.99, "linear", 2), (std::pair{19.94, 20.04}));
  EXPECT_FALSE(bornes_lues(*jusqua, 20, "linear", 0)) << "\"<\" leaves its bound out";
}

TEST(ToleranceLue, TablesByDecimalPlaces) {
  // As supplier title blocks print it: the symbols small, the values large.
  std::optional<ToleranceLue> t = lire(Page()
                                           .rangee(660.5, {"0.35"}, 13.7, 129)
                                           .rangee(661.2, {".X", "±"}, 9.8, 101)
                                           .rangee(661.2, {"X.°±"}, 9.8, 157)
                                           .rangee(660.5, {"3°"}, 13.7, 181)
                                           .rangee(682, {".XX", "±", "0.25", ".X°±", "2°"})
                                           .rangee(702, {"X.XXX ±0.15"}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->genre, "decimales");
  ASSERT_EQ(t->lignes.size(), 5u);
  EXPECT_EQ(t->lignes[0], (LigneTolerance{{}, {}, false, 1, false, 0.35, 0.35}));
  // Lengths come before angles in the result: X.XXX, printed on the last row, is third, ahead of
  // the 3° from the first row.
  EXPECT_EQ(t->lignes[2], (LigneTolerance{{}, {}, false, 3, false, 0.15, 0.15}));
  EXPECT_EQ(t->lignes[3], (LigneTolerance{{}, {}, false, 0, true, 3.0, 3.0}));
  EXPECT_EQ(t->textes.front(), ".X") << "rows left to right";
  // Two decimals select the .XX row and its ±0.25, whatever the size.
  EXPECT_EQ(bornes_lues(*t, 12.25, "linear", 2), (std::pair{12.0, 12.5}));
  EXPECT_EQ(bornes_lues(*t, 30, "angle", 0), (std::pair{27.0, 33.0}));
  EXPECT_FALSE(bornes_lues(*t, 12, "linear", 0)) << "no row for whole numbers";
}

// Two pairs on one row are accepted because their decimal counts differ; the same count given two
// values is refused in StatementsNotOffered.
TEST(ToleranceLue, DecimalPlacesOnOneRow) {
  std::optional<ToleranceLue> t = lire(Page().rangee(500, {"X.X", "±0.1", "X.XX", "±0.05"}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->genre, "decimales");
  ASSERT_EQ(t->lignes.size(), 2u);
  EXPECT_EQ(t->lignes[0], (LigneTolerance{{}, {}, false, 1, false, 0.1, 0.1}));
  EXPECT_EQ(t->lignes[1], (LigneTolerance{{}, {}, false, 2, false, 0.05, 0.05}));
  EXPECT_EQ(t->textes.size(), 4u);
}

TEST(ToleranceLue, OneDeviationForEverySize) {
  std::optional<ToleranceLue> t = lire(Page().rangee(500, {"GENERAL", "TOLERANCE", "±0.1"}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->genre, "custom");
  EXPECT_EQ(t->plus, 0.1);
  // Both deviations are stored without a sign, the lower one too.
  EXPECT_EQ(t->moins, 0.1);
  std::optional<ToleranceLue> fr =
      lire(Page().rangee(500, {"Tolérances", "générales", ":", "±", "0,2"}));
  ASSERT_TRUE(fr);
  EXPECT_EQ(fr->plus, 0.2);
  std::optional<ToleranceLue> classe =
      lire(Page().rangee(500, {"GENERAL", "TOLERANCE", "±0.1"}).rangee(520, {"ISO", "2768-f"}));
  ASSERT_TRUE(classe);
  EXPECT_EQ(classe->genre, "iso2768") << "a class named by the standard comes first";
}

TEST(ToleranceLue, JsonBothWays) {
  std::optional<ToleranceLue> t =
      lire(Page().rangee(500, {"0.5", "-", "6", "±0.1"}).rangee(512, {"ANGLES", ":", "±1°"}));
  ASSERT_TRUE(t);
  nlohmann::ordered_json j = tolerance_lue_vers_json(*t);
  // Empty bounds and a false angle are left out of the rows. The right edge is taken from t
  // because it depends on the estimated widths; the bottom is 512 + 8 = 520.
  EXPECT_EQ(
      j.dump(),
      R"({"genre":"plages","lignes":[{"de":0.5,"a":6.0,"plus":0.1,"moins":0.1},)"
      R"({"angle":true,"plus":1.0,"moins":1.0}],"textes":["0.5","-","6","±0.1","ANGLES",":","±1°"],)"
      R"("bbox":[100.0,500.0,)" +
          nlohmann::json(t->bbox[2]).dump() + ",520.0]}");
  // Parsed back from the printed text, so the rows must survive those omissions: a missing angle
  // has to return as false.
  std::optional<ToleranceLue> retour = tolerance_lue_depuis_json(nlohmann::json::parse(j.dump()));
  ASSERT_TRUE(retour);
  EXPECT_EQ(retour->lignes, t->lignes);
  // A null, an unknown genre, a table without rows, a row without deviations and a decimal row
  // without its count are refused outright, with no partial table returned.
  for (const char* mauvais : {R"(null)", R"({"genre":"autre"})", R"({"genre":"plages"})",
                              R"({"genre":"plages","lignes":[{"de":1}]})",
                              R"({"genre":"decimales","lignes":[{"plus":1,"moins":1}]})"})
    EXPECT_FALSE(tolerance_lue_depuis_json(nlohmann::json::parse(mauvais))) << mauvais;
}

}  // namespace
}  // namespace dorvane
