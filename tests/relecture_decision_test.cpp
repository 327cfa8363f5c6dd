/*
 * Checks how a dimension picked on a page is read again and which reading is kept. A first
 * assembly comes from the page's tokens; relire_clic and relire_rectangle then ask a zone reader
 * for new readings at one or more angles, stop at the first one good enough and turn the choice
 * into a proposal. Here the zone reader is a Lecteur that plays a script and records its requests,
 * so tests can check the result as well as the number and order of readings. The later tests
 * settle what happens when the re-reading disagrees with the page.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lecture/jetons.hpp"
#include "relecture/decision.hpp"

namespace dorvane::relecture::detail {
namespace {

using Boite = std::array<double, 4>;

Jeton jeton(const std::string& texte, const Boite& boite, double angle = 0.0) {
  return jeton_ocr(texte, boite, angle);
}

// The general tolerance of these tests: +-0.2 around any value.
Proposition interpreter_test(const std::vector<std::string>& textes,
                             const std::optional<EcartsEmpiles>& ecarts) {
  // This tolerance function has an answer for any value: 25 gives 24.8 to 25.2. A label such as 05
  // still ends up without limits, which a test below relies on.
  return interpreter(textes, ecarts, [](double v, std::string_view) {
    return std::optional<std::pair<double, double>>({v - 0.2, v + 0.2});
  });
}

// A re-read assemblage as the zone reading gives it.
Assemblage relu(std::vector<std::string> textes, bool coherent = true, bool incertain = false,
                bool illisible = false, std::optional<EcartsEmpiles> ecarts = std::nullopt) {
  Assemblage a;
  a.textes = std::move(textes);
  a.ecarts = std::move(ecarts);
  // No token in these tests has this box, so finding it in a result proves that the re-read
  // assemblage was returned and not the page's own.
  a.bbox = {1, 2, 3, 4};
  a.tolerance_illisible = illisible;
  a.coherent = coherent;
  a.incertain = incertain;
  return a;
}

// A scripted zone reader: answers by reading angle, records every request.
struct Lecteur {
  using Script = std::function<std::optional<Assemblage>(const DemandeZone&)>;
  explicit Lecteur(Script s) : script(std::move(s)) {}
  Script script;
  std::vector<DemandeZone> appels;
  LireZone lire() {
    // Captures this, so the Lecteur must stay in place while the returned function is in use.
    return [this](const DemandeZone& d) {
      // Recorded before the script runs, so a reading that throws still counts as a request.
      appels.push_back(d);
      return script(d);
    };
  }
  std::vector<double> angles() const {
    std::vector<double> a;
    for (const DemandeZone& d : appels) a.push_back(d.angle);
    return a;
  }
};

// Plays an engine failure. The functions under test must treat the exception as no reading and go
// on to the next zone.
std::optional<Assemblage> echec(const DemandeZone&) {
  throw std::runtime_error("tesseract: failed");
}

// Contains the point (105, 105) that click tests use; where it is the only digit token, it also
// sets the typical height of the page.
const std::vector<Jeton> COTE_25 = {jeton("25", {100, 100, 112, 110})};

TEST(Relire, HorizontalBaseConfirmedByItsOwnZoneCostsOneReading) {
  Lecteur l{[](const DemandeZone&) { return relu({"25"}); }};
  Relecture r = relire_clic(l.lire(), COTE_25, 105, 105, interpreter_test);
  ASSERT_EQ(l.appels.size(), 1u);
  // The base zone is the base's box, read at its angle, covered by it, with retries.
  const Assemblage base = *assembler(COTE_25, 105, 105);
  EXPECT_EQ(l.appels[0].boite, base.bbox);
  EXPECT_EQ(l.appels[0].couverture, base.bbox);
  EXPECT_EQ(l.appels[0].angle, 0.0);
  EXPECT_EQ(l.appels[0].reprises, REPRISES);
  EXPECT_EQ(l.appels[0].clic, (Point{105, 105}));
  ASSERT_TRUE(r.assemblage && r.proposition);
  EXPECT_EQ(r.assemblage->bbox, (Boite{1, 2, 3, 4}));  // the re-read one
  EXPECT_EQ(r.proposition->mini, Valeur(24.8));
  EXPECT_EQ(r.proposition->maxi, Valeur(25.2));
  EXPECT_TRUE(r.proposition->from_general);
  EXPECT_FALSE(r.proposition->avertissement);
}

TEST(Relire, BaseZoneHeightIsTheBaseOrTheTypicalHeight) {
  // Small base "5" (s 4) among larger dimensions: S = 0.85 x the typical height.
  std::vector<Jeton> mots = {jeton("5", {100, 100, 103, 103.2}), jeton("40", {200, 200, 216, 212}),
                             jeton("60", {300, 300, 316, 312})};
  // Box heights are 3.2, 12 and 12, scaled by the same OCR factor, so the typical height is that
  // of 40, and 0.85 x 12 = 10.2 exceeds the clicked token's 3.2.
  Lecteur l{[](const DemandeZone&) { return relu({"5"}); }};
  relire_clic(l.lire(), mots, 101, 101, interpreter_test);
  ASSERT_FALSE(l.appels.empty());
  EXPECT_DOUBLE_EQ(l.appels[0].S, 0.85 * mots[1].s);
}

TEST(Relire, UnreadableStackedDeviationsGiveEmptyLimitsAndTheirWarning) {
  // The page-level reading had deviations; the re-reading could not agree on them.
  std::vector<Jeton> mots = {jeton("50", {100, 100, 112, 110}),
                             jeton("+0.1", {113, 98.5, 121, 103.5}),
                             jeton("-0.2", {113, 105, 121, 110})};
  const Assemblage base = *assembler(mots, 105, 105);
  // Preconditions: unless the page reading has deviations and full limits, the empty limits
  // checked below would prove nothing.
  ASSERT_TRUE(base.ecarts);
  ASSERT_EQ(note(interpreter_test(base.textes, base.ecarts)), 2);
  Lecteur l{[](const DemandeZone&) { return relu({"50"}, true, false, true); }};
  Relecture r = relire_clic(l.lire(), mots, 105, 105, interpreter_test);
  EXPECT_EQ(l.appels.size(), 1u);
  ASSERT_TRUE(r.proposition);
  EXPECT_EQ(r.proposition->label, "50");
  EXPECT_EQ(r.proposition->nominal, Valeur(50.0));
  EXPECT_EQ(r.proposition->mini, Valeur(std::string()));
  EXPECT_EQ(r.proposition->maxi, Valeur(std::string()));
  EXPECT_FALSE(r.proposition->from_general);
  EXPECT_EQ(r.proposition->avertissement, std::string(AVERTISSEMENT_ILLISIBLE));
}

TEST(Relire, FailedBaseZoneTriesTheFreeZonesThenWarnsOnTheBase) {
  Lecteur l{echec};
  Relecture r = relire_clic(l.lire(), COTE_25, 105, 105, interpreter_test);
  // The base zone at its own angle, then three free zones. A horizontal base gets angle 0 a second
  // time, now on a box built around the click instead of the base's box.
  EXPECT_EQ(l.angles(), (std::vector<double>{0.0, 0.0, 90.0, -90.0}));
  const double T = COTE_25[0].s, d = 4.0 * T;
  // Free boxes reach 4 T from the click along the reading direction and T across it, so the sides
  // swap for a vertical reading. T is the typical height, here that of the only digit token.
  EXPECT_EQ(l.appels[1].boite, (Boite{105 - d, 105 - T, 105 + d, 105 + T}));
  EXPECT_EQ(l.appels[2].boite, (Boite{105 - T, 105 - d, 105 + T, 105 + d}));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(l.appels[i].S, T);
    EXPECT_FALSE(l.appels[i].couverture);
  }
  ASSERT_TRUE(r.assemblage && r.proposition);
  EXPECT_EQ(*r.assemblage, *assembler(COTE_25, 105, 105));
  EXPECT_EQ(r.proposition->mini, Valeur(24.8));
  EXPECT_EQ(r.proposition->avertissement, std::string(AVERTISSEMENT_NON_CONFIRME));
}

TEST(Relire, UnconfirmedBaseWithoutLimitsKeepsItsProposalUnchanged) {
  std::vector<Jeton> mots = {jeton("05", {100, 100, 112, 110})};  // leading zero: no limits
  Lecteur l{echec};
  Relecture r = relire_clic(l.lire(), mots, 105, 105, interpreter_test);
  ASSERT_TRUE(r.proposition);
  // There are no limits to cast doubt on, so the base comes back without
  // AVERTISSEMENT_NON_CONFIRME.
  EXPECT_EQ(*r.proposition, interpreter_test({"05"}, std::nullopt));
}

TEST(Relire, ReadingsWithoutAnyDigitCountAsNoReading) {
  Lecteur l{[](const DemandeZone&) { return relu({"ABC"}); }};
  Relecture r = relire_clic(l.lire(), COTE_25, 105, 105, interpreter_test);
  // The base zone and the three free zones are all read, just as when the reader throws.
  EXPECT_EQ(l.appels.size(), 4u);
  EXPECT_EQ(r.proposition->avertissement, std::string(AVERTISSEMENT_NON_CONFIRME));
}

TEST(Relire, UncertainVerticalBaseIsKeptAndOnlyTheOtherDirectionsAreTried) {
  std::vector<Jeton> mots = {jeton("25", {100, 100, 110, 112}, 90.0)};
  Lecteur l{[](const DemandeZone& d) -> std::optional<Assemblage> {
    // Uncertain is enough to retain this reading over the page's, but not to stop the search.
    if (d.angle == 90.0) return relu({"25"}, false, true);
    return std::nullopt;
  }};
  Relecture r = relire_clic(l.lire(), mots, 105, 105, interpreter_test);
  // 90 is not repeated: unlike a horizontal base, a vertical one removes its direction from the
  // free zones.
  EXPECT_EQ(l.angles(), (std::vector<double>{90.0, 0.0, -90.0}));
  ASSERT_TRUE(r.assemblage && r.proposition);
  EXPECT_EQ(r.assemblage->incertain, true);
  EXPECT_EQ(r.proposition->label, "25");
  EXPECT_EQ(r.proposition->mini, Valeur(std::string()));
  EXPECT_EQ(r.proposition->avertissement, std::string(AVERTISSEMENT_INCERTAIN));
}

TEST(Relire, VerticalBaseReturnsAtOnceWhenItsZoneIsConclusive) {
  std::vector<Jeton> mots = {jeton("25", {100, 100, 110, 112}, -90.0)};
  Lecteur l{[](const DemandeZone&) { return relu({"25"}); }};
  relire_clic(l.lire(), mots, 105, 105, interpreter_test);
  EXPECT_EQ(l.angles(), (std::vector<double>{-90.0}));
}

TEST(Relire, ConclusiveFreeZoneWinsOverTheBase) {
  std::vector<Jeton> mots = {jeton("25", {100, 100, 110, 112}, 90.0)};
  Lecteur l{[](const DemandeZone& d) -> std::optional<Assemblage> {
    if (d.angle == 90.0) return relu({"25"}, false, true);  // decided, but uncertain
    if (d.angle == 0.0) return relu({"Ø8", "±0.1"});
    return std::nullopt;
  }};
  Relecture r = relire_clic(l.lire(), mots, 105, 105, interpreter_test);
  EXPECT_EQ(l.angles(), (std::vector<double>{90.0, 0.0}));
  EXPECT_EQ(r.proposition->label, "Ø8 ±0.1");
  // 8 - 0.1: the written tolerance is used, where the general one would give 7.8.
  EXPECT_EQ(r.proposition->mini, Valeur(7.9));
}

TEST(Relire, WithoutBaseTheFreeZonesAreTriedInOrder) {
  // Too far from the click at (100, 100) to be assembled, so there is no base and no base zone to
  // read.
  const std::vector<Jeton> loin = {jeton("25", {500, 500, 512, 510})};
  // angles is the exact list of requests expected, so it also proves where the search stops; an
  // empty label means that no proposal is expected.
  struct Cas {
    const char* raison;
    std::function<std::optional<Assemblage>(const DemandeZone&)> script;
    std::vector<double> angles;
    std::optional<std::string> label;
  };
  const Cas cas[] = {
      {"nothing anywhere",
       [](const DemandeZone&) { return std::nullopt; },
       {0.0, 90.0, -90.0},
       std::nullopt},
      {"failures everywhere", echec, {0.0, 90.0, -90.0}, std::nullopt},
      {"first conclusive reading returned at once",
       [](const DemandeZone& d) -> std::optional<Assemblage> {
         if (d.angle == 90.0) return relu({"12"});
         return std::nullopt;
       },
       {0.0, 90.0},
       "12"},
      {"no conclusive reading: the first one obtained",
       [](const DemandeZone& d) -> std::optional<Assemblage> {
         if (d.angle == 90.0) return relu({"12"}, false, true);
         if (d.angle == -90.0) return relu({"13"}, false, true);
         return std::nullopt;
       },
       {0.0, 90.0, -90.0},
       "12"},
      {"incoherent reading is not conclusive",
       [](const DemandeZone& d) -> std::optional<Assemblage> {
         // Not flagged uncertain, yet coherent is false, which is enough to keep the search going.
         if (d.angle == 0.0) return relu({"12"}, false, false);
         return relu({"14"});
       },
       {0.0, 90.0},
       "14"},
  };
  for (const Cas& c : cas) {
    Lecteur l{c.script};
    Relecture r = relire_clic(l.lire(), loin, 100, 100, interpreter_test);
    EXPECT_EQ(l.angles(), c.angles) << c.raison;
    EXPECT_EQ(r.assemblage.has_value(), r.proposition.has_value()) << c.raison;
    if (c.label) {
      ASSERT_TRUE(r.proposition) << c.raison;
      EXPECT_EQ(r.proposition->label, *c.label) << c.raison;
    } else {
      EXPECT_FALSE(r.proposition) << c.raison;
    }
  }
}

TEST(Relire, PageWithoutDigitsUsesTheDefaultTypicalHeight) {
  std::vector<Jeton> mots = {jeton("NOTE", {500, 500, 540, 520})};
  EXPECT_EQ(hauteur_typique(mots), 9.0);
  EXPECT_EQ(hauteur_typique({}), 9.0);
  Lecteur l{[](const DemandeZone&) { return std::nullopt; }};
  relire_clic(l.lire(), mots, 100, 100, interpreter_test);
  ASSERT_EQ(l.appels.size(), 3u);
  EXPECT_EQ(l.appels[0].boite, (Boite{64, 91, 136, 109}));
  EXPECT_EQ(l.appels[0].S, 9.0);
}

TEST(Relire, TypicalHeightIsTheUpperMedianOfDigitTokens) {
  std::vector<Jeton> mots = {jeton("1", {0, 0, 5, 4}), jeton("2", {0, 0, 5, 8}),
                             jeton("AB", {0, 0, 5, 40}), jeton("3", {0, 0, 5, 6}),
                             jeton("4", {0, 0, 5, 10})};
  // Digit heights 4, 6, 8, 10 (x the OCR height factor): the element at index 2.
  EXPECT_DOUBLE_EQ(hauteur_typique(mots), mots[1].s);
}

// The scale is -1 for no proposal, 0 when label and limits are empty, 1 when a limit is missing
// but there is a label, and 2 when both limits are present. Only an empty string counts as
// missing: the integer 0 and a dash are limits.
TEST(Note, QualityOfAProposal) {
  auto p = [](Valeur mini, Valeur maxi, std::string label = "x") {
    return Proposition{std::move(label), 1.0, std::move(mini), std::move(maxi), false, {}};
  };
  EXPECT_EQ(note(std::nullopt), -1);
  EXPECT_EQ(note(p(1.0, 2.0)), 2);
  EXPECT_EQ(note(p(0LL, 2.0)), 2);
  EXPECT_EQ(note(p(std::string("-"), std::string("-"))), 2);
  EXPECT_EQ(note(p(std::string(""), 2.0)), 1);
  EXPECT_EQ(note(p(std::string(""), std::string(""), "")), 0);
}

TEST(Proposer, RuleOfPrudence) {
  const EcartsEmpiles ecarts{"+0.1", "-0.2"};
  // Uncertain wins over unreadable; both keep label and nominal, never limits.
  Proposition incertain = proposer(relu({"50"}, false, true, true, ecarts), interpreter_test);
  EXPECT_EQ(incertain.label, "50");
  EXPECT_EQ(incertain.mini, Valeur(std::string()));
  EXPECT_EQ(incertain.avertissement, std::string(AVERTISSEMENT_INCERTAIN));
  Proposition sure = proposer(relu({"50"}, true, false, false, ecarts), interpreter_test);
  EXPECT_EQ(sure, interpreter_test({"50"}, ecarts));
  // tranche tells whether a reading settles the matter even without limits: unreadable deviations
  // or uncertainty do, an ordinary reading does not.
  EXPECT_FALSE(tranche(relu({"50"})));
  EXPECT_TRUE(tranche(relu({"50"}, true, false, true)));
  EXPECT_TRUE(tranche(relu({"50"}, false, true)));
}

TEST(RelireZone, OrientationsOfARectangle) {
  // The angle of the largest digit token inside the rectangle comes first, then 0, 90 and -90
  // without repeating it. With no digit token inside, the shape decides: a wide rectangle starts
  // at 0, a tall one at 90. An angle of 89.9 is not taken for 90, which is still tried.
  struct Cas {
    const char* raison;
    std::vector<Jeton> mots;
    Boite rect;
    std::vector<double> angles;
  };
  const Cas cas[] = {
      {"wide, no digit", {jeton("AB", {10, 10, 30, 20})}, {0, 0, 60, 20}, {0.0, 90.0, -90.0}},
      {"tall, no digit", {}, {0, 0, 20, 60}, {90.0, -90.0, 0.0}},
      {"largest digit token at 89.9",
       {jeton("5", {2, 2, 12, 12}, 89.9), jeton("1", {2, 30, 6, 34}, -90.0)},
       {0, 0, 20, 60},
       {89.9, 0.0, 90.0, -90.0}},
      {"token touching the edge only is outside",
       {jeton("25", {20, 0, 40, 10}, 90.0)},
       {0, 0, 20, 60},
       {90.0, -90.0, 0.0}},
      {"ties: the first",
       {jeton("12", {0, 0, 10, 10}, -90.0), jeton("34", {0, 0, 10, 10}, 0.0)},
       {0, 0, 60, 20},
       {-90.0, 0.0, 90.0}},
  };
  for (const Cas& c : cas) EXPECT_EQ(orientations(c.mots, c.rect), c.angles) << c.raison;
}

TEST(RelireZone, ReadsTheRectangleItselfInEachOrientation) {
  Lecteur l{echec};
  const Boite rect{90, 95, 130, 115};
  Relecture r = relire_rectangle(l.lire(), COTE_25, rect, interpreter_test);
  EXPECT_EQ(l.angles(), (std::vector<double>{0.0, 90.0, -90.0}));
  // Unlike the base zone of a click, the box is the given rectangle itself, and there are no
  // retries. The click is its centre: (90 + 130) / 2 = 110 and (95 + 115) / 2 = 105.
  for (const DemandeZone& d : l.appels) {
    EXPECT_EQ(d.boite, rect);
    EXPECT_EQ(d.couverture, rect);
    EXPECT_EQ(d.reprises, 0);
    EXPECT_EQ(d.clic, (Point{110, 105}));
    EXPECT_EQ(d.S, COTE_25[0].s);
  }
  // Nothing re-read: the rectangle's plain assembly, unchanged.
  ASSERT_TRUE(r.proposition);
  // relire_clic adds AVERTISSEMENT_NON_CONFIRME when its readings all fail; a rectangle does not.
  EXPECT_FALSE(r.proposition->avertissement);
  EXPECT_EQ(r.proposition->mini, Valeur(24.8));
}

TEST(RelireZone, FirstOrientationDecidedOrCompleteReturnsAtOnce) {
  // Three ways to settle at the first orientation: uncertain, unreadable deviations, or a complete
  // reading with limits. The digits match the page's 25, so each comes back untouched.
  for (const Assemblage& lu :
       {relu({"25"}, false, true), relu({"25"}, true, false, true), relu({"25"})}) {
    Lecteur l{[&](const DemandeZone&) { return lu; }};
    Relecture r = relire_rectangle(l.lire(), COTE_25, {90, 95, 130, 115}, interpreter_test);
    EXPECT_EQ(l.appels.size(), 1u);
    EXPECT_EQ(r.assemblage, lu);
  }
}

TEST(RelireZone, LaterOrientationsReturnOnlyWhenConclusive) {
  // An uncertain reading would end the search at the first orientation, but at a later one it is
  // passed over; 26, read at -90 with limits, is conclusive. With no page tokens, the 40 x 20
  // rectangle counts as wide, so 0 comes first.
  Lecteur l{[](const DemandeZone& d) -> std::optional<Assemblage> {
    if (d.angle == 0.0) return relu({"05"});                // quality 1: kept as best
    if (d.angle == 90.0) return relu({"25"}, false, true);  // uncertain: not conclusive
    return relu({"26"});
  }};
  Relecture r = relire_rectangle(l.lire(), {}, {90, 95, 130, 115}, interpreter_test);
  EXPECT_EQ(l.angles(), (std::vector<double>{0.0, 90.0, -90.0}));
  EXPECT_EQ(r.proposition->label, "26");

  // When nothing conclusive follows, the reading kept from the first orientation is returned, even
  // without limits.
  Lecteur seul{[](const DemandeZone& d) -> std::optional<Assemblage> {
    if (d.angle == 0.0) return relu({"05"});
    return std::nullopt;
  }};
  r = relire_rectangle(seul.lire(), {}, {90, 95, 130, 115}, interpreter_test);
  EXPECT_EQ(r.proposition->label, "05");
}

// The re-reading against a page reading with limits: other digits in the same written
// shape are one engine reading against another and leave the limits to the user; a
// reading that changes the shape (a lost point, stacked deviations) still corrects it.
TEST(Relire, DigitsContradictingAPageReadingWithLimitsAreUncertain) {
  struct Cas {
    const char* raison;
    std::vector<Jeton> page;
    Assemblage lu;
    std::string label;
    // True when the limits must be withheld, that is, left empty under AVERTISSEMENT_INCERTAIN.
    bool limites_retenues;
  };
  // Two texts share a shape when they differ only in which digits they hold, spaces ignored: 5.50
  // and 9.90 do, Ø12 and Ø 13 too, while 10 90 and 10.90 differ by the point.
  const Cas cas[] = {
      {"same digits: confirmed", {jeton("5.50", {100, 100, 124, 110})}, relu({"5.50"}), "5.50",
       false},
      {"other digits, same shape", {jeton("5.50", {100, 100, 124, 110})}, relu({"9.90"}), "9.90",
       true},
      {"other digits, spaces aside", {jeton("Ø12", {100, 100, 118, 110})}, relu({"Ø 13"}), "Ø 13",
       true},
      {"a point the page missed", {jeton("10", {100, 100, 110, 110}), jeton("90", {112, 100, 122, 110})},
       relu({"10.90"}), "10.90", false},
      {"deviations the page ran together", {jeton("5040.1", {100, 100, 130, 110})},
       relu({"50"}, true, false, false, EcartsEmpiles{"+0.1", "-0.2"}), "50 +0.1/-0.2", false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.raison);
    Lecteur l{[&](const DemandeZone&) { return c.lu; }};
    Relecture r = relire_clic(l.lire(), c.page, 105, 105, interpreter_test);
    ASSERT_TRUE(r.assemblage && r.proposition);
    EXPECT_EQ(r.proposition->label, c.label);
    if (c.limites_retenues) {
      // relu left incertain false; the decision itself sets it in the returned assemblage.
      EXPECT_EQ(r.assemblage->incertain, true);
      EXPECT_EQ(r.proposition->mini, Valeur(std::string()));
      EXPECT_EQ(r.proposition->maxi, Valeur(std::string()));
      EXPECT_EQ(r.proposition->avertissement, std::string(AVERTISSEMENT_INCERTAIN));
    } else {
      EXPECT_NE(r.proposition->mini, Valeur(std::string()));
      EXPECT_FALSE(r.proposition->avertissement);
    }
  }
}

// A page reading without limits is no evidence against the re-reading.
TEST(Relire, PageReadingWithoutLimitsIsCorrectedByOtherDigits) {
  const std::vector<Jeton> page = {jeton("58", {100, 100, 112, 110})};
  Lecteur l{[](const DemandeZone&) { return relu({"98"}); }};
  auto sans_tolerance = [](const std::vector<std::string>& textes,
                           const std::optional<EcartsEmpiles>& ecarts) {
    // No value gets a tolerance, so the page's 58 has no limits. 58 and 98 share their shape, so
    // with interpreter_test this pair would end as uncertain.
    return interpreter(textes, ecarts, [](double, std::string_view) {
      return std::optional<std::pair<double, double>>();
    });
  };
  Relecture r = relire_clic(l.lire(), page, 105, 105, sans_tolerance);
  ASSERT_TRUE(r.proposition);
  EXPECT_EQ(r.proposition->label, "98");
  EXPECT_FALSE(r.proposition->avertissement);
}

TEST(RelireZone, DigitsContradictingAPageReadingWithLimitsAreUncertain) {
  Lecteur l{[](const DemandeZone&) { return relu({"26"}); }};
  Relecture r = relire_rectangle(l.lire(), COTE_25, {90, 95, 130, 115}, interpreter_test);
  // The contradiction with the page's 25 is settled at the first orientation; 90 and -90 are not
  // tried.
  EXPECT_EQ(l.appels.size(), 1u);
  ASSERT_TRUE(r.proposition);
  EXPECT_EQ(r.proposition->label, "26");
  EXPECT_EQ(r.proposition->mini, Valeur(std::string()));
  EXPECT_EQ(r.proposition->avertissement, std::string(AVERTISSEMENT_INCERTAIN));
}

}  // namespace
}  // namespace dorvane::relecture::detail
