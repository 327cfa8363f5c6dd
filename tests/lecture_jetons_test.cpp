/*
 * Checks how PDF characters become text tokens with an angle, a size, a centre and a length, and
 * how OCR words and stored records are brought to the same form. The first tests feed small sets
 * of glyphs to jetons and compare the tokens that come out. Others call the steps beneath it
 * directly: character measurement, one-dimensional clustering, and the angle and frame functions.
 * The last ones cover jeton_ocr, corriger_ocr and completer, which do not start from glyphs. Page
 * coordinates grow downwards, so text at 90 degrees reads towards smaller y.
 */
#include <gtest/gtest.h>

#include "support/lecture/caracteres.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "lecture/jetons.hpp"

namespace dorvane {
namespace {

using test::brut;
using test::tourne;

// Keeps the token order, so comparing the result also checks how tokens are sorted.
std::vector<std::string> textes(const std::vector<Jeton>& js) {
  std::vector<std::string> t;
  for (const Jeton& j : js) t.push_back(j.text);
  return t;
}

TEST(Jetons, VerticalNumberReadsBottomToTop) {
  CaracterePdf trois = brut("3", 200, 394.44, 210, 400, 5.56);
  CaracterePdf huit = brut("8", 200, 388.88, 210, 394.44, 5.56);
  // The first two entries give the reading direction: (0, 1) is 90 degrees.
  trois.matrix = huit.matrix = std::array<double, 6>{0, 1, -1, 0, 0, 0};
  // Listed top character first: the order of the text layer must not matter.
  std::vector<Jeton> js = jetons({huit, trois});
  ASSERT_EQ(js.size(), 1u);
  EXPECT_EQ(js[0].text, "38");
  EXPECT_EQ(js[0].a, 90.0);
  EXPECT_EQ(js[0].s, 10.0);
  // The length is the sum of two advances of 5.56 along the vertical, while the size of 10 above
  // is the horizontal side of the boxes.
  EXPECT_EQ(js[0].l, 11.12);
  // Middle of the box: (200 + 210) / 2 = 205 and (388.88 + 400) / 2 = 394.44.
  EXPECT_EQ(js[0].c, (std::array<double, 2>{205.0, 394.44}));
  EXPECT_EQ(js[0].bbox, (std::array<double, 4>{200.0, 388.88, 210.0, 400.0}));
  EXPECT_EQ(js[0].id, 0);
}

TEST(Jetons, HorizontalCharactersWithoutMatrix) {
  std::vector<Jeton> js =
      jetons({brut("2", 100, 290, 105.56, 300, 5.56), brut("5", 105.56, 290, 111.12, 300, 5.56)});
  ASSERT_EQ(js.size(), 1u);
  EXPECT_EQ(js[0].text, "25");
  EXPECT_EQ(js[0].a, 0.0);
  EXPECT_EQ(js[0].s, 10.0);
  EXPECT_EQ(js[0].l, 11.12);
  EXPECT_EQ(js[0].c, (std::array<double, 2>{105.56, 295.0}));
}

// One grouping rule per case; most limits are tested by a pair of cases that differ slightly and
// fall on opposite sides.
struct CasGroupement {
  const char* raison;
  std::vector<CaracterePdf> chars;
  std::vector<std::string> attendus;  // texts in id order
};

CaracterePdf police(CaracterePdf c, std::string nom) {
  c.fontname = std::move(nom);
  return c;
}

CaracterePdf non_droit(CaracterePdf c) {
  c.upright = false;
  return c;
}

// Size classes: 10 / 8.9 = 1.124 exceeds 1.116 and splits, 10 / 9.2 = 1.087 does not. Word gaps:
// with a height of 100 the limit is 19, so 69 - 50 = 19 joins and 19.5 splits. With heights 100
// and 95 the gap of 19 still joins, since the smaller height would allow only 18.05.
TEST(Jetons, GroupingRules) {
  // Line spacing is measured between the middles of the characters. With two heights of 100 the
  // limit is 22, so middles at 72 and 50 share a line and 73 and 50 do not. With heights 100 and
  // 95 the middles are 50 and 71: the distance of 21 exceeds 0.22 x 95 = 20.9, though it would
  // pass against 22. Equality joins in the gap rule and in this one.
  const CasGroupement cas[] = {
      {"empty list", {}, {}},
      {"blanks only",
       {brut(" ", 0, 0, 5, 10), brut("\t", 5, 0, 10, 10), brut("", 10, 0, 15, 10)},
       {}},
      {"a blank between characters does not split them (grouping is geometric)",
       {brut("1", 0, 0, 5, 10), brut(" ", 5, 0, 6, 10), brut("2", 6, 0, 11, 10)},
       {"12"}},
      {"the same glyph printed twice 0.3 apart counts once",
       {brut("2", 0, 0, 5, 10), brut("5", 5, 0, 10, 10), brut("5", 5.3, 0, 10.3, 10)},
       {"25"}},
      {"a repeated digit at its own place is kept",
       {brut("5", 0, 0, 5, 10), brut("5", 5, 0, 10, 10)},
       {"55"}},
      {"a superscript more than 1.116 times smaller is its own size class",
       {brut("1", 0, 100, 5, 110), brut("7", 5, 100, 10, 110), brut("2", 10, 100, 15, 110),
        brut("0", 15, 100, 19, 108.9)},
       {"172", "0"}},
      {"the same digit only slightly smaller joins the line",
       {brut("1", 0, 100, 5, 110), brut("7", 5, 100, 10, 110), brut("2", 10, 100, 15, 110),
        brut("0", 15, 100, 19, 109.2)},
       {"1720"}},
      {"a gap of exactly 0.19 x the larger height does not split",
       {brut("1", 0, 0, 50, 100), brut("2", 69, 0, 119, 100)},
       {"12"}},
      {"a gap just wider splits",
       {brut("1", 0, 0, 50, 100), brut("2", 69.5, 0, 119.5, 100)},
       {"1", "2"}},
      {"the larger height sets the word gap",
       {brut("1", 0, 0, 50, 100), brut("2", 69, 10, 119, 105)},
       {"12"}},
      {"across-positions exactly 0.22 x the smaller height apart share a line",
       {brut("1", 0, 22, 50, 122), brut("2", 50, 0, 100, 100)},
       {"12"}},
      {"farther apart across they are two lines",
       {brut("1", 0, 23, 50, 123), brut("2", 50, 0, 100, 100)},
       {"2", "1"}},
      {"the smaller height sets the line spacing",
       {brut("1", 0, 0, 50, 100), brut("2", 50, 23.5, 100, 118.5)},
       {"1", "2"}},
      {"tokens are ordered by y0 to 1 decimal, then x0",
       {brut("B", 50, 100.04, 55, 110), brut("A", 10, 100.02, 15, 110),
        brut("C", 200, 99.9, 205, 110)},
       {"C", "A", "B"}},
      {"an upright flag of false without matrix means 90 degrees",
       {non_droit(brut("1", 0, 5, 10, 10)), non_droit(brut("2", 0, 0, 10, 5))},
       {"12"}},
      {"the GDT letter n is a diameter sign",
       {police(brut("n", 0, 0, 5, 10), "GDT"), brut("6", 5, 0, 10, 10)},
       {"Ø6"}},
      {"any font whose name holds gdt maps its letters",
       {police(brut("b", 0, 0, 5, 10), "Iso_GdT-Symbols")},
       {"⊥"}},
      {"capitals, digits and punctuation of a GDT font pass unchanged",
       {police(brut("N", 0, 0, 5, 10), "GDT"), police(brut("5", 5, 0, 10, 10), "GDT"),
        police(brut(".", 10, 0, 12, 10), "GDT")},
       {"N5."}},
      {"in another font n stays a letter",
       {brut("n", 0, 0, 5, 10), brut("6", 5, 0, 10, 10)},
       {"n6"}},
      {"a glyph box without extent is dropped", {brut("7", 5, 5, 5, 5)}, {}},
      {"a glyph box without extent does not break its neighbours",
       {brut("1", 0, 0, 5, 10), brut(".", 5, 10, 5, 10), brut("2", 5, 0, 10, 10)},
       {"12"}},
  };
  for (const CasGroupement& c : cas) EXPECT_EQ(textes(jetons(c.chars)), c.attendus) << c.raison;
}

// Angles are sorted into fixed buckets and not compared by distance: -0.3 and 0.4 are 0.7 apart
// and stay together, while -0.4 and 0.0 are closer and still separate.
TEST(Jetons, AngleBuckets) {
  std::vector<Jeton> ensemble =
      jetons({tourne("1", -0.3, 0, 0, 5, 10), tourne("2", 0.4, 5, 0, 5, 10)});
  ASSERT_EQ(ensemble.size(), 1u) << "-0.3 and 0.4 share the bucket around 0";
  EXPECT_EQ(ensemble[0].text, "12");
  // With two angles the upper median is the larger one, so the token takes 0.4 and not the mean of
  // 0.05.
  EXPECT_EQ(ensemble[0].a, 0.4) << "the bucket's upper median angle";

  std::vector<Jeton> retourne = jetons({tourne("7", -179.97, 0, 0, 5, 10)});
  ASSERT_EQ(retourne.size(), 1u);
  // Rounding to one decimal gives -180.0, so normalisation has to apply after rounding too, or the
  // angle would leave its range.
  EXPECT_EQ(retourne[0].a, 180.0) << "rounded onto -180, which is written 180";

  std::vector<Jeton> separes =
      jetons({tourne("1", -0.4, 0, 0, 5, 10), tourne("2", 0.0, 5, 0, 5, 10)});
  EXPECT_EQ(separes.size(), 2u) << "-0.4 falls in the bucket below 0";
}

// Lays the same word out in six directions and expects the same text, size and length each time,
// which shows that grouping works in the frame of the text and not along the page axes.
TEST(Jetons, TextInEveryOrientation) {
  struct Cas {
    double angle;
    double a_attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {0.0, 0.0, "horizontal"},        {90.0, 90.0, "bottom-to-top"},
      {-90.0, -90.0, "top-to-bottom"}, {180.0, 180.0, "upside down"},
      {30.0, 30.0, "oblique"},         {-135.0, -135.0, "oblique upside down"},
  };
  for (const Cas& c : cas) {
    // "Ø6.5" on one baseline, characters 6 wide and 10 high; its frame origin is
    // placed at (300, 300) on the page.
    std::vector<CaracterePdf> chars;
    const char* lettres[] = {"Ø", "6", ".", "5"};
    // u is the unit vector of the reading direction and v points towards the tops of the letters,
    // both in page coordinates.
    RepereTexte f = repere(c.angle);
    // Projects the page point (300, 300) on u and v, because tourne takes positions along and
    // across the text. The added 3 + 6 * i places the centres of characters 6 wide, so the word
    // covers 0 to 24 along its line.
    double o_le_long = 300 * f.ux + 300 * f.uy, o_travers = 300 * f.vx + 300 * f.vy;
    // Listed in reverse: the reading order comes from the geometry alone.
    for (int i = 3; i >= 0; --i)
      chars.push_back(tourne(lettres[i], c.angle, o_le_long + 3 + 6 * i, o_travers, 6, 10));
    std::vector<Jeton> js = jetons(chars);
    ASSERT_EQ(js.size(), 1u) << c.raison;
    EXPECT_EQ(js[0].text, "Ø6.5") << c.raison;
    EXPECT_EQ(js[0].a, c.a_attendu) << c.raison;
    // The tolerance of 0.011 leaves room for values rounded to two decimals in the oblique cases,
    // where the exact figures are not round.
    EXPECT_NEAR(js[0].s, 10.0, 0.011) << c.raison;
    EXPECT_NEAR(js[0].l, 24.0, 0.011) << c.raison;
    // The middle of the reading extent lies 12 along from the frame origin.
    double cx = 300 + 12 * f.ux, cy = 300 + 12 * f.uy;
    EXPECT_NEAR(js[0].c[0], cx, 0.011) << c.raison;
    EXPECT_NEAR(js[0].c[1], cy, 0.011) << c.raison;
  }
}

TEST(Jetons, CentreOfObliqueTextIsNotTheBoxCentre) {
  // A raised last character: the centre follows the mean across-position of the
  // characters along the reading direction, not the middle of the page box.
  std::vector<Jeton> js = jetons({tourne("4", 30, 0, 0, 6, 10), tourne("5", 30, 6, 1, 6, 10)});
  ASSERT_EQ(js.size(), 1u);
  RepereTexte f = repere(30);
  // The characters are 6 wide with centres at 0 and 6 along the text, so the extent runs from -3
  // to 9 and its middle is 3. Across the text their positions 0 and 1 average 0.5.
  EXPECT_NEAR(js[0].c[0], 3 * f.ux + 0.5 * f.vx, 0.006);
  EXPECT_NEAR(js[0].c[1], 3 * f.uy + 0.5 * f.vy, 0.006);
}

TEST(Jetons, CropBoxCornerIsSubtracted) {
  // The corner (100, 50) is taken off before anything is measured: the box starts at (110 - 100,
  // 60 - 50) = (10, 10), and the centre moves with it.
  std::vector<Jeton> js = jetons({brut("7", 110, 60, 115, 70)}, 100, 50);
  ASSERT_EQ(js.size(), 1u);
  EXPECT_EQ(js[0].bbox, (std::array<double, 4>{10, 10, 15, 20}));
  EXPECT_EQ(js[0].c, (std::array<double, 2>{12.5, 15}));
}

TEST(Jetons, WidthAndHeightFallbacks) {
  // No advance: the width is the box extent along the text.
  std::vector<Jeton> sans_avance = jetons({brut("1", 0, 0, 4, 10), brut("2", 4, 0, 8, 10)});
  ASSERT_EQ(sans_avance.size(), 1u);
  // Two boxes, each 4 wide, make up the length when the advance is zero.
  EXPECT_EQ(sans_avance[0].l, 8.0);
  // An advance too large for a 10 x 10 box at 45 degrees gives no positive height:
  // the height falls back to the box's larger side.
  CaracterePdf large = brut("W", 0, 0, 10, 10, 100);
  // This matrix turns by 45 degrees and scales by the square root of 2, so the advance becomes
  // about 141. Its projection on the page is already 100, against a box side of 10, and the height
  // solved from the rest would be negative.
  large.matrix = std::array<double, 6>{1, 1, -1, 1, 0, 0};
  std::vector<Jeton> repli = jetons({large});
  ASSERT_EQ(repli.size(), 1u);
  EXPECT_EQ(repli[0].s, 10.0);
  EXPECT_EQ(repli[0].a, 45.0);
  // The advance is taken at the matrix's scale.
  CaracterePdf echelle = brut("1", 0, 0, 10, 10, 2.5);
  // Scale 4 times advance 2.5 gives a width of 10; without the scale it would be 2.5.
  echelle.matrix = std::array<double, 6>{4, 0, 0, 4, 0, 0};
  std::vector<Jeton> avec_echelle = jetons({echelle});
  ASSERT_EQ(avec_echelle.size(), 1u);
  EXPECT_EQ(avec_echelle[0].l, 10.0);
}

TEST(Caracteres, HeightAcrossTurnedText) {
  // A 6 x 10 character at 30 degrees: the axis-aligned box is undone back into
  // the character's own width and height.
  std::vector<lecture::detail::Caractere> cs = lecture::detail::caracteres({tourne("8", 30, 50, 20, 6, 10)}, 0, 0);
  ASSERT_EQ(cs.size(), 1u);
  // The page box of this character is 6 cos 30 + 10 sin 30 = 10.196 wide and 6 sin 30 + 10 cos 30
  // = 11.660 high. Neither side equals 6 or 10, so the measures cannot be read off the box
  // directly.
  EXPECT_NEAR(cs[0].w, 6.0, 1e-9);
  EXPECT_NEAR(cs[0].h, 10.0, 1e-9);
  EXPECT_NEAR(cs[0].a, 30.0, 1e-9);
}

TEST(Grappes, CutsOnlyAboveTheThresholdAndKeepsEqualKeysInOrder) {
  struct E {
    double k;
    // Position in the input, kept to make the order of equal keys visible.
    int n;
  };
  // Sorted by key these become 1, 1, 2, 3, 5.5. The first four follow each other by at most the
  // threshold of 1.0 and form one cluster, although its ends are 2.0 apart.
  std::vector<E> es = {{3.0, 0}, {1.0, 1}, {2.0, 2}, {1.0, 3}, {5.5, 4}};
  auto g = lecture::detail::grappes(
      es, [](const E& e) { return e.k; }, [](const E&, const E&) { return 1.0; });
  ASSERT_EQ(g.size(), 2u) << "gaps of exactly 1.0 do not cut, 2.5 does";
  std::vector<int> premiere;
  for (const E& e : g[0]) premiere.push_back(e.n);
  // The two elements of key 1 keep their input order, 1 before 3, so the sort has to be stable.
  EXPECT_EQ(premiere, (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(g[1].size(), 1u);
}

// Results lie in the range above -180 up to and including 180, reached by whole turns: 540 - 360 =
// 180, -190 + 360 = 170, and -720.5 + 720 = -0.5.
TEST(Angles, NormalisationAndFrame) {
  struct Cas {
    double a, attendu;
    const char* raison;
  };
  const Cas cas[] = {{-180, 180, "-180 becomes 180"}, {180, 180, "180 stays"},
                     {540, 180, "beyond one turn"},   {-190, 170, "below -180"},
                     {359, -1, "just under a turn"},  {0, 0, "zero"},
                     {-720.5, -0.5, "several turns"}};
  for (const Cas& c : cas) EXPECT_DOUBLE_EQ(norm_angle(c.a), c.attendu) << c.raison;

  RepereTexte vertical = repere(90);
  // Compared with a tolerance because the cosine of 90 degrees is not exactly zero in double
  // arithmetic.
  EXPECT_NEAR(vertical.ux, 0, 1e-12);
  EXPECT_NEAR(vertical.uy, -1, 1e-12) << "bottom-to-top text reads up the screen";
  EXPECT_NEAR(vertical.vx, -1, 1e-12) << "its letters' tops point left";
  EXPECT_NEAR(vertical.vy, 0, 1e-12);
}

TEST(JetonOcr, GeometryOfVerticalAndHorizontalWords) {
  Jeton v = jeton_ocr("25", {10, 20, 14, 50}, 90);
  EXPECT_EQ(v.s, 5.0);
  EXPECT_EQ(v.l, 30.0);
  EXPECT_EQ(v.c, (std::array<double, 2>{12.0, 35.0}));
  EXPECT_EQ(v.a, 90.0);
  Jeton h = jeton_ocr("25", {10, 20, 14, 50}, 0);
  EXPECT_EQ(h.s, 37.5);
  EXPECT_EQ(h.l, 4.0);
  Jeton m = jeton_ocr("25", {10, 20, 14, 50}, -90);
  EXPECT_EQ(m.s, 5.0) << "-90 is vertical too";
  // The id stays empty here, so code that needs ids has to assign them to OCR tokens itself.
  EXPECT_FALSE(m.id.has_value());
  Jeton r = jeton_ocr("x", {1.004, 2.005, 3.006, 4.0151}, 0);
  // The nearest double to 2.005 lies slightly below it, so it rounds to 2.0 and not to 2.01.
  EXPECT_EQ(r.bbox, (std::array<double, 4>{1.0, 2.0, 3.01, 4.02})) << "box rounded to 2";
}

// The place of a misread sign decides its correction: O in front of a number becomes the diameter
// sign, while O inside one becomes zero. A leading zero needs both further digits and a decimal
// part to be changed, so 012.5 turns into a diameter but 012 and 0.5 stay. Text that does not fit
// these patterns must come back unchanged apart from outer spaces.
TEST(CorrigerOcr, SafeCorrectionsOnly) {
  struct Cas {
    const char* lu;
    const char* attendu;
    const char* raison;
  };
  // The u escapes take exactly four hexadecimal digits, so the 12 and the 3 after them are
  // ordinary text. An x escape would absorb those digits.
  const Cas cas[] = {
      {"@12", "Ø12", "at sign before a digit"},
      {"\u00A912", "Ø12", "copyright sign before a digit"},
      {"\u00AE3", "Ø3", "registered sign before a digit"},
      {"O12.5", "Ø12.5", "capital O before a digit"},
      {"Q8", "Ø8", "Q before a digit"},
      {"ø8", "Ø8", "small o with stroke"},
      {"012.5", "Ø12.5", "leading zero before digits and a decimal part"},
      {"012,5", "Ø12,5", "same with a decimal comma"},
      {"012", "012", "no decimal part: kept"},
      {"0.5", "0.5", "a plain decimal"},
      {"2x@6.5", "2xØ6.5", "sign after a count"},
      {"4xO6", "4xØ6", "O after a count"},
      {"1O", "10", "O inside a number"},
      {"Ø1O.5", "Ø10.5", "O inside a diameter"},
      {"R1O", "R10", "O inside a radius"},
      {"RS", "R5", "S after R"},
      {"Rl.5", "R1.5", "l after R"},
      {"S0", "S0", "a number must start with a digit"},
      {"lO", "lO", "no digit at all"},
      {"2xØ1O", "2xØ1O", "a count is not a plain number"},
      {"  Ø6  ", "Ø6", "surrounding spaces removed"},
      {"M6", "M6", "a thread is left as read"},
      {"Ra", "Ra", "a roughness mark is left as read"},
      {"", "", "empty"},
      {"@", "@", "a lone sign"},
  };
  for (const Cas& c : cas) EXPECT_EQ(corriger_ocr(c.lu), c.attendu) << c.raison;
}

// Fields absent from the record are derived from the box as for an OCR word: with no angle the
// text counts as horizontal, the size is 4 x 1.25 = 5, the length 10 and the centre (5, 2).
TEST(Completer, BuildsTheMissingGeometry) {
  nlohmann::json partiel = {{"id", 7}, {"text", "12"}, {"bbox", {0, 0, 10, 4}}};
  Jeton j = completer(partiel);
  EXPECT_EQ(j.a, 0.0);
  EXPECT_EQ(j.s, 5.0);
  EXPECT_EQ(j.c, (std::array<double, 2>{5.0, 2.0}));
  EXPECT_EQ(j.l, 10.0);
  EXPECT_EQ(j.id, 7);
  EXPECT_EQ(j.text, "12");

  nlohmann::json vertical = {{"text", "8"}, {"bbox", {10, 20, 14, 50}}, {"a", 90}};
  Jeton v = completer(vertical);
  EXPECT_EQ(v.s, 5.0) << "the stored angle decides which side is the height";
  EXPECT_FALSE(v.id.has_value());

  // An explicit null counts as an absent field: the text becomes empty and the angle 0, without an
  // exception.
  nlohmann::json nul = {{"text", nullptr}, {"bbox", {0, 0, 10, 4}}, {"a", nullptr}};
  EXPECT_EQ(completer(nul).text, "");
  EXPECT_EQ(completer(nul).a, 0.0);
}

TEST(Completer, KeepsACompleteRecordAsItIs) {
  // The stored figures deliberately disagree with the box, which would give a size of 2.5, a
  // length of 2 and a centre of (2, 3). Equality therefore shows that present fields are kept and
  // not recomputed.
  Jeton stocke{"Ø20", {1, 2, 3, 4}, 30.0, 9.5, {7.5, 8.25}, 11.0, 3};
  // Going through dump and parse checks the written text form as well, so the numbers have to
  // survive serialisation exactly.
  nlohmann::json enregistre = nlohmann::json::parse(jeton_vers_json(stocke).dump());
  EXPECT_EQ(completer(enregistre), stocke);
}

// A usable record is an object with a box of four numbers; a text that is present must be a string
// or null, and an id cannot be a string.
TEST(Completer, RefusesUnusableRecords) {
  const nlohmann::json cas[] = {
      {{"text", "1"}},
      {{"text", "1"}, {"bbox", {0, 0, 1}}},
      {{"text", "1"}, {"bbox", {0, 0, 1, "2"}}},
      {{"text", 5}, {"bbox", {0, 0, 1, 2}}},
      {{"id", "3"}, {"bbox", {0, 0, 1, 2}}},
      nlohmann::json::array({1, 2}),
  };
  // The exception type matters: the JSON library's own exceptions do not derive from
  // std::invalid_argument, so letting one escape from completer would fail this test.
  for (const nlohmann::json& mot : cas) EXPECT_THROW(completer(mot), std::invalid_argument) << mot;
}

}  // namespace
}  // namespace dorvane
