/*
 * Checks the page layout `disposer` computes for numbered tokens: frame, balloon, leader and
 * optional note box, then the JSON forms of its input and output. A test builds items with
 * `repere`, adjusts hand positions or rotation, and compares the layout with coordinates worked
 * out by hand; y grows downwards. Items are handled in number order, but results come back at
 * their input index, so the tests read `d[i]` for item i. The helpers of `bulles::detail` have
 * their own test and also supply expected values elsewhere, so a change in them can move both
 * sides of those comparisons together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bulles/disposition.hpp"
#include "bulles/mesure_texte.hpp"
#include "commun/utf8.hpp"
#include "support/reperes.hpp"

namespace dorvane {
namespace {

// Absolute, in page units. It absorbs rounding from square roots and rotations, while values exact
// in binary, such as 197.5, are compared with EXPECT_EQ.
constexpr double EPS = 1e-9;

using test::repere;

// Checks the two axes separately and without stopping the test, so a wrong point reports both
// coordinates, each with the reason of its case.
void attendre_point(const Point& p, double x, double y, const char* raison) {
  EXPECT_NEAR(p[0], x, EPS) << raison;
  EXPECT_NEAR(p[1], y, EPS) << raison;
}

// The radius is half the number's width plus 5 at size 14, with a floor of 11.5. One digit would
// give 7.784 / 2 + 5 = 8.892, so the floor applies; three give 23.352 / 2 + 5 = 16.676. At size 8
// the 5 has to shrink with the floor: 4.448 / 2 + 5 = 7.224 would exceed the expected 6.571.
TEST(Disposer, BalloonRadii) {
  struct Cas {
    long long num;
    double taille, rayon;
    const char* raison;
  };
  const Cas cas[] = {
      {7, 14, 11.5, "one digit: the smallest radius"},
      {12, 14, 12.784, "two digits: 15.568 / 2 + 5"},
      {123, 14, 16.676, "three digits"},
      {7, 8, 11.5 * 8 / 14, "the smallest radius scales with the size"},
  };
  for (const Cas& c : cas) EXPECT_NEAR(rayon_bulle(c.num, c.taille), c.rayon, EPS) << c.raison;
}

TEST(Disposer, FrameAndTopLeftBalloonWhenThereIsRoom) {
  const auto d = disposer({repere({200, 200, 260, 220}, 7)}, 800, 600);
  ASSERT_EQ(d.size(), 1u);
  // The token box grown by 2.5 on its four sides. Its top-left corner, 197.5, less the offset of
  // 22.5 gives the balloon centre, 175.
  const Rect cadre{197.5, 197.5, 262.5, 222.5};
  EXPECT_EQ(d[0].cadre, cadre);
  EXPECT_EQ(d[0].rot, 0.0);
  attendre_point(d[0].bulle.c, 175, 175, "2.5 of frame margin plus an offset of 22.5");
  EXPECT_NEAR(d[0].bulle.r, 11.5, EPS);
  EXPECT_EQ(d[0].bulle.t, 14.0);
  EXPECT_TRUE(d[0].bulle.automatique);
  ASSERT_TRUE(d[0].bulle.trait.has_value());
  const Rect& t = *d[0].bulle.trait;
  attendre_point({t[0], t[1]}, 197.5, 197.5, "leader starts at the frame's top-left corner");
  // The leader runs at 45 degrees, from (197.5, 197.5) towards (175, 175), so the radius splits
  // equally between the axes: 175 + 8.13 = 183.13 for both x and y.
  const double bord = 175 + 11.5 / std::sqrt(2.0);
  attendre_point({t[2], t[3]}, bord, bord, "leader stops at the circle's edge");
  EXPECT_FALSE(d[0].note.has_value());
}

// Together the cases pin the order in which the corners are tried: top-left, top-right,
// bottom-right, bottom-left. A corner is refused when the balloon's square comes too near the page
// edge or the place is taken. In the third case bottom-right would be centred at x = 785 and end
// at 796.5, still on the 800-point page but inside the margin.
TEST(Disposer, AutomaticBalloonCandidates) {
  struct Cas {
    std::vector<Repere> items;
    double W, H;
    size_t indice;
    Point centre;
    const char* raison;
  };
  // `indice` is the input position of the item to check, not its number. In the last case the item
  // at index 1 has number 1 and goes before number 5, although it was given second.
  const Cas cas[] = {
      {{repere({200, 20, 260, 40}, 7)},
       800,
       600,
       0,
       {262.5 + 22.5, 42.5 + 22.5},
       "20 points from the top edge: the top squares cross the margin, bottom-right wins"},
      {{repere({20, 200, 60, 220}, 7)},
       800,
       600,
       0,
       {62.5 + 22.5, 197.5 - 22.5},
       "near the left edge: top-right"},
      {{repere({700, 20, 760, 40}, 7)},
       800,
       600,
       0,
       {697.5 - 22.5, 42.5 + 22.5},
       "near the top-right corner: bottom-left"},
      {{repere({40, 40, 60, 60}, 7)},
       100,
       100,
       0,
       {37.5 - 22.5, 37.5 - 22.5},
       "all four diagonals out of the margins: top-left regardless"},
      {{repere({200, 200, 260, 220}, 3), repere({200, 200, 260, 220}, 3)},
       800,
       600,
       1,
       {262.5 + 22.5, 197.5 - 22.5},
       "equal numbers keep input order: the second goes top-right"},
      {{repere({200, 200, 260, 220}, 5), repere({200, 200, 260, 220}, 1)},
       800,
       600,
       1,
       {175, 175},
       "processing follows the numbers: number 1 takes the top-left first"},
  };
  for (const Cas& c : cas) {
    const auto d = disposer(c.items, c.W, c.H);
    // Guards the indexing below; a failure here ends the whole test, not just the current case.
    ASSERT_EQ(d.size(), c.items.size()) << c.raison;
    attendre_point(d[c.indice].bulle.c, c.centre[0], c.centre[1], c.raison);
  }
}

TEST(Disposer, HandPlacedBalloons) {
  Repere dedans = repere({100, 100, 200, 140}, 1);
  dedans.bulle = std::vector<double>{150, 120};
  Repere loin = repere({300, 300, 340, 320}, 2);
  // Extreme coordinates, to show that a hand position is not clamped to the page and that the
  // leader's computation stays finite over such a distance.
  loin.bulle = std::vector<double>{1e6, -1e9};
  Repere trois_valeurs = repere({500, 300, 540, 320}, 3);
  trois_valeurs.bulle = std::vector<double>{1, 2, 3};
  const auto d = disposer({dedans, loin, trois_valeurs}, 800, 600);
  EXPECT_FALSE(d[0].bulle.automatique);
  attendre_point(d[0].bulle.c, 150, 120, "kept where the user put it");
  EXPECT_FALSE(d[0].bulle.trait.has_value()) << "centre inside its frame: no leader";
  // Near 1e9 neighbouring doubles are about 1.2e-7 apart, more than EPS, so this amounts to asking
  // for the exact y.
  attendre_point(d[1].bulle.c, 1e6, -1e9, "far outside the page, never moved");
  ASSERT_TRUE(d[1].bulle.trait.has_value());
  for (double v : *d[1].bulle.trait) EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(d[2].bulle.automatique) << "a position needs exactly two values";
}

TEST(Disposer, AutomaticBalloonsAvoidHandPlacedOnes) {
  // Number 1 is automatic, number 2 is placed by hand on number 1's top-left slot:
  // hand placements come first, whatever the numbers.
  Repere main = repere({600, 400, 640, 420}, 2);
  // Number 1's top-left slot is 200 - 2.5 - 22.5 = 175 on both axes. This item has the higher
  // number, so number order alone would let number 1 take the slot first.
  main.bulle = std::vector<double>{175, 175};
  const auto d = disposer({repere({200, 200, 260, 220}, 1), main}, 800, 600);
  attendre_point(d[0].bulle.c, 285, 175, "top-left taken by the hand balloon: top-right");
}

TEST(Disposer, RotatedFrame) {
  Repere r = repere({200, 200, 260, 220}, 7);
  r.rot = 30;
  const auto d = disposer({r}, 800, 600);
  EXPECT_EQ(d[0].rot, 30.0);
  // The upright box around the turned frame. The frame's half sizes 32.5 and 12.5, turned by 30
  // degrees about (230, 210), give an outline starting near (195.60, 182.92), hence a balloon
  // centre near (173.10, 160.42).
  const Rect contour = bulles::detail::englobant(d[0].cadre, 30);
  attendre_point(d[0].bulle.c, contour[0] - 22.5, contour[1] - 22.5,
                 "placed from the upright outline");
  ASSERT_TRUE(d[0].bulle.trait.has_value());
  const Point attendu =
      bulles::detail::point_proche_cadre(d[0].cadre, 30, d[0].bulle.c[0], d[0].bulle.c[1]);
  attendre_point({(*d[0].bulle.trait)[0], (*d[0].bulle.trait)[1]}, attendu[0], attendu[1],
                 "leader from the nearest point of the turned frame");
  // That point is the turned frame's top-left corner, not the outline's.
  const auto coins = bulles::detail::coins(d[0].cadre, 30);
  // Along the frame's own axes the balloon lies at about (-74.1, -14.5) from the centre. Both
  // values are clamped, to -32.5 and -12.5, which gives the corner near (208.10, 182.92); the
  // outline's corner has x = 195.60.
  attendre_point(attendu, coins[0][0], coins[0][1], "nearest point is the turned corner");
}

TEST(Geometrie, Helpers) {
  // The overlap test is strict: boxes sharing just an edge do not overlap, so a box may sit flush
  // against another.
  EXPECT_FALSE(bulles::detail::chevauche({0, 0, 10, 10}, {10, 0, 20, 10})) << "touching edges";
  EXPECT_FALSE(bulles::detail::chevauche({0, 0, 10, 10}, {0, 10, 10, 20})) << "touching edges";
  EXPECT_TRUE(bulles::detail::chevauche({0, 0, 10, 10}, {9, 9, 20, 20}));
  EXPECT_TRUE(bulles::detail::chevauche({0, 0, 10, 10}, {2, 2, 3, 3})) << "containment";
  attendre_point(bulles::detail::point_proche({0, 0, 10, 10}, 5, 5), 5, 5, "inside: itself");
  attendre_point(bulles::detail::point_proche({0, 0, 10, 10}, -5, 30), 0, 10, "clamped");

  const auto [ex, ey] = bulles::detail::axes(90);
  attendre_point(ex, 0, 1, "90 degrees clockwise on screen: x axis points down");
  attendre_point(ey, -1, 0, "y axis points left");
  const auto c = bulles::detail::coins({0, 0, 20, 10}, 90);
  // The corner is the centre (10, 5) minus 10 times the x axis (0, 1) minus 5 times the y axis
  // (-1, 0): x = 10 + 5 = 15, y = 5 - 10 = -5.
  attendre_point(c[0], 15, -5, "corner (-,-) after a quarter turn");
  EXPECT_EQ(bulles::detail::englobant({0, 0, 20, 10}, 0), (Rect{0, 0, 20, 10}));
  const Rect e = bulles::detail::englobant({0, 0, 20, 10}, 90);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(e[i], (Rect{5, -5, 15, 15})[i], EPS);
  // The point is 95 along the turned x axis from the centre (10, 5) and 0 along the other. The 95
  // is clamped to the half width 10, giving (10, 15).
  attendre_point(bulles::detail::point_proche_cadre({0, 0, 20, 10}, 90, 10, 100), 10, 15,
                 "clamped along the turned axes");
  // A centre exactly one radius away leaves a leader of no length, so none is returned. Below, the
  // distance is 50 and the line stops 5 short, at 45 / 50 of the way: (27, 36).
  EXPECT_FALSE(bulles::detail::trait_vers_cercle({0, 0}, {3, 4}, 5).has_value()) << "d = r";
  const auto t = bulles::detail::trait_vers_cercle({0, 0}, {30, 40}, 5);
  ASSERT_TRUE(t.has_value());
  attendre_point({(*t)[2], (*t)[3]}, 27, 36, "stops at the edge");
}

TEST(Disposer, NoteBoxes) {
  struct Cas {
    std::string note;
    size_t lignes;
    double hauteur;
    const char* raison;
  };
  const Cas cas[] = {
      {"A", 1, 16, "one line at size 8: 10 n + 6"},
      {"A\nB\nC", 3, 36, "three lines"},
      {"  \n\t ", 0, 0, "white space only: no note"},
  };
  for (const Cas& c : cas) {
    const auto d = disposer({repere({300, 300, 340, 320}, 5, c.note)}, 800, 600);
    if (c.lignes == 0) {
      EXPECT_FALSE(d[0].note.has_value()) << c.raison;
      continue;
    }
    ASSERT_TRUE(d[0].note.has_value()) << c.raison;
    const NoteDisposee& n = *d[0].note;
    EXPECT_EQ(n.lignes.size(), c.lignes) << c.raison;
    EXPECT_NEAR(n.rect[3] - n.rect[1], c.hauteur, EPS) << c.raison;
    // The expected width comes from the same line breaking, with the number and two spaces as
    // prefix, so it follows the font metrics; the 8 added is a margin of 4 on either side.
    const double w = bulles::detail::couper_note(sans_espaces_autour(c.note), "5  ", 8).largeur;
    EXPECT_NEAR(n.rect[2] - n.rect[0], w + 8, EPS) << c.raison;
    EXPECT_EQ(n.prefixe, "5  ");
    EXPECT_EQ(n.t, 8.0);
    EXPECT_EQ(n.marge, 4.0);
    EXPECT_EQ(n.interligne, 10.0);
    EXPECT_TRUE(n.automatique);
  }
}

TEST(Disposer, NoteSizeScalesMarginAndPitch) {
  const auto d = disposer({repere({300, 300, 340, 320}, 5, "A\nB")}, 800, 600, {}, 14, 16);
  ASSERT_TRUE(d[0].note.has_value());
  EXPECT_EQ(d[0].note->marge, 8.0);
  EXPECT_EQ(d[0].note->interligne, 20.0);
  // Two lines of pitch 20 plus two margins of 8, less the 4 by which the pitch exceeds the text
  // size: 52. The same sum at size 8 gives 10 n + 8 - 2.
  EXPECT_NEAR(d[0].note->rect[3] - d[0].note->rect[1], 2 * 20 + 16 - 4, EPS);
}

TEST(Disposer, AutomaticNotePlaces) {
  // The frame (bbox grown by 2.5) is (297.5, 297.5, 342.5, 322.5), centre (320, 310).
  const Repere r = repere({300, 300, 340, 320}, 5, "A");
  const double bw = bulles::detail::couper_note("A", "5  ", 8).largeur + 8, bh = 16;
  // Text all around the frame between 15 and 29 points away: every place of the
  // 14 ring covers it, none of the 30 ring does.
  const std::vector<Rect> anneau = {
      {268, 268, 372, 282}, {268, 338, 372, 352}, {268, 268, 282, 352}, {358, 268, 372, 352}};
  struct Cas {
    std::vector<Rect> mots;
    double W, H;
    Point coin;
    const char* raison;
  };
  // At 14 below, the box spans y 336.5 to 352.5, which meets the text at 340 to 345 and overruns a
  // 350-point page. At 30 below it starts at 352.5, just past the text ring that ends at 352.
  const Cas cas[] = {
      {{}, 800, 600, {320 - bw / 2, 322.5 + 14}, "nothing around: below, centred, 14 away"},
      {{{310, 340, 330, 345}},
       800,
       600,
       {320 - bw / 2, 297.5 - 14 - bh},
       "text under the first place: the next rank of the same ring"},
      {anneau, 800, 600, {320 - bw / 2, 322.5 + 30}, "every place of the 14 ring covers text"},
      {{}, 800, 350, {320 - bw / 2, 297.5 - 14 - bh}, "below is past the bottom margin"},
  };
  for (const Cas& c : cas) {
    const auto d = disposer({r}, c.W, c.H, c.mots);
    ASSERT_TRUE(d[0].note.has_value()) << c.raison;
    attendre_point({d[0].note->rect[0], d[0].note->rect[1]}, c.coin[0], c.coin[1], c.raison);
  }
  // On a 60-point page every place of every ring leaves the margins: the box goes
  // 14 below the frame, centred on it, clamped 12 inside the page.
  const auto d = disposer({repere({20, 20, 40, 40}, 5, "A")}, 60, 60);
  ASSERT_TRUE(d[0].note.has_value());
  // Unclamped, the top would be 42.5 + 14 = 56.5; the clamp brings it to 32, over the frame
  // itself. Staying centred in x requires a box no wider than 36.
  attendre_point({d[0].note->rect[0], d[0].note->rect[1]}, 30 - bw / 2, 60 - 12 - bh,
                 "fallback below the frame, clamped");
  EXPECT_NEAR(d[0].note->rect[2] - d[0].note->rect[0], bw, EPS);
}

TEST(Disposer, NotesCoveringTextTakeTheFewestThenTheNearest) {
  const Rect cadre{297.5, 297.5, 342.5, 322.5};
  const double bw = bulles::detail::couper_note("A", "5  ", 8).largeur + 8;
  const Rect page{0, 0, 800, 600};
  // The same ring of text as above, and the whole page covered by text.
  std::vector<Rect> mots = {
      {268, 268, 372, 282}, {268, 338, 372, 352}, {268, 268, 282, 352}, {358, 268, 372, 352}, page};
  struct Cas {
    std::vector<Rect> mots;
    double haut;
    const char* raison;
  };
  // The page-sized box lies under every place, so none is free of text and the count decides. With
  // the ring of text added, 30 below covers the page box alone, while the places 14 away also
  // cover part of the ring. Equal counts fall back to distance, then rank.
  const Cas cas[] = {
      {{page, page}, cadre[3] + 14, "every place covers the same texts: the nearest, rank 0"},
      {mots, cadre[3] + 30, "the 30 ring covers one text box fewer than the 14 ring"},
  };
  for (const Cas& c : cas) {
    const auto d = disposer({repere({300, 300, 340, 320}, 5, "A")}, 800, 600, c.mots);
    ASSERT_TRUE(d[0].note.has_value()) << c.raison;
    attendre_point({d[0].note->rect[0], d[0].note->rect[1]}, 320 - bw / 2, c.haut, c.raison);
  }
}

TEST(Disposer, HandPlacedNotesAndLeaders) {
  Repere a = repere({300, 300, 340, 320}, 2, "A");
  a.note_pos = std::vector<double>{500, 100};
  Repere b = repere({300, 300, 340, 320}, 1, "B");
  // Number 1's first place below is free; a hand note there pushes it further.
  Repere c = repere({100, 500, 120, 510}, 3, "C");
  // The corner lies at the height of number 1's first place, 322.5 + 14 = 336.5, and the two boxes
  // would overlap. Number 3 comes after number 1, so this also shows hand notes being reserved
  // before automatic ones are placed.
  c.note_pos = std::vector<double>{300, 336.5};
  const auto d = disposer({a, b, c}, 800, 600);
  ASSERT_TRUE(d[0].note && d[1].note && d[2].note);
  EXPECT_FALSE(d[0].note->automatique);
  attendre_point({d[0].note->rect[0], d[0].note->rect[1]}, 500, 100, "kept at its corner");
  const Rect& n = d[0].note->rect;
  // The note is 16 high from y = 100, so its point nearest the frame's centre (320, 310) is its
  // bottom-left corner, (500, 116). From there the nearest frame point is the top-right corner.
  const Point p = bulles::detail::point_proche(n, 320, 310);
  attendre_point({d[0].note->trait[0], d[0].note->trait[1]}, p[0], p[1],
                 "leader from the box point nearest the frame's centre");
  attendre_point({d[0].note->trait[2], d[0].note->trait[3]}, 342.5, 297.5,
                 "to the frame point nearest that point");
  EXPECT_TRUE(d[1].note->automatique);
  EXPECT_FALSE(bulles::detail::chevauche(d[1].note->rect, d[2].note->rect))
      << "the automatic note avoids the hand-placed one";
  EXPECT_NE(d[1].note->rect[1], 322.5 + 14) << "its first place was taken";
}

TEST(Disposer, CrowdedPageGivesALayoutForEveryItem) {
  std::vector<Repere> items;
  // Fills 50 rows of 60 tokens at a pitch of 13 by 11. Frames are 15 wide once grown, so
  // neighbours in a row overlap, and the numbers 0 to 6 repeat, giving many ties. Free places run
  // out, yet no balloon or note may be dropped.
  for (int i = 0; i < 3000; ++i) {
    const double x = 20 + (i % 60) * 13, y = 20 + (i / 60) * 11;
    items.push_back(repere({x, y, x + 10, y + 6}, i % 7, i % 2 ? "note " + std::to_string(i) : ""));
  }
  std::vector<Rect> mots;
  for (int i = 0; i < 500; ++i) mots.push_back({i * 1.5, i * 1.1, i * 1.5 + 20, i * 1.1 + 5});
  const auto d = disposer(items, 800, 600, mots);
  ASSERT_EQ(d.size(), items.size());
  for (size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].note.has_value(), i % 2 == 1) << i;
    for (double v : d[i].bulle.c) ASSERT_TRUE(std::isfinite(v)) << i;
  }
}

TEST(RepereJson, ReadsDefaultsAndRefusesBadShapes) {
  const Repere r = nlohmann::json::parse(R"({"bbox": [1, 2, 3, 4], "num": 7})").get<Repere>();
  // Members left out of the JSON must read as the values `repere` gives when passed just a box and
  // a number.
  EXPECT_EQ(r, repere({1, 2, 3, 4}, 7));
  const Repere complet =
      nlohmann::json::parse(
          R"({"bbox": [1, 2, 3, 4], "num": 7, "note": "x", "bulle": [5, 6], "note_pos": null,
              "rot": 30})")
          .get<Repere>();
  EXPECT_EQ(complet.bulle, (std::vector<double>{5, 6}));
  // A null position reads as no position, which matches how an unset one is written.
  EXPECT_FALSE(complet.note_pos.has_value());
  EXPECT_EQ(complet.rot, 30.0);

  struct Cas {
    const char* json;
    const char* raison;
  };
  const Cas mauvais[] = {
      {R"({"num": 7})", "bbox missing"},
      {R"({"bbox": [1, 2, 3], "num": 7})", "bbox of three numbers"},
      {R"({"bbox": [1, 2, 3, "4"], "num": 7})", "bbox with a text"},
      {R"({"bbox": [1, 2, 3, 4]})", "num missing"},
      {R"({"bbox": [1, 2, 3, 4], "num": 7.5})", "num not an integer"},
      {R"({"bbox": [1, 2, 3, 4], "num": 7, "note": 3})", "note not a text"},
      {R"({"bbox": [1, 2, 3, 4], "num": 7, "bulle": "a"})", "bulle not an array"},
      {R"([1, 2])", "not an object"},
  };
  // These texts are valid JSON, so parsing succeeds and the conversion must refuse them. The
  // library's own exceptions do not derive from std::invalid_argument, so letting one through
  // would fail the test.
  for (const Cas& c : mauvais)
    EXPECT_THROW(nlohmann::json::parse(c.json).get<Repere>(), std::invalid_argument) << c.raison;
}

TEST(DispositionJson, MemberOrderAndKinds) {
  Repere r = repere({100, 100, 140, 120}, 7, "Voir");
  // The centre of the frame, so the balloon has no leader and `trait` must be written as null
  // rather than left out.
  r.bulle = std::vector<double>{120, 110};
  const auto d = disposer({r}, 800, 600);
  nlohmann::ordered_json j = d[0];
  // `rfind` with position 0 can match just at the start, so this is a prefix test. It fixes the
  // member order, which `ordered_json` keeps as inserted.
  EXPECT_EQ(j.dump().rfind(R"({"cadre":[97.5,97.5,142.5,122.5],"rot":0.0,"bulle":{)", 0), 0u);
  std::vector<std::string> cles;
  for (const auto& [cle, valeur] : j["bulle"].items()) cles.push_back(cle);
  EXPECT_EQ(cles, (std::vector<std::string>{"c", "r", "t", "auto", "trait"}));
  EXPECT_TRUE(j["bulle"]["trait"].is_null());
  EXPECT_EQ(j["bulle"]["t"].dump(), "14.0") << "a real stays a real";
  cles.clear();
  for (const auto& [cle, valeur] : j["note"].items()) cles.push_back(cle);
  EXPECT_EQ(cles, (std::vector<std::string>{"rect", "lignes", "prefixe", "t", "marge", "interligne",
                                            "auto", "trait"}));
  nlohmann::ordered_json rj = r;
  // Compares the full text: box and position values keep their decimal point, `num` stays an
  // integer, and the unset `note_pos` appears as null.
  EXPECT_EQ(rj.dump(),
            R"({"bbox":[100.0,100.0,140.0,120.0],"num":7,"note":"Voir","bulle":[120.0,110.0],)"
            R"("note_pos":null,"rot":0.0})");
}

}  // namespace
}  // namespace dorvane
