/*
 * Checks how the texts of one dimension are gathered from a page's tokens, either around a clicked
 * point with assembler or inside a rectangle with assembler_zone. Tokens are mostly written by
 * hand with known boxes, sizes and angles, so the distance limits can be tested just inside and
 * just outside. Turned layouts start from single characters instead and go through jetons first.
 * Later tests call the steps below these entry points: growing a line, finding the text a
 * deviation belongs to, and the geometric and textual checks. The last one fixes the JSON form of
 * the result.
 */
#include <gtest/gtest.h>

#include "support/lecture/caracteres.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "lecture/assemblage.hpp"
#include "lecture/interpretation.hpp"
#include "lecture/jetons.hpp"

namespace dorvane {
namespace {

using test::brut;
using test::tourne;

using Boite = std::array<double, 4>;
using Paire = std::pair<std::string, std::string>;

// A horizontal token whose centre, length and height are those of its box.
Jeton horizontal(std::string text, double x0, double y0, double x1, double y1) {
  // The text size s is the box height and the angle is 0. The id stays empty until page() sets it.
  return Jeton{std::move(text), {x0, y0, x1, y1}, 0.0, y1 - y0, {(x0 + x1) / 2, (y0 + y1) / 2},
               x1 - x0,         std::nullopt};
}

// Tokens numbered in list order.
std::vector<Jeton> page(std::vector<Jeton> js) {
  // Ids equal list positions, so the expected id lists below can be read as indexes into the token
  // list.
  for (std::size_t i = 0; i < js.size(); ++i) js[i].id = static_cast<long long>(i);
  return js;
}

// The deviations are 6 high against 10 for the nominal, with centres at 101.5 and 108.5, that is
// 3.5 above and below the nominal's centre at 105.
std::vector<Jeton> cote_empilee(double y_bas = 105.5) {
  return page({horizontal("Ø20", 100, 100, 118, 110), horizontal("+0.1", 119, 98.5, 130, 104.5),
               horizontal("-0.2", 119, y_bas, 130, y_bas + 6)});
}

std::vector<Jeton> cote_ajustement() {
  return page({horizontal("2x", 100, 100, 108, 110), horizontal("Ø6.5", 110, 100, 128, 110),
               horizontal("H7", 129, 101, 136, 107)});
}

using Ids = std::vector<std::optional<long long>>;

// The click is the point (x, y). Texts are expected in reading order, and an empty ecarts means
// that no pair of stacked deviations may be reported.
struct CasClic {
  const char* raison;
  std::vector<Jeton> mots;
  double x, y;
  std::vector<std::string> textes;
  std::optional<Paire> ecarts;
};

TEST(Assembler, ClickTable) {
  // The gap is 119.5 - 110 = 9.5, exactly 0.95 times the size 10. The next list moves the second
  // text by 0.1 to fall just outside.
  std::vector<Jeton> a_portee =
      page({horizontal("12", 100, 100, 110, 110), horizontal("5", 119.5, 100, 129.5, 110)});
  std::vector<Jeton> trop_loin =
      page({horizontal("12", 100, 100, 110, 110), horizontal("5", 119.6, 100, 129.6, 110)});
  // A pair of deviations is reported in ecarts and left out of textes, whereas a fit such as H7
  // stays among the texts. When three are stacked, at levels 100.5, 105 and 109.5, the outermost
  // two form the pair. In the last case the 5 starts 9.6 after the nominal, too far to join the
  // line, and must not be taken for the lower half of a pair either.
  const CasClic cas[] = {
      {"a nominal with its stacked deviations",
       cote_empilee(),
       105,
       105,
       {"Ø20"},
       Paire{"+0.1", "-0.2"}},
      {"a click on the upper deviation leads back to its dimension",
       cote_empilee(),
       125,
       100,
       {"Ø20"},
       Paire{"+0.1", "-0.2"}},
      {"a click on the lower deviation too",
       cote_empilee(),
       125,
       109,
       {"Ø20"},
       Paire{"+0.1", "-0.2"}},
      {"a count, a diameter and a smaller fit",
       cote_ajustement(),
       104,
       105,
       {"2x", "Ø6.5", "H7"},
       std::nullopt},
      {"a click on the smaller fit gives the fit alone: it is no deviation",
       cote_ajustement(),
       132,
       104,
       {"H7"},
       std::nullopt},
      {"a gap of exactly 0.95 x S joins the line", a_portee, 105, 105, {"12", "5"}, std::nullopt},
      {"a wider gap does not", trop_loin, 105, 105, {"12"}, std::nullopt},
      {"deviations too close in level and overlapping along are neither pair nor continuation",
       page({horizontal("50", 100, 100, 112, 110), horizontal("+0.1", 113, 101, 121, 106),
             horizontal("-0.2", 113, 102, 121, 107)}),
       105,
       105,
       {"50"},
       std::nullopt},
      {"levels 1.5 apart (0.3 x 5) form the pair",
       page({horizontal("50", 100, 100, 112, 110), horizontal("+0.1", 113, 101, 121, 106),
             horizontal("-0.2", 113, 102.5, 121, 107.5)}),
       105,
       105,
       {"50"},
       Paire{"+0.1", "-0.2"}},
      {"a third deviation between the pair is ignored",
       page({horizontal("50", 100, 100, 112, 110), horizontal("+0.1", 113, 98, 121, 103),
             horizontal("0", 113, 102.5, 116, 107.5), horizontal("-0.2", 113, 107, 121, 112)}),
       105,
       105,
       {"50"},
       Paire{"+0.1", "-0.2"}},
      {"a same-size number on the same level is no superscript of the text before it",
       trop_loin,
       124,
       105,
       {"5"},
       std::nullopt},
      {"two equal tokens (no ids) are two tokens",
       {horizontal("10", 100, 100, 110, 110), horizontal("10", 100, 100, 110, 110)},
       105,
       105,
       {"10", "10"},
       std::nullopt},
      {"a same-size text level with the line is no lower deviation",
       page({horizontal("Ø20", 100, 100, 118, 110), horizontal("+0.1", 119, 98.5, 130, 104.5),
             horizontal("5", 127.6, 100, 137.6, 110)}),
       105,
       105,
       {"Ø20", "+0.1"},
       std::nullopt},
  };
  for (const CasClic& c : cas) {
    std::optional<Assemblage> a = assembler(c.mots, c.x, c.y);
    ASSERT_TRUE(a.has_value()) << c.raison;
    EXPECT_EQ(a->textes, c.textes) << c.raison;
    EXPECT_EQ(a->ecarts, c.ecarts) << c.raison;
  }
}

TEST(Assembler, FullResultOfAStackedDimension) {
  // The second point lies on the upper deviation, and the result must be identical, including s,
  // which stays the nominal's 10 rather than the deviation's 6.
  for (auto [x, y] : {std::pair{105.0, 105.0}, std::pair{125.0, 100.0}}) {
    std::optional<Assemblage> a = assembler(cote_empilee(), x, y);
    ASSERT_TRUE(a.has_value());
    // The union of the three boxes, 100 to 130 by 98.5 to 111.5, widened by 2.5 on all sides.
    EXPECT_EQ(a->bbox, (Boite{97.5, 96.0, 132.5, 114.0}));
    EXPECT_EQ(a->mots, (Ids{0, 1, 2}));
    EXPECT_EQ(a->a, 0.0);
    EXPECT_EQ(a->s, 10.0);
    EXPECT_FALSE(a->rot.has_value());
  }
  std::optional<Assemblage> ajustement = assembler(cote_ajustement(), 104, 105);
  ASSERT_TRUE(ajustement.has_value());
  EXPECT_EQ(ajustement->bbox, (Boite{97.5, 97.5, 138.5, 112.5}));
  EXPECT_EQ(ajustement->mots, (Ids{0, 1, 2}));
}

// Whether a text beside the line's end that reads as a tolerance was left out
// of the dimension: the caller then does not give it the general tolerance.
TEST(Assembler, ToleranceLeftBesideTheDimension) {
  struct Cas {
    const char* raison;
    std::vector<Jeton> mots;
    std::vector<std::string> textes;
    bool laissee;
  };
  // A tolerance can be left out because it stands too high or because two deviations are too close
  // in level to pair. At size 10, a fit centred 10 above the line still counts as beside it, but
  // one centred 15 above does not.
  const Cas cas[] = {
      {"a fit raised a full line after the nominal",
       page({horizontal("7,90", 100, 100, 122, 110), horizontal("H9", 124, 90, 132, 100)}),
       {"7,90"},
       true},
      {"deviations stacked too close to pair, overlapping along the line",
       page({horizontal("50", 100, 100, 112, 110), horizontal("+0.1", 113, 101, 121, 106),
             horizontal("-0.2", 113, 102, 121, 107)}),
       {"50"},
       true},
      {"two deviations in one text, raised a full line",
       page({horizontal("25", 100, 100, 112, 110), horizontal("+0,036/0", 113, 90, 135, 100)}),
       {"25"},
       true},
      {"a small fit continuing the line is taken", cote_ajustement(), {"2x", "Ø6.5", "H7"}, false},
      {"stacked deviations are taken", cote_empilee(), {"Ø20"}, false},
      {"an unsigned number raised after it is no tolerance",
       page({horizontal("12", 100, 100, 112, 110), horizontal("5", 113, 90, 119, 100)}),
       {"12"},
       false},
      {"a word raised after it is no tolerance",
       page({horizontal("12", 100, 100, 112, 110), horizontal("TYP", 113, 90, 130, 100)}),
       {"12"},
       false},
      {"a fit a line and a half above is not near",
       page({horizontal("7,90", 100, 100, 122, 110), horizontal("H9", 124, 85, 132, 95)}),
       {"7,90"},
       false},
  };
  for (const Cas& c : cas) {
    // The click falls on the centre of the first token, which belongs to the dimension in all
    // these cases.
    std::optional<Assemblage> a = assembler(c.mots, c.mots[0].c[0], c.mots[0].c[1]);
    ASSERT_TRUE(a.has_value()) << c.raison;
    EXPECT_EQ(a->textes, c.textes) << c.raison;
    // The texts left out are filtered through est_une_tolerance, so a plain number or a word
    // beside the line does not set the flag.
    EXPECT_EQ(std::ranges::any_of(a->laissees, [](const std::string& t) { return est_une_tolerance(t); }),
              c.laissee)
        << c.raison;
    // The left-out texts are for the calling code and must not appear in the JSON output.
    EXPECT_FALSE(assemblage_vers_json(*a).contains("laissees")) << c.raison;
  }
}

// The reach fits the larger of 8 points and 0.6 times the text size: size 10 would give 6, so 8
// applies, while size 20 gives 12. It is measured as a straight distance to the box, so offsets of
// 6 and 6.1 already exceed it together.
TEST(Assembler, ReachOfAClick) {
  std::vector<Jeton> petit = page({horizontal("12", 100, 100, 110, 110)});
  EXPECT_TRUE(assembler(petit, 118, 105).has_value()) << "8 points away";
  EXPECT_FALSE(assembler(petit, 118.1, 105).has_value()) << "beyond 8 points";
  EXPECT_FALSE(assembler(petit, 116, 116.1).has_value()) << "diagonal distance 8.56";
  std::vector<Jeton> grand = page({horizontal("A", 100, 100, 140, 120)});
  EXPECT_TRUE(assembler(grand, 152, 110).has_value()) << "0.6 x 20 = 12 points";
  EXPECT_FALSE(assembler(grand, 152.5, 110).has_value());
  EXPECT_FALSE(assembler({}, 0, 0).has_value());
}

TEST(Assembler, NearestTokenIsThePivotFirstOnTies) {
  std::vector<Jeton> mots =
      page({horizontal("A", 100, 100, 110, 110), horizontal("B", 100, 116, 110, 126)});
  EXPECT_EQ(assembler(mots, 105, 111)->textes, std::vector<std::string>{"A"});
  EXPECT_EQ(assembler(mots, 105, 115)->textes, std::vector<std::string>{"B"});
  // At y = 113 the click is 3 from the bottom of A (110) and 3 from the top of B (116), so the
  // list order decides.
  EXPECT_EQ(assembler(mots, 105, 113)->textes, std::vector<std::string>{"A"}) << "tie";
}

TEST(Assembler, ObliqueFrame) {
  Jeton oblique{"45", {194, 194, 206, 206}, 30.0, 10.0, {200, 200}, 11.12, 0};
  std::optional<Assemblage> a = assembler({oblique}, 200, 200);
  ASSERT_TRUE(a.has_value());
  // In an oblique frame the half length is 11.12 / 2 + 2.5 = 8.06. The half height is 0.6 times
  // the size plus the margin, 6 + 2.5 = 8.5. Both are laid out around the centre (200, 200) as if
  // the text were level, and rot then carries the turn, with the opposite sign to the text angle.
  EXPECT_EQ(a->bbox, (Boite{191.94, 191.5, 208.06, 208.5}));
  EXPECT_EQ(a->rot, -30.0);
  // These angles are all within 2 degrees of a multiple of 90, so the result keeps the straight
  // page box, 194 - 2.5 to 206 + 2.5, and has no rot.
  for (double presque_droit : {2.0, 89.0, -88.0, 178.0}) {
    Jeton j = oblique;
    j.a = presque_droit;
    std::optional<Assemblage> droit = assembler({j}, 200, 200);
    ASSERT_TRUE(droit.has_value());
    EXPECT_FALSE(droit->rot.has_value()) << presque_droit;
    EXPECT_EQ(droit->bbox, (Boite{191.5, 191.5, 208.5, 208.5})) << presque_droit;
  }
}

TEST(CadreOriente, TokensOfAnotherAngleKeepTheStraightBox) {
  std::vector<Jeton> mots = {Jeton{"45", {0, 0, 1, 1}, 30.0, 10.0, {200, 200}, 11.12, 0},
                             Jeton{"6", {0, 0, 1, 1}, 33.5, 10.0, {210, 195}, 5, 1}};
  // The angles differ by 3.5 degrees, which is close enough to share a line (the limit there is 4)
  // but too much for one turned frame.
  EXPECT_FALSE(lecture::detail::cadre_oriente(mots, {0, 1}, 30.0).has_value());
  EXPECT_TRUE(lecture::detail::cadre_oriente(mots, {0}, 30.0).has_value());
  mots[0].a = -150.0;
  std::optional<std::pair<Boite, double>> bas = lecture::detail::cadre_oriente(mots, {0}, -150.0);
  ASSERT_TRUE(bas.has_value()) << "upside-down oblique text";
  EXPECT_EQ(bas->second, -30.0) << "the frame is the same as for 30 degrees";
}

// The ids may outnumber the texts, since stacked deviations keep their ids in mots while their
// texts move to ecarts.
struct CasZone {
  const char* raison;
  std::vector<Jeton> mots;
  Boite rect;
  std::vector<std::string> textes;
  Ids ids;
};

TEST(AssemblerZone, RectangleTable) {
  std::vector<Jeton> avec_lettre = cote_ajustement();
  avec_lettre.push_back(horizontal("B", 105, 115, 110, 125));
  // Numbers the list again so that the added B gets id 3.
  avec_lettre = page(avec_lettre);
  std::vector<Jeton> trop_loin =
      page({horizontal("12", 100, 100, 110, 110), horizontal("5", 119.6, 100, 129.6, 110)});
  // "Ø8" is the only text large enough to be the pivot.
  std::vector<Jeton> lignes =
      page({horizontal("BAS", 100, 140, 120, 150), horizontal("Ø8", 100, 98, 116, 112),
            horizontal("D", 140, 120, 146, 130), horizontal("C", 125, 120, 131, 130)});
  // The texts follow reading order but the ids come in page order: the fourth case reads Ø8, C, D,
  // BAS, which are tokens 1, 3, 2, 0, and still expects 0, 1, 2, 3.
  const CasZone cas[] = {
      {"the dimension line first, then the other texts",
       avec_lettre,
       {95, 95, 140, 130},
       {"2x", "Ø6.5", "H7", "B"},
       {0, 1, 2, 3}},
      {"no gap limit inside a rectangle", trop_loin, {90, 90, 140, 120}, {"12", "5"}, {0, 1}},
      {"a token touching the edge only is outside", trop_loin, {110, 90, 140, 120}, {"5"}, {1}},
      {"the other texts from the highest line down, each in reading order",
       lignes,
       {95, 95, 150, 155},
       {"Ø8", "C", "D", "BAS"},
       {0, 1, 2, 3}},
      {"stacked deviations go to ecarts, not to the texts",
       cote_empilee(),
       {90, 90, 140, 120},
       {"Ø20"},
       {0, 1, 2}},
  };
  for (const CasZone& c : cas) {
    std::optional<Assemblage> a =
        assembler_zone(c.mots, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    ASSERT_TRUE(a.has_value()) << c.raison;
    EXPECT_EQ(a->textes, c.textes) << c.raison;
    EXPECT_EQ(a->mots, c.ids) << c.raison;
    // The box is the rectangle as drawn, neither widened by a margin nor shrunk to the texts.
    // Angle, size and rotation stay absent.
    EXPECT_EQ(a->bbox, c.rect) << c.raison;
    EXPECT_FALSE(a->a.has_value() || a->s.has_value() || a->rot.has_value()) << c.raison;
  }
  std::optional<Assemblage> paire = assembler_zone(cote_empilee(), 90, 90, 140, 120);
  ASSERT_TRUE(paire.has_value());
  EXPECT_EQ(paire->ecarts, (Paire{"+0.1", "-0.2"}));
  // The rectangle fills exactly the gap between the two tokens. Sharing an edge is not overlap, so
  // nothing is selected and there is no result.
  EXPECT_FALSE(assembler_zone(trop_loin, 110, 100, 119.6, 110).has_value())
      << "touching two tokens' edges";
  // Corners are rounded to hundredths: 140.016 becomes 140.02.
  EXPECT_EQ(assembler_zone(trop_loin, 90.004, 90.005, 140.016, 120.0)->bbox,
            (Boite{90.0, 90.0, 140.02, 120.0}));
}

TEST(AssemblerZone, PivotIsALargeTextNearestTheCentre) {
  // The small "H7" sits at the rectangle's centre but is too small to be the pivot.
  std::vector<Jeton> mots =
      page({horizontal("Ø6.5", 100, 100, 118, 110), horizontal("H7", 119, 101, 126, 107)});
  // The rectangle's centre is (122, 103.5), inside the box of H7. Ø6.5 is covered just from 112 to
  // 118, which shows that a partial overlap is enough to select a token.
  EXPECT_EQ(assembler_zone(mots, 112, 95, 132, 112)->textes,
            (std::vector<std::string>{"Ø6.5", "H7"}));
}

// A written text: its characters side by side from `along`, box centres at `across`.
void ecrire(std::vector<CaracterePdf>& chars, const std::vector<std::string>& lettres, double angle,
            double along, double across, double w, double h) {
  for (const std::string& l : lettres) {
    // The helper takes box centres, hence the half width; the position then moves on by a full
    // character width, leaving no gap inside a text.
    chars.push_back(tourne(l, angle, along + w / 2, across, w, h));
    along += w;
  }
}

struct Dessin {
  std::vector<CaracterePdf> chars;
  double clic_along, clic_across;  // a point on the text to click, text frame
};

// The layouts of the stacked and the fitted dimension, in the text frame of
// `angle`, placed around the page point (300, 300).
Dessin empilee(double angle) {
  RepereTexte f = repere(angle);
  // Projects the page point (300, 300) on the two axes of the text frame: o is the position along
  // the text, t the one across it.
  double o = 300 * f.ux + 300 * f.uy, t = 300 * f.vx + 300 * f.vy;
  Dessin d;
  ecrire(d.chars, {"Ø", "2", "0"}, angle, o, t, 6, 10);
  // The nominal is 3 x 6 = 18 long, so the deviations start after a gap of 1 and end at 19 + 4 x
  // 2.75 = 30. Across values grow towards the top of the text, so the upper deviation gets +3.5.
  ecrire(d.chars, {"+", "0", ".", "1"}, angle, o + 19, t + 3.5, 2.75, 6);
  ecrire(d.chars, {"-", "0", ".", "2"}, angle, o + 19, t - 3.5, 2.75, 6);
  d.clic_along = o + 9;
  d.clic_across = t;
  return d;
}

Dessin ajustement(double angle) {
  RepereTexte f = repere(angle);
  double o = 300 * f.ux + 300 * f.uy, t = 300 * f.vx + 300 * f.vy;
  Dessin d;
  // 2x ends at 8 and Ø6.5 runs from 10 to 28, which is where H7 begins.
  ecrire(d.chars, {"2", "x"}, angle, o, t, 4, 10);
  ecrire(d.chars, {"Ø", "6", ".", "5"}, angle, o + 10, t, 4.5, 10);
  // "H7" written smaller right after, on the same baseline: the size classes
  // keep it apart although it touches the "5".
  ecrire(d.chars, {"H", "7"}, angle, o + 28, t - 2, 3.5, 6);
  d.clic_along = o + 4;
  d.clic_across = t;
  return d;
}

std::optional<Assemblage> cliquer(const Dessin& d, double angle) {
  RepereTexte f = repere(angle);
  // Turns the click from the text frame back into page coordinates. This undoes the projection
  // made when the layout was built, and relies on the two axes being perpendicular unit vectors.
  double x = d.clic_along * f.ux + d.clic_across * f.vx;
  double y = d.clic_along * f.uy + d.clic_across * f.vy;
  return assembler(jetons(d.chars), x, y);
}

TEST(Assembler, TurnedDimensionsAssembleLikeHorizontalOnes) {
  struct Cas {
    double angle;
    const char* raison;
  };
  const Cas cas[] = {{0, "horizontal"},    {90, "bottom-to-top"}, {-90, "top-to-bottom"},
                     {180, "upside down"}, {30, "oblique"},       {-60, "oblique downward"}};
  for (const Cas& c : cas) {
    std::optional<Assemblage> e = cliquer(empilee(c.angle), c.angle);
    ASSERT_TRUE(e.has_value()) << c.raison;
    EXPECT_EQ(e->textes, std::vector<std::string>{"Ø20"}) << c.raison;
    EXPECT_EQ(e->ecarts, (Paire{"+0.1", "-0.2"})) << c.raison;
    // Three ids mean that the eleven characters were first grouped into three tokens, one for the
    // nominal and one for each deviation.
    EXPECT_EQ(e->mots.size(), 3u) << c.raison;
    EXPECT_NEAR(*e->a, c.angle, 0.05) << c.raison;
    // The size is that of the nominal; the tolerance leaves room for a difference of a hundredth.
    EXPECT_NEAR(*e->s, 10.0, 0.011) << c.raison;

    std::optional<Assemblage> f = cliquer(ajustement(c.angle), c.angle);
    ASSERT_TRUE(f.has_value()) << c.raison;
    EXPECT_EQ(f->textes, (std::vector<std::string>{"2x", "Ø6.5", "H7"})) << c.raison;
    EXPECT_FALSE(f->ecarts.has_value()) << c.raison;
  }
}

TEST(Assembler, FrameOfTurnedDimensions) {
  std::optional<Assemblage> h = cliquer(empilee(0), 0);
  ASSERT_TRUE(h.has_value());
  double largeur = h->bbox[2] - h->bbox[0], hauteur = h->bbox[3] - h->bbox[1];
  for (double angle : {90.0, -90.0}) {
    std::optional<Assemblage> v = cliquer(empilee(angle), angle);
    ASSERT_TRUE(v.has_value());
    // A quarter turn exchanges the sides of the straight box, so the upright width must match the
    // level height, and the other way round.
    EXPECT_NEAR(v->bbox[2] - v->bbox[0], hauteur, 0.03) << angle;
    EXPECT_NEAR(v->bbox[3] - v->bbox[1], largeur, 0.03) << angle;
    EXPECT_FALSE(v->rot.has_value()) << angle;
  }
  std::optional<Assemblage> o = cliquer(empilee(30), 30);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->rot, -30.0);
  // The frame is the straight frame turned: the along extent is 30 long (19 + 11)
  // and the across extent reaches from the lower to the upper deviation.
  EXPECT_NEAR(o->bbox[2] - o->bbox[0], 30 + 2 * MARGE_BOITE, 0.03);
  // Each deviation's centre is 3.5 from the middle of the nominal, and the frame reaches 0.6 x 6 =
  // 3.6 beyond it, making 14.2 before the margins.
  EXPECT_NEAR(o->bbox[3] - o->bbox[1], 3.5 + 3.6 + 3.5 + 3.6 + 2 * MARGE_BOITE, 0.03);
}

TEST(Assembler, ClickOnATurnedDeviationLeadsToItsDimension) {
  for (double angle : {90.0, -90.0, 30.0}) {
    Dessin d = empilee(angle);
    // Starting from 9, the click moves to 24 along the text, within the deviations' span of 19 to
    // 30.
    d.clic_along += 15;  // on the upper deviation
    d.clic_across += 3.5;
    std::optional<Assemblage> a = cliquer(d, angle);
    ASSERT_TRUE(a.has_value()) << angle;
    EXPECT_EQ(a->textes, std::vector<std::string>{"Ø20"}) << angle;
    EXPECT_EQ(a->ecarts, (Paire{"+0.1", "-0.2"})) << angle;
    EXPECT_NEAR(*a->s, 10.0, 0.011) << angle;
  }
}

TEST(LigneDe, GrowsByPassesInEitherDirection) {
  // Listed from the far end: the third text is reached only through the second.
  std::vector<Jeton> mots =
      page({horizontal("C", 138, 100, 148, 110), horizontal("B", 119, 100, 129, 110),
            horizontal("A", 100, 100, 110, 110), horizontal("Z", 81, 100, 91, 110),
            horizontal("FAR", 158, 100, 168, 110)});
  std::vector<std::size_t> tous = {0, 1, 2, 3, 4};
  lecture::detail::LigneDeCote l = lecture::detail::ligne_de(mots, tous, 2);
  // Starting from A, B and Z join with gaps of 9, then C is reached from B, although C comes first
  // in the list. FAR is 10 away from C, over the 9.5 limit. Members are returned in order along
  // the line, not in the order they joined.
  EXPECT_EQ(l.membres, (std::vector<std::size_t>{3, 2, 1, 0}));
  // With ESPACE_ZONE as the gap limit, FAR joins as well.
  lecture::detail::LigneDeCote sans_limite = lecture::detail::ligne_de(mots, tous, 2, ESPACE_ZONE);
  EXPECT_EQ(sans_limite.membres.size(), 5u);
  // Tokens missing from the candidate list are ignored even when they are near enough: Z and C are
  // left out here.
  lecture::detail::LigneDeCote restreinte = lecture::detail::ligne_de(mots, {1, 2}, 2);
  EXPECT_EQ(restreinte.membres, (std::vector<std::size_t>{2, 1}));
}

TEST(LigneDe, MemberTests) {
  struct Cas {
    const char* raison;
    Jeton candidat;
    bool membre;
  };
  const Jeton cinq = horizontal("5", 111, 100, 121, 110);
  // Changes angle, size and level one at a time while the gap stays at 1, so that a refusal comes
  // from the value under test.
  auto avec = [&](double a, double s, double cy) {
    Jeton j = cinq;
    j.a = a;
    j.s = s;
    j.c[1] = cy;
    return j;
  };
  // The reference has size 10 and its centre at 105. Sizes from 7.8 to 12.8 are accepted, limits
  // included. A centre at 101.5 is 3.5 off, under the 3.6 allowed, and 101.3 is 3.7 off. The angle
  // -358 is 2 degrees away once wrapped.
  const Cas cas[] = {
      {"same size and level", cinq, true},
      {"4 degrees apart is the same direction", avec(4.0, 10, 105), true},
      {"beyond 4 degrees is not", avec(4.1, 10, 105), false},
      {"the angle difference wraps around", avec(-358.0, 10, 105), true},
      {"1.28 x S is still a member", avec(0, 12.8, 105), true},
      {"larger is not", avec(0, 12.81, 105), false},
      {"0.78 x S is still a member", avec(0, 7.8, 105), true},
      {"smaller is not", avec(0, 7.79, 105), false},
      {"an across offset within 0.36 x S", avec(0, 10, 101.5), true},
      {"an offset beyond it", avec(0, 10, 101.3), false},
  };
  for (const Cas& c : cas) {
    std::vector<Jeton> mots = page({horizontal("12", 100, 100, 110, 110), c.candidat});
    lecture::detail::LigneDeCote l = lecture::detail::ligne_de(mots, {0, 1}, 0);
    EXPECT_EQ(l.membres.size() == 2, c.membre) << c.raison;
  }
}

// The limits scale with the reference size, so at size 0 they all shrink to zero. These two dots
// touch end to end on the same level and could still meet such limits, yet the line must hold just
// the reference. A click must nevertheless return the dot.
TEST(LigneDe, AReferenceWithoutHeightStaysAlone) {
  std::vector<Jeton> mots =
      page({horizontal("·", 100, 105, 110, 105), horizontal("·", 110, 105, 120, 105)});
  EXPECT_EQ(lecture::detail::ligne_de(mots, {0, 1}, 0).membres, (std::vector<std::size_t>{0}));
  std::optional<Assemblage> a = assembler(mots, 105, 105);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->textes, std::vector<std::string>{"·"});
}

TEST(BaseDUnExposant, NearestPrecedingLargerText) {
  std::vector<Jeton> mots =
      page({horizontal("Ø20", 100, 100, 118, 110), horizontal("+0.1", 119, 98.5, 130, 104.5),
            horizontal("8", 108, 100, 118.5, 110), horizontal("H7", 119, 104, 126, 110)});
  // The 8 ends at 118.5, 0.5 before the deviation, and Ø20 at 118, 1 before it, so index 2 is
  // chosen over index 0.
  EXPECT_EQ(lecture::detail::base_d_un_exposant(mots, 1), 2u) << "the smallest gap wins";
  EXPECT_FALSE(lecture::detail::base_d_un_exposant(mots, 3).has_value()) << "H7 is no deviation";
  EXPECT_FALSE(lecture::detail::base_d_un_exposant(mots, 0).has_value());
}

TEST(Helpers, DistanceAngleAndDeviationText) {
  const Boite b = {0, 0, 10, 10};
  struct CasDistance {
    double x, y, d;
  };
  // A point inside the box or on its edge is at distance 0; past a corner both offsets count, so
  // (13, 14) gives 3 and 4, hence 5.
  for (const CasDistance& c : {CasDistance{5, 5, 0}, CasDistance{10, 10, 0}, CasDistance{13, 14, 5},
                               CasDistance{-3, 5, 3}, CasDistance{5, -2, 2}})
    EXPECT_DOUBLE_EQ(lecture::detail::dist_boite(b, c.x, c.y), c.d) << c.x << "," << c.y;

  struct CasAngle {
    double a, b, ecart;
  };
  // Differences are folded into 0 to 180 degrees whatever the order or sign: 350 and 10 are 20
  // apart, not 340.
  for (const CasAngle& c : {CasAngle{350, 10, 20}, CasAngle{-179, 179, 2}, CasAngle{0, 180, 180},
                            CasAngle{90, -90, 180}, CasAngle{30, 30, 0}, CasAngle{-45, 45, 90}})
    EXPECT_DOUBLE_EQ(lecture::detail::ecart_angle(c.a, c.b), c.ecart) << c.a << " " << c.b;

  struct CasEcart {
    const char* texte;
    bool ecart;
  };
  // Accepts one optional sign, including the Unicode minus and the en dash, then digits with an
  // optional decimal part after a point or a comma, and tolerates surrounding spaces. A separator
  // needs digits on both sides, and a unit or a second sign rules the text out.
  const CasEcart textes[] = {
      {"+0.1", true}, {"-0.2", true},  {"\u22120.2", true}, {"\u20130,05", true},
      {"±0.1", true}, {"± 0.1", true}, {" 5 ", true},       {"0", true},
      {"0.", false},  {"+", false},    {"H7", false},       {"1.2.3", false},
      {"+-1", false}, {".5", false},   {"+0.1mm", false},   {"", false},
  };
  for (const CasEcart& c : textes) EXPECT_EQ(lecture::detail::est_ecart(c.texte), c.ecart) << c.texte;
}

TEST(AssemblageJson, MemberOrderAndAbsentMembers) {
  Assemblage clic;
  clic.textes = {"Ø20"};
  clic.ecarts = Paire{"+0.1", "-0.2"};
  clic.bbox = {97.5, 96.0, 132.5, 114.0};
  // A token without an id keeps its place in the list as null, so the array still has one entry
  // per token.
  clic.mots = {0, std::nullopt, 2};
  clic.a = 0.0;
  clic.s = 10.0;
  EXPECT_EQ(assemblage_vers_json(clic).dump(),
            R"({"textes":["Ø20"],"ecarts":["+0.1","-0.2"],"bbox":[97.5,96.0,132.5,114.0],)"
            R"("mots":[0,null,2],"a":0.0,"s":10.0})");
  // Here ecarts is written as null, while the empty mots and the unset a and s are omitted. A
  // coherent value of false is still written because it was set, unlike in the first result, where
  // it is absent. Comparing the dumped strings also fixes the member order.
  Assemblage relu;
  relu.textes = {"25"};
  relu.bbox = {1, 2, 3, 4};
  relu.rot = -30.0;
  relu.incertain = true;
  relu.coherent = false;
  EXPECT_EQ(assemblage_vers_json(relu).dump(),
            R"({"textes":["25"],"ecarts":null,"bbox":[1.0,2.0,3.0,4.0],"rot":-30.0,)"
            R"("coherent":false,"incertain":true})");
}

}  // namespace
}  // namespace dorvane
