// Random inputs for the token grouping and the assembly: whatever the text layer
// or a stored page holds, they end, and what they return keeps its invariants.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"
#include "lecture/assemblage.hpp"
#include "lecture/jetons.hpp"

namespace dorvane {
namespace {

// The second random test starts from GRAINE + 1, so the two tests draw different sequences.
constexpr unsigned GRAINE = 20261221;
constexpr int LISTES = 3000;

// Wraps one generator behind short drawing helpers. Each draw advances the shared state, so
// adding, removing or reordering a call changes all the cases that follow it in the same test.
class Hasard {
 public:
  explicit Hasard(unsigned graine) : gen_(graine) {}
  double reel(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
  // Both bounds can be drawn, unlike reel, which excludes hi.
  int entier(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool pile(double p = 0.5) { return reel(0, 1) < p; }
  template <class T>
  const T& parmi(const std::vector<T>& v) {
    // The vector must not be empty, since the index range would then be 0 to -1. The result refers
    // into v, so with a temporary vector it has to be copied within the same expression.
    return v[static_cast<std::size_t>(entier(0, static_cast<int>(v.size()) - 1))];
  }

  // A coordinate: mostly on a page, sometimes extreme (never NaN).
  double coordonnee() {
    static const std::vector<double> extremes = {0.0,
                                                 -0.0,
                                                 1e-300,
                                                 -1e-300,
                                                 1e300,
                                                 -1e300,
                                                 std::numeric_limits<double>::max(),
                                                 std::numeric_limits<double>::lowest(),
                                                 std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(),
                                                 std::numeric_limits<double>::denorm_min()};
    // Three draws in a hundred take an extreme. Adding a width of a few units to 1e300 leaves it
    // unchanged, so such a box also ends up with no extent.
    if (pile(0.03)) return parmi(extremes);
    return reel(0, 60);
  }

 private:
  std::mt19937 gen_;
};

// Beside ordinary signs, the list holds an empty text, blanks, a text of two code points and a
// byte that is not valid UTF-8.
const std::vector<std::string> LETTRES = {"1", "2", "5", "0", ".", ",", "+", "-",  "Ø",  "±",
                                          "x", "n", "a", "H", "7", " ", "",  "\t", "ab", "\xff"};

// Builds one glyph, sometimes derived from those already drawn in deja. The fields are drawn
// independently, so box, advance and matrix may contradict each other.
CaracterePdf caractere_au_hasard(Hasard& h, const std::vector<CaracterePdf>& deja) {
  // The emptiness test comes first because parmi cannot draw from an empty list.
  if (!deja.empty() && h.pile(0.1)) {
    // The same glyph again, at the same place or a hair away.
    CaracterePdf c = h.parmi(deja);
    // Half of the copies stay exactly in place and the others move by 0.1, so that both exact and
    // near duplicates reach the grouping.
    if (h.pile()) {
      c.x0 += 0.1;
      c.x1 += 0.1;
    }
    return c;
  }
  CaracterePdf c;
  c.text = h.parmi(LETTRES);
  c.fontname = h.pile(0.2) ? "GDT" : "Helvetica";
  c.upright = h.pile(0.8);
  if (h.pile(0.8)) {
    // Most angles lie within half a degree of a multiple of 90, so glyphs of nearly equal
    // direction fall on either side of the grouping limits.
    double angle = h.pile(0.6) ? 90.0 * h.entier(-2, 2) + h.reel(-0.5, 0.5) : h.reel(-360, 360);
    double echelle = h.pile(0.05) ? h.coordonnee() : h.reel(0.5, 3);
    // A zero scale leaves a matrix that is present but gives no direction and no size.
    if (h.pile(0.03)) echelle = 0;
    // Only the first two entries, the image of the horizontal axis, carry the angle and the scale.
    // The factor converts degrees to radians.
    c.matrix = std::array<double, 6>{echelle * std::cos(angle * 0.0174532925),
                                     echelle * std::sin(angle * 0.0174532925),
                                     0,
                                     0,
                                     0,
                                     0};
  }
  c.adv = h.pile(0.3) ? 0.0 : (h.pile(0.05) ? h.coordonnee() : h.reel(-1, 8));
  c.x0 = h.coordonnee();
  c.top = h.coordonnee();
  // A negative width gives a box whose right edge lies left of its left edge, and zero gives one
  // without extent. The height is drawn the same way.
  double largeur = h.pile(0.05) ? 0.0 : h.reel(-1, 12);
  double hauteur = h.pile(0.05) ? 0.0 : h.reel(-1, 12);
  // Two times in a hundred the far edge ignores the near one, which gives boxes that are inverted,
  // enormous or infinite.
  c.x1 = h.pile(0.02) ? h.coordonnee() : c.x0 + largeur;
  c.bottom = h.pile(0.02) ? h.coordonnee() : c.top + hauteur;
  return c;
}

// Gives the upper limit for the text that grouping may return. A glyph counts with all its code
// points unless they are all blank: "ab" adds 2, while a space or an empty text adds 0. Duplicates
// are counted too, so this is a limit and not an exact figure.
std::size_t points_non_blancs(const std::vector<CaracterePdf>& chars) {
  std::size_t n = 0;
  for (const CaracterePdf& c : chars) {
    std::u32string points = decoder_utf8(c.text);
    bool blanc = true;
    for (char32_t p : points) blanc = blanc && est_espace(p);
    if (!blanc) n += points.size();
  }
  return n;
}

// Checks the properties that must hold for any input: ids, finite geometry, angle range, order and
// amount of text. The assertions return from this function alone, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void verifier_jetons(const std::vector<Jeton>& js, std::size_t points_max) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < js.size(); ++i) {
    const Jeton& j = js[i];
    // The id is the position in the returned list.
    ASSERT_EQ(j.id, static_cast<long long>(i));
    points += decoder_utf8(j.text).size();
    for (double v : j.bbox) ASSERT_TRUE(std::isfinite(v));
    ASSERT_TRUE(std::isfinite(j.c[0]) && std::isfinite(j.c[1]));
    ASSERT_TRUE(std::isfinite(j.l));
    ASSERT_GE(j.s, 0.0);
    // The interval is open at -180, so upside-down text has one spelling, 180.
    ASSERT_TRUE(j.a > -180.0 && j.a <= 180.0) << j.a;
    if (i > 0) {
      // The order uses the top edge rounded to one decimal, then the left edge. Tops of 100.04 and
      // 100.02 both round to 100.0, so the left edge decides, and comparing the raw values here
      // would reject a correct order.
      double y_avant = arrondi(js[i - 1].bbox[1], 1), y = arrondi(j.bbox[1], 1);
      ASSERT_TRUE(y_avant < y || (y_avant == y && js[i - 1].bbox[0] <= j.bbox[0]));
    }
  }
  ASSERT_LE(points, points_max) << "characters are never invented";
}

// Draws a token directly, without passing through the grouping, to reach states such as a negative
// size or an empty text that assembly may meet in stored records.
Jeton jeton_au_hasard(Hasard& h, long long id) {
  static const std::vector<std::string> textes = {"Ø20", "+0.1", "-0.2", "5",    "±0.05", "H7",
                                                  "2x",  "",     "0",    "−0,1", "A"};
  static const std::vector<double> angles = {0, 90, -90, 180, 30, -150, 2, 89};
  Jeton j;
  j.text = h.parmi(textes);
  double x0 = h.reel(0, 80), y0 = h.reel(0, 80);
  double w = h.pile(0.05) ? 0.0 : h.reel(0, 20), ht = h.pile(0.05) ? 0.0 : h.reel(0, 12);
  // One token in a hundred lies far off the page, so distances within one list differ by many
  // orders of magnitude.
  if (h.pile(0.01)) x0 = 1e12;
  j.bbox = {x0, y0, x0 + w, y0 + ht};
  j.a = h.pile(0.8) ? h.parmi(angles) : h.reel(-179.9, 180);
  // The size normally equals the box height. The rare values make it zero, negative, tiny or huge,
  // and a huge size also widens the click reach tested below.
  j.s = h.pile(0.05) ? h.parmi(std::vector<double>{0.0, -3.0, 1e-300, 1e6}) : ht;
  // The centre is moved by up to 1 on each axis, so code that takes it for the middle of the box
  // gets a different value.
  j.c = {x0 + w / 2 + h.reel(-1, 1), y0 + ht / 2 + h.reel(-1, 1)};
  j.l = h.pile(0.05) ? 0.0 : w;
  j.id = id;
  return j;
}

// ids holds the ids of the input tokens; an assembly may refer only to those, and to each at most
// once.
void verifier_assemblage(const Assemblage& a, const std::set<long long>& ids) {
  std::set<long long> vus;
  for (const auto& id : a.mots) {
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(ids.count(*id));
    ASSERT_TRUE(vus.insert(*id).second) << "a token is used once";
  }
  // When deviations are present they account for two used tokens that have no entry in textes.
  // Three texts with deviations therefore mean five ids.
  ASSERT_EQ(a.textes.size() + (a.ecarts ? 2 : 0), a.mots.size());
  for (double v : a.bbox) ASSERT_TRUE(std::isfinite(v));
}

TEST(JetonsAuHasard, RandomCharacterListsGroupWithoutFault) {
  Hasard h(GRAINE);
  for (int n = 0; n < LISTES; ++n) {
    std::vector<CaracterePdf> chars;
    int taille = h.entier(0, 40);
    for (int k = 0; k < taille; ++k) chars.push_back(caractere_au_hasard(h, chars));
    // One offset in ten comes from coordonnee, so the shift itself may be huge or infinite while
    // the resulting tokens must stay finite.
    double dx = h.pile(0.1) ? h.coordonnee() : 0.0, dy = h.pile(0.1) ? h.coordonnee() : 0.0;
    std::vector<Jeton> js = jetons(chars, dx, dy);
    ASSERT_NO_FATAL_FAILURE(verifier_jetons(js, points_non_blancs(chars))) << "list " << n;
  }
}

// Half of the pages come out of jetons and half are drawn token by token. Both entry points are
// then compared with a direct scan of the same tokens.
TEST(JetonsAuHasard, RandomPagesAssembleWithoutFault) {
  Hasard h(GRAINE + 1);
  for (int n = 0; n < LISTES; ++n) {
    std::vector<Jeton> mots;
    if (h.pile()) {
      std::vector<CaracterePdf> chars;
      int taille = h.entier(0, 40);
      for (int k = 0; k < taille; ++k) chars.push_back(caractere_au_hasard(h, chars));
      mots = jetons(chars);
    } else {
      int taille = h.entier(0, 25);
      for (int k = 0; k < taille; ++k) mots.push_back(jeton_au_hasard(h, k));
      if (!mots.empty() && h.pile(0.2)) mots.push_back(mots.front());  // a duplicate record
      // Renumbering gives the duplicated record an id of its own. Otherwise two tokens would share
      // one and the check that a token is used once would lose its meaning.
      for (std::size_t k = 0; k < mots.size(); ++k) mots[k].id = static_cast<long long>(k);
    }
    std::set<long long> ids;
    for (const Jeton& j : mots) ids.insert(*j.id);

    double x = h.reel(-10, 100), y = h.reel(-10, 100);
    std::optional<Assemblage> clic = assembler(mots, x, y);
    // Recomputes the expected answer: a click gives an assembly exactly when some token box lies
    // within reach, the reach being the larger of a fixed distance and a multiple of the token
    // size.
    bool a_portee = false;
    for (const Jeton& j : mots)
      a_portee = a_portee || lecture::detail::dist_boite(j.bbox, x, y) <=
                                 std::max(PORTEE_CLIC, PORTEE_CLIC_HAUTEUR * j.s);
    ASSERT_EQ(clic.has_value(), a_portee) << "page " << n;
    if (clic) {
      ASSERT_NO_FATAL_FAILURE(verifier_assemblage(*clic, ids)) << "page " << n;
    }

    double x0 = h.reel(-10, 100), y0 = h.reel(-10, 100);
    // The added lengths are not negative, so the corners stay in order.
    double x1 = x0 + h.reel(0, 60), y1 = y0 + h.reel(0, 60);
    std::optional<Assemblage> zone = assembler_zone(mots, x0, y0, x1, y1);
    // Tokens that overlap the zone, in list order. The comparisons are strict, so a box ending at
    // x = 10 is outside a zone that starts at 10.
    std::vector<std::optional<long long>> dedans;
    for (const Jeton& j : mots)
      if (j.bbox[0] < x1 && j.bbox[2] > x0 && j.bbox[1] < y1 && j.bbox[3] > y0)
        dedans.push_back(j.id);
    ASSERT_EQ(zone.has_value(), !dedans.empty()) << "page " << n;
    if (zone) {
      // Comparing the vectors checks the order as well: a zone reports its ids in list order,
      // whereas the click in HugeCounts expects reading order.
      ASSERT_EQ(zone->mots, dedans) << "page " << n;
      ASSERT_NO_FATAL_FAILURE(verifier_assemblage(*zone, ids)) << "page " << n;
    }
  }
}

TEST(JetonsAuHasard, HugeCounts) {
  // Twenty thousand characters on two hundred lines of text.
  std::vector<CaracterePdf> page;
  for (int ligne = 0; ligne < 200; ++ligne)
    for (int k = 0; k < 100; ++k) {
      CaracterePdf c;
      c.text = std::string(1, static_cast<char>('0' + k % 10));
      // The tenth character ends at 70 and the eleventh starts at 74. That gap of 4 exceeds 0.19 x
      // 10 = 1.9, so each line splits into ten words, and 200 lines give the 2000 tokens expected
      // below.
      c.x0 = 10.0 + 6 * k + (k / 10) * 4;  // a word every ten characters
      c.x1 = c.x0 + 6;
      c.top = 20.0 * ligne;
      c.bottom = c.top + 10;
      page.push_back(c);
    }
  std::vector<Jeton> js = jetons(page);
  ASSERT_EQ(js.size(), 2000u);
  EXPECT_EQ(js[0].text, "0123456789");
  ASSERT_NO_FATAL_FAILURE(verifier_jetons(js, page.size()));

  // The same glyph twenty thousand times at one place is one character.
  std::vector<CaracterePdf> repetee(20000, page.front());
  std::vector<Jeton> une = jetons(repetee);
  ASSERT_EQ(une.size(), 1u);
  EXPECT_EQ(une[0].text, "0");

  // A line of three thousand tokens listed from its far end: the line grows one
  // token per pass and still takes them all.
  std::vector<Jeton> rangee;
  // Boxes are 8 wide and 10 apart. The leftmost one comes last in the list and has id 2999.
  for (int k = 2999; k >= 0; --k) {
    double x0 = 10.0 * k;
    rangee.push_back(Jeton{"5",
                           {x0, 100, x0 + 8, 110},
                           0.0,
                           10.0,
                           {x0 + 4, 105},
                           8.0,
                           static_cast<long long>(2999 - k)});
  }
  // The click hits the centre of the leftmost token, so the whole row has to be gathered from one
  // end.
  std::optional<Assemblage> a = assembler(rangee, 4, 105);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->textes.size(), 3000u);
  EXPECT_EQ(a->mots.front(), 2999) << "reading order, not list order";
  // The last box ends at 29998, so the zone covers the entire row.
  std::optional<Assemblage> z = assembler_zone(rangee, 0, 0, 30000, 200);
  ASSERT_TRUE(z.has_value());
  EXPECT_EQ(z->textes.size(), 3000u);
}

}  // namespace
}  // namespace dorvane
