/*
 * Checks ecarts_iso286, which takes a diameter in millimetres, a tolerance letter and a grade and
 * returns the lower and upper deviations, or nothing when it has no answer. Three tests run
 * hand-written expectations through verifier, with um turning the micrometre figures into the
 * millimetres the function returns. The range test also compares the range index given by
 * lecture::detail::plage with the row order of its own table. A last test draws random arguments
 * and checks properties of the result instead of exact values. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "lecture/iso286.hpp"

namespace dorvane {
namespace {

// Deviations in micrometres, as the standard writes them.
std::optional<std::pair<double, double>> um(double bas, double haut) {
  // Dividing by 1000 may leave a last-bit difference from the way the tested code reaches the same
  // value, which is why verifier compares with EXPECT_DOUBLE_EQ (4 ULP) and not with plain
  // equality.
  return std::pair{bas / 1000.0, haut / 1000.0};
}

struct Cas {
  double diametre;
  const char* lettre;
  int degre;
  // Lower deviation first, then upper. An empty value means the function must decline the request,
  // which is a different expectation from a pair of zeros.
  std::optional<std::pair<double, double>> attendu;
  const char* raison;
};

// Runs a table of cases. A wrong answer about whether a result exists ends this table at once,
// because ASSERT returns from the function, while wrong numbers are reported and the loop goes on.
void verifier(const std::vector<Cas>& cas) {
  for (const Cas& c : cas) {
    const auto e = ecarts_iso286(c.diametre, c.lettre, c.degre);
    ASSERT_EQ(e.has_value(), c.attendu.has_value())
        << c.lettre << c.degre << " at " << c.diametre << ": " << c.raison;
    // The assertion above has established that both sides agree, so here both are empty and there
    // is nothing to dereference.
    if (!e) continue;
    EXPECT_DOUBLE_EQ(e->first, c.attendu->first) << c.lettre << c.degre << " at " << c.diametre;
    EXPECT_DOUBLE_EQ(e->second, c.attendu->second) << c.lettre << c.degre << " at " << c.diametre;
  }
}

// At 20 mm the grades are IT5 = 9, IT6 = 13, IT7 = 21 and IT8 = 33. A hole letter mirrors the
// shaft letter, then adds a delta equal to the step from the grade below. For K7, k gives 2, so
// the upper deviation is -2 + (21 - 13) = 6 and the lower is 6 - 21 = -15. P7 likewise gives -22 +
// 8 = -14 and -35. K4 takes no delta, so it stays at -2 and -8.
TEST(Iso286, PositionsAt20mm) {
  verifier({
      {20, "H", 7, um(0, 21), "H"},
      {20, "h", 6, um(-13, 0), "h"},
      {20, "H", 8, um(0, 33), "H8"},
      {20, "g", 6, um(-20, -7), "g"},
      {20, "F", 7, um(20, 41), "F"},
      {20, "f", 7, um(-41, -20), "f"},
      {20, "G", 7, um(7, 28), "G"},
      {20, "e", 8, um(-73, -40), "e"},
      {20, "D", 9, um(65, 117), "D"},
      {20, "d", 9, um(-117, -65), "d"},
      {20, "JS", 7, um(-10, 10), "JS"},
      {20, "js", 6, um(-6.5, 6.5), "half micrometre"},
      {20, "K", 6, um(-11, 2), "K with delta"},
      {20, "k", 6, um(2, 15), "k"},
      {20, "K", 7, um(-15, 6), "K7"},
      {20, "k", 8, um(0, 33), "k above grade 7"},
      {20, "M", 7, um(-21, 0), "M"},
      {20, "m", 6, um(8, 21), "m"},
      {20, "N", 7, um(-28, -7), "N"},
      {20, "n", 6, um(15, 28), "n"},
      {20, "N", 9, um(-52, 0), "N above 8"},
      {20, "p", 6, um(22, 35), "p"},
      {20, "P", 7, um(-35, -14), "P with delta"},
      {20, "p", 9, um(22, 74), "p9"},
      {20, "P", 9, um(-74, -22), "P above 7"},
      {20, "K", 9, std::nullopt, "K above 8"},
      {20, "K", 4, um(-8, -2), "grade 4: no delta"},
      {20, "M", 9, um(-60, -8), "M above 8"},
      {20, "c", 11, std::nullopt, "c not computed"},
      {20, "a", 11, std::nullopt, "a"},
      {20, "h", 14, std::nullopt, "grade 14"},
      {20, "h", 3, std::nullopt, "grade 3"},
      {20, "J", 7, std::nullopt, "J alone"},
      {20, "Js", 7, std::nullopt, "mixed case JS"},
      {20, "HH", 7, std::nullopt, "two letters"},
      {20, "", 7, std::nullopt, "no letter"},
      {20, "Ø", 7, std::nullopt, "not an ASCII letter"},
  });
}

// M6 at 300 mm would follow the delta rule to -20 + (32 - 23) = -11, but the expected upper
// deviation is -9, whereas at 250 mm the rule holds: -17 + (29 - 20) = -8. For JS and js an odd
// IT7 or IT11 loses its half micrometre (25 gives 12, 75 gives 37), while IT5 keeps it (9 gives
// 4.5).
TEST(Iso286, SpecialCasesAndRangeBoundaries) {
  verifier({
      {300, "M", 6, um(-41, -9), "M6 special case, 250 to 315"},
      {250, "M", 6, um(-37, -8), "250 belongs to 180 to 250"},
      {3, "H", 7, um(0, 10), "3 mm: first range"},
      {3.0001, "H", 7, um(0, 12), "just above 3 mm"},
      {500, "H", 7, um(0, 63), "500 mm: last range"},
      {500.0001, "H", 7, std::nullopt, "above 500 mm"},
      {0, "H", 7, std::nullopt, "0 mm"},
      {-5, "H", 7, std::nullopt, "negative size"},
      {2, "N", 9, um(-29, -4), "N above 8, first range"},
      {5, "N", 9, um(-30, 0), "N above 8"},
      {2, "K", 7, um(-10, 0), "first range: no delta"},
      {40, "js", 7, um(-12, 12), "odd IT7 rounded down"},
      {40, "js", 6, um(-8, 8), "even IT6"},
      {20, "JS", 12, um(-105, 105), "grade 12 halves"},
      {20, "JS", 5, um(-4.5, 4.5), "grade 5 keeps the half micrometre"},
      {5, "js", 11, um(-37, 37), "odd IT11 rounded down"},
  });
}

TEST(Iso286, RangesOfTheTables) {
  // One row per size range: its bounds, IT4..IT13, and shaft deviations d e f g k m n p.
  struct Ligne {
    // The lower bound is excluded and the upper one included, so 3 mm belongs to the first row and
    // not to the second.
    double bas, haut;
    // Indexed by grade minus 4, so it[2] is IT6.
    int it[10];
    // In the order of arbres below. The value is the deviation nearest to zero: the upper one for
    // d to g, the lower one for k to p.
    int arbre[8];
  };
  const Ligne lignes[] = {
      {0, 3, {3, 4, 6, 10, 14, 25, 40, 60, 100, 140}, {-20, -14, -6, -2, 0, 2, 4, 6}},
      {3, 6, {4, 5, 8, 12, 18, 30, 48, 75, 120, 180}, {-30, -20, -10, -4, 1, 4, 8, 12}},
      {6, 10, {4, 6, 9, 15, 22, 36, 58, 90, 150, 220}, {-40, -25, -13, -5, 1, 6, 10, 15}},
      {10, 18, {5, 8, 11, 18, 27, 43, 70, 110, 180, 270}, {-50, -32, -16, -6, 1, 7, 12, 18}},
      {18, 30, {6, 9, 13, 21, 33, 52, 84, 130, 210, 330}, {-65, -40, -20, -7, 2, 8, 15, 22}},
      {30, 50, {7, 11, 16, 25, 39, 62, 100, 160, 250, 390}, {-80, -50, -25, -9, 2, 9, 17, 26}},
      {50, 80, {8, 13, 19, 30, 46, 74, 120, 190, 300, 460}, {-100, -60, -30, -10, 2, 11, 20, 32}},
      {80, 120, {10, 15, 22, 35, 54, 87, 140, 220, 350, 540}, {-120, -72, -36, -12, 3, 13, 23, 37}},
      {120,
       180,
       {12, 18, 25, 40, 63, 100, 160, 250, 400, 630},
       {-145, -85, -43, -14, 3, 15, 27, 43}},
      {180,
       250,
       {14, 20, 29, 46, 72, 115, 185, 290, 460, 720},
       {-170, -100, -50, -15, 4, 17, 31, 50}},
      {250,
       315,
       {16, 23, 32, 52, 81, 130, 210, 320, 520, 810},
       {-190, -110, -56, -17, 4, 20, 34, 56}},
      {315,
       400,
       {18, 25, 36, 57, 89, 140, 230, 360, 570, 890},
       {-210, -125, -62, -18, 4, 21, 37, 62}},
      {400,
       500,
       {20, 27, 40, 63, 97, 155, 250, 400, 630, 970},
       {-230, -135, -68, -20, 5, 23, 40, 68}},
  };
  const char* arbres[] = {"d", "e", "f", "g", "k", "m", "n", "p"};
  int numero = 0;
  for (const Ligne& l : lignes) {
    // Three sizes per range: the first double above the excluded lower bound, the middle, and the
    // included upper bound. An off-by-one at either edge would select a neighbouring row and fail.
    for (double d : {std::nextafter(l.bas, 1e9), (l.bas + l.haut) / 2, l.haut}) {
      // numero follows the order of the rows, so a row must be inserted at the place of its range
      // in the tested table.
      EXPECT_EQ(lecture::detail::plage(d), numero) << d;
      std::vector<Cas> cas;
      // The lower deviation of H is zero, so its upper deviation shows the IT value directly.
      for (int g = 4; g <= 13; ++g) cas.push_back({d, "H", g, um(0, l.it[g - 4]), "IT"});
      for (int j = 0; j < 8; ++j) {
        const int fd = l.arbre[j];
        // The first four letters lie below the nominal size and extend downwards by IT6, the
        // others extend upwards. For 18 to 30 mm, g gives (-7 - 13, -7) = (-20, -7) and k gives
        // (2, 2 + 13) = (2, 15).
        const auto attendu = j < 4 ? um(fd - l.it[2], fd) : um(fd, fd + l.it[2]);
        cas.push_back({d, arbres[j], 6, attendu, "shaft deviation, grade 6"});
      }
      verifier(cas);
    }
    ++numero;
  }
  EXPECT_EQ(lecture::detail::plage(0.0), std::nullopt);
  EXPECT_EQ(lecture::detail::plage(500.0001), std::nullopt);
  // NaN compares false with both bounds of a range, so it has to come out as belonging to none.
  EXPECT_EQ(lecture::detail::plage(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

// The fixed seed makes a failure repeatable with the same standard library. Nothing is asserted
// about an empty result, since most random strings name no tolerance.
TEST(Iso286, RandomArgumentsNeverFail) {
  std::mt19937 gen(286);
  const double speciaux[] = {
      std::numeric_limits<double>::quiet_NaN(),  std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),  -0.0,
      std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  const int degres_speciaux[] = {INT_MIN, -1, 0, 3, 14, 99, INT_MAX};
  std::uniform_real_distribution<double> taille(-10.0, 600.0);
  std::uniform_int_distribution<int> octet(0, 255), degre(-2, 16), mode(0, 5);
  // The upper limits of special and dspecial are the last indexes of speciaux and degres_speciaux,
  // so they must follow any change in the length of those arrays.
  std::uniform_int_distribution<size_t> longueur(0, 3), special(0, 5), dspecial(0, 6);
  for (int essai = 0; essai < 50000; ++essai) {
    const double d = mode(gen) == 0 ? speciaux[special(gen)] : taille(gen);
    const int g = mode(gen) == 0 ? degres_speciaux[dspecial(gen)] : degre(gen);
    std::string lettre;
    // The length is drawn once, from 0 to 3. About two characters in three come from the 24
    // plausible letters, and the rest are arbitrary bytes, including zero and bytes outside ASCII.
    for (size_t i = longueur(gen); i > 0; --i)
      lettre += mode(gen) < 4 ? static_cast<char>("HhJSjsKkMmNnPpDdEeFfGgAz"[octet(gen) % 24])
                              : static_cast<char>(octet(gen));
    std::optional<std::pair<double, double>> e;
    ASSERT_NO_THROW(e = ecarts_iso286(d, lettre, g));
    if (e) {
      EXPECT_LT(e->first, e->second) << lettre << g << " at " << d;  // IT is never zero
      // A result is allowed only inside the supported domain. The smallest denormal is still a
      // positive size and may get one, while -0.0, the infinities and NaN may not.
      EXPECT_TRUE(d > 0 && d <= 500 && g >= 4 && g <= 13) << lettre << g << " at " << d;
    }
  }
}

}  // namespace
}  // namespace dorvane
