/*
 * Checks arrondi against a table of value, number of decimals and expected result, chosen around
 * exact halves and decimals that binary cannot store exactly.
 */
#include "commun/arrondi.hpp"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

struct Cas {
  double valeur;
  int decimales;
  double attendu;
  const char* raison;
};

TEST(Arrondi, HalvesToEvenOfTheStoredValue) {
  const Cas cas[] = {
      {0.125, 2, 0.12, "exact half goes to the even neighbour"},
      {0.375, 2, 0.38, "exact half goes to the even neighbour (up)"},
      {2.675, 2, 2.67, "2.675 is stored below the half"},
      {1.005, 2, 1.0, "1.005 is stored below the half"},
      {15.25, 1, 15.2, "15.25 is exact: even neighbour"},
      {-2.5, 0, -2.0, "negative half"},
      {49.9, 4, 49.9, "already short"},
      {-0.001, 2, 0.0, "no negative zero"},
  };
  // The comparison is exact, without tolerance: 15.25 must give the same double as the literal
  // 15.2.
  for (const Cas& c : cas) EXPECT_EQ(arrondi(c.valeur, c.decimales), c.attendu) << c.raison;
}

}  // namespace
}  // namespace dorvane
