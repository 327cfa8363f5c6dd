/*
 * Checks how texts picked from a drawing become a proposal: a label, a nominal, a lower and an
 * upper limit. Table tests list input texts, an optional stacked pair of deviations and the
 * expected proposal; verifier runs each row through interpreter with a stand-alone tolerance
 * function and compares the two results as JSON text. Separate tests cover the callback contract,
 * the JSON layout, text normalisation and number parsing. The last tests feed random and very long
 * input, where no exact answer is known, and check general properties instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"
#include "lecture/interpretation.hpp"

namespace dorvane {
namespace {

// ISO 2768 class m as the reading service supplies it by default.
std::optional<std::pair<double, double>> classe_m(double v, std::string_view genre) {
  // A pair is returned for whatever value and kind come in, so a row expecting empty limits shows
  // that interpreter itself declined to apply them. For "0.05" this function gives -0.05 to 0.15,
  // and the row still expects no limits.
  double t = 0.0;
  if (genre == "angle") {
    // One degree either way whatever the size of the angle: 30 gives 29 to 31.
    t = 1.0;
  } else if (genre == "radius") {
    // Upper edges belong to the smaller range: 3 gets ±0.2, 5 gets ±0.5 and 10 gets ±1.0. Chamfer
    // legs come through here too, so "1x45°" expects 0.8 to 1.2.
    t = v <= 3 ? 0.2 : v <= 6 ? 0.5 : 1.0;
  } else {
    // Any kind other than angle or radius lands here. Edges are inclusive again: 6 gets ±0.1, 6.5
    // gets ±0.2, 40 gets ±0.3.
    t = v <= 6 ? 0.1 : v <= 30 ? 0.2 : v <= 120 ? 0.3 : 0.5;
  }
  // Rounding strips the binary residue of the subtraction, since the results are compared as
  // printed text with literals such as 24.8. Four decimals are finer than any tolerance above.
  return std::pair{arrondi(v - t, 4), arrondi(v + t, 4)};
}

// Wrapped once in the callback type interpreter accepts, and shared by the tables and the random
// tests. It holds no state, so the order of the tests does not matter.
const BornesGenerales CLASSE_M = classe_m;

// The warning is left empty, so a row fails if interpreter adds one that the table does not
// expect. The type passed for a limit matters: 0LL, 0.0 and "" are three different values.
Proposition prop(std::string label, Valeur nominal, Valeur mini, Valeur maxi, bool gen = false) {
  return {std::move(label), std::move(nominal), std::move(mini), std::move(maxi), gen, {}};
}

// Comparing the JSON text checks all members at once, gives readable failures, and tells an
// integer 0 from a double 0.0.
std::string en_json(const Proposition& p) { return proposition_vers_json(p).dump(); }

// The texts are the separate pieces read from the drawing, in reading order; {"Ø10", "±0.1"} and
// {"Ø10 ±0.1"} are different inputs. The reason is printed only when the row fails.
struct Cas {
  std::vector<std::string> textes;
  std::optional<EcartsEmpiles> ecarts;
  Proposition attendu;
  const char* raison;
};

// EXPECT rather than ASSERT lets the remaining rows run after a failure, so one run shows every
// row a change affects.
void verifier(const std::vector<Cas>& cas) {
  for (const Cas& c : cas)
    EXPECT_EQ(en_json(interpreter(c.textes, c.ecarts, CLASSE_M)), en_json(c.attendu)) << c.raison;
}

// In the second column of a row, says that no stacked deviations accompany the texts.
const auto NUL = std::nullopt;
// Marks rows whose limits come from the callback. Rows without it expect the flag to be false,
// which leaves the member out of the JSON.
constexpr bool GEN = true;

// The nominal is a number only for a bare value; a prefix or a count turns it into text. A
// negative lower limit drops both limits and the flag: 0.05 - 0.1 is below zero, while 0.1 - 0.1 =
// 0 is kept. "CH4" shows which table applies: 4 ±0.5 as a radius kind, where a length would get
// ±0.1.
TEST(Interpreter, PlainAndPrefixedDimensionsTakeTheGeneralTolerance) {
  verifier({
      {{"25"}, NUL, prop("25", 25.0, 24.8, 25.2, GEN), "bare number: nominal is the number"},
      {{"0.05"}, NUL, prop("0.05", 0.05, "", ""), "negative lower limit of a length"},
      {{"0.1"}, NUL, prop("0.1", 0.1, 0.0, 0.2, GEN), "a lower limit of exactly 0 is kept"},
      {{"12,5"}, NUL, prop("12,5", 12.5, 12.3, 12.7, GEN), "decimal comma kept in the label"},
      {{"Ø10"}, NUL, prop("Ø10", "Ø10", 9.8, 10.2, GEN), "diameter"},
      {{"%%c10"}, NUL, prop("Ø10", "Ø10", 9.8, 10.2, GEN), "CAD code of the diameter"},
      {{"2x", "Ø6.5"}, NUL, prop("2x Ø6.5", "2x Ø6.5", 6.3, 6.7, GEN), "count"},
      {{"4X Ø6"}, NUL, prop("4X Ø6", "4X Ø6", 5.9, 6.1, GEN), "capital X count"},
      {{"1x", "Ø6"}, NUL, prop("1x Ø6", "1x Ø6", 5.9, 6.1, GEN), "one-digit count"},
      {{"100x", "Ø6"}, NUL, prop("100x Ø6", "100x Ø6", 5.9, 6.1, GEN), "three-digit count"},
      {{"1000x", "Ø6"}, NUL, prop("1000x Ø6", "1000x Ø6", "", ""), "a count has 3 digits at most"},
      {{"4X R2"}, NUL, prop("4X R2", "4X R2", 1.8, 2.2, GEN), "capital X before R"},
      {{"Ø6(4x)"}, NUL, prop("Ø6(4x)", "Ø6(4x)", 5.9, 6.1, GEN), "trailing count in brackets"},
      {{"25(x2)"},
       NUL,
       prop("25(x2)", "25(x2)", 24.8, 25.2, GEN),
       "trailing count: no longer bare"},
      {{"Ø6(4X)"}, NUL, prop("Ø6(4X)", "Ø6(4X)", "", ""), "X before ')' stays a capital"},
      {{"R5"}, NUL, prop("R5", "R5", 4.5, 5.5, GEN), "radius"},
      {{"SR10"}, NUL, prop("SR10", "SR10", 9.0, 11.0, GEN), "spherical radius"},
      {{"R0.05"}, NUL, prop("R0.05", "R0.05", "", ""), "negative lower limit of a radius"},
      {{"r3"}, NUL, prop("r3", "r3", 2.8, 3.2, GEN), "small r is a radius"},
      {{"CH4"}, NUL, prop("CH4", "CH4", 3.5, 4.5, GEN), "chamfer height is a radius kind"},
      {{"SØ40"}, NUL, prop("SØ40", "SØ40", 39.7, 40.3, GEN), "spherical diameter is linear"},
      {{"□12"}, NUL, prop("□12", "□12", 11.8, 12.2, GEN), "square"},
  });
}

// Written deviations replace the general tolerance, so no row carries the flag. In "25+0.10" the
// final 0 is taken as the second deviation, leaving +0.1 and 0, hence 25.0 to 25.1. A form that is
// not recognised, such as a single "+0.1", gets no limits at all rather than falling back to the
// callback.
TEST(Interpreter, WrittenDeviations) {
  verifier({
      {{"Ø10", "±0.1"}, NUL, prop("Ø10 ±0.1", "Ø10", 9.9, 10.1), "symmetric"},
      {{"25 ± 0,05"}, NUL, prop("25 ± 0,05", 25.0, 24.95, 25.05), "symmetric with comma"},
      {{"25", "+/-0.1"}, NUL, prop("25 ±0.1", 25.0, 24.9, 25.1), "three-character plus-minus"},
      {{"2x", "Ø10", "±0.1"}, NUL, prop("2x Ø10 ±0.1", "2x Ø10", 9.9, 10.1), "count kept"},
      {{"Ø10 ± 0.1"},
       NUL,
       prop("Ø10 ± 0.1", "Ø10", 9.9, 10.1),
       "tolerance text not found as written"},
      {{"25", "+0.1", "-0.2"}, NUL, prop("25 +0.1/-0.2", 25.0, 24.8, 25.1), "three numbers"},
      {{"25", "0", "-0.1"},
       NUL,
       prop("25 0/-0.1", 25.0, 24.9, 25.0),
       "three numbers, unsigned zero"},
      {{"25", "+0,1", "-0,2"},
       NUL,
       prop("25 +0,1/-0,2", 25.0, 24.8, 25.1),
       "three numbers, commas"},
      {{"25", "0", "0"}, NUL, prop("25 0 0", "25 0 0", "", ""), "three numbers need a sign"},
      {{"25", "+0.1", "0.1"}, NUL, prop("25 +0.1 0.1", "25 +0.1 0.1", "", ""), "unsigned non-zero"},
      {{"Ø25", "+0.1", "-0.2"}, NUL, prop("Ø25 +0.1 -0.2", "Ø25", 24.8, 25.1), "main form"},
      {{"25", "(+0.1/-0.2)"}, NUL, prop("25 (+0.1/-0.2)", 25.0, 24.8, 25.1), "parenthesised pair"},
      {{"25(+0.1;-0.2)"}, NUL, prop("25(+0.1;-0.2)", 25.0, 24.8, 25.1), "semicolon separator"},
      {{"25+0.10"}, NUL, prop("25+0.10", 25.0, 25.0, 25.1), "longest first deviation, then 0"},
      {{"25+0.100"}, NUL, prop("25+0.100", 25.0, 25.0, 25.1), "longest first deviation"},
      {{"25(0/0)"}, NUL, prop("25(0/0)", "25(0/0)", "", ""), "two lone zeros"},
      {{"25", "+0.1"}, NUL, prop("25 +0.1", "25 +0.1", "", ""), "one deviation only"},
      {{"Ø10", "0/-0.1"}, NUL, prop("Ø10 0/-0.1", "Ø10 0/-0.1", "", ""), "numbers side by side"},
      {{"Ø10±0.1(4x)"}, NUL, prop("Ø10±0.1(4x)", "Ø10(4x)", 9.9, 10.1), "count after tolerance"},
      {{"10+0.1/-0.2(4x)"}, NUL, prop("10+0.1/-0.2(4x)", "10", 9.8, 10.1), "count, no longer bare"},
  });
}

// Limits are the size plus the deviations of the fit: Ø20 g6 is -20 and -7 micrometres, giving
// 19.98 to 19.993. The js6 row needs four decimals, as half of 13 micrometres is 6.5. A fit that
// cannot be computed keeps empty limits although the callback would have supplied some. Deviations
// written beside the fit are used even where the fit alone has no result, as with K9.
TEST(Interpreter, FitDesignations) {
  verifier({
      {{"Ø20", "H7"}, NUL, prop("Ø20 H7", "Ø20 H7", 20.0, 20.021), "hole"},
      {{"Ø20", "g6"}, NUL, prop("Ø20 g6", "Ø20 g6", 19.98, 19.993), "shaft"},
      {{"Ø20", "js6"}, NUL, prop("Ø20 js6", "Ø20 js6", 19.9935, 20.0065), "half micrometres"},
      {{"Ø20", "JS7"}, NUL, prop("Ø20 JS7", "Ø20 JS7", 19.99, 20.01), "capital JS"},
      {{"Ø20", "H7(+0.021/0)"},
       NUL,
       prop("Ø20 H7(+0.021/0)", "Ø20 H7(+0.021/0)", 20.0, 20.021),
       "written deviations win"},
      {{"Ø20", "K9(+0.1/0)"},
       NUL,
       prop("Ø20 K9(+0.1/0)", "Ø20 K9(+0.1/0)", 20.0, 20.1),
       "written deviations need no table"},
      {{"Ø20", "K9"}, NUL, prop("Ø20 K9", "Ø20 K9", "", ""), "not computed"},
      {{"Ø20", "J7"}, NUL, prop("Ø20 J7", "Ø20 J7", "", ""), "J alone is not supported"},
      {{"Ø20", "h14"}, NUL, prop("Ø20 h14", "Ø20 h14", "", ""), "grade outside 4 to 13"},
      {{"10", "H7/g6"}, NUL, prop("10 H7/g6", "10 H7/g6", "", ""), "a fit pair has no limits"},
      {{"Ø3 H7"}, NUL, prop("Ø3 H7", "Ø3 H7", 3.0, 3.01), "3 mm is in the first range"},
      {{"Ø500 H7"}, NUL, prop("Ø500 H7", "Ø500 H7", 500.0, 500.063), "last range"},
      {{"Ø501 H7"}, NUL, prop("Ø501 H7", "Ø501 H7", "", ""), "above 500 mm"},
      {{"Ø0 H7"}, NUL, prop("Ø0 H7", "Ø0 H7", "", ""), "zero size"},
  });
}

// "NxA°" is ambiguous. With 30, 45 or 60 degrees it is a chamfer, and the tolerance applies to the
// leg N by the radius table: "2x 30°" gives 1.8 to 2.2. With another angle N is a count, so
// "1x50°" gives 49 to 51. A written tolerance settles it as a count: "4x30°±1°" gives 29 to 31.
// Unlike lengths, angles keep a negative lower limit.
TEST(Interpreter, AnglesAndChamfers) {
  verifier({
      {{"30°"}, NUL, prop("30°", "30°", 29.0, 31.0, GEN), "angle"},
      {{"30%%d"}, NUL, prop("30°", "30°", 29.0, 31.0, GEN), "CAD degree code"},
      {{"0.5°"}, NUL, prop("0.5°", "0.5°", -0.5, 1.5, GEN), "an angle may go negative"},
      {{"0.5°±1°"}, NUL, prop("0.5°±1°", "0.5°", -0.5, 1.5), "written, negative lower limit"},
      {{"30°±0.5°"}, NUL, prop("30°±0.5°", "30°", 29.5, 30.5), "written tolerance"},
      {{"30°±0,5"}, NUL, prop("30°±0,5", "30°", 29.5, 30.5), "tolerance without degree sign"},
      {{"1x45°"}, NUL, prop("1x45°", "1x45°", 0.8, 1.2, GEN), "chamfer"},
      {{"1x30°"}, NUL, prop("1x30°", "1x30°", 0.8, 1.2, GEN), "chamfer at 30"},
      {{"1x60°"}, NUL, prop("1x60°", "1x60°", 0.8, 1.2, GEN), "chamfer at 60"},
      {{"5x45,0°"}, NUL, prop("5x45,0°", "5x45,0°", 4.5, 5.5, GEN), "angle value 45.0"},
      {{"2X45°"}, NUL, prop("2X45°", "2X45°", 1.8, 2.2, GEN), "capital X chamfer"},
      {{"2x", "30°"}, NUL, prop("2x 30°", "2x 30°", 1.8, 2.2, GEN), "chamfer before angle"},
      {{"1x50°"}, NUL, prop("1x50°", "1x50°", 49.0, 51.0, GEN), "count of angles"},
      {{"4x30°±1°"}, NUL, prop("4x30°±1°", "30°", 29.0, 31.0), "count with tolerance"},
  });
}

// Threads expect "-", meaning there is nothing to enter, which differs from the empty string of an
// undetermined limit. Roughness and geometric tolerances have only an upper bound, so their lower
// limit is the integer 0 and prints as 0, not 0.0. Their labels are rebuilt with normal spacing
// and letter case, while a refused form such as the one with four datums keeps its text as
// written.
TEST(Interpreter, ThreadsRoughnessAndGeometricTolerances) {
  verifier({
      {{"4x", "M6-6H"}, NUL, prop("4x M6-6H", "4x M6-6H", "-", "-"), "metric thread"},
      {{"G1/4"}, NUL, prop("G1/4", "G1/4", "-", "-"), "pipe thread"},
      {{"NPT 1/4"}, NUL, prop("NPT 1/4", "NPT 1/4", "-", "-"), "thread series"},
      {{"Tr20x4"}, NUL, prop("Tr20x4", "Tr20x4", "-", "-"), "trapezoidal thread"},
      {{"Ra", "3.2"}, NUL, prop("Ra 3.2", "Ra 3.2", 0LL, 3.2), "roughness"},
      {{"RZ6.3"}, NUL, prop("Rz 6.3", "Rz 6.3", 0LL, 6.3), "case of roughness letters"},
      {{"√Ra1,6"}, NUL, prop("Ra 1,6", "Ra 1,6", 0LL, 1.6), "symbol before roughness"},
      {{"⊥", "0.05", "A"}, NUL, prop("⊥ 0.05 A", "⊥ 0.05 A", 0LL, 0.05), "perpendicularity"},
      {{"⌖", "Ø0.1", "A", "B", "C"},
       NUL,
       prop("⌖ Ø0.1 A B C", "⌖ Ø0.1 A B C", 0LL, 0.1),
       "position, three datums"},
      {{"⌖Ø0.1ABCD"}, NUL, prop("⌖Ø0.1ABCD", "⌖Ø0.1ABCD", "", ""), "four datums"},
      {{"I0.05|A"}, NUL, prop("I 0.05 A", "I 0.05 A", 0LL, 0.05), "OCR letter as symbol"},
      {{"//0.02", "A"},
       NUL,
       prop("Tolérance géométrique 0.02 A (symbole à vérifier)",
            "Tolérance géométrique 0.02 A (symbole à vérifier)", 0LL, 0.02),
       "two symbol characters"},
      {{"⏥⏥⏥⏥0.02"}, NUL, prop("⏥⏥⏥⏥0.02", "⏥⏥⏥⏥0.02", "", ""), "four symbol characters"},
  });
}

// The normalised text serves as both label and nominal, and the general tolerance is not applied
// even where a number is present, as in "(25)". The last row exceeds the range of a double, about
// 1.8e308, and must not yield infinite limits.
TEST(Interpreter, UnrecognisedFormsHaveNoLimits) {
  verifier({
      {{"(25)"}, NUL, prop("(25)", "(25)", "", ""), "reference dimension"},
      {{"05"}, NUL, prop("05", "05", "", ""), "leading zero"},
      {{"2x05"}, NUL, prop("2x05", "2x05", "", ""), "leading zero after a count"},
      {{"50", "35"}, NUL, prop("50 35", "50 35", "", ""), "two numbers side by side"},
      {{"±0.1"}, NUL, prop("±0.1", "±0.1", "", ""), "lone deviation"},
      {{"-0.1"}, NUL, prop("-0.1", "-0.1", "", ""), "lone signed deviation"},
      {{"SECTION A-A"}, NUL, prop("SECTION A-A", "SECTION A-A", "", ""), "no number"},
      {{"  ", "\t"}, NUL, prop("", "", "", ""), "blank texts"},
      {{}, NUL, prop("", "", "", ""), "no text at all"},
      {{"1" + std::string(400, '0')},
       NUL,
       prop("1" + std::string(400, '0'), "1" + std::string(400, '0'), "", ""),
       "a number too large for a double"},
  });
}

TEST(Interpreter, StackedDeviations) {
  // Upper text first, lower text second, as they stand on the drawing; the row for R4 deliberately
  // gives them in the opposite numeric order.
  const auto E = [](std::string haut, std::string bas) {
    return std::optional<EcartsEmpiles>(EcartsEmpiles{std::move(haut), std::move(bas)});
  };
  // Each deviation needs a sign unless it is zero: "0" passes, "0.1" does not. The label keeps the
  // pair in the order given, but the limits are sorted, so R4 with -0.1 over +0.1 gives 3.9 to
  // 4.1. A pair that cannot be used still appears in the label, except when there is no dimension
  // text.
  verifier({
      {{"50"}, E("+0.1", "-0.2"), prop("50 +0.1/-0.2", 50.0, 49.8, 50.1), "plain"},
      {{"2x", "Ø50"}, E("+0.1", "-0.2"), prop("2x Ø50 +0.1/-0.2", "2x Ø50", 49.8, 50.1), "count"},
      {{"50"}, E("+0,1", "\u22120,2"), prop("50 +0,1/-0,2", 50.0, 49.8, 50.1), "comma, minus sign"},
      {{"30°"}, E("+0.5", "-0.5"), prop("30° +0.5/-0.5", "30°", 29.5, 30.5), "degree sign"},
      {{"Ø20"}, E("+0.021", "0"), prop("Ø20 +0.021/0", "Ø20", 20.0, 20.021), "unsigned zero"},
      {{"R4"}, E("-0.1", "+0.1"), prop("R4 -0.1/+0.1", "R4", 3.9, 4.1), "order of the pair"},
      {{"50"}, E("0.1", "-0.2"), prop("50 0.1/-0.2", "50 0.1/-0.2", "", ""), "unsigned"},
      {{"50"}, E("±0.1", "±0.1"), prop("50 ±0.1/±0.1", "50 ±0.1/±0.1", "", ""), "plus-minus"},
      {{"50"}, E("+a", "-0.2"), prop("50 +a/-0.2", "50 +a/-0.2", "", ""), "not a number"},
      {{"M8"}, E("+0.1", "-0.2"), prop("M8 +0.1/-0.2", "M8 +0.1/-0.2", "", ""), "thread"},
      {{"50 H7"},
       E("+0.1", "-0.2"),
       prop("50 H7 +0.1/-0.2", "50 H7 +0.1/-0.2", "", ""),
       "no other form with a pair"},
      {{""}, E("+0.1", "-0.2"), prop("", "", "", ""), "no dimension text"},
  });
}

// Both trailing arguments may be omitted. Only limits that depend on the general tolerance
// disappear: "25" keeps its numeric nominal, and "Ø10 ±0.1" keeps its written limits.
TEST(Interpreter, WithoutCallbackNoGeneralLimits) {
  EXPECT_EQ(en_json(interpreter({"25"})), en_json(prop("25", 25.0, "", "")));
  EXPECT_EQ(en_json(interpreter({"30°"})), en_json(prop("30°", "30°", "", "")));
  EXPECT_EQ(en_json(interpreter({"Ø10", "±0.1"})), en_json(prop("Ø10 ±0.1", "Ø10", 9.9, 10.1)));
}

TEST(Interpreter, CallbackReceivesValueAndKind) {
  std::vector<std::pair<double, std::string>> appels;
  // The kind is copied into a string because a string_view does not own its characters and may not
  // outlive the call. Returning no pair is a valid answer the callback may give.
  BornesGenerales espion = [&](double v, std::string_view genre) {
    appels.emplace_back(v, std::string(genre));
    return std::optional<std::pair<double, double>>();
  };
  for (const char* t : {"12,5", "R3", "2x45°", "30°", "Ø6"}) interpreter({t}, std::nullopt, espion);
  // The whole list is compared, so an extra, missing or repeated call fails too. For "2x45°" the
  // callback gets the leg 2 as a radius, not the angle 45.
  const std::vector<std::pair<double, std::string>> attendus = {
      {12.5, "linear"}, {3.0, "radius"}, {2.0, "radius"}, {30.0, "angle"}, {6.0, "linear"}};
  EXPECT_EQ(appels, attendus);
}

// Comparing raw strings pins the member order as well as the values. The flag and the warning
// appear only when set, and a whole double keeps its decimal (25.0) while an integer does not (0).
TEST(Proposition, JsonMembersInOrderAndKinds) {
  Proposition p = prop("Ra 3.2", "Ra 3.2", 0LL, 3.2);
  EXPECT_EQ(en_json(p), R"({"label":"Ra 3.2","nominal":"Ra 3.2","mini":0,"maxi":3.2})");
  p = prop("25", 25.0, 24.8, 25.2, GEN);
  p.avertissement = "attention";
  EXPECT_EQ(en_json(p),
            R"({"label":"25","nominal":25.0,"mini":24.8,"maxi":25.2,"from_general":true,)"
            R"("avertissement":"attention"})");
}

// The order of replacements shows in the results: dashes are unified before "+/-" is looked for,
// so "+/" followed by U+2212 also becomes "±". In "%%%cc" the first "%" starts no code and is
// kept, then "%%c" becomes "Ø" and the last "c" remains.
TEST(Normaliser, UnifiesNotationsAndSpaces) {
  // The literal with \xFF is split in two because a hexadecimal escape takes in every hex digit
  // that follows, and "b" is one.
  struct {
    std::string texte, attendu;
    const char* raison;
  } cas[] = {
      {"%%c10 %%C %%p %%P %%d %%D", "Ø10 Ø ± ± ° °", "CAD codes"},
      {"\u2205\u2300\u03A6\u03C6\u03D5\u00F8", "ØØØØØØ", "diameter look-alikes"},
      {"\u2212\u2013\u2014", "---", "dashes"},
      {"4\u00D7", "4x", "multiplication sign"},
      {"30\u00BA 30\u02DA", "30° 30°", "degree look-alikes"},
      {"a\u00A0b\u2009c\u202Fd", "a b c d", "special spaces"},
      {"+/-0.1 +/\u22120.1", "±0.1 ±0.1", "plus-minus after the dashes"},
      {"  Ø10 \t\n ±0.1  ", "Ø10 ±0.1", "runs of white space"},
      {"%%%cc", "%Øc", "left to right"},
      {"a\xFF"
       "b",
       "a\uFFFDb", "invalid UTF-8"},
      {"", "", "empty"},
  };
  for (const auto& c : cas) EXPECT_EQ(normaliser(c.texte), c.attendu) << c.raison;
}

// signe accepts a leading sign and treats "±" as positive, whereas f refuses "±". Both return an
// empty optional instead of throwing, and signe also refuses text that parses to infinity or NaN.
TEST(Nombres, SigneAndF) {
  struct {
    std::string texte;
    std::optional<double> attendu;
    const char* raison;
  } cas[] = {
      {"+0.1", 0.1, "signed"},
      {"-0,2", -0.2, "comma"},
      {"\u2212 0,2", -0.2, "minus sign and space"},
      {"±0.1", 0.1, "plus-minus counts as positive"},
      {"±±0.1", 0.1, "every leading plus-minus"},
      {"0", 0.0, "zero"},
      {".5", 0.5, "no integer part"},
      {"1e3", 1000.0, "exponent"},
      {"", std::nullopt, "empty"},
      {"±", std::nullopt, "sign only"},
      {"+-1", std::nullopt, "two signs"},
      {"0.1mm", std::nullopt, "trailing text"},
      {"inf", std::nullopt, "not finite"},
      {"nan", std::nullopt, "not a number"},
      {"1e999", std::nullopt, "overflow"},
  };
  for (const auto& c : cas) EXPECT_EQ(lecture::detail::signe(c.texte), c.attendu) << c.raison;
  EXPECT_EQ(lecture::detail::f("12,5"), 12.5);
  // A space inside the number is dropped, so a thousands gap does not cut the value to 1.
  EXPECT_EQ(lecture::detail::f("1 000,5"), 1000.5);
  EXPECT_EQ(lecture::detail::f("±1"), std::nullopt);
}

// Properties every proposal keeps, whatever the input.
void verifier_coherence(const Proposition& p, const std::string& contexte) {
  // ASSERT leaves only this helper, so the calling loop goes on to its next input.
  ASSERT_NO_THROW(proposition_vers_json(p).dump()) << contexte;  // valid UTF-8
  // get_if gives null when the limit is text or the integer 0 of a roughness, so the comparison
  // below concerns pairs of doubles.
  const double* mini = std::get_if<double>(&p.mini);
  const double* maxi = std::get_if<double>(&p.maxi);
  if (mini && maxi) {
    EXPECT_TRUE(std::isfinite(*mini) && std::isfinite(*maxi)) << contexte;
    // Equality is allowed, since two equal deviations give equal limits.
    EXPECT_LE(*mini, *maxi) << contexte;
  }
  // The flag promises usable numbers: both limits must then be doubles, never "" or "-".
  if (p.from_general) {
    EXPECT_TRUE(mini && maxi) << contexte;
  }
  // Label and nominal are empty together or not at all. A numeric nominal makes the right side
  // false, so it requires a label.
  EXPECT_EQ(p.label.empty(),
            std::get_if<std::string>(&p.nominal) && std::get<std::string>(p.nominal).empty())
      << contexte;
}

std::string texte_au_hasard(std::mt19937& gen, size_t longueur) {
  // Pieces that matter to the grammar, mixed with hard cases: bytes that are invalid or cut short
  // as UTF-8, a no-break space, and digits outside ASCII. The length counts pieces, not bytes, as
  // "+/-" alone is three.
  static const std::vector<std::string> ALPHABET = {
      "0", "1", "2", "5", "9",  ".",  ",",    "+",      "-",      "±",     "°",      "Ø",
      "x", "X", "R", "S", "M",  "H",  "h",    "g",      "j",      "s",     "J",      "S",
      "(", ")", "/", ";", "|",  "\\", " ",    "\u00A0", "%%c",    "+/-",   "\u2212", "⊥",
      "⌖", "□", "A", "B", "Ra", "√",  "\xFF", "\xC3",   "\u0661", "\uFF15"};
  std::uniform_int_distribution<size_t> choix(0, ALPHABET.size() - 1);
  std::uniform_int_distribution<int> mode(0, 9);
  std::uniform_int_distribution<char32_t> point(1, 0x10FFFF);
  std::string t;
  for (size_t i = 0; i < longueur; ++i) {
    // About one piece in ten is an arbitrary code point instead of one from the list.
    if (mode(gen) == 0) {
      char32_t p = point(gen);
      // Surrogates have no valid UTF-8 encoding, so the replacement character stands in for them.
      if (p >= 0xD800 && p <= 0xDFFF) p = 0xFFFD;
      t += encoder_utf8(p);
    } else {
      t += ALPHABET[choix(gen)];
    }
  }
  return t;
}

TEST(InterpreterRobustesse, RandomTextsNeverThrow) {
  // A fixed seed makes a failure repeatable with the same standard library; the distributions may
  // draw differently in another one.
  std::mt19937 gen(20240611);
  std::uniform_int_distribution<size_t> nb_textes(0, 5), longueur(0, 12), paire(0, 3);
  for (int essai = 0; essai < 20000; ++essai) {
    std::vector<std::string> textes(nb_textes(gen));
    for (std::string& t : textes) t = texte_au_hasard(gen, longueur(gen));
    std::optional<EcartsEmpiles> ecarts;
    // One case in four also gets a stacked pair, so both ways through interpreter are exercised.
    if (paire(gen) == 0)
      ecarts =
          EcartsEmpiles{texte_au_hasard(gen, longueur(gen)), texte_au_hasard(gen, longueur(gen))};
    // Declared outside the macro, whose statement runs in a block of its own, so that the result
    // can be checked afterwards.
    Proposition p;
    ASSERT_NO_THROW(p = interpreter(textes, ecarts, CLASSE_M)) << essai;
    verifier_coherence(p, "essai " + std::to_string(essai));
  }
}

TEST(InterpreterRobustesse, VeryLongAndSymbolOnlyTexts) {
  std::mt19937 gen(7);
  const std::string symboles = "±°Ø()/+-|\\;:.,^~_!?*'\"`´□⊥";
  // Lengths around 100,000 would expose recursion that deepens with the text, and the long digit
  // runs overflow a double.
  const std::vector<std::string> longs = {
      std::string(100000, '1'),
      "Ø" + std::string(100000, '9') + "H7",
      "25" + std::string(100000, '('),
      std::string(50000, 'X') + "1",
      texte_au_hasard(gen, 100000),
      [] {
        std::string t;
        for (int i = 0; i < 25000; ++i) t += "1.5 ";
        return t;
      }(),
  };
  for (const std::string& t : longs) {
    Proposition p;
    // The same text serves as both pieces and both deviations; the call below repeats it without a
    // pair, as a pair restricts the forms that are tried.
    ASSERT_NO_THROW(p = interpreter({t, t}, EcartsEmpiles{t, t}, CLASSE_M));
    verifier_coherence(p, "long text");
    ASSERT_NO_THROW(p = interpreter({t}, std::nullopt, CLASSE_M));
    verifier_coherence(p, "long text");
  }
  std::uniform_int_distribution<size_t> choix(0, symboles.size() - 1);
  for (int essai = 0; essai < 2000; ++essai) {
    std::string t;
    for (int i = 0; i < 8; ++i) t += symboles[choix(gen)];  // bytes: also cuts UTF-8 apart
    Proposition p;
    ASSERT_NO_THROW(p = interpreter({t}, std::nullopt, CLASSE_M));
    verifier_coherence(p, "symbols");
    // None of the symbols is a digit, so the lower limit must be the empty string, neither a
    // number nor the "-" of a thread.
    EXPECT_EQ(p.mini, Valeur(std::string())) << "no number, no limit: " << t;
  }
}

// Raw bytes, zero and broken UTF-8 included, go straight to signe without passing through
// normaliser first. Whatever it accepts must be finite.
TEST(InterpreterRobustesse, RandomDeviationTexts) {
  std::mt19937 gen(99);
  std::uniform_int_distribution<int> octet(0, 255);
  std::uniform_int_distribution<size_t> longueur(0, 10);
  for (int essai = 0; essai < 20000; ++essai) {
    std::string t;
    for (size_t i = longueur(gen); i > 0; --i) t += static_cast<char>(octet(gen));
    std::optional<double> v;
    ASSERT_NO_THROW(v = lecture::detail::signe(t));
    if (v) {
      EXPECT_TRUE(std::isfinite(*v));
    }
  }
}

}  // namespace
}  // namespace dorvane
