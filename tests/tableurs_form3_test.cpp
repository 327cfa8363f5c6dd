/*
 * Fills the Form 3 template, then compares what openpyxl reads back with expected values or with
 * the template itself. A fixture helper writes the rows with a fixed date, checks that the
 * workbook has a single sheet and returns its JSON. The template's table starts in row 6 and its
 * foot in row 35, which leaves 29 rows; the writer moves the foot so that it follows the last
 * characteristic. A logo shifts the sheet down by one row. The last tests cover a logo or a
 * template that is missing or cannot be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "tableurs/form3.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::cellule;

constexpr xlsx::Date DATE{2024, 3, 7};

// The default values are texts with a decimal comma, as typed by a user. The zone cycles through
// B1 to B9: number 1 gives B2 and number 9 gives B1.
LigneForm3 ligne(std::int64_t num, Saisie nominal = std::string("10"),
                 Saisie mini = std::string("9,9"), Saisie maxi = std::string("10,1")) {
  return {num, "B" + std::to_string(num % 9 + 1), "Mineure", nominal, mini, maxi};
}

std::vector<LigneForm3> lignes(int n) {
  std::vector<LigneForm3> v;
  for (int i = 1; i <= n; ++i) v.push_back(ligne(i));
  return v;
}

class Form3 : public ::testing::Test {
 protected:
  test::DossierTemporaire dossier;
  // Depends on dossier, which must therefore stay declared above it.
  fs::path sortie = dossier.chemin() / "plan_FORM3.xlsx";
  fs::path modele = modele_form3(test::dossier_application());

  // The sheet is called Form3 in the output but Formulaire 3 in the template, so a test comparing
  // the two needs a different key for each.
  json ecrire(const std::vector<LigneForm3>& rows, const std::optional<fs::path>& logo = {},
              const EnteteForm3& meta = {}) {
    write_form3(rows, sortie, modele, logo, meta, DATE);
    const json d = test::lire_avec_openpyxl(sortie);
    EXPECT_EQ(d["sheets"], json({"Form3"}));
    EXPECT_EQ(d["active"], 0);
    return d["feuilles"]["Form3"];
  }
};

TEST_F(Form3, TheFootFollowsTheLastCharacteristic) {
  // Chosen around the template's 29 rows: 1 and 17 pull the foot up, 29 leaves it in row 35 (6 +
  // 29), and 30 and 40 push it down to rows 36 and 46.
  for (int n : {1, 17, 29, 30, 40}) {
    const json f = ecrire(lignes(n));
    const std::string derniere = std::to_string(5 + n);
    const std::string pied = std::to_string(6 + n);
    const std::string date = std::to_string(7 + n);
    EXPECT_EQ(cellule(f, "A" + derniere)["v"], n) << n;
    EXPECT_TRUE(cellule(f, "A" + pied)["v"].get<std::string>().starts_with("La signature"))
        << "the foot starts right below the table, n = " << n;
    const json d = cellule(f, "M" + date);
    EXPECT_EQ(d["v"], "2024-03-07T00:00:00") << "date cell, n = " << n;
    EXPECT_EQ(d["numfmt"], "DD/MM/YYYY");
    EXPECT_EQ(d["align"]["h"], "center");
    EXPECT_EQ(cellule(f, "A" + std::to_string(7 + n))["v"], "Établi par");
    EXPECT_EQ(f["print_area"], json({"$A$1:$M$" + std::to_string(8 + n)}))
        << "the template's last row stays outside, n = " << n;
    // The K:M merge must exist on the row of each characteristic, also past the template's own 29:
    // with n = 40 the loop runs to row 45.
    for (int r = 6; r <= 5 + n; ++r) {
      EXPECT_TRUE(std::find(f["merged"].begin(), f["merged"].end(),
                            "K" + std::to_string(r) + ":M" + std::to_string(r)) !=
                  f["merged"].end())
          << "K:M merged on row " << r;
    }
    EXPECT_EQ(test::sans_dollars(f["print_titles"]), "1:5");
    EXPECT_EQ(f["freeze"], "A6");
  }
}

TEST_F(Form3, HeadFootAndPrintSetupComeFromTheTemplate) {
  // Three characteristics put the foot in row 9, so template rows 35 and 36 are paired with output
  // rows 9 and 10 in the comparisons below.
  const json f = ecrire(lignes(3));
  const json d = test::lire_avec_openpyxl(modele)["feuilles"]["Formulaire 3"];
  EXPECT_EQ(cellule(f, "A1")["v"], cellule(d, "A1")["v"]);
  EXPECT_EQ(cellule(f, "A5")["v"], cellule(d, "A5")["v"]);
  EXPECT_EQ(cellule(f, "A9")["v"], cellule(d, "A35")["v"]) << "foot moved up by 26 rows";
  for (const char* plage : {"A1:J1", "A2:F2", "G2:J2", "L2:M2", "A9:M9", "A10:B10", "K10:L10"}) {
    EXPECT_NE(std::find(f["merged"].begin(), f["merged"].end(), plage), f["merged"].end()) << plage;
  }
  for (const char* r : {"1", "2", "5"}) EXPECT_EQ(f["heights"][r], d["heights"][r]) << r;
  EXPECT_EQ(f["heights"]["10"], d["heights"]["36"]);
  for (const char* c : {"A", "D", "E", "M"}) EXPECT_EQ(f["widths"][c], d["widths"][c]) << c;
  EXPECT_EQ(f["widths"]["F"], f["widths"]["E"]) << "the two limit columns are equally wide";
  EXPECT_EQ(f["page"], json({{"orientation", "landscape"},
                             {"paper", 9},
                             {"fit_width", 1},
                             {"fit_height", 0},
                             {"fit_to_page", true}}));
  EXPECT_EQ(f["margins"], d["margins"]);
  EXPECT_EQ(f["gridlines"], false);
  EXPECT_EQ(f["header"], d["header"]) << "line breaks of the print header kept";
  EXPECT_NE(f["header"]["odd_header_right"].get<std::string>().find('\n'), std::string::npos);
  const json modele_ligne = cellule(d, "C6");
  EXPECT_EQ(cellule(f, "C6")["font"], modele_ligne["font"]) << "model row formats";
  EXPECT_EQ(cellule(f, "C6")["border"], modele_ligne["border"]);
  EXPECT_EQ(cellule(f, "H7")["fill"], cellule(d, "H6")["fill"]) << "inspector columns keep theirs";
}

TEST_F(Form3, RowsAreSortedByNumber) {
  // Given out of order, with the text number last, so the order read back can only come from
  // sorting: A as 0, then 1, 2, 3.
  std::vector<LigneForm3> rows = {ligne(3), ligne(1), ligne(2)};
  rows.push_back(
      {std::string("A"), "Z9", "Majeure", std::string("5"), std::string(), std::string()});
  const json f = ecrire(rows);
  EXPECT_EQ(cellule(f, "A6")["v"], "A") << "a number that is a text sorts as 0, first";
  EXPECT_EQ(cellule(f, "B6")["v"], "Z9");
  EXPECT_EQ(cellule(f, "A7")["v"], 1);
  EXPECT_EQ(cellule(f, "A8")["v"], 2);
  EXPECT_EQ(cellule(f, "A9")["v"], 3);
}

TEST_F(Form3, ValuesTheirTypesAndSymbols) {
  // A text becomes a number only when the whole of it reads as one: 0,1 and 12,5 do, N/A does not
  // and stays a text.
  const json f =
      ecrire({{std::int64_t{1}, "C3", "Mineure", std::string("⌖ Ø0.1 A B"), std::string(),
               std::string("0,1")},
              {std::int64_t{2}, "C4", "Majeure", std::string("12,5"), 12.4, std::string("N/A")}});
  EXPECT_EQ(cellule(f, "A6")["t"], "n");
  EXPECT_EQ(cellule(f, "C6")["v"], "Mineure");
  const json runs = f["runs"]["D6"];
  // Protects the indexing below. Only ⌖ gets a font of its own; Ø stays in the second run with the
  // ordinary text.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["text"], "⌖");
  EXPECT_EQ(runs[0]["font"]["name"], "Segoe UI Symbol");
  EXPECT_EQ(runs[0]["font"]["size"], 9.0) << "the model cell's font size";
  EXPECT_EQ(runs[1]["text"], " Ø0.1 A B");
  EXPECT_TRUE(runs[1]["font"].is_null()) << "the rest shows in the cell's font";
  EXPECT_TRUE(cellule(f, "E6")["v"].is_null()) << "an empty limit leaves the cell empty";
  EXPECT_EQ(cellule(f, "F6")["v"], 0.1);
  EXPECT_EQ(cellule(f, "D7")["v"], 12.5) << "decimal comma read as a number";
  EXPECT_EQ(cellule(f, "D7")["t"], "n");
  EXPECT_EQ(cellule(f, "E7")["v"], 12.4);
  EXPECT_EQ(cellule(f, "F7")["v"], "N/A");
  for (const char* a : {"A6", "D6", "E6", "F7"}) {
    EXPECT_EQ(cellule(f, a)["align"],
              json({{"h", "center"}, {"v", "center"}, {"wrap", true}, {"indent", 0.0}}))
        << a;
  }
}

TEST_F(Form3, RowHeightFollowsTheLongestText) {
  // Column B is 8 characters wide: 25 characters take ceil(25 / 8.4) = 3 lines.
  const json f = ecrire({{std::int64_t{1}, std::string(25, 'x'), "Mineure", std::int64_t{0},
                          std::string(), std::string()},
                         {std::int64_t{2}, "A1", "Mineure", 12.5, 12.4, 12.6}});
  // 12.75 and its triple 38.25 are exact in binary, so EXPECT_EQ is enough. The second row has
  // short values only and keeps the height of one line.
  EXPECT_EQ(f["heights"]["6"], 3 * 12.75);
  EXPECT_EQ(f["heights"]["7"], 12.75);
}

TEST_F(Form3, NoRowsStillGiveOneEmptyModelRow) {
  const json f = ecrire({});
  const json d = test::lire_avec_openpyxl(modele)["feuilles"]["Formulaire 3"];
  for (const char* a : {"A6", "B6", "F6"}) EXPECT_TRUE(cellule(f, a)["v"].is_null()) << a;
  EXPECT_EQ(cellule(f, "A6")["border"], cellule(d, "A6")["border"]);
  EXPECT_NE(std::find(f["merged"].begin(), f["merged"].end(), "K6:M6"), f["merged"].end());
  // The empty model row counts as one characteristic, so the date lands where n = 1 puts it: 7 + 1
  // = 8.
  EXPECT_EQ(cellule(f, "M8")["numfmt"], "DD/MM/YYYY");
}

TEST_F(Form3, HeaderBoxes) {
  // The four values go to A2, G2, K2 and L2, above captions such as the one in A3, which must
  // survive the filling.
  const json f = ecrire(lignes(1), std::nullopt, {"P-100", "", "SN 7", "FAI-12"});
  EXPECT_EQ(cellule(f, "A2")["v"], "P-100");
  EXPECT_EQ(cellule(f, "A2")["align"]["h"], "center");
  EXPECT_TRUE(cellule(f, "G2")["v"].is_null()) << "an empty value leaves the template's cell";
  EXPECT_EQ(cellule(f, "K2")["v"], "SN 7");
  EXPECT_EQ(cellule(f, "L2")["v"], "FAI-12");
  EXPECT_EQ(cellule(f, "A3")["v"], "1. Référence de la pièce");
}

TEST_F(Form3, WithALogoEverythingMovesDownOneRow) {
  const fs::path logo = test::dossier_application() / "logo_defaut.png";
  const json f = ecrire(lignes(2), logo);
  EXPECT_EQ(f["heights"]["1"], 52.0);
  EXPECT_EQ(cellule(f, "A2")["v"],
            cellule(test::lire_avec_openpyxl(modele)["feuilles"]["Formulaire 3"], "A1")["v"]);
  EXPECT_EQ(cellule(f, "A7")["v"], 1) << "the table starts in row 7";
  EXPECT_EQ(cellule(f, "M10")["v"], "2024-03-07T00:00:00") << "date row cible(36) + 1";
  EXPECT_EQ(test::sans_dollars(f["print_titles"]), "2:6");
  EXPECT_EQ(f["freeze"], "A7");
  // Without a logo, two characteristics end the area at row 10 (8 + 2); the logo row and the
  // template's last row bring it to 12.
  EXPECT_EQ(f["print_area"], json({"$A$1:$M$12"}))
      << "the whole used range, template's last row included";
  ASSERT_EQ(f["images"].size(), 1u);
  EXPECT_EQ(f["images"][0]["col"], 0);
  EXPECT_EQ(f["images"][0]["row"], 0);
  EXPECT_EQ(f["images"][0]["colOff"], 4 * xlsx::EMU_PAR_PIXEL);
  // 69 pixels less two margins of 4: the default logo, 954 x 204, is shrunk to 61 high.
  EXPECT_EQ(f["images"][0]["cy"], 61 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(f["images"][0]["png"], json({954, 204}));
}

TEST_F(Form3, AnUnreadableLogoLeavesTheBandEmpty) {
  const fs::path logo = dossier.chemin() / "logo.png";
  // This text is no PNG, yet the logo row is still reserved: the table starts in row 7 as with a
  // readable logo, and no error reaches the caller.
  test::ecrire_tout(logo, "abîmé");
  const json f = ecrire(lignes(1), logo);
  EXPECT_EQ(cellule(f, "A7")["v"], 1);
  EXPECT_TRUE(f["images"].empty());
}

TEST_F(Form3, AMissingTemplateIsReportedAndNothingWritten) {
  const fs::path absent = dossier.chemin() / "absent.xlsx";
  try {
    write_form3(lignes(1), sortie, absent);
    // Reached only if nothing was thrown; without it, a call that accepts the missing template
    // would go unnoticed here.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Modèle du Formulaire 3 introuvable : " + absent.string());
  }
  EXPECT_FALSE(fs::exists(sortie));
  // A file that exists but is not a workbook is a separate failure, reported as ErreurClasseur. It
  // is tried after the check on sortie, which therefore speaks for the missing template alone.
  const fs::path abime = dossier.chemin() / "abime.xlsx";
  test::ecrire_tout(abime, "pas un classeur");
  EXPECT_THROW(write_form3(lignes(1), sortie, abime), xlsx::ErreurClasseur);
}

}  // namespace
}  // namespace dorvane
