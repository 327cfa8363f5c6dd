// Suggestions beside the proposal: fits written with their deviations, repeat
// counts, marks before a dimension and the title block's tables; and the
// near-misses that must give nothing.

#include <gtest/gtest.h>

#include "lecture/suggestion.hpp"
#include "support/lecture/classe_m.hpp"

namespace dorvane {
namespace {

const BornesGenerales CLASSE_M = test::classe_m;
// Gives no limits whatever it is asked about, so in the cases that use it general limits can only
// come from the title block's table.
const BornesGenerales MANUEL = [](double, std::string_view) {
  return std::optional<std::pair<double, double>>();
};

// Binds the general tolerance into a function of texts and stacked deviations alone, the form
// suggerer is given. The capture copies bornes, because the returned function outlives this call's
// reference parameter.
InterpreterTextes avec(const BornesGenerales& bornes) {
  return [bornes](const std::vector<std::string>& t, const std::optional<EcartsEmpiles>& e) {
    return interpreter(t, e, bornes);
  };
}

// Runs the rules first, then hands suggerer both their proposal and the interpreter itself, so
// that shortened texts can be read again under the same general tolerance.
std::optional<Suggestion> suggestion(const std::vector<std::string>& textes,
                                     const std::optional<EcartsEmpiles>& ecarts = std::nullopt,
                                     const BornesGenerales& bornes = CLASSE_M,
                                     const std::optional<ToleranceLue>& tolerance = std::nullopt) {
  const InterpreterTextes interp = avec(bornes);
  return suggerer(textes, ecarts, interp(textes, ecarts), interp, tolerance);
}

struct Attendu {
  // A text where a sign, a count or a fit belongs to it, as "13,50 h7"; a number where only digits
  // remain, as 45.8.
  Valeur nominal;
  Valeur mini, maxi;
  const char* regle;
  // True when the limits come from a general class or table and not from the dimension's own text.
  bool gen = false;
};

struct Cas {
  std::vector<std::string> textes;
  std::optional<EcartsEmpiles> ecarts;
  std::optional<Attendu> attendu;  // nullopt: no suggestion
  const char* raison;
};

void verifier(const std::vector<Cas>& cas, const BornesGenerales& bornes = CLASSE_M,
              const std::optional<ToleranceLue>& tolerance = std::nullopt) {
  for (const Cas& c : cas) {
    std::optional<Suggestion> s = suggestion(c.textes, c.ecarts, bornes, tolerance);
    if (!c.attendu) {
      // The message may dereference s because it is built only when the expectation fails, that is
      // when an unexpected suggestion exists.
      EXPECT_FALSE(s) << c.raison << ": " << suggestion_vers_json(*s).dump();
      continue;
    }
    // ASSERT returns from verifier, so a missing suggestion ends this list before the empty
    // optional is dereferenced; the EXPECT checks below let the loop go on.
    ASSERT_TRUE(s) << c.raison;
    const Proposition partie = avec(bornes)(c.textes, c.ecarts);
    EXPECT_EQ(s->label, partie.label) << c.raison << ": the label stays the rules' own";
    EXPECT_EQ(s->nominal, c.attendu->nominal) << c.raison;
    // Compared exactly, with no margin: 13.5 - 0.018 has to come out as the same double as the
    // literal 13.482.
    EXPECT_EQ(s->mini, c.attendu->mini) << c.raison;
    EXPECT_EQ(s->maxi, c.attendu->maxi) << c.raison;
    EXPECT_EQ(s->regle, c.attendu->regle) << c.raison;
    EXPECT_EQ(s->from_general, c.attendu->gen) << c.raison;
    for (const std::string* r : {&s->raison.fr, &s->raison.en, &s->raison.de, &s->raison.es})
      EXPECT_FALSE(r->empty()) << c.raison;
  }
}

// Serves two columns of the tables: after the texts it means no stacked deviations, in the next
// place no suggestion.
const auto NUL = std::nullopt;
// Limits under this rule follow the written deviation, not the finer ISO 286 value: Ø30 h7 -0,02
// gives 29.98, although h7 there is -0.021.
const char* ACCORD = REGLE_AJUSTEMENT_ECARTS;
const char* DESACCORD = REGLE_ECARTS_CONTREDITS;
const std::string VIDE;

// A deviation agrees when ISO 286's, rounded to the decimals written, equals it: -0.021 becomes
// -0.02 at two decimals, but 0.021 becomes 0.0 at one and cannot match +0.1. The Ø10 H7 row guards
// the edge of a size range: +0,018 is H7 just above 10 mm, so putting 10 in the next range would
// turn the contradiction into agreement.
TEST(Suggestion, FitsWrittenWithTheirDeviations) {
  verifier({
      {{"13,50", "h7"},
       EcartsEmpiles{"0", "-0,018"},
       Attendu{"13,50 h7", 13.482, 13.5, ACCORD},
       "stacked deviations equal to ISO 286's"},
      {{"13,60 k8"},
       EcartsEmpiles{"+0,027", "0"},
       Attendu{"13,60 k8", 13.6, 13.627, ACCORD},
       "k above grade 7 starts at zero"},
      {{"150", "h11"},
       EcartsEmpiles{"0", "-0,25"},
       Attendu{"150 h11", 149.75, 150.0, ACCORD},
       "a large size"},
      {{"25 js6 +0,007/-0,007"},
       NUL,
       Attendu{"25 js6", 24.993, 25.007, ACCORD},
       "±6.5 µm written to 3 decimals as ±0.007: agrees to the written precision"},
      {{"Ø30", "h7", "-0,02"},
       NUL,
       Attendu{"Ø30 h7", 29.98, 30.0, ACCORD},
       "one written deviation, the other zero; -0.021 written -0.02"},
      {{"4 H9 +0,03"}, NUL, Attendu{"4 H9", 4.0, 4.03, ACCORD}, "a hole, one deviation"},
      {{"2x Ø6 H7 +0,012"}, NUL, Attendu{"2x Ø6 H7", 6.0, 6.012, ACCORD}, "with a count"},
      {{"Ø20", "H7", "+0.021/0"},
       NUL,
       Attendu{"Ø20 H7", 20.0, 20.021, ACCORD},
       "two inline deviations"},
      {{"150 h11 -0,22"},
       NUL,
       Attendu{"150 h11", VIDE, VIDE, DESACCORD},
       "h11 at 150 is -0.25: a drawing error, no limits"},
      {{"Ø10 H7 +0,018"},
       NUL,
       Attendu{"Ø10 H7", VIDE, VIDE, DESACCORD},
       "10 mm is in the range 6-10, where H7 is +0.015"},
      {{"Ø20", "H7"},
       EcartsEmpiles{"+0,025", "0"},
       Attendu{"Ø20 H7", VIDE, VIDE, DESACCORD},
       "stacked deviations that disagree"},
      {{"Ø20", "H7", "+0.1"},
       NUL,
       Attendu{"Ø20 H7", VIDE, VIDE, DESACCORD},
       "0.021 is not 0.1 to one decimal"},
      {{"Ø20", "H7", "+1"}, NUL, Attendu{"Ø20 H7", VIDE, VIDE, DESACCORD}, "nor 1 to the unit"},
      {{"Ø20", "H7"},
       EcartsEmpiles{"+0,021", "-0,001"},
       Attendu{"Ø20 H7", VIDE, VIDE, DESACCORD},
       "a written non-zero deviation where ISO 286 gives zero"},
  });
}

// Several rows take away one thing the comparison needs: the deviation, its sign, the fit, or ISO
// 286 limits to compare with.
TEST(Suggestion, FitNearMissesGiveNothing) {
  verifier({
      {{"Ø20", "H7"}, NUL, NUL, "a fit alone: the rules give its limits"},
      {{"Ø20 H7 (+0.021/0)"}, NUL, NUL, "the rules read bracketed deviations themselves"},
      {{"Ø20", "K9"}, NUL, NUL, "a fit ISO 286 does not give here: nothing to check against"},
      {{"Ø20", "K9", "+0,1"}, NUL, NUL, "its written deviation cannot be checked either"},
      {{"25", "+0.1"}, NUL, NUL, "a deviation without a fit"},
      {{"Ø20", "H7"}, EcartsEmpiles{"0.021", "0"}, NUL, "an unsigned deviation is no deviation"},
      {{"M8", "6H"}, NUL, NUL, "a thread has no limits to suggest"},
  });
}

// The count is set aside to find the limits, but the nominal keeps it. 2-6.87 ±0.1 gives 6.77 to
// 6.97; without a prefix or a tolerance after it, the hyphen stays ambiguous and nothing is
// suggested. When the rest has no tolerance of its own, the class applies and from_general is
// true.
TEST(Suggestion, RepeatCountsSetAside) {
  verifier({
      {{"2- Ø1.30 ±0.05"},
       NUL,
       Attendu{"2- Ø1.30", 1.25, 1.35, REGLE_COMPTE},
       "a hyphen after the count, before a prefix"},
      {{"2-", "Ø1.30"},
       NUL,
       Attendu{"2- Ø1.30", 1.2, 1.4, REGLE_COMPTE, true},
       "before a prefix the count is plain; the general tolerance then applies"},
      {{"2-6.87 ±0.1"},
       NUL,
       Attendu{"2- 6.87", 6.77, 6.97, REGLE_COMPTE},
       "before a number with its own tolerance"},
      {{"Ø6 ±0.1 (2X)"},
       NUL,
       Attendu{"Ø6 (2X)", 5.9, 6.1, REGLE_COMPTE},
       "a capital count in brackets after"},
      {{"(2X)", "Ø6", "±0.1"},
       NUL,
       Attendu{"(2X) Ø6", 5.9, 6.1, REGLE_COMPTE},
       "in brackets before"},
      {{"4 PLCS", "Ø6 ±0.1"},
       NUL,
       Attendu{"4 PLCS Ø6", 5.9, 6.1, REGLE_COMPTE},
       "a count word before"},
      {{"Ø6 ±0.1", "4 PLCS"},
       NUL,
       Attendu{"Ø6 4 PLCS", 5.9, 6.1, REGLE_COMPTE},
       "a count word after"},
      {{"2 TROUS Ø6 H7"},
       NUL,
       Attendu{"2 TROUS Ø6 H7", 6.0, 6.012, REGLE_COMPTE},
       "French, with a fit"},
      {{"3 FORI Ø8"},
       NUL,
       Attendu{"3 FORI Ø8", 7.8, 8.2, REGLE_COMPTE, true},
       "Italian, general tolerance"},
      {{"2 x Ø6 H7"}, NUL, NUL, "a count the rules read themselves"},
      {{"2- 6.87"}, NUL, NUL, "a hyphen before a bare number may be a minus"},
      {{"4-0.30"}, NUL, NUL, "same, without a space"},
      {{"25 -0.1"}, NUL, NUL, "a hyphen meaning minus"},
      {{"2 Ø6"}, NUL, NUL, "a lone number is never a count"},
      {{"12 PIECES Ø6"}, NUL, NUL, "a word outside the short list"},
      {{"2- Ø1.30 ±"}, NUL, NUL, "what remains is not a dimension"},
  });
}

// Both numbers are the limits themselves, so no general tolerance is added and from_general stays
// false. The first must be strictly below the second. The nominal remains the whole text, as no
// single value is written.
TEST(Suggestion, LimitsWrittenAsARange) {
  verifier({
      {{"1.29 ~1.34"}, NUL, Attendu{"1.29 ~1.34", 1.29, 1.34, REGLE_PLAGE}, "as the drawing writes it"},
      {{"Ø1.67~1.7"}, NUL, Attendu{"Ø1.67~1.7", 1.67, 1.7, REGLE_PLAGE}, "a diameter"},
      {{"2x", "Ø1,67", "~", "1,7"}, NUL, Attendu{"2x Ø1,67 ~ 1,7", 1.67, 1.7, REGLE_PLAGE},
       "a count, decimal commas, the tilde on its own"},
      {{"1.7~1.67"}, NUL, NUL, "upside down"},
      {{"1.7~1.7"}, NUL, NUL, "no range"},
      {{"~1.7"}, NUL, NUL, "one side only"},
      {{"1.29-1.34"}, NUL, NUL, "a hyphen may be a minus"},
      {{"1.29"}, EcartsEmpiles{"~1.34", "0"}, NUL, "not with stacked deviations"},
  });
}

// Unlike a count, the mark is dropped from the nominal: Ⓟ45.80 ±0.10 gives the number 45.8. The
// dimension must carry its own tolerance, inline or stacked; the general one does not make up for
// it.
TEST(Suggestion, MarksBeforeADimension) {
  verifier({
      {{"Ⓟ45.80 ±0.10"}, NUL, Attendu{45.8, 45.7, 45.9, REGLE_MARQUE}, "process-control mark"},
      {{"Ⓟ", "9.04", "±0.10"},
       NUL,
       Attendu{9.04, 8.94, 9.14, REGLE_MARQUE},
       "mark in its own text"},
      {{"Ⓢ Ø10 +0.1/-0.2"}, NUL, Attendu{"Ø10", 9.8, 10.1, REGLE_MARQUE}, "before a diameter"},
      {{"Ⓕ50"},
       EcartsEmpiles{"+0.1", "-0.2"},
       Attendu{50.0, 49.8, 50.1, REGLE_MARQUE},
       "with stacked deviations"},
      {{"□165.8 °±1.0 °"},
       NUL,
       Attendu{"165.8°", 164.8, 166.8, REGLE_MARQUE},
       "a box before an angle marks it: a square has no angle"},
      {{"Ⓟ45.80"}, NUL, NUL, "without a tolerance of its own the mark could be anything"},
      {{"□165.8 °"}, NUL, NUL, "a boxed angle without its tolerance"},
      {{"Ⓟ", "M6"}, NUL, NUL, "a thread has no numeric limits"},
  });
}

ToleranceLue plages() {
  ToleranceLue t;
  t.genre = "plages";
  // The two ranges meet at 6, so the case "6" shows which one owns the shared bound: ±0.1 gives
  // 5.9 to 6.1, where the second range would give ±0.15.
  t.lignes = {{0.5, 6.0, false, {}, false, 0.1, 0.1}, {6.0, 30.0, false, {}, false, 0.15, 0.15}};
  return t;
}

ToleranceLue decimales() {
  ToleranceLue t;
  t.genre = "decimales";
  // These rows are chosen by the number of decimals written, so their size bounds stay empty.
  t.lignes = {{{}, {}, false, 1, false, 0.3, 0.3},
              {{}, {}, false, 2, false, 0.1, 0.1},
              {{}, {}, false, 0, true, 2.0, 2.0}};
  return t;
}

TEST(Suggestion, TheTitleBlocksTableWhereTheGeneralToleranceApplies) {
  const char* LUE = REGLE_TOLERANCE_LUE;
  // The rules have no general limits here, so ±0.15 for 25 comes from the table alone. With a
  // count, the count's rule names the suggestion, while from_general still tells where the limits
  // come from.
  verifier(
      {
          {{"25"}, NUL, Attendu{25.0, 24.85, 25.15, LUE, true}, "a range of the table"},
          {{"6"}, NUL, Attendu{6.0, 5.9, 6.1, LUE, true}, "a bound belongs to the first range"},
          {{"Ø10"}, NUL, Attendu{"Ø10", 9.85, 10.15, LUE, true}, "a diameter"},
          {{"Ø10 (2X)"}, NUL, Attendu{"Ø10 (2X)", 9.85, 10.15, REGLE_COMPTE, true}, "with a count"},
          {{"0.3"}, NUL, NUL, "below the table's first range"},
          {{"45"}, NUL, NUL, "above its last"},
          {{"Ø10 ±0.1"}, NUL, NUL, "a dimension with its own tolerance"},
          {{"30°"}, NUL, NUL, "the table has no angle row"},
      },
      MANUEL, plages());
  // Class m already gives 25,5 limits of ±0.2, yet the table's ±0.3 is suggested beside them. For
  // 0.05 the two-decimal row would give 0.05 - 0.1 = -0.05, hence nothing.
  verifier(
      {
          {{"25,5"}, NUL, Attendu{25.5, 25.2, 25.8, LUE, true}, "one decimal"},
          {{"12.25"}, NUL, Attendu{12.25, 12.15, 12.35, LUE, true}, "two decimals"},
          {{"30°"}, NUL, Attendu{"30°", 28.0, 32.0, LUE, true}, "an angle without decimals"},
          {{"25"}, NUL, NUL, "no row for a number without decimals"},
          {{"0.05"}, NUL, NUL, "a negative lower limit is never proposed for a length"},
      },
      CLASSE_M, decimales());
  ToleranceLue classe;
  classe.genre = "iso2768";
  classe.classe = "f";
  EXPECT_FALSE(suggestion({"25"}, NUL, CLASSE_M, classe))
      << "a class read in the title block is offered as a setting, not per dimension";
}

TEST(Suggestion, TheProposalWithItsOwnLimitsGetsNone) {
  verifier({
      {{"Ø10", "±0.1"}, NUL, NUL, "own tolerance"},
      {{"Ra", "3.2"}, NUL, NUL, "roughness"},
      {{"25"}, NUL, NUL, "general tolerance and nothing more to read"},
      {{}, NUL, NUL, "no text"},
  });
}

TEST(Suggestion, JsonMembers) {
  std::optional<Suggestion> s = suggestion({"2-", "Ø1.30"});
  ASSERT_TRUE(s);
  // ordered_json keeps the members in insertion order; plain nlohmann::json would sort them by
  // name, and the comparison of membres would fail.
  nlohmann::ordered_json j = suggestion_vers_json(*s);
  std::vector<std::string> membres;
  for (auto it = j.begin(); it != j.end(); ++it) membres.push_back(it.key());
  EXPECT_EQ(membres, (std::vector<std::string>{"label", "nominal", "mini", "maxi", "from_general",
                                               "regle", "raison"}));
  EXPECT_EQ(j["raison"].size(), 4u);
  EXPECT_EQ(j["regle"], "compte");
  std::optional<Suggestion> contredit = suggestion({"Ø10 H7 +0,018"});
  ASSERT_TRUE(contredit);
  j = suggestion_vers_json(*contredit);
  // The member is left out when false, not written as false, so whoever reads the JSON must take
  // its absence as no.
  EXPECT_FALSE(j.contains("from_general"));
  EXPECT_EQ(j["mini"], "");
  const std::string fr = j["raison"]["fr"];
  EXPECT_NE(fr.find("+0,018/0"), std::string::npos) << "the written value is named: " << fr;
  EXPECT_NE(fr.find("+0.015/0"), std::string::npos) << "and ISO 286's: " << fr;
}

}  // namespace
}  // namespace dorvane
