// Measured values read from CSV and XLSX reports, and their import against a job's balloons.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commun/archive_zip.hpp"
#include "mesures/mesures.hpp"
#include "support/dossiers.hpp"
#include "xlsx/classeur.hpp"

namespace fs = std::filesystem;

namespace dorvane::mesures {
namespace {

// Turns each cell into text with texte_de, so an expected table can be written as plain strings. A
// row is added before its cells are read and is never padded, so a short row compares as a shorter
// vector.
std::vector<std::vector<std::string>> textes(const Tableau& t) {
  std::vector<std::vector<std::string>> sortie;
  for (const auto& ligne : t.lignes) {
    sortie.emplace_back();
    for (const Saisie& c : ligne) sortie.back().push_back(texte_de(c));
  }
  return sortie;
}

// Each case compares the whole table, so a wrong separator, an extra blank row or a cell cut in
// two fails it.
TEST(Csv, SeparatorsQuotesLineEndsAndEncodings) {
  struct Cas {
    const char* raison;
    std::string octets;
    std::vector<std::vector<std::string>> attendu;
  };
  // Under "blank rows", both an empty line and a line holding just ";" disappear, and the last row
  // counts although no line end follows it. The Windows-1252 literal is cut after \xE9 because a
  // hex escape swallows every hex digit that follows, and the next letter is an e.
  const Cas cas[] = {
      {"semicolons with decimal commas",
       "N;Mesure\r\n1;12,5\r\n2;3\r\n",
       {{"N", "Mesure"}, {"1", "12,5"}, {"2", "3"}}},
      {"commas with quoted decimal commas",
       "N,Mesure\n1,\"12,5\"\n",
       {{"N", "Mesure"}, {"1", "12,5"}}},
      {"tabs", "N\tMesure\n7\t0.25\n", {{"N", "Mesure"}, {"7", "0.25"}}},
      {"a quoted quote and a line break inside quotes",
       "N;Note\n1;\"dit \"\"bon\"\"\nsuite\"\n",
       {{"N", "Note"}, {"1", "dit \"bon\"\nsuite"}}},
      {"a byte-order mark and blank rows dropped",
       "\xEF\xBB\xBFN;M\n\n;\n3;4",
       {{"N", "M"}, {"3", "4"}}},
      {"Windows-1252 accents",
       "Rep\xE8re;Mesur\xE9"
       "e\n1;2\n",
       {{"Repère", "Mesurée"}, {"1", "2"}}},
      {"a short row", "N;M;X\n1\n", {{"N", "M", "X"}, {"1"}}},
  };
  for (const Cas& c : cas) EXPECT_EQ(textes(lire_csv(c.octets)), c.attendu) << c.raison;
  // Row numbers count the file's lines, a quoted line break included.
  const Tableau t = lire_csv("N;M\n\n1;\"a\nb\"\n2;3\n");
  EXPECT_EQ(t.numeros, (std::vector<std::size_t>{1, 3, 5}));
}

TEST(Csv, BoundsAndDamage) {
  // An open quote at the end of the input is an error; the rest of the file is not taken as one
  // long cell.
  EXPECT_THROW(lire_csv("N;M\n1;\"never closed\n"), ErreurMesures);
  std::string large = "N";
  // One "N" followed by COLONNES_MAX more cells gives a row one column too wide.
  for (std::size_t i = 0; i < COLONNES_MAX; ++i) large += ";c";
  EXPECT_THROW(lire_csv(large + "\n"), ErreurMesures);
  EXPECT_THROW(lire_csv("N;" + std::string(CELLULE_MAX_OCTETS + 1, 'x') + "\n"), ErreurMesures);
  std::string long_ = "N;M\n";
  for (std::size_t i = 0; i < LIGNES_MAX; ++i) long_ += std::to_string(i + 1) + ";1\n";
  // The header does not count towards the bound: LIGNES_MAX data rows plus the header are
  // accepted, and a single further row throws.
  EXPECT_EQ(lire_csv(long_).lignes.size(), LIGNES_MAX + 1);
  EXPECT_THROW(lire_csv(long_ + "1;2\n"), ErreurMesures);
}

TEST(Colonnes, ProposedFromTheHeadersNames) {
  struct Cas {
    std::vector<std::string> entetes;
    // Positions counted from 0; nullopt means that no header was recognised for that role.
    std::optional<std::size_t> num, mesure;
  };
  // The names decide, not the order: in the last case the number column comes second. "Measured"
  // must win over its neighbours "Nominal", "Upper Tol", "Lower Tol" and "Deviation".
  const Cas cas[] = {
      {{"N° bulle", "Désignation", "Nominal", "Valeur mesurée", "Écart"}, 0, 3},
      {{"Char No.", "Nominal", "Upper Tol", "Lower Tol", "Measured", "Deviation"}, 0, 4},
      {{"Repère", "Mesure"}, 0, 1},
      {{"Balloon", "Actual"}, 0, 1},
      {{"Nominal", "Tolérance"}, std::nullopt, std::nullopt},
      {{"Mesure", "Numéro"}, 1, 0},
  };
  for (const Cas& c : cas) {
    const Colonnes col = colonnes_proposees(c.entetes);
    EXPECT_EQ(col.num, c.num) << c.entetes[0];
    EXPECT_EQ(col.mesure, c.mesure) << c.entetes[0];
  }
}

TEST(Valeurs, NumbersWithPointOrCommaOnly) {
  struct Cas {
    Saisie cellule;
    std::optional<double> attendu;
  };
  // \xE2\x88\x92 is the UTF-8 form of the minus sign U+2212, accepted like the hyphen. A text must
  // be a number as a whole: a unit, an exponent, two separators as in "1.234,5" or a comma without
  // digits gives no value instead of a partial one.
  const Cas cas[] = {
      {std::string("12,5"), 12.5},
      {std::string(" 12.5 "), 12.5},
      {std::string("-0,012"), -0.012},
      {std::string("\xE2\x88\x92"
                   "1,5"),
       -1.5},
      {std::string("+3"), 3.0},
      {std::int64_t{7}, 7.0},
      {2.25, 2.25},
      {std::string("OK"), std::nullopt},
      {std::string("12,5 mm"), std::nullopt},
      {std::string("1.234,5"), std::nullopt},
      {std::string(""), std::nullopt},
      {std::string("1e3"), std::nullopt},
      {std::string(","), std::nullopt},
  };
  for (const Cas& c : cas) EXPECT_EQ(valeur_mesuree(c.cellule), c.attendu) << texte_de(c.cellule);

  // Balloon numbers are whole and start at 1. A leading # is accepted, and so is a decimal cell
  // when it has no fraction: 12.0 gives 12, 12.5 gives nothing.
  EXPECT_EQ(numero_de_bulle(std::string("12")), 12);
  EXPECT_EQ(numero_de_bulle(std::string("#12")), 12);
  EXPECT_EQ(numero_de_bulle(12.0), 12);
  EXPECT_EQ(numero_de_bulle(12.5), std::nullopt);
  EXPECT_EQ(numero_de_bulle(std::string("12A")), std::nullopt);
  EXPECT_EQ(numero_de_bulle(std::string("0")), std::nullopt);
  EXPECT_EQ(numero_de_bulle(std::string("-3")), std::nullopt);
}

TEST(Import, FillsBalloonsAndListsWhatItCannot) {
  const Tableau t = lire_csv(
      "N;Mesure\n"
      "1;12,04\n"  // 2: filled
      "2;\n"       // 3: blank value
      "3;OK\n"     // 4: text value
      "4;5,1\n"    // 5: duplicate that agrees
      "4;5.1\n"    // 6
      "5;1\n"      // 7: duplicates that disagree
      "5;2\n"      // 8
      "99;3\n"     // 9: no such balloon
      "x1;3\n"     // 10: unreadable number
      ";7\n");     // 11: a value without a number
  const Import r = importer(t, 0, 1, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(r.mesures, (std::vector<Mesure>{{1, 12.04, 2}, {4, 5.1, 5}}));
  // Row 9 reads well but balloon 99 is not in the set passed in, so it is listed here and not
  // among the discarded rows.
  EXPECT_EQ(r.sans_bulle, (std::vector<Mesure>{{99, 3.0, 9}}));
  // Balloons of the job left without a value: 2 is blank, 3 holds text, 5 has conflicting rows and
  // 6 is absent from the file.
  EXPECT_EQ(r.sans_mesure, (std::vector<std::int64_t>{2, 3, 5, 6}));
  ASSERT_EQ(r.ecartees.size(), 6u);
  EXPECT_EQ(r.ecartees[0], (LigneEcartee{3, 2, "", Raison::sans_valeur}));
  EXPECT_EQ(r.ecartees[1], (LigneEcartee{4, 3, "OK", Raison::valeur_texte}));
  // When duplicates disagree, neither row wins: both are discarded, each with its own text.
  EXPECT_EQ(r.ecartees[2], (LigneEcartee{7, 5, "1", Raison::doublon}));
  EXPECT_EQ(r.ecartees[3], (LigneEcartee{8, 5, "2", Raison::doublon}));
  // Without a usable number the balloon is nullopt. The text kept is the number cell when that
  // cell is unreadable, and the value cell when the number is blank.
  EXPECT_EQ(r.ecartees[4], (LigneEcartee{10, std::nullopt, "x1", Raison::numero_illisible}));
  EXPECT_EQ(r.ecartees[5], (LigneEcartee{11, std::nullopt, "7", Raison::sans_numero}));
}

TEST(Import, TenThousandRows) {
  std::string csv = "Repère;Mesure\n";
  std::set<std::int64_t> bulles;
  for (int i = 1; i <= 10'000; ++i) {
    csv += std::to_string(i) + ";" + std::to_string(i) + ",5\n";
    bulles.insert(i);
  }
  const Tableau t = lire_csv(csv);
  const Import r = importer(t, 0, 1, bulles);
  ASSERT_EQ(r.mesures.size(), 10'000u);
  // Row i of the data sits on line i + 1, hence 10,001 for the last. A half is exact in binary, so
  // comparing for equality is sound.
  EXPECT_EQ(r.mesures.back(), (Mesure{10'000, 10'000.5, 10'001}));
  EXPECT_TRUE(r.sans_mesure.empty());
  EXPECT_TRUE(r.ecartees.empty());
}

TEST(Xlsx, FirstSheetNumbersTextsAndStoredFormulaResults) {
  test::DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "releve.xlsx";
  {
    // The workbook lives in its own block, so it is gone before the file is read back.
    xlsx::Classeur c = xlsx::Classeur::nouveau("Relevé");
    xlsx::Feuille f = c.feuille(std::size_t{0});
    // Sheet cells are addressed as {row, column} from 1, whereas the columns of a Tableau count
    // from 0.
    f.ecrire({1, 1}, std::string("Repère"));
    f.ecrire({1, 2}, std::string("Valeur mesurée"));
    f.ecrire({2, 1}, std::int64_t{1});
    f.ecrire({2, 2}, 12.04);
    f.ecrire({3, 1}, std::string("2"));
    f.ecrire({3, 2}, std::string("24,93"));
    f.ecrire({5, 1}, std::int64_t{3});
    f.ecrire({5, 2}, xlsx::Formule{"AVERAGE(5.1,5.3)"});
    c.enregistrer(chemin);
  }
  const Tableau t = lire_xlsx(chemin);
  // Sheet row 4 was left empty: it yields no row, yet the next one keeps its number 5.
  EXPECT_EQ(t.numeros, (std::vector<std::size_t>{1, 2, 3, 5}));
  const Colonnes col = colonnes_proposees(entetes(t));
  ASSERT_EQ(col.num, 0u);
  ASSERT_EQ(col.mesure, 1u);
  const Import r = importer(t, 0, 1, {1, 2, 3});
  EXPECT_EQ(r.mesures, (std::vector<Mesure>{{1, 12.04, 2}, {2, 24.93, 3}}));
  // A formula this workbook stored without its result is listed, never guessed.
  ASSERT_EQ(r.ecartees.size(), 1u);
  EXPECT_EQ(r.ecartees[0].raison, Raison::sans_valeur);
  EXPECT_EQ(r.sans_mesure, std::vector<std::int64_t>{3});
}

TEST(Xlsx, NotAWorkbook) {
  test::DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "faux.xlsx";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // read.
  std::ofstream(chemin) << "N;M\n1;2\n";
  EXPECT_THROW(lire_xlsx(chemin), ErreurMesures);
}

TEST(Xlsx, APackageThatExpandsPastItsBoundIsRefusedBeforeItIsRead) {
  test::DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "bombe.xlsx";
  // One byte over the bound once expanded, while a run of equal characters deflates to very
  // little.
  const std::string zeros(XLSX_DECOMPRESSE_MAX + 1, '0');
  ecrire_archive(chemin,
                 {{"[Content_Types].xml", "<Types/>", {}, DEFLATE_DEFAUT},
                  {"xl/worksheets/sheet1.xml", zeros, {}, DEFLATE_DEFAUT}},
                 0);
  // The size on disk stays under 1 MiB, so it is the expanded size that has to cause the refusal.
  ASSERT_LT(fs::file_size(chemin), 1024u * 1024u);
  try {
    lire_xlsx(chemin);
    ADD_FAILURE() << "read";
  } catch (const ErreurMesures& e) {
    EXPECT_STREQ(e.what(), "Fichier de mesures illisible.");
  }
}

TEST(Fichier, TheSampleOfTheReadme) {
  const fs::path exemple = fs::path(DORVANE_SOURCE_DIR) / "tests" / "mesures" / "releve_cmm.csv";
  std::ifstream flux(exemple, std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  const std::string octets((std::istreambuf_iterator<char>(flux)),
                           std::istreambuf_iterator<char>());
  const Tableau t = lire_csv(octets);
  // Its title row comes before the header row.
  EXPECT_EQ(t.entete, 1u);
  const Colonnes col = colonnes_proposees(entetes(t));
  ASSERT_EQ(col.num, 0u);
  ASSERT_EQ(col.mesure, 3u);
  const Import r = importer(t, 0, 3, {1, 2, 3, 4});
  EXPECT_EQ(r.mesures,
            (std::vector<Mesure>{{1, 12.04, 3}, {2, 24.93, 4}, {3, 5.1, 5}, {4, 39.988, 6}}));
}

}  // namespace
}  // namespace dorvane::mesures
