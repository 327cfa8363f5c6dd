/*
 * Writes GAC workbooks with write_gac from the application's template, reads them back as JSON and
 * compares cells, merges, formats, validations and pictures with the expected layout. The fixture
 * holds one output path and one template path, and its ecrire method does the round trip, so a
 * test builds rows, calls ecrire and inspects the sheet it returns. Table rows start at row 12
 * under headings in row 11, and most expected positions are counted from there. The failure test
 * calls write_gac directly because it expects exceptions, and est_geometrique is checked on plain
 * texts without a workbook.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "tableurs/gac.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::cellule;

// The limits carry a decimal comma, as on a drawing. Observations and class keep their defaults,
// so tests that need them fill their own rows.
LigneGac ligne(std::int64_t num) {
  LigneGac l;
  l.num = num;
  l.label = "10 ±0.1";
  l.nominal = std::string("10");
  l.mini = std::string("9,9");
  l.maxi = std::string("10,1");
  l.frequence = "1/5";
  l.moyen = "Pied à coulisse";
  return l;
}

// Numbers run from 1 to n without gaps, so row i lands on sheet row 11 + i. With n = 0 the list is
// empty, which is the case of a table without data.
std::vector<LigneGac> lignes(int n) {
  std::vector<LigneGac> v;
  for (int i = 1; i <= n; ++i) v.push_back(ligne(i));
  return v;
}

// dossier must stay declared before sortie, because members are initialised in declaration order
// and sortie is built from dossier.chemin().
class Gac : public ::testing::Test {
 protected:
  test::DossierTemporaire dossier;
  fs::path sortie = dossier.chemin() / "plan_GAC.xlsx";
  fs::path modele = modele_gac(test::dossier_application());

  // Each call writes to the same sortie, so a second call in one test replaces the first workbook.
  // The returned JSON is a copy, and sheets read earlier can still be compared. The checks here
  // are EXPECTs: a failure is reported and the sheet is still returned.
  json ecrire(const std::vector<LigneGac>& rows, const EnteteGac& meta = {},
              const std::optional<fs::path>& logo = {}) {
    EXPECT_EQ(write_gac(rows, sortie, modele, meta, logo), 0);
    const json d = test::lire_avec_openpyxl(sortie);
    EXPECT_EQ(d["sheets"], json({"GAC"})) << "the Table sheet is dropped";
    EXPECT_EQ(d["active"], 0);
    return d["feuilles"]["GAC"];
  }
  // The comparison is on the exact text, so a range must be given top left corner first and
  // without dollar signs, as in "A1:S1".
  static bool fusionnee(const json& f, const std::string& plage) {
    return std::find(f["merged"].begin(), f["merged"].end(), plage) != f["merged"].end();
  }
};

// The visa title stands on row 12 + max(1, n): 17 rows fill 12 to 28 and put it on 29, while 0
// rows still keep row 12 and put it on 13.
TEST_F(Gac, TheVisaBlockFollowsTheTable) {
  const struct {
    int n;
    int visa;
    const char* raison;
  } cas[] = {{17, 29, "as many rows as the template"},
             {5, 17, "fewer rows: the visa moves up"},
             {30, 42, "more rows: the visa moves down"},
             {0, 13, "no rows: one empty table row"}};
  for (const auto& c : cas) {
    const json f = ecrire(lignes(c.n));
    const std::string visa = std::to_string(c.visa);
    EXPECT_EQ(cellule(f, "A" + visa)["v"], "VISA OPÉRATEUR") << c.raison;
    EXPECT_TRUE(fusionnee(f, "A" + visa + ":F" + visa)) << c.raison;
    EXPECT_TRUE(fusionnee(f, "A" + std::to_string(c.visa + 1) + ":F" + std::to_string(c.visa + 2)))
        << "signature box over two rows: " << c.raison;
    // Last table row. The max keeps one row for an empty list, so n = 0 gives 12, the same as n =
    // 1.
    const int derniere = 11 + std::max(1, c.n);
    // Fatal on purpose, since the next check reads element 0.
    ASSERT_EQ(f["validations"].size(), 1u) << c.raison;
    // A range of one cell is written as the cell alone, "G12" and not "G12:G12".
    EXPECT_EQ(f["validations"][0]["sqref"],
              derniere == 12 ? "G12" : "G12:G" + std::to_string(derniere))
        << c.raison;
    // The printed area ends four rows below the visa title: 17 rows give $A$1:$S$33.
    EXPECT_EQ(f["print_area"], json({"$A$1:$S$" + std::to_string(c.visa + 4)})) << c.raison;
    EXPECT_EQ(f["heights"][std::to_string(derniere)], 20.0) << "model row height " << c.raison;
    // An empty table has no number to compare in column B.
    if (c.n > 0) {
      EXPECT_EQ(cellule(f, "B" + std::to_string(derniere))["v"], c.n) << c.raison;
    }
  }
}

// Dropping C moves D one column left, and dropping E as well moves F and what follows two columns
// left, so U, the 21st column, becomes S, the 19th. The pairs below follow that shift.
TEST_F(Gac, TemplateColumnsCAndEAreDropped) {
  const json f = ecrire(lignes(2));
  const json d = test::lire_avec_openpyxl(modele)["feuilles"]["GAC"];
  const std::vector<std::pair<std::string, std::string>> colonnes = {
      {"A", "A"}, {"B", "B"}, {"D", "C"}, {"F", "D"}, {"G", "E"}, {"H", "F"},
      {"I", "G"}, {"J", "H"}, {"K", "I"}, {"L", "J"}, {"U", "S"}};
  // Row 11 shows that the headings moved with their columns, and row 12 that the format of the
  // first table row did too.
  for (const auto& [modele_col, sortie_col] : colonnes) {
    EXPECT_EQ(cellule(f, sortie_col + "11")["v"], cellule(d, modele_col + "11")["v"])
        << modele_col << " -> " << sortie_col;
    EXPECT_EQ(cellule(f, sortie_col + "12")["font"], cellule(d, modele_col + "12")["font"])
        << "model row format " << modele_col;
    // Column C does not take the width of template column D; its own width is checked after the
    // loop.
    if (sortie_col != "C") {
      EXPECT_EQ(f["widths"][sortie_col], d["widths"][modele_col]) << modele_col;
    }
  }
  EXPECT_EQ(f["widths"]["C"], 14.0);
  EXPECT_FALSE(f["widths"].contains("T")) << "nothing right of column S";
  EXPECT_EQ(cellule(f, "A1")["v"], "GAMME D'AUTO-CONTRÔLE");
  EXPECT_TRUE(fusionnee(f, "A1:S1"));
  EXPECT_TRUE(fusionnee(f, "J4:M8")) << "the logo block";
  EXPECT_TRUE(fusionnee(f, "A10:I10"));
  EXPECT_EQ(f["heights"]["1"], d["heights"]["1"]);
  EXPECT_EQ(f["page"], json({{"orientation", "landscape"},
                             {"paper", 9},
                             {"fit_width", 1},
                             {"fit_height", 0},
                             {"fit_to_page", true}}));
  EXPECT_EQ(f["margins"], d["margins"]);
  EXPECT_TRUE(f["print_titles"].is_null());
  EXPECT_TRUE(f["freeze"].is_null());
  EXPECT_TRUE(cellule(f, "J4")["v"].is_null()) << "logo placeholder cleared";
  EXPECT_TRUE(cellule(f, "J4")["fill"].is_null()) << "and its fill removed";
}

// The header is filled by position, so the order of the seven values here has to match the fields
// of EnteteGac. The last one, "25", is expected back as text and not as a number.
TEST_F(Gac, HeaderValuesGoToTheMovedAnchors) {
  const json f = ecrire(lignes(1), {"Client SA", "PL-7", "C", "Prog", "Bride", "OF-42", "25"});
  const std::pair<const char*, const char*> attendus[] = {
      {"D4", "Client SA"}, {"D5", "PL-7"},  {"G5", "C"}, {"D6", "Prog"},
      {"G6", "Bride"},     {"D8", "OF-42"}, {"H8", "25"}};
  for (const auto& [adresse, valeur] : attendus)
    EXPECT_EQ(cellule(f, adresse)["v"], valeur) << adresse;
  EXPECT_TRUE(fusionnee(f, "D4:I4")) << "E4:K4 lands on D4:I4 once column E is dropped";
  EXPECT_EQ(cellule(f, "B4")["v"], "Client");

  // A second write with a default header. The same addresses must now be empty, which shows that
  // no sample text of the template is left there.
  const json vide = ecrire(lignes(1));
  for (const auto& [adresse, valeur] : attendus) {
    EXPECT_TRUE(cellule(vide, adresse)["v"].is_null())
        << "empty values leave the head: " << adresse;
  }
}

TEST_F(Gac, TableRows) {
  // The rows are given out of order to test the sort. The one without a number comes first, then 2
  // to 7, so rows[6], [1], [2], [0], [3], [4] and [5] land on sheet rows 12 to 18.
  std::vector<LigneGac> rows(7);
  rows[0].num = 4;
  rows[0].nominal = std::string("12,5");
  rows[0].mini = std::string("12,4");
  rows[0].maxi = std::string("12,6");
  rows[0].observations = "Ébavurer";
  // Both limits are filled in, yet D, E and F must read "N/A": a geometric tolerance takes
  // precedence over its limits.
  rows[1].num = 2;
  rows[1].label = "⌖ Ø0.1 A B C";
  rows[1].nominal = std::string("⌖ Ø0.1 A B C");
  rows[1].mini = std::string("0");
  rows[1].maxi = std::string("0,1");
  // The label is left unset, so the nominal alone has to mark this row as geometric.
  rows[2].num = 3;
  rows[2].nominal = std::string("2x ⊥ 0.05 A");
  rows[3].num = 5;
  rows[3].nominal = std::string("2X ⊥ 0.05 A");
  rows[3].maxi = std::string("0,05");
  rows[4].num = 6;
  // An integer nominal with a class becomes the text "12 H7", and the two limits mix an empty text
  // with a real number.
  rows[4].nominal = std::int64_t{12};
  rows[4].classe = "H7";
  rows[4].mini = std::string("");
  rows[4].maxi = 12.018;
  rows[5].num = 7;
  rows[5].nominal = std::string("12H7");
  rows[5].classe = "H7";
  rows[6].num = std::nullopt;  // sorts first, numbered by its place
  rows[6].nominal = std::string("Ra 1,6");
  const json f = ecrire(rows);

  EXPECT_EQ(cellule(f, "B12")["v"], 1) << "no number: its place in the sorted list";
  EXPECT_EQ(cellule(f, "C12")["v"], "Ra 1,6");
  EXPECT_EQ(cellule(f, "B13")["v"], 2);
  EXPECT_EQ(f["runs"]["C13"][0]["text"], "⌖");
  EXPECT_EQ(f["runs"]["C13"][0]["font"]["name"], "Segoe UI Symbol");
  for (const char* c : {"D", "E", "F"}) {
    EXPECT_EQ(cellule(f, std::string(c) + "13")["v"], "N/A") << "geometric label";
    EXPECT_EQ(cellule(f, std::string(c) + "14")["v"], "N/A") << "geometric nominal with a count";
  }
  // Texts with a decimal comma come back as numbers: "12,5" is the number 12.5.
  EXPECT_EQ(cellule(f, "C15")["v"], 12.5);
  EXPECT_EQ(cellule(f, "D15")["v"], 12.4);
  EXPECT_EQ(cellule(f, "F15")["v"], 12.6);
  // With both limits present, the mean is a formula on the row's own cells, so it follows a later
  // change of D15 or F15.
  EXPECT_EQ(cellule(f, "E15")["v"], "=AVERAGE(D15,F15)");
  EXPECT_EQ(cellule(f, "G15")["v"], nullptr) << "empty frequency not written";
  EXPECT_EQ(cellule(f, "H15")["v"], "Ébavurer");
  EXPECT_EQ(f["runs"]["C16"][1]["text"], "⊥") << "2X is no count: rich text but not geometric";
  EXPECT_TRUE(cellule(f, "D16")["v"].is_null());
  EXPECT_EQ(cellule(f, "E16")["v"], "N/A") << "one limit missing: no mean";
  EXPECT_EQ(cellule(f, "F16")["v"], 0.05);
  EXPECT_EQ(cellule(f, "C17")["v"], "12 H7") << "the class is appended";
  EXPECT_TRUE(cellule(f, "D17")["v"].is_null()) << "an empty lower limit leaves D empty";
  EXPECT_EQ(cellule(f, "E17")["v"], "N/A");
  EXPECT_EQ(cellule(f, "F17")["v"], 12.018);
  EXPECT_EQ(cellule(f, "C18")["v"], "12H7") << "a class already written is not repeated";
  const json& v = f["validations"][0];
  // The inner quotes belong to the formula: a literal list is one quoted text with commas between
  // its entries.
  EXPECT_EQ(v["formula1"],
            "\"1ère pièce,Dernière pièce,1/1,1/2,1/5,1/10,1/20,1/50,1/100,Changement d'outil\"");
  EXPECT_EQ(v["type"], "list");
  EXPECT_TRUE(v["allow_blank"]);
  EXPECT_FALSE(v["show_error"]) << "any other text may be typed";
}

TEST_F(Gac, TheLogoSitsCentredInItsBlock) {
  const json f = ecrire(lignes(1), {}, test::dossier_application() / "logo_defaut.png");
  // J4:M8 is 4 x 57 by 5 x 26 pixels: the 954 x 204 logo is shrunk to 216 x 46,
  // 6 pixels from the left and 42 from the top, that is 16 into row 5.
  ASSERT_EQ(f["images"].size(), 1u);
  const json& image = f["images"][0];
  // The reader counts columns and rows from 0, so 9 is column J and 4 is row 5.
  EXPECT_EQ(image["col"], 9);
  EXPECT_EQ(image["row"], 4);
  EXPECT_EQ(image["colOff"], 6 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(image["rowOff"], 16 * xlsx::EMU_PAR_PIXEL);
  // The width leaves 6 pixels free on both sides, 228 - 12 = 216, and the height keeps the
  // proportions: 204 x 216 / 954 = 46.2, rounded to 46.
  EXPECT_EQ(image["cx"], 216 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(image["cy"], 46 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(f["heights"]["1"], 32.0) << "no band in this workbook";

  // The name ends in .png but the content is no picture. ecrire still expects write_gac to return
  // 0, so a damaged logo costs the picture and not the workbook.
  const fs::path abime = dossier.chemin() / "logo.png";
  test::ecrire_tout(abime, "abîmé");
  EXPECT_TRUE(ecrire(lignes(1), {}, abime)["images"].empty());
}

TEST_F(Gac, TemplateFailures) {
  const fs::path absent = dossier.chemin() / "absent.xlsx";
  // A try block rather than EXPECT_THROW, because the message and the path inside it are compared
  // too.
  try {
    write_gac(lignes(1), sortie, absent);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Modèle de gamme d'auto-contrôle introuvable : " + absent.string());
  }
  // The fixture is new for this test, so a file at sortie could only come from the failed call.
  EXPECT_FALSE(fs::exists(sortie));
  // A workbook without a sheet "GAC" (the Form 3 template) is refused by the layer.
  EXPECT_THROW(
      write_gac(lignes(1), sortie, test::dossier_application() / "templates" / "form3_vierge.xlsx"),
      xlsx::ErreurClasseur);
}

// A count is digits followed by x or ×, with blanks allowed around it, and must be followed by a
// geometric symbol. "12" has digits and no symbol, "x ⊥ 0.1" a symbol behind an x without digits,
// and both are refused.
TEST(EstGeometrique, ASymbolAfterAnOptionalCount) {
  const struct {
    const char* texte;
    bool attendu;
    const char* raison;
  } cas[] = {{"⌖ Ø0.1 A B C", true, "position"},
             {"  ⏥ 0.02", true, "leading blanks"},
             {"2x ⊥ 0.05 A", true, "count with x"},
             {"3 × ◎ Ø0.02 A", true, "count with the sign ×"},
             {"2X ⊥ 0.05 A", false, "a capital X is no count"},
             {"Ø12 H7", false, "a diameter is not geometric"},
             {"⌀12", false, "nor the diameter sign"},
             {"12", false, "a number"},
             {"x ⊥ 0.1", false, "x without digits is no count"},
             {"", false, "empty"}};
  for (const auto& c : cas) EXPECT_EQ(est_geometrique(c.texte), c.attendu) << c.raison;
}

}  // namespace
}  // namespace dorvane
