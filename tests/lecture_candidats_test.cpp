// Candidates of a page: which texts start a dimension, how a candidate's
// reason and confidence follow from its limits, and the search on tokens laid
// out by hand (a token used by one candidate starts no other, text set aside
// is never proposed).

#include <gtest/gtest.h>

#include "lecture/candidats.hpp"
#include "lecture/jetons.hpp"
#include "support/lecture/classe_m.hpp"

namespace dorvane {
namespace {

TEST(PeutCommencer, NumbersAndPrefixesStartDeviationsAndWordsDoNot) {
  struct Cas {
    const char* texte;
    bool attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {"50", true, "a plain number"},
      {"12,5", true, "a decimal comma"},
      {".250", true, "an inch size without its leading zero"},
      {"Ø20", true, "a diameter"},
      {"%%c20", true, "a diameter as CAD writes it"},
      {"\u231620", true, "a diameter sign that is normalised"},
      {"4X", true, "a repeat count"},
      {"R5", true, "a radius"},
      {"SR12", true, "a spherical radius"},
      {"M6", true, "a thread"},
      {"\u25A17.25", true, "a boxed critical dimension"},
      {"\u24C545.80", true, "a process-control mark"},
      {"\u2295", true, "a geometric-tolerance symbol alone starts its frame"},
      {"+0.1", false, "an upper deviation follows its dimension"},
      {"-0.2", false, "a lower deviation"},
      {"\u00B10.05", false, "a symmetric deviation"},
      {"H7", false, "a fit follows its size"},
      {"RADIUS", false, "a word beginning with R"},
      {"MATERIAL", false, "a word beginning with M"},
      {"A", false, "a zone letter"},
      {"(29.98)", false, "a reference dimension in parentheses"},
      {"", false, "nothing"},
  };
  for (const Cas& c : cas) EXPECT_EQ(peut_commencer(c.texte), c.attendu) << c.raison;
}

TEST(RaisonEtConfiance, FromTheLimitsAndTheSuggestion) {
  const Suggestion plage{"Ø1.67~1.7", std::string("Ø1.67~1.7"), 1.67, 1.7, false, REGLE_PLAGE, {}};
  Suggestion contredits = plage;
  contredits.regle = REGLE_ECARTS_CONTREDITS;
  contredits.mini = std::string();
  contredits.maxi = std::string();
  const ContextePage IMPRIMEE{false, true};  // native, its general tolerance printed
  struct Cas {
    Proposition proposition;
    std::optional<Suggestion> suggestion;
    ContextePage page;
    std::string_view raison;
    double confiance;
    const char* pourquoi;
  };
  const Cas cas[] = {
      {{"30 ±0.1", 30.0, 29.9, 30.1, false, {}},
       {},
       IMPRIMEE,
       RAISON_REGLES,
       CONFIANCE_REGLES,
       "limits written on the drawing"},
      {{"50", 50.0, 49.7, 50.3, true, {}},
       {},
       IMPRIMEE,
       RAISON_GENERALE,
       CONFIANCE_GENERALE,
       "limits of the general tolerance"},
      {{"Ø1.67~1.7", std::string("Ø1.67~1.7"), std::string(), std::string(), false, {}},
       plage,
       IMPRIMEE,
       RAISON_SUGGESTION,
       CONFIANCE_SUGGESTION,
       "only the suggestion has limits"},
      {{"50", 50.0, 49.7, 50.3, true, {}},
       plage,
       IMPRIMEE,
       RAISON_SUGGESTION,
       CONFIANCE_SUGGESTION,
       "a suggestion takes over the general tolerance"},
      {{"M6", std::string("M6"), std::string("-"), std::string("-"), false, {}},
       {},
       IMPRIMEE,
       RAISON_AUCUNE,
       CONFIANCE_SANS_OBJET,
       "a thread has no limits to enter"},
      {{"(29.98)", std::string("(29.98)"), std::string(), std::string(), false, {}},
       {},
       IMPRIMEE,
       RAISON_AUCUNE,
       CONFIANCE_AUCUNE,
       "nothing determined"},
      {{"Ø25 H7", std::string("Ø25 H7"), std::string(), std::string(), false, {}},
       contredits,
       IMPRIMEE,
       RAISON_AUCUNE,
       CONFIANCE_AUCUNE,
       "a fit contradicting its deviations"},
      {{"30 ±0.1", 30.0, 29.9, 30.1, false, std::string("relu")},
       {},
       IMPRIMEE,
       RAISON_AUCUNE,
       CONFIANCE_AUCUNE,
       "a doubtful re-reading"},
      {{"30 ±0.1", 30.0, 29.9, 30.1, false, {}},
       {},
       {true, true},
       RAISON_REGLES,
       CONFIANCE_REGLES * FACTEUR_OCR,
       "read by OCR"},
      {{"50", 50.0, 49.7, 50.3, true, {}},
       {},
       {},
       RAISON_GENERALE,
       CONFIANCE_GENERALE_SUPPOSEE,
       "a class the page does not print"},
  };
  for (const Cas& c : cas) {
    auto [raison, confiance] = raison_et_confiance(c.proposition, c.suggestion, c.page);
    EXPECT_EQ(raison, c.raison) << c.pourquoi;
    EXPECT_DOUBLE_EQ(confiance, c.confiance) << c.pourquoi;
  }
}

// A horizontal token of height s whose box starts at (x, y), display frame.
Jeton jeton(const std::string& texte, double x, double y, double s = 10.0, long long id = 0) {
  const double l = 0.55 * s * static_cast<double>(texte.size());
  Jeton j;
  j.text = texte;
  j.bbox = {x, y, x + l, y + s};
  j.a = 0.0;
  j.s = s;
  j.c = {x + l / 2, y + s / 2};
  j.l = l;
  j.id = id;
  return j;
}

std::vector<Jeton> numeroter(std::vector<Jeton> mots) {
  for (std::size_t i = 0; i < mots.size(); ++i) mots[i].id = static_cast<long long>(i);
  return mots;
}

InterpreterTextes classe_m() {
  return [](const std::vector<std::string>& textes, const std::optional<EcartsEmpiles>& ecarts) {
    return interpreter(textes, ecarts, test::classe_m);
  };
}

std::vector<std::string> labels(const std::vector<Candidat>& candidats) {
  std::vector<std::string> l;
  for (const Candidat& c : candidats) l.push_back(c.proposition.label);
  return l;
}

TEST(ChercherCandidats, ATokenUsedByOneCandidateStartsNoOther) {
  // "Ø20" with its stacked deviations, whose lower "0" could start a dimension
  // of its own, and a fit written in two tokens.
  const std::vector<Jeton> mots = numeroter({
      jeton("Ø20", 100, 100),
      jeton("+0.1", 124, 97, 5),
      jeton("0", 124, 104, 5),
      jeton("Ø25", 200, 100),
      jeton("H7", 225, 100),
      jeton("70", 300, 300),
  });
  const Ecartes rien = ecarter(mots, 600, 400, {}, std::nullopt);
  const std::vector<Candidat> candidats =
      chercher_candidats(mots, rien, classe_m(), {}, ContextePage{});
  EXPECT_EQ(labels(candidats), (std::vector<std::string>{"Ø20 +0.1/0", "Ø25 H7", "70"}));
  EXPECT_EQ(candidats[0].jeton, 0u);
}

TEST(ChercherCandidats, TextSetAsideIsNeverProposed) {
  std::vector<Jeton> mots = numeroter({
      jeton("1.", 40, 300, 8),
      jeton("BREAK", 50, 300, 8),
      jeton("SHARP", 80, 300, 8),
      jeton("EDGES", 110, 300, 8),
      jeton("0.2", 140, 300, 8),
      jeton("5", 5, 150, 8),
      jeton("42", 300, 150),
  });
  const std::vector<bool> marques = {false, false, false, false, false, true, false};
  const Ecartes ecartes = ecarter(mots, 600, 400, marques, std::nullopt);
  EXPECT_EQ(ecartes.par_jeton[0], Ecart::texte) << "a note's number";
  EXPECT_EQ(ecartes.par_jeton[4], Ecart::texte) << "a value inside a note";
  EXPECT_EQ(ecartes.par_jeton[5], Ecart::marque_de_zone);
  EXPECT_EQ(ecartes.par_jeton[6], Ecart::aucun);
  EXPECT_EQ(labels(chercher_candidats(mots, ecartes, classe_m(), {}, ContextePage{})),
            (std::vector<std::string>{"42"}));
}

TEST(ChercherCandidats, ASignedDimensionKeepsTheRemarkWrittenAfterIt) {
  // A critical dimension followed by its own remark in words; the same words
  // after an unsigned number (a note's item), and a signed value after a
  // note's words, stay set aside. Page 1000 x 800, clear of its corners.
  std::vector<Jeton> mots = numeroter({
      jeton("□1.18", 400, 300),
      jeton("±0.05", 440, 300),
      jeton("(Axis", 475, 300),
      jeton("center", 505, 300),
      jeton("to", 542, 300),
      jeton("hole)", 556, 300),
      jeton("2.", 400, 400),
      jeton("Axis", 415, 400),
      jeton("center", 440, 400),
      jeton("SPOT", 400, 440),
      jeton("FACE", 426, 440),
      jeton("Ø6", 452, 440),
  });
  const Ecartes ecartes = ecarter(mots, 1000, 800, {}, std::nullopt);
  EXPECT_FALSE(ecartes.cartouche);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ecartes.par_jeton[i], Ecart::aucun) << i;
  EXPECT_EQ(ecartes.par_jeton[6], Ecart::texte) << "a note's item number";
  EXPECT_EQ(ecartes.par_jeton[11], Ecart::texte) << "a signed value after a note's words";
  const std::vector<Candidat> candidats =
      chercher_candidats(mots, ecartes, classe_m(), {}, ContextePage{});
  ASSERT_EQ(candidats.size(), 1u) << ::testing::PrintToString(labels(candidats));
  EXPECT_EQ(candidats[0].jeton, 0u);
  // The click on it reads the dimension with its remark.
  EXPECT_TRUE(candidats[0].proposition.label.starts_with("□1.18 ±0.05"))
      << candidats[0].proposition.label;
  EXPECT_EQ(candidats[0].assemblage.textes.size(), 6u);
}

TEST(ChercherCandidats, ADeviationWithNoSizeBeforeItIsNoDimension) {
  // The cells of a table of default tolerances ("+/- 0.05" under a heading),
  // beside a dimension with its symmetric deviation in two tokens.
  const std::vector<Jeton> mots = numeroter({
      jeton("+/-", 100, 100),
      jeton("0.05", 122, 100),
      jeton("±", 100, 160),
      jeton("0.5", 110, 160),
      jeton("DEGREE", 130, 160),
      jeton("30", 300, 300),
      jeton("±0.1", 314, 300),
  });
  const Ecartes rien = ecarter(mots, 600, 400, {}, std::nullopt);
  EXPECT_EQ(labels(chercher_candidats(mots, rien, classe_m(), {}, ContextePage{})),
            (std::vector<std::string>{"30 ±0.1"}));
}

// A vertical token of height s whose box starts at (x, y), written bottom-to-top.
Jeton montant(const std::string& texte, double x, double y, double s = 10.0) {
  Jeton j = jeton(texte, 0, 0, s);
  j.a = 90.0;
  j.bbox = {x, y, x + s, y + j.l};
  j.c = {x + s / 2, y + j.l / 2};
  return j;
}

TEST(Ecarter, TitleBlockTablesAndWhatStaysBesideThem) {
  // A4 landscape: a title block bottom right whose values sit beside its
  // words, a paragraph with two vertical dimensions just right of
  // it (no table: they stand on none of its rows), a parts list whose
  // quantity column stands far from its words under its heading.
  const std::vector<Jeton> mots = numeroter({
      jeton("DRAWN", 560, 520, 7),      jeton("DATE", 600, 520, 7),
      jeton("2024-05-12", 700, 520),    jeton("SCALE", 560, 540, 7),
      jeton("1:1", 640, 540),           jeton("SHEET", 600, 540, 7),
      jeton("MATERIAL", 560, 560, 7),   jeton("4711-002", 760, 560),
      jeton("Motor", 250, 420),         jeton("Pulley", 290, 420),
      jeton("Aluminium", 250, 436),     jeton("Dimensions", 250, 452),
      jeton("millimeters", 320, 452),   montant("0,84", 410, 430),
      montant("0,29", 425, 470),        jeton("ITEM", 40, 100, 8),
      jeton("DESCRIPTION", 80, 100, 8), jeton("QTY", 220, 100, 8),
      jeton("PLATE", 80, 114, 8),       jeton("SCREW", 80, 128, 8),
      jeton("2", 224, 114, 8),          jeton("4", 224, 128, 8),
  });
  const Ecartes e = ecarter(mots, 842, 595, {}, std::nullopt);
  ASSERT_TRUE(e.cartouche);
  EXPECT_EQ(e.par_jeton[2], Ecart::cartouche) << "a date beside the words";
  EXPECT_EQ(e.par_jeton[4], Ecart::cartouche) << "a scale beside them";
  EXPECT_EQ(e.par_jeton[7], Ecart::cartouche) << "a drawing number towards the corner";
  EXPECT_EQ(e.par_jeton[13], Ecart::aucun) << "a vertical dimension beside a paragraph";
  EXPECT_EQ(e.par_jeton[14], Ecart::aucun);
  EXPECT_EQ(e.par_jeton[20], Ecart::texte) << "a quantity under its heading";
  EXPECT_EQ(e.par_jeton[21], Ecart::texte);
}

}  // namespace
}  // namespace dorvane
