/*
 * Checks the numbers behind a proposal and its control, from the ISO 2768 deviation of a size to
 * the verdict on a measurement. The deviations looked up by iso2768_tol reappear as limits in the
 * later tests: ±0.2 for 25 mm becomes 24.8 to 25.2 in parse_cote's proposal. Custom deviations
 * take the place of the class for lengths and radii, while angles stay with class m. The tests are
 * tables of independent cases that share no state, so rows can be added or moved freely, except in
 * the ISO tables, where each row starts at the bound of the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lecture/bornes.hpp"
#include "lecture/tolerances.hpp"

namespace dorvane {
namespace {

// Used further on as an input too, for a measurement or a deviation that is not a finite number.
constexpr double AUCUNE = std::numeric_limits<double>::quiet_NaN();  // empty cell: class m's

struct Ligne {
  // Upper bound of the row, itself included: a size in mm, or the side length in the angle table.
  double borne;
  double f, m, c, v;
};

// Each row is checked at its bound and just above the previous one, in every class.
void verifier_table(std::string_view kind, const std::vector<Ligne>& table) {
  double precedente = 0.0;
  for (const Ligne& l : table) {
    // nextafter gives the first double past the previous bound, so both ends of a row are tried:
    // for the 6 mm row, the value just above 3, then 6 itself.
    for (double x : {std::nextafter(precedente, 1e12), l.borne}) {
      const double value = kind == "angle" ? 0.0 : x;
      // Angular deviations depend on the side length and not on the angle, so x is passed as the
      // side and the value is a mere 0.
      const std::optional<double> side = kind == "angle" ? std::optional(x) : std::nullopt;
      const double par_classe[] = {l.f, l.m, l.c, l.v};
      const char* classes[] = {"f", "m", "c", "v"};
      for (int i = 0; i < 4; ++i) {
        // isnan is needed because NaN equals nothing, itself included.
        const double attendu = std::isnan(par_classe[i]) ? l.m : par_classe[i];
        EXPECT_EQ(iso2768_tol(value, kind, side, classes[i]), attendu)
            << kind << " " << x << " class " << classes[i];
      }
    }
    precedente = l.borne;
  }
}

TEST(Iso2768, LinearTable) {
  // The two empty cells, v up to 3 mm and f above 2000 mm, must yield class m's 0.1 and 2.0.
  verifier_table("linear", {
                               {3, 0.05, 0.1, 0.2, AUCUNE},
                               {6, 0.05, 0.1, 0.3, 0.5},
                               {30, 0.1, 0.2, 0.5, 1.0},
                               {120, 0.15, 0.3, 0.8, 1.5},
                               {400, 0.2, 0.5, 1.2, 2.5},
                               {1000, 0.3, 0.8, 2.0, 4.0},
                               {2000, 0.5, 1.2, 3.0, 6.0},
                               {4000, AUCUNE, 2.0, 4.0, 8.0},
                           });
}

TEST(Iso2768, RadiusAndChamferTable) {
  verifier_table("radius",
                 {{3, 0.2, 0.2, 0.4, 0.4}, {6, 0.5, 0.5, 1.0, 1.0}, {1e9, 1.0, 1.0, 2.0, 2.0}});
}

TEST(Iso2768, AngleTableBySideLength) {
  // The deviations are in degrees: 1.0 / 3 is 20 minutes of arc. They are written as divisions
  // because the comparison is exact and a rounded decimal would not match.
  verifier_table("angle", {
                              {10, 1.0, 1.0, 1.5, 3.0},
                              {50, 0.5, 0.5, 1.0, 2.0},
                              {120, 1.0 / 3, 1.0 / 3, 0.5, 1.0},
                              {400, 1.0 / 6, 1.0 / 6, 0.25, 0.5},
                              {1e9, 1.0 / 12, 1.0 / 12, 1.0 / 6, 1.0 / 3},
                          });
}

// Fallbacks can follow one another: 5000 in class f is past the table and takes the last row,
// whose f cell is empty, so the result is class m's 2.0.
TEST(Iso2768, EdgeCases) {
  struct {
    double value;
    const char* kind;
    std::optional<double> side;
    const char* cls;
    double attendu;
    const char* raison;
  } cas[] = {
      {2, "linear", {}, "v", 0.1, "class v has no value up to 3 mm: class m's"},
      {5000, "linear", {}, "f", 2.0, "above 4000 in class f: last row, class m"},
      {5000, "linear", {}, "v", 8.0, "above 4000: last row"},
      {3, "linear", {}, "m", 0.1, "3 is in the first row"},
      {3.0000001, "linear", {}, "m", 0.1, "just above 3: second row"},
      {6, "linear", {}, "c", 0.3, "6 is in the second row"},
      {7, "linear", {}, "c", 0.5, "7 is in the third row"},
      {0, "linear", {}, "f", 0.05, "zero is in the first row"},
      {25, "linear", {}, "x", 0.2, "unknown class behaves as m"},
      {25, "linear", {}, "", 0.2, "empty class behaves as m"},
      {90, "angle", 60.0, "f", 1.0 / 3, "angle side 60 in class f"},
      {90, "angle", {}, "f", 1.0, "angle without side length: 10 mm"},
      {90, "angle", {}, "c", 1.5, "angle class c"},
      {90, "angle", {}, "v", 3.0, "angle class v"},
      {2, "chamfer", {}, "m", 0.2, "another kind uses the radius table"},
      {2e9, "radius", {}, "c", 2.0, "beyond the last radius bound"},
  };
  for (const auto& c : cas)
    EXPECT_EQ(iso2768_tol(c.value, c.kind, c.side, c.cls), c.attendu) << c.raison;
  EXPECT_EQ(iso2768_tol(25), 0.2) << "defaults: linear, class m";
}

// The number in a verdict is the signed distance past the limit crossed, and 0 inside: 9.8 against
// 9,9 gives -0.1. It is absent when the measurement cannot be read or neither limit is a number.
// One readable limit is enough; the other side is then open.
TEST(Verdict, LimitsAreInclusiveAndTextsRead) {
  struct {
    Saisie mesure, mini, maxi;
    Verdict attendu;
    const char* raison;
  } cas[] = {
      {10.0, 9.9, 10.1, {"Conforme", 0.0}, "inside"},
      {10.1, 9.9, 10.1, {"Conforme", 0.0}, "on the upper limit"},
      {9.9, 9.9, 10.1, {"Conforme", 0.0}, "on the lower limit"},
      {10.2, 9.9, 10.1, {"Non conforme", 0.1}, "above"},
      {"9.8", "9,9", "10,1", {"Non conforme", -0.1}, "texts with decimal commas"},
      {" 12,5 ", 12.0, 13.0, {"Conforme", 0.0}, "surrounding spaces"},
      {"1e1", 9.0, 11.0, {"Conforme", 0.0}, "exponent notation"},
      {"", 9.9, 10.1, {"", std::nullopt}, "empty measurement"},
      {std::monostate{}, 9.9, 10.1, {"", std::nullopt}, "absent measurement"},
      {"N/A", 9.9, 10.1, {"", std::nullopt}, "unreadable measurement"},
      {"nan", 9.9, 10.1, {"", std::nullopt}, "NaN is no measurement"},
      {AUCUNE, 9.9, 10.1, {"", std::nullopt}, "NaN number is no measurement"},
      {5.0, "", "", {"", std::nullopt}, "both limits empty"},
      {5.0, "12 H7", std::monostate{}, {"", std::nullopt}, "limits that are no numbers"},
      {0.06, std::monostate{}, 0.05, {"Non conforme", 0.01}, "upper limit only"},
      {0.04, std::monostate{}, 0.05, {"Conforme", 0.0}, "upper limit only, inside"},
      {-1.0, 0.0, std::monostate{}, {"Non conforme", -1.0}, "lower limit only"},
      {"+-1", 0.0, 1.0, {"", std::nullopt}, "two signs"},
  };
  for (const auto& c : cas) EXPECT_EQ(verdict(c.mesure, c.mini, c.maxi), c.attendu) << c.raison;
}

TEST(Verdict, JsonValues) {
  EXPECT_EQ(saisie_depuis_json(nullptr), Saisie());
  EXPECT_EQ(saisie_depuis_json(3), Saisie(std::int64_t{3})) << "an integer keeps its kind";
  EXPECT_EQ(saisie_depuis_json(3.5), Saisie(3.5));
  EXPECT_EQ(verdict(saisie_depuis_json(10), saisie_depuis_json(9), saisie_depuis_json(11)).verdict, "Conforme");
  EXPECT_EQ(saisie_depuis_json("9,9"), Saisie("9,9"));
  // A boolean must not turn into a number: true read as 1 could receive a verdict.
  EXPECT_EQ(lecture::detail::num(saisie_depuis_json(true)), std::nullopt);
  EXPECT_EQ(lecture::detail::num(saisie_depuis_json(nlohmann::json::array({1}))), std::nullopt);
}

using Paire = std::optional<std::pair<double, double>>;

// Deviations count by size, whatever sign was typed: 0.2 and 0.1 around 50 give 49.9 to 50.2. A
// missing one counts as zero, but with both missing there are no limits. The negative limit for
// 0.05 is kept at this level; parse_cote is what refuses it.
TEST(Bornes, GeneralBoundsOfTheRequest) {
  struct {
    double v;
    const char* genre;
    const char* cls;
    std::optional<double> plus, moins;
    Paire attendu;
    const char* raison;
  } cas[] = {
      {50, "linear", "custom", 0.2, -0.1, std::pair{49.9, 50.2}, "custom deviations"},
      {50, "linear", "custom", 0.2, 0.1, std::pair{49.9, 50.2}, "signs typed do not matter"},
      {50, "linear", "custom", -0.2, 0.1, std::pair{49.9, 50.2}, "a negative upper still raises"},
      {50, "linear", "custom", 0.2, {}, std::pair{50.0, 50.2}, "upper deviation only"},
      {50, "linear", "custom", {}, -0.3, std::pair{49.7, 50.0}, "lower deviation only"},
      {50, "linear", "custom", {}, {}, std::nullopt, "custom without deviations"},
      {5, "radius", "custom", 0.2, 0.1, std::pair{4.9, 5.2}, "custom radius"},
      {30, "angle", "custom", 0.2, 0.1, std::pair{29.0, 31.0}, "custom angle: class m"},
      {30, "angle", "manuel", {}, {}, std::pair{29.0, 31.0}, "manual angle: class m"},
      {30, "angle", "c", {}, {}, std::pair{28.5, 31.5}, "angle in class c"},
      {50, "linear", "manuel", 0.2, 0.1, std::nullopt, "manual length: none"},
      {5, "radius", "", {}, {}, std::nullopt, "manual radius: none"},
      {50, "linear", "f", {}, {}, std::pair{49.85, 50.15}, "class f"},
      {50, "linear", "m", 0.2, 0.1, std::pair{49.7, 50.3}, "class ignores the deviations"},
      {5, "radius", "v", {}, {}, std::pair{4.0, 6.0}, "radius class v"},
      {0.05, "linear", "m", {}, {}, std::pair{-0.05, 0.15}, "the rule itself may go negative"},
  };
  for (const auto& c : cas)
    EXPECT_EQ(bornes(c.v, c.genre, c.cls, c.plus, c.moins), c.attendu) << c.raison;
}

TEST(Bornes, GenBoundsRoundsAndTakesASideLength) {
  // 1/3 ± 0.1 is 0.23333... and 0.43333..., which become 0.2333 and 0.4333.
  EXPECT_EQ(lecture::detail::gen_bounds(1.0 / 3, "linear", "m"), (Paire{{0.2333, 0.4333}})) << "4 decimals";
  // A side of 60 mm in class f allows 1/3 of a degree, where the default side of 10 mm would allow
  // a whole one.
  EXPECT_EQ(lecture::detail::gen_bounds(30, "angle", "f", 60.0), (Paire{{29.6667, 30.3333}}))
      << "side length given";
  EXPECT_EQ(lecture::detail::gen_bounds(50, "linear", "custom", std::nullopt, AUCUNE, AUCUNE), std::nullopt)
      << "non-finite deviations count as absent";
}

// Comparing the whole dump also checks the order of the members and that from_general is absent
// when the limits are not general.
std::string en_json(const Proposition& p) { return proposition_vers_json(p).dump(); }

// Stacked deviations win over the class: Ø20 with +0.1/-0.2 ends at 20.1, where class m would give
// 20.2. For 0.05 the lower limit would be 0.05 - 0.1 = -0.05, and both limits are then left blank,
// not just the negative one. The nominal is a number for a plain length, while "30°" and "Ø20"
// stay texts.
TEST(ParseCote, InterpretsWithTheRequestTolerance) {
  struct {
    std::vector<std::string> texts;
    const char* cls;
    std::optional<double> plus, moins;
    std::optional<EcartsEmpiles> ecarts;
    const char* attendu;
    const char* raison;
  } cas[] = {
      {{"25"},
       "m",
       {},
       {},
       {},
       R"({"label":"25","nominal":25.0,"mini":24.8,"maxi":25.2,"from_general":true})",
       "default class m"},
      {{"25"},
       "custom",
       0.05,
       -0.05,
       {},
       R"({"label":"25","nominal":25.0,"mini":24.95,"maxi":25.05,"from_general":true})",
       "title-block deviations"},
      {{"25"},
       "custom",
       0.2,
       {},
       {},
       R"({"label":"25","nominal":25.0,"mini":25.0,"maxi":25.2,"from_general":true})",
       "upper deviation only"},
      {{"0.05"},
       "custom",
       0.2,
       -0.1,
       {},
       R"({"label":"0.05","nominal":0.05,"mini":"","maxi":""})",
       "a negative general lower limit is never proposed for a length"},
      {{"25"},
       "manuel",
       {},
       {},
       {},
       R"({"label":"25","nominal":25.0,"mini":"","maxi":""})",
       "manual mode"},
      {{"30°"},
       "manuel",
       {},
       {},
       {},
       R"({"label":"30°","nominal":"30°","mini":29.0,"maxi":31.0,"from_general":true})",
       "manual mode: angles keep class m"},
      {{"Ø20"},
       "m",
       {},
       {},
       EcartsEmpiles{"+0.1", "-0.2"},
       R"({"label":"Ø20 +0.1/-0.2","nominal":"Ø20","mini":19.8,"maxi":20.1})",
       "stacked deviations"},
  };
  for (const auto& c : cas)
    EXPECT_EQ(en_json(parse_cote(c.texts, c.cls, c.plus, c.moins, c.ecarts)), c.attendu)
        << c.raison;
}

}  // namespace
}  // namespace dorvane
