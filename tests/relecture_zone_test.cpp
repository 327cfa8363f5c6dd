/*
 * Exercises the steps of a zone reading one at a time on hand-made pixels, boxes and texts, so
 * that no OCR engine or PDF is involved. A rendered region is turned into a Zone whose text runs
 * left to right, lignes_de sorts its blots into a dimension line and stacked deviations, and the
 * text functions repair, vote on and check what was read. Boxes and clicks given to these
 * functions are in page points with y down, while Tache values are pixels of the turned image; the
 * zoom links the two. Most checks are tables whose rows carry a reason that is printed on failure,
 * and the tests share no state.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "relecture/lecture_zone.hpp"
#include "relecture/zone.hpp"

namespace dorvane::relecture::detail {
namespace {

using Morceaux = std::vector<std::pair<int, std::string>>;

// A deviation is either accepted whole in its repaired form or refused with nullopt. A stray
// letter or a missing sign therefore yields no value rather than a partial one.
TEST(EcartLu, Table) {
  struct Cas {
    // Each piece is its left edge in the image and the text read there; the edge serves to order
    // the pieces before they are joined.
    Morceaux morceaux;
    std::optional<std::string> attendu;
    const char* raison;
  };
  // First row traced: "+0" and "O5" join to "+0O5", the O becomes 0, and "+005" gets its point
  // after the leading zero, giving "+0.05". The same repair turns "-01" into "-0.1", but "-12" has
  // no leading zero to justify a point, so it stays twelve and is refused.
  const Cas cas[] = {
      {{{10, "+0"}, {30, "O5"}}, "+0.05", "letter O read as zero, then the lost point"},
      {{{30, "O5"}, {10, "+0"}}, "+0.05", "pieces sorted by their left edge"},
      {{{0, "0.1"}}, std::nullopt, "unsigned and not zero"},
      {{{0, "0"}}, "0", "a lone zero needs no sign"},
      {{{0, "-12"}}, std::nullopt, "10 or more"},
      {{{0, "-01"}}, "-0.1", "point restored after the leading zero"},
      {{{0, "+0,05"}}, "+0,05", "decimal comma kept"},
      {{{0, "\u20130.2"}}, "-0.2", "en dash read as minus"},
      {{{0, "_0.2"}}, "-0.2", "underscore read as minus"},
      {{{0, "+l.5"}}, "+1.5", "small l read as one"},
      {{{0, "+0.1a"}}, std::nullopt, "stray letter"},
      {{}, std::nullopt, "nothing read"},
      {{{0, "+9.99"}}, "+9.99", "below 10"},
      {{{0, "+"}}, std::nullopt, "sign alone"},
      {{{0, "+0."}}, std::nullopt, "point without digits"},
  };
  for (const Cas& c : cas) EXPECT_EQ(ecart_lu(c.morceaux), c.attendu) << c.raison;
}

// The expected zooms follow 55 / S held between 4 and 14: S = 10 gives 5.5 and S = 5 gives 11,
// while S = 2 would give 27.5 and is capped at 14. S = 0 must also give the cap.
TEST(Zone, ZoomTable) {
  const std::pair<double, double> cas[] = {{10, 5.5}, {2, 14.0}, {100, 4.0}, {0, 14.0}, {5, 11.0}};
  for (const auto& [S, zoom] : cas) EXPECT_DOUBLE_EQ(zoom_de(S), zoom) << "S " << S;
  // Ties the two constants together: whatever S is, an unclamped zoom renders a digit about 44
  // pixels high, the height used by the drawings below.
  EXPECT_DOUBLE_EQ(PART_HAUTEUR * 10 * zoom_de(10), 44.0);  // Hest at S = 10
}

TEST(Zone, OrientationOfAnAngle) {
  const std::pair<double, Sens> cas[] = {{0, Sens::horizontal},      {180, Sens::horizontal},
                                         {44.9, Sens::horizontal},   {45.1, Sens::montant},
                                         {90, Sens::montant},        {-90, Sens::descendant},
                                         {-135.1, Sens::horizontal}, {-100, Sens::descendant}};
  for (const auto& [angle, sens] : cas) EXPECT_EQ(sens_de(angle), sens) << "angle " << angle;
}

// One-channel image filled with a single grey level, white unless told otherwise; pixels are
// stored row after row, so (x, y) is at y * w + x.
Image gris(int w, int h, std::uint8_t fond = 255) {
  Image i;
  i.largeur = w;
  i.hauteur = h;
  i.canaux = 1;
  i.pixels.assign(static_cast<std::size_t>(w * h), fond);
  return i;
}

// Vertical text is turned upright, which swaps width and height. The page corner then lands on the
// last column for upward text (299 = 300 - 1) or on the last row for downward text (199 = 200 -
// 1).
TEST(Zone, MappingTable) {
  // A rendered region 200 x 300 pixels whose corner is the page point (50, 80), zoom 4.
  Image rendu = gris(200, 300);
  rendu.pixels[0] = 0;  // top-left pixel marks where the corner goes
  struct Cas {
    Sens sens;
    Point coin;  // where the region's corner lands
    int largeur, hauteur;
  };
  const Cas cas[] = {{Sens::horizontal, {0, 0}, 200, 300},
                     {Sens::montant, {299, 0}, 300, 200},
                     {Sens::descendant, {0, 199}, 300, 200}};
  for (const Cas& c : cas) {
    // The pixels and the coordinate mapping are checked together, since turning one without the
    // other would place every later box wrongly on the page.
    Zone z = zone_depuis_rendu(rendu, 50, 80, 4.0, c.sens);
    EXPECT_EQ(z.image.largeur, c.largeur);
    EXPECT_EQ(z.image.hauteur, c.hauteur);
    EXPECT_EQ(z.depuis_page(50, 80), c.coin);
    EXPECT_EQ(z.vers_page(c.coin.x, c.coin.y), (Point{50, 80}));
    // The marked pixel sits where the mapping says.
    EXPECT_EQ(z.image.pixels[static_cast<std::size_t>(c.coin.y * z.image.largeur + c.coin.x)], 0);
    // Round trip on an inner point.
    const Point p = z.depuis_page(63.25, 101.5);
    // The inner point has fractional coordinates, so the two mappings must work on reals and not
    // snap to whole pixels; only floating-point error is tolerated.
    const Point retour = z.vers_page(p.x, p.y);
    EXPECT_NEAR(retour.x, 63.25, 1e-9);
    EXPECT_NEAR(retour.y, 101.5, 1e-9);
  }
  // Reading direction: along the text the image's u grows.
  Zone montant = zone_depuis_rendu(rendu, 50, 80, 4.0, Sens::montant);
  // Page y grows downwards, so in upward text the lower point (y = 140) is read first and must
  // have the smaller u. Downward text, checked next, is the reverse.
  EXPECT_LT(montant.depuis_page(60, 140).x, montant.depuis_page(60, 100).x);  // bottom-to-top
  Zone descendant = zone_depuis_rendu(rendu, 50, 80, 4.0, Sens::descendant);
  EXPECT_LT(descendant.depuis_page(60, 100).x, descendant.depuis_page(60, 140).x);
}

// With S = 10 the box grows by 22 points at both ends of the text and by 11 across it, so the
// larger margin moves to y for vertical text. In the last case 5 - 22 and 995 + 22 are cut to 0
// and 1000, while 15 + 11 = 26 stays.
TEST(Zone, RegionWidenedAlongTheReadingDirectionAndClamped) {
  EXPECT_EQ(region_de({100, 100, 120, 110}, Sens::horizontal, 10, 1000, 1000),
            (std::array<double, 4>{78, 89, 142, 121}));
  EXPECT_EQ(region_de({100, 100, 110, 120}, Sens::montant, 10, 1000, 1000),
            (std::array<double, 4>{89, 78, 121, 142}));
  EXPECT_EQ(region_de({5, 5, 995, 15}, Sens::horizontal, 10, 1000, 1000),
            (std::array<double, 4>{0, 0, 1000, 26}));
}

// Black rectangles on a white zone image stand for characters.
struct Dessin {
  Image image = gris(600, 200);
  // Fills columns x0 to x1 - 1 and rows y0 to y1 - 1, so a block from 80 to 124 is exactly 44
  // pixels high. Coordinates must stay within the 600 x 200 canvas. Returning the drawing lets
  // calls be chained.
  Dessin& bloc(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        image.pixels[static_cast<std::size_t>(y * image.largeur + x)] = 0;
    return *this;
  }
  // The page origin is pixel (0, 0) and nothing is turned, so a page point is simply the pixel
  // divided by 5.5.
  Zone zone() const { return zone_depuis_rendu(image, 0, 0, 5.5, Sens::horizontal); }
};

// The deviations are 22 pixels high, half a digit, one row above and one below the middle of the
// digits. That layout separates them from the dimension line, whose top and bottom must come from
// the digits alone.
TEST(LignesZone, DimensionGroupAndStackedDeviations) {
  // S = 10, zoom 5.5: digits 44 pixels high. "50" then "+0.1" over "-0.2" at half height.
  Dessin d;
  d.bloc(100, 80, 126, 124).bloc(130, 80, 156, 124);           // 5 0
  d.bloc(162, 74, 174, 96).bloc(178, 74, 190, 96);             // upper deviation
  d.bloc(162, 106, 174, 128).bloc(178, 106, 190, 128);         // lower deviation
  d.bloc(20, 150, 580, 153);                                   // dimension line: dropped
  // The click is at pixel (110, 101.75), inside the first digit, from which the group grows.
  auto l = lignes_de(d.zone(), 10, {20, 18.5}, std::nullopt);  // click near "5"
  ASSERT_TRUE(l);
  EXPECT_EQ(l->H, 44);
  EXPECT_EQ(l->groupe.size(), 2u);
  EXPECT_EQ(l->cote.size(), 2u);
  EXPECT_EQ(l->ecart_haut, (std::vector<Tache>{{162, 74, 174, 96}, {178, 74, 190, 96}}));
  EXPECT_EQ(l->ecart_bas, (std::vector<Tache>{{162, 106, 174, 128}, {178, 106, 190, 128}}));
  EXPECT_EQ(l->haut, 80);
  EXPECT_EQ(l->bas, 124);
}

// The small blocks are 30 pixels high and stand on the same baseline, 124, as the digits. They
// join the line to be read (five blots) but not the group, which keeps the three full-height ones.
TEST(LignesZone, InlineToleranceJoinsTheDimensionLine) {
  // "Ø10" then a small "±0.1" on the same level: no stacked pair, one line.
  Dessin d;
  d.bloc(100, 80, 130, 124).bloc(134, 80, 160, 124).bloc(164, 80, 190, 124);
  d.bloc(200, 94, 216, 124).bloc(220, 94, 236, 124);
  auto l = lignes_de(d.zone(), 10, {30, 18}, std::nullopt);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->groupe.size(), 3u);
  EXPECT_EQ(l->cote.size(), 5u);
  EXPECT_TRUE(l->ecart_haut.empty());
  EXPECT_TRUE(l->ecart_bas.empty());
}

// Neither 2-pixel specks nor a stroke 540 pixels long and 3 high can be characters, so there is no
// result at all instead of an empty one.
TEST(LignesZone, NothingPlausibleGivesNothing) {
  Dessin vide;
  EXPECT_FALSE(lignes_de(vide.zone(), 10, {10, 10}, std::nullopt));
  Dessin specks;  // specks and one long stroke only
  specks.bloc(10, 10, 12, 12).bloc(50, 50, 590, 53);
  EXPECT_FALSE(lignes_de(specks.zone(), 10, {10, 10}, std::nullopt));
}

TEST(LignesZone, CoveringBoxTakesTheFarCharactersOfTheRow) {
  // Two digits far apart on one row: growth alone stops, the covering box joins them.
  Dessin d;
  d.bloc(100, 80, 126, 124).bloc(300, 80, 326, 124);
  auto seul = lignes_de(d.zone(), 10, {20, 18}, std::nullopt);
  ASSERT_TRUE(seul);
  EXPECT_EQ(seul->groupe.size(), 1u);
  // In pixels the covering box spans 82.5 to 341 across and 55 to 137.5 down, so it holds both
  // digits despite the 174-pixel gap between them.
  auto couvert = lignes_de(d.zone(), 10, {20, 18}, std::array<double, 4>{15, 10, 62, 25});
  ASSERT_TRUE(couvert);
  EXPECT_EQ(couvert->groupe.size(), 2u);
}

TEST(LignesZone, WideningAtTheEndsTheLinesReach) {
  Dessin d;
  // The last digit stops 10 pixels short of the 600-pixel edge, close enough to suggest that the
  // text was cut there. The left end is far from its edge and must not be widened.
  d.bloc(560, 80, 590, 124).bloc(530, 80, 556, 124);  // reaches the right edge
  Zone z = d.zone();
  auto l = lignes_de(z, 10, {100, 18}, std::nullopt);
  ASSERT_TRUE(l);
  const std::array<double, 4> boite{40, 10, 90, 30};
  // Only the reached end moves, by 30 points, three times S: 90 becomes 120, or 100 when the page
  // is that narrow.
  EXPECT_EQ(boite_elargie(boite, z, *l, 10, 1000, 1000), (std::array<double, 4>{40, 10, 120, 30}));
  EXPECT_EQ(boite_elargie(boite, z, *l, 10, 100, 1000), (std::array<double, 4>{40, 10, 100, 30}));
  // Vertical zones: the image's right end is the box's top (bottom-to-top) or bottom.
  Zone montant = z;
  // Changing the direction alone is enough, because the same lines now reach another side of the
  // page box. Upwards, 10 - 30 is cut to 0; downwards, 30 + 30 gives 60.
  montant.sens = Sens::montant;
  EXPECT_EQ(boite_elargie(boite, montant, *l, 10, 1000, 1000),
            (std::array<double, 4>{40, 0, 90, 30}));
  Zone descendant = z;
  descendant.sens = Sens::descendant;
  EXPECT_EQ(boite_elargie(boite, descendant, *l, 10, 1000, 1000),
            (std::array<double, 4>{40, 10, 90, 60}));
}

// The sign is recognised from component shapes alone, before any text is considered. The bar must
// lie under the cross and close to it: 4 pixels below is accepted, 26 is not.
TEST(SignePm, ShapeOfThePlusMinusSign) {
  const double H = 44, haut = 80, bas = 124;
  const Tache chiffre{100, 80, 126, 124};
  const Tache croix{130, 88, 160, 114};    // 30 x 26
  const Tache barre{130, 118, 160, 122};   // flat, just below the cross
  // At 26 x 34 the blot has the width of the digit, so its top, 8 pixels below the digit's, is
  // what tells it apart; the last row raises it to full height and the sign disappears.
  const Tache soudure{130, 88, 156, 122};  // one blot, taller than wide, lower than a digit
  struct Cas {
    std::vector<Tache> ligne;
    SignePm attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {{chiffre, croix, barre}, SignePm::net, "cross above a bar"},
      {{chiffre, barre, croix}, SignePm::net, "order of the components does not matter"},
      {{chiffre, croix}, SignePm::aucun, "cross without bar"},
      {{chiffre, croix, Tache{130, 140, 160, 144}}, SignePm::aucun, "bar too far below"},
      {{chiffre, croix, Tache{200, 118, 230, 122}}, SignePm::aucun, "bar beside, not under"},
      {{chiffre, soudure}, SignePm::soude, "fused sign"},
      {{chiffre, Tache{130, 80, 156, 124}}, SignePm::aucun, "a digit-high blot is a digit"},
  };
  for (const Cas& c : cas) EXPECT_EQ(signe_pm(c.ligne, H, haut, bas), c.attendu) << c.raison;
}

// A "+" is turned into "±" only if it is the sole one, since with two nothing tells which of them
// the shape belongs to. A missing sign is added only for a separate cross and bar, which is
// stronger evidence than a single blot.
TEST(TexteCote, PlusMinusRepair) {
  struct Cas {
    Morceaux mots;
    SignePm pm;
    std::vector<std::string> attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {{{0, "Ø10"}, {50, "+0.1"}}, SignePm::net, {"Ø10", "±0.1"}, "one + with the shape: ±"},
      {{{0, "Ø10"}, {50, "+0.1"}}, SignePm::soude, {"Ø10", "±0.1"}, "fused shape too"},
      {{{0, "Ø10"}, {50, "0.1"}}, SignePm::net, {"Ø10", "±0.1"}, "separate sign lost by OCR"},
      {{{0, "Ø10"}, {50, "0.1"}}, SignePm::soude, {"Ø10", "0.1"}, "a fused mark never adds a sign"},
      {{{0, "Ø10"}, {50, "+0.1"}, {90, "+0.2"}}, SignePm::net, {"Ø10", "+0.1", "+0.2"}, "two +"},
      {{{0, "Ø10"}, {50, "+0.1"}}, SignePm::aucun, {"Ø10", "+0.1"}, "no shape: unchanged"},
      {{{50, "+0.1"}, {0, "Ø10"}}, SignePm::aucun, {"Ø10", "+0.1"}, "sorted by left edge"},
      {{{0, "Ø10+0.1"}}, SignePm::net, {"Ø10±0.1"}, "inside a word"},
  };
  for (const Cas& c : cas) EXPECT_EQ(texte_cote(c.mots, c.pm), c.attendu) << c.raison;
  // Keys serve to compare readings, not to display them: comma and point are equal, words are
  // joined and case is dropped.
  EXPECT_EQ(cle({"12,5"}), cle({"12.5"}));
  EXPECT_EQ(cle({"M6", "X"}), "m6x");
}

// Board readings given in order; counts how many were awaited.
struct Planches {
  explicit Planches(std::vector<LecturePlanche> l) : lectures(std::move(l)) {}
  std::vector<LecturePlanche> lectures;
  // Highest board index requested plus one, which equals the number of boards read when they are
  // requested in order.
  int lues = 0;
  // The returned function keeps a pointer to this object, so the Planches must outlive the call to
  // accorder.
  std::function<LecturePlanche(int)> lire() {
    return [this](int k) {
      lues = std::max(lues, k + 1);
      return lectures[static_cast<std::size_t>(k)];
    };
  }
};

// A board without a deviation pair, as opposed to the overload below, where a pair was looked for
// and either half may be missing.
LecturePlanche planche(std::vector<std::string> cote) { return {std::move(cote), std::nullopt}; }
LecturePlanche planche(std::vector<std::string> cote, std::optional<std::string> haut,
                       std::optional<std::string> bas) {
  return {std::move(cote), std::pair{std::move(haut), std::move(bas)}};
}

// A third board is read only when the first two disagree on the dimension or, if deviations are
// expected, on them. If no two dimensions agree, the first is kept and marked uncertain;
// deviations without a majority are dropped and flagged unreadable.
TEST(Accorder, VoteOfTheBoards) {
  struct Cas {
    const char* raison;
    std::vector<LecturePlanche> lectures;
    bool avec_ecarts;
    int lues;
    std::vector<std::string> cote;
    bool incertain;
    std::optional<EcartsEmpiles> ecarts;
    bool illisible;
  };
  // Deviations are voted on as whole pairs. In the row where all three differ, "+0.1" and "-0.2"
  // each appear twice, yet no pair does, so no value is pieced together from different boards.
  const Cas cas[] = {
      {"12,5 and 12.5 agree: no third board",
       {planche({"12,5"}), planche({"12.5"}), planche({"99"})},
       false,
       2,
       {"12,5"},
       false,
       std::nullopt,
       false},
      {"12 and 13, then 12",
       {planche({"12"}), planche({"13"}), planche({"12"})},
       false,
       3,
       {"12"},
       false,
       std::nullopt,
       false},
      {"12, 13 and 15: uncertain, the first",
       {planche({"12"}), planche({"13"}), planche({"15"})},
       false,
       3,
       {"12"},
       true,
       std::nullopt,
       false},
      {"first empty, two agree",
       {planche({}), planche({"12"}), planche({"12"})},
       false,
       3,
       {"12"},
       false,
       std::nullopt,
       false},
      {"deviations agreed by two of three",
       {planche({"50"}, "+0.1", "-0.2"), planche({"50"}, "+0.1", std::nullopt),
        planche({"50"}, "+0.1", "-0.2")},
       true,
       3,
       {"50"},
       false,
       EcartsEmpiles{"+0.1", "-0.2"},
       false},
      {"deviations agreed by the first two",
       {planche({"50"}, "+0.1", "-0.2"), planche({"50"}, "+0.1", "-0.2"), planche({})},
       true,
       2,
       {"50"},
       false,
       EcartsEmpiles{"+0.1", "-0.2"},
       false},
      {"deviations read differently by all three",
       {planche({"50"}, "+0.1", "-0.2"), planche({"50"}, "+0.1", "-0.7"),
        planche({"50"}, "+0.7", "-0.2")},
       true,
       3,
       {"50"},
       false,
       std::nullopt,
       true},
      {"incomplete pairs never agree",
       {planche({"50"}, "+0.1", std::nullopt), planche({"50"}, "+0.1", std::nullopt),
        planche({"50"}, std::nullopt, "-0.2")},
       true,
       3,
       {"50"},
       false,
       std::nullopt,
       true},
  };
  for (const Cas& c : cas) {
    Planches p{c.lectures};
    auto a = accorder(p.lire(), c.avec_ecarts);
    ASSERT_TRUE(a) << c.raison;
    // Checks the cost as well as the answer: a needless third reading would leave the result right
    // but fail here.
    EXPECT_EQ(p.lues, c.lues) << c.raison;
    EXPECT_EQ(a->cote, c.cote) << c.raison;
    EXPECT_EQ(a->incertain, c.incertain) << c.raison;
    EXPECT_EQ(a->ecarts, c.ecarts) << c.raison;
    EXPECT_EQ(a->tolerance_illisible, c.illisible) << c.raison;
  }
  // Three empty readings agree with each other, but that must not count as a dimension.
  Planches vides{{planche({}), planche({}), planche({})}};
  EXPECT_FALSE(accorder(vides.lire(), false));
}

// The width of each blot estimates how many characters it holds, one per 0.85 H. The text must
// have that many, with a difference of one allowed when it contains a letter, as "M2" shows
// against three seen.
TEST(Coherent, CharactersReadAgainstCharactersSeen) {
  const double H = 44;
  // 40 / 37.4 rounds to 1, 90 / 37.4 to 2: three characters seen.
  const std::vector<Tache> groupe = {{0, 0, 40, 44}, {50, 0, 140, 44}};
  EXPECT_TRUE(coherent({"Ø12"}, SignePm::aucun, groupe, H));
  EXPECT_FALSE(coherent({"12"}, SignePm::aucun, groupe, H));
  EXPECT_TRUE(coherent({"M2"}, SignePm::aucun, groupe, H));     // a letter: allowance 1
  EXPECT_FALSE(coherent({"1234"}, SignePm::aucun, groupe, H));  // digits only: no allowance
  EXPECT_TRUE(coherent({"1±2"}, SignePm::soude, groupe, H));    // a fused sign counts
  EXPECT_FALSE(coherent({"1±"}, SignePm::aucun, groupe, H));
  // H = 40: a component 85 wide is 2.5 characters, rounded half to even to 2; one
  // 17 wide is 0.5, rounded to 0 and counted as 1.
  EXPECT_TRUE(coherent({"12"}, SignePm::aucun, {{0, 0, 85, 40}}, 40));
  // This row fixes the rounding: rounding 2.5 up would give three characters seen and wrongly
  // accept "123".
  EXPECT_FALSE(coherent({"123"}, SignePm::aucun, {{0, 0, 85, 40}}, 40));
  EXPECT_TRUE(coherent({"1"}, SignePm::aucun, {{0, 0, 17, 40}}, 40));
}

TEST(Recomposer, LineAloneOnACleanCanvasAtTheBoardHeight) {
  Image image = gris(100, 60, 128);  // grey background must not leak outside the components
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 20; ++x) image.pixels[static_cast<std::size_t>(y * 100 + x)] = 0;
  // The margin makes the source 32 x 22 pixels, and the scale of 2.2 gives 70.4 x 48.4, hence 70 x
  // 48. The scale comes from the height of the union without its margin, so the characters
  // themselves reach the 44 pixels asked for.
  Image r = recomposer(image, {{10, 10, 20, 30}, {30, 10, 40, 20}}, 44);
  // Union 30 x 20 plus a pixel on each side, scaled by 44 / 20.
  EXPECT_EQ(r.largeur, 70);
  EXPECT_EQ(r.hauteur, 48);
  EXPECT_EQ(r.canaux, 1);
  EXPECT_GT(r.pixels[0], 240);                                      // the canvas corner stays white
  // Output pixel (10, 20) comes from about (13, 18) in the source once the scale and margin are
  // undone, well inside the black block. The thresholds leave room for the smoothing of the
  // resize.
  EXPECT_LT(r.pixels[static_cast<std::size_t>(20 * 70 + 10)], 40);  // inside the first component
}

}  // namespace
}  // namespace dorvane::relecture::detail
