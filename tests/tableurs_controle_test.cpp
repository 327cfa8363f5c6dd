/*
 * Writes inspection reports as real workbooks and reads them back through openpyxl, so the
 * expectations describe what another reader finds in the file. Verdict classification is tested
 * directly on strings; the other tests use a fixture whose helper writes the rows, reads the same
 * path back and returns the JSON of the sheet. Addresses follow one layout: headings in row 7,
 * characteristics from row 8, then the conclusion and the visa box. A logo pushes all of that down
 * by one row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "tableurs/rapport_controle.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::cellule;

// The verdict is passed in and not computed from the measure, so a test can pair 10.05, inside the
// limits 9.9 and 10.1, with any text. Empty strings for mesure and ecart stand for a
// characteristic that was not measured.
LigneControle ligne(std::int64_t num, std::string verdict, Saisie mesure = 10.05,
                    Saisie ecart = 0.0) {
  return {num,   std::string("B3"), std::string("Mineure"), 10.0, 9.9, 10.1, mesure,
          ecart, std::move(verdict)};
}

// Members are initialised in declaration order, so dossier has to stay before sortie, which takes
// its path from it. GoogleTest builds a new fixture object for each test, so a test may change
// meta without affecting the others.
class Controle : public ::testing::Test {
 protected:
  test::DossierTemporaire dossier;
  fs::path sortie = dossier.chemin() / "plan_CONTROLE.xlsx";
  EnteteControle meta{"plan.pdf", "SN 12", "J. Martin", std::string("07/03/2024")};

  // Each call overwrites sortie, which lets a test loop over several reports. The sheet checks use
  // EXPECT, so a failure is recorded and the caller's own checks still run.
  json ecrire(const std::vector<LigneControle>& rows, const std::optional<fs::path>& logo = {}) {
    write_control_report(rows, sortie, meta, logo);
    const json d = test::lire_avec_openpyxl(sortie);
    EXPECT_EQ(d["sheets"], json({"Contrôle"}));
    EXPECT_EQ(d["active"], 0);
    return d["feuilles"]["Contrôle"];
  }
};

TEST(CategorieVerdict, OnlyTheBeginningOfTheTextCounts) {
  // "CONF." shows that four letters are enough and that case does not matter; leading spaces are
  // skipped too. "NC" begins with neither word and falls back to À MESURER, as an empty text does.
  const struct {
    const char* verdict;
    std::string_view attendu;
    const char* raison;
  } cas[] = {{"Conforme", "CONFORME", "computed verdict"},
             {"  conforme après reprise", "CONFORME", "a typed remark after the word"},
             {"CONF.", "CONFORME", "any case"},
             {"Non conforme", "NON CONFORME", "computed verdict"},
             {"non", "NON CONFORME", "short form"},
             {"NC", "À MESURER", "an abbreviation is not recognised"},
             {"", "À MESURER", "empty"},
             {"Dérogation", "À MESURER", "anything else"}};
  for (const auto& c : cas) EXPECT_EQ(categorie_verdict(c.verdict).texte, c.attendu) << c.raison;
}

TEST_F(Controle, ConclusionAndCounts) {
  const std::string s = "    •    ";
  // Non-conforming outranks unmeasured: the first case has one of each and still concludes PIÈCE
  // NON CONFORME. Counts follow the verdict text, not the measure: "NC" counts as unmeasured
  // although its row carries 10.05. The unmeasured part is dropped at zero, whereas zero
  // non-conforming is still written.
  const struct {
    std::vector<LigneControle> rows;
    const char* conclusion;
    std::string detail;
    const char* raison;
  } cas[] = {
      {{ligne(1, "Conforme"), ligne(2, "Non conforme", 10.2, 0.1),
        ligne(3, "", std::string(), std::string())},
       "PIÈCE NON CONFORME",
       "3 caractéristique(s)" + s + "1 conforme(s)" + s + "1 non conforme(s)" + s +
           "1 non mesurée(s)",
       "one of each"},
      {{ligne(1, "Conforme"), ligne(2, "conforme")},
       "PIÈCE CONFORME",
       "2 caractéristique(s)" + s + "2 conforme(s)" + s + "0 non conforme(s)",
       "all conforming: no unmeasured part"},
      {{ligne(1, "Conforme"), ligne(2, "NC")},
       "CONTRÔLE INCOMPLET",
       "2 caractéristique(s)" + s + "1 conforme(s)" + s + "0 non conforme(s)" + s +
           "1 non mesurée(s)",
       "nothing non-conforming, something unmeasured"},
  };
  for (const auto& c : cas) {
    const json f = ecrire(c.rows);
    // One row is left between the characteristics and the conclusion: three of them fill rows 8 to
    // 10, so r is 12.
    const std::string r = std::to_string(8 + c.rows.size() + 1);
    EXPECT_EQ(cellule(f, "A" + r)["v"], c.conclusion) << c.raison;
    EXPECT_EQ(cellule(f, "D" + r)["v"], c.detail) << c.raison;
  }
}

TEST_F(Controle, RowsShowTheCategoryInItsColours) {
  const json f = ecrire({ligne(1, "Conforme"), ligne(2, "Non conforme", 10.2, 0.1),
                         ligne(3, "", std::string(), std::string())});
  const struct {
    const char* ligne;
    const char* texte;
    const char* police;
    const char* fond;
  } attendus[] = {{"8", "CONFORME", "1E7B34", "E3F4E8"},
                  {"9", "NON CONFORME", "B01515", "FBE4E4"},
                  {"10", "À MESURER", "6B7B8C", "F2F4F7"}};
  for (const auto& a : attendus) {
    const json verdict = cellule(f, std::string("I") + a.ligne);
    EXPECT_EQ(verdict["v"], a.texte);
    EXPECT_EQ(verdict["font"]["color"], a.police) << a.texte;
    EXPECT_EQ(verdict["font"]["size"], 9.0);
    EXPECT_EQ(verdict["fill"], a.fond) << a.texte;
    const json mesure = cellule(f, std::string("G") + a.ligne);
    EXPECT_EQ(mesure["font"]["color"], a.police);
    EXPECT_EQ(mesure["font"]["size"], 11.0);
    EXPECT_EQ(mesure["fill"], a.fond);
    EXPECT_EQ(f["heights"][a.ligne], 20.0);
  }
  EXPECT_EQ(cellule(f, "G9")["v"], 10.2);
  EXPECT_EQ(cellule(f, "H9")["v"], 0.1);
  EXPECT_TRUE(cellule(f, "G10")["v"].is_null()) << "unmeasured: empty cells";
  EXPECT_EQ(cellule(f, "B8")["fill"], "FFFFFF") << "zebra, even row";
  EXPECT_EQ(cellule(f, "B9")["fill"], "FAFBFC") << "zebra, odd row";
  EXPECT_EQ(cellule(f, "A8")["font"], json({{"name", "Calibri"},
                                            {"size", 11.0},
                                            {"bold", true},
                                            {"italic", false},
                                            {"color", "D61F26"}}));
  EXPECT_EQ(cellule(f, "D8")["font"]["color"], "2B3B4E");
  EXPECT_EQ(cellule(f, "D8")["border"], json({"thin", "thin", "thin", "thin"}));
  EXPECT_EQ(cellule(f, "D8")["v"], 10.0);
  EXPECT_EQ(cellule(f, "D8")["t"], "n");
}

TEST_F(Controle, LayoutWithoutRows) {
  // With no characteristic, nothing is non-conforming or unmeasured, so the conclusion is PIÈCE
  // CONFORME with zero counts. It sits in row 9 (8 + 0 + 1), and the visa box in rows 12 to 14
  // ends the print area.
  const json f = ecrire({});
  EXPECT_EQ(cellule(f, "A1")["v"], "RAPPORT DE CONTRÔLE DIMENSIONNEL");
  EXPECT_EQ(cellule(f, "A1")["fill"], "12233B");
  EXPECT_EQ(cellule(f, "A1")["align"]["indent"], 1.0);
  EXPECT_EQ(cellule(f, "A2")["fill"], "D61F26");
  for (const char* plage : {"A1:I1", "A2:I2", "A4:B4", "C4:D4", "E4:F4", "G4:I4", "A5:B5", "G5:I5",
                            "A9:C9", "D9:I9", "A12:C14"}) {
    EXPECT_NE(std::find(f["merged"].begin(), f["merged"].end(), plage), f["merged"].end()) << plage;
  }
  EXPECT_EQ(cellule(f, "A4")["v"], "PLAN");
  EXPECT_EQ(cellule(f, "C4")["v"], "plan.pdf");
  EXPECT_EQ(cellule(f, "A5")["v"], "PIÈCE / N° SÉRIE");
  EXPECT_EQ(cellule(f, "G4")["v"], "J. Martin");
  EXPECT_EQ(cellule(f, "E5")["v"], "DATE");
  EXPECT_EQ(cellule(f, "G5")["v"], "07/03/2024");
  const char* entetes[] = {"N°",   "ZONE",   "CRITICITÉ", "NOMINAL", "MINI",
                           "MAXI", "MESURE", "ÉCART",     "VERDICT"};
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(cellule(f, std::string(1, static_cast<char>('A' + c)) + "7")["v"], entetes[c]);
  }
  EXPECT_EQ(cellule(f, "A9")["v"], "PIÈCE CONFORME");
  EXPECT_EQ(cellule(f, "D9")["v"],
            "0 caractéristique(s)    •    0 conforme(s)    •    0 non conforme(s)");
  EXPECT_EQ(cellule(f, "A11")["v"], "VISA CONTRÔLEUR");
  // openpyxl shows a merged block's outer edges only.
  EXPECT_EQ(cellule(f, "A12")["border"], json({"thin", "thin", "thin", "thin"})) << "visa box";
  // C14 is the bottom right corner of the merged box, so only its right and bottom edges, the
  // second and fourth entries, are set.
  EXPECT_EQ(cellule(f, "C14")["border"], json({nullptr, "thin", nullptr, "thin"})) << "visa box";
  const json largeurs = {{"A", 7.0},  {"B", 8.0},  {"C", 11.0}, {"D", 13.0}, {"E", 11.0},
                         {"F", 11.0}, {"G", 12.0}, {"H", 10.0}, {"I", 16.0}};
  EXPECT_EQ(f["widths"], largeurs);
  EXPECT_EQ(f["heights"]["1"], 34.0);
  EXPECT_EQ(f["heights"]["2"], 4.0);
  EXPECT_EQ(f["heights"]["7"], 24.0);
  EXPECT_EQ(f["heights"]["9"], 26.0);
  EXPECT_EQ(f["freeze"], "A8");
  EXPECT_EQ(test::sans_dollars(f["print_titles"]), "7:7");
  EXPECT_EQ(f["print_area"], json({"$A$1:$I$14"}));
  EXPECT_EQ(f["gridlines"], false);
  EXPECT_EQ(f["page"], json({{"orientation", "portrait"},
                             {"paper", 9},
                             {"fit_width", 1},
                             {"fit_height", 0},
                             {"fit_to_page", true}}));
  EXPECT_TRUE(f["images"].empty());
}

TEST_F(Controle, TodayIsTheDefaultDate) {
  // An empty date makes the writer fill in the current day. The expected text pads day and month
  // to two digits, like 07/03/2024; its ten characters and the terminator fit in the 16 bytes.
  meta.date.reset();
  const json f = ecrire({});
  const xlsx::Date d = xlsx::date_locale_du_jour();
  char attendu[16];
  std::snprintf(attendu, sizeof attendu, "%02d/%02d/%04d", d.jour, d.mois, d.annee);
  EXPECT_EQ(cellule(f, "G5")["v"], attendu);
}

TEST_F(Controle, SymbolsOfANominalShow) {
  LigneControle l = ligne(1, "");
  l.nominal = std::string("⌖ Ø0.1 A B");
  const json f = ecrire({l});
  // ASSERT stops the test here if the runs are missing, because the next lines index into them.
  // The symbol forms the first run, with its own font, and the remaining text the second.
  ASSERT_EQ(f["runs"]["D8"].size(), 2u);
  EXPECT_EQ(f["runs"]["D8"][0]["font"]["name"], "Segoe UI Symbol");
  EXPECT_EQ(f["runs"]["D8"][0]["font"]["size"], 10.0);
}

TEST_F(Controle, WithALogoRowOneHoldsOnlyTheLogo) {
  const json f = ecrire({ligne(1, "Conforme")}, test::dossier_application() / "logo_defaut.png");
  EXPECT_EQ(f["heights"]["1"], 52.0);
  EXPECT_TRUE(cellule(f, "A1")["v"].is_null());
  EXPECT_EQ(cellule(f, "A2")["v"], "RAPPORT DE CONTRÔLE DIMENSIONNEL");
  EXPECT_EQ(cellule(f, "A9")["v"], 1) << "characteristics from row 9";
  EXPECT_EQ(f["freeze"], "A9");
  EXPECT_EQ(test::sans_dollars(f["print_titles"]), "8:8");
  // Without logo or rows the area ends at row 14; the logo row and the one characteristic each add
  // a row, giving 16.
  EXPECT_EQ(f["print_area"], json({"$A$1:$I$16"}));
  EXPECT_EQ(f["gridlines"], false);
  ASSERT_EQ(f["images"].size(), 1u);
  EXPECT_EQ(f["images"][0]["row"], 0);
  EXPECT_EQ(f["images"][0]["colOff"], 4 * xlsx::EMU_PAR_PIXEL);
}

}  // namespace
}  // namespace dorvane
