// Cell references and date serial numbers.

#include <gtest/gtest.h>

#include "xlsx/classeur.hpp"

namespace dorvane::xlsx {
namespace {

// Both directions are checked at the points where a letter is added: one and two letters cover 26
// + 676 = 702 columns, so 703 is AAA.
TEST(Adresses, ColumnsAndCells) {
  struct Cas {
    int colonne;
    const char* lettres;
  };
  const Cas colonnes[] = {
      {1, "A"}, {13, "M"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}, {COLONNES_MAX, "XFD"}};
  for (const Cas& c : colonnes) {
    EXPECT_EQ(lettre_colonne(c.colonne), c.lettres);
    EXPECT_EQ(numero_colonne(c.lettres), c.colonne);
  }
  // An Adresse holds the row first and then the column, so M36 is {36, 13}.
  EXPECT_EQ(lire_adresse("$M$36"), (Adresse{36, 13})) << "dollar signs are ignored";
  EXPECT_EQ(lire_adresse("b12"), (Adresse{12, 2}));
  EXPECT_EQ(texte_adresse({6, 1}), "A6");
  EXPECT_EQ(lire_plage("M5:A1"), (Plage{{1, 1}, {5, 13}})) << "corners are put in order";
  EXPECT_EQ(lire_plage("C4"), (Plage{{4, 3}, {4, 3}}));
  EXPECT_EQ(texte_plage({{4, 3}, {4, 3}}), "C4");
  EXPECT_EQ(texte_plage({{1, 1}, {1, 9}}), "A1:I1");

  // XFE1 and A1048577 lie one column and one row past the sheet's limits. Both readers must return
  // nothing rather than a partial result.
  const char* invalides[] = {"", "A", "12", "A0", "XFE1", "A1048577", "A1B", "1A", "A-1", "A1:"};
  for (const char* texte : invalides) {
    EXPECT_EQ(lire_adresse(texte), std::nullopt) << texte;
    EXPECT_EQ(lire_plage(texte), std::nullopt) << texte;
  }
}

TEST(Adresses, DateSerialNumbers) {
  struct Cas {
    Date date;
    std::int64_t serie;
    const char* raison;
  };
  // Spreadsheets count a 29 February 1900 that never existed, as serial 60, so 1 March is 61.
  const Cas cas[] = {
      {{1900, 3, 1}, 61, "first day the count agrees with the calendar"},
      {{1970, 1, 1}, 25569, "the Unix epoch"},
      {{2000, 2, 29}, 36585, "a leap day"},
      {{2024, 12, 31}, 45657, "end of a leap year"},
  };
  for (const Cas& c : cas) EXPECT_EQ(numero_de_serie(c.date), c.serie) << c.raison;
}

}  // namespace
}  // namespace dorvane::xlsx
