/*
 * Checks that the decimals written on a plan, such as the trailing zero of 6,70, reach the number
 * formats of three workbooks while the cells still hold numbers. One table of cases feeds both the
 * test of the format computation and an end-to-end test, which writes the Form 3, the GAC and the
 * inspection report and reads them back through openpyxl. A case's position in the table decides
 * its row in each workbook, so the order of the table matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "tableurs/decimales_ecrites.hpp"
#include "tableurs/form3.hpp"
#include "tableurs/gac.hpp"
#include "tableurs/rapport_controle.hpp"
#include "tableurs/valeurs_cellules.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A characteristic as the reading proposes it (numbers, the label keeping the
// written digits) or as typed (texts), with what every workbook must show.
struct Cas {
  // As a double, 6.7 no longer tells 6,70 from 6,7, so the trailing zero has to come from the
  // label or from a typed text.
  std::string label;
  Saisie nominal, mini, maxi;
  double valeur_nominal, valeur_mini, valeur_maxi;
  // One format serves both limits and takes the larger number of decimals: 6,60 with 6,8 gives
  // 0.00, and 4 with 4.012 gives 0.000. The nominal has its own, so 6 ±0,1 shows 6 beside 5.9 and
  // 6.1.
  std::string format_nominal, format_limites;
};

// Built once and returned by reference, so the tests can walk the same list by index. Two checks
// further down name GAC rows 14 and 17, that is 12 + 2 and 12 + 5: inserting a case before the
// last one means changing them.
const std::vector<Cas>& cas() {
  static const std::vector<Cas> tous = {
      {"6,70 ±0,10", 6.7, 6.7 - 0.1, 6.7 + 0.1, 6.7, 6.6, 6.8, "0.00", "0.00"},
      {"6,7 ±0,1", 6.7, 6.7 - 0.1, 6.7 + 0.1, 6.7, 6.6, 6.8, "0.0", "0.0"},
      {"6 ±0,1", std::int64_t{6}, 5.9, 6.1, 6, 5.9, 6.1, "0", "0.0"},
      {"0,020 ±0,005", std::string("0,020"), std::string("0,015"), std::string("0,025"), 0.02,
       0.015, 0.025, "0.000", "0.000"},
      // Typed as texts with the written zeros, no label digits needed.
      {"", std::string(" 6,70 "), std::string("6,60"), std::string("6,8"), 6.7, 6.6, 6.8, "0.00",
       "0.00"},
      // A fit: the limits carry more decimals than the label writes.
      {"4 H7", std::int64_t{4}, std::int64_t{4}, 4.012, 4, 4, 4.012, "0", "0.000"},
  };
  return tous;
}

TEST(DecimalesEcrites, WrittenDecimalsOfTexts) {
  // An empty optional means the text is not a plain number, which differs from 0, a number without
  // decimals. Digits after a comma or a point are counted, so -0,020 gives 3 and "5," gives 0,
  // while Ø12, 12 H7 and 1e3 give no count.
  const std::vector<std::pair<std::string, std::optional<int>>> textes = {{"6,70", 2},
                                                                          {"6.7", 1},
                                                                          {"6", 0},
                                                                          {"-0,020", 3},
                                                                          {" 12 ", 0},
                                                                          {"Ø12", std::nullopt},
                                                                          {"12 H7", std::nullopt},
                                                                          {"1e3", std::nullopt},
                                                                          {",5", 1},
                                                                          {"5,", 0},
                                                                          {"", std::nullopt}};
  for (const auto& [texte, attendu] : textes)
    EXPECT_EQ(decimales_du_texte(texte), attendu) << texte;
}

TEST(DecimalesEcrites, FormatsOfEachCase) {
  for (const Cas& c : cas()) {
    const FormatsEcrits f = formats_ecrits(c.label, c.nominal, c.mini, c.maxi);
    EXPECT_EQ(f.nominal, c.format_nominal) << c.label;
    EXPECT_EQ(f.limites, c.format_limites) << c.label;
  }
  // A nominal that stays a text has no number format; its limits still do.
  const FormatsEcrits ajustement =
      formats_ecrits("Ø12 H7", std::string("Ø12 H7"), std::int64_t{12}, 12.018);
  EXPECT_EQ(ajustement.nominal, "");
  EXPECT_EQ(ajustement.limites, "0.000");
}

class Decimales : public ::testing::Test {
 protected:
  test::DossierTemporaire dossier;

  // Value and number format of a cell: a number, never the text.
  static void verifier(const json& f, const std::string& adresse, double valeur,
                       const std::string& format, const std::string& quoi) {
    // Each ASSERT guards what follows it: operator[] on a const json has undefined behaviour for
    // an absent key, and get<double> throws on a text. A failing ASSERT leaves only this function,
    // so the caller goes on to its other cells.
    ASSERT_TRUE(f["cells"].contains(adresse)) << quoi << " " << adresse;
    const json& cellule = f["cells"][adresse];
    ASSERT_TRUE(cellule["v"].is_number()) << quoi << " " << adresse << ": " << cellule.dump();
    // Inputs such as 6.7 - 0.1 may carry a rounding residue in their last bits, so the value is
    // compared within 1e-9, but the format exactly.
    EXPECT_NEAR(cellule["v"].get<double>(), valeur, 1e-9) << quoi << " " << adresse;
    EXPECT_EQ(cellule["numfmt"], format) << quoi << " " << adresse;
  }
};

TEST_F(Decimales, EveryWorkbookShowsTheWrittenDecimals) {
  std::vector<LigneForm3> form3;
  std::vector<LigneGac> gac;
  std::vector<LigneControle> controle;
  for (std::size_t i = 0; i < cas().size(); ++i) {
    const Cas& c = cas()[i];
    // Numbers follow the case order because Form 3 sorts its rows by number, and the checks below
    // expect case i in row 6 + i.
    const auto num = static_cast<std::int64_t>(i + 1);
    // Computed once from the raw values, before those of the report are cleaned, so the three
    // writers receive identical formats.
    const FormatsEcrits f = formats_ecrits(c.label, c.nominal, c.mini, c.maxi);
    form3.push_back({num, "A1", "Mineure", c.nominal, c.mini, c.maxi, f});
    LigneGac g;
    g.num = num;
    g.label = c.label;
    g.nominal = c.nominal;
    g.mini = c.mini;
    g.maxi = c.maxi;
    g.formats = f;
    gac.push_back(g);
    LigneControle l;
    l.num = num;
    // The report is given values already cleaned, as the service cleans them.
    l.nominal = tableurs::detail::gac_num(c.nominal);
    l.mini = tableurs::detail::gac_num(c.mini);
    l.maxi = tableurs::detail::gac_num(c.maxi);
    l.formats = f;
    controle.push_back(l);
  }
  const fs::path chemin_form3 = dossier.chemin() / "p_FORM3.xlsx";
  const fs::path chemin_gac = dossier.chemin() / "p_GAC.xlsx";
  const fs::path chemin_controle = dossier.chemin() / "p_CONTROLE.xlsx";
  write_form3(form3, chemin_form3, modele_form3(test::dossier_application()), std::nullopt, {},
              xlsx::Date{2024, 3, 7});
  write_gac(gac, chemin_gac, modele_gac(test::dossier_application()));
  write_control_report(controle, chemin_controle);
  const json f3 = test::lire_avec_openpyxl(chemin_form3)["feuilles"]["Form3"];
  const json g = test::lire_avec_openpyxl(chemin_gac)["feuilles"]["GAC"];
  const json rc = test::lire_avec_openpyxl(chemin_controle)["feuilles"]["Contrôle"];

  // Data starts in row 6 of Form 3, row 12 of the GAC and row 8 of the report. The GAC keeps its
  // limits in D and F, because E between them holds the mean.
  for (std::size_t i = 0; i < cas().size(); ++i) {
    const Cas& c = cas()[i];
    const std::string quoi = "Form 3 " + c.label;
    const std::string r = std::to_string(6 + i);
    verifier(f3, "D" + r, c.valeur_nominal, c.format_nominal, quoi);
    verifier(f3, "E" + r, c.valeur_mini, c.format_limites, quoi);
    verifier(f3, "F" + r, c.valeur_maxi, c.format_limites, quoi);
    const std::string rg = std::to_string(12 + i);
    verifier(g, "C" + rg, c.valeur_nominal, c.format_nominal, "GAC " + c.label);
    verifier(g, "D" + rg, c.valeur_mini, c.format_limites, "GAC " + c.label);
    verifier(g, "F" + rg, c.valeur_maxi, c.format_limites, "GAC " + c.label);
    const std::string rr = std::to_string(8 + i);
    verifier(rc, "D" + rr, c.valeur_nominal, c.format_nominal, "report " + c.label);
    verifier(rc, "E" + rr, c.valeur_mini, c.format_limites, "report " + c.label);
    verifier(rc, "F" + rr, c.valeur_maxi, c.format_limites, "report " + c.label);
  }
  // The GAC mean of 4 and 4.012 is 4.006: the limits' three decimals show it.
  EXPECT_EQ(g["cells"]["E17"]["numfmt"], "0.000");
  // The mean of 5.9 and 6.1 shows one decimal, like its limits.
  EXPECT_EQ(g["cells"]["E14"]["numfmt"], "0.0");
}

TEST_F(Decimales, TextsStayTextsWithoutANumberFormat) {
  const fs::path chemin = dossier.chemin() / "p_FORM3.xlsx";
  const FormatsEcrits f =
      formats_ecrits("Ø12 H7", std::string("Ø12 H7"), std::string("N/A"), std::string(""));
  write_form3({{std::int64_t{1}, "A1", "Mineure", std::string("Ø12 H7"), std::string("N/A"),
                std::string(""), f}},
              chemin, modele_form3(test::dossier_application()), std::nullopt, {},
              xlsx::Date{2024, 3, 7});
  const json f3 = test::lire_avec_openpyxl(chemin)["feuilles"]["Form3"];
  // A text must leave the number format of the template's model row in place, so the written cells
  // are compared with the template's D6. Its sheet is taken as the first entry, without relying on
  // its name.
  const json modele =
      test::lire_avec_openpyxl(modele_form3(test::dossier_application()))["feuilles"];
  EXPECT_EQ(f3["cells"]["D6"]["v"], "Ø12 H7");
  EXPECT_EQ(f3["cells"]["E6"]["v"], "N/A");
  const json modele_d6 = modele.begin().value()["cells"]["D6"];
  EXPECT_EQ(f3["cells"]["D6"]["numfmt"], modele_d6["numfmt"]);
  EXPECT_EQ(f3["cells"]["E6"]["numfmt"], modele_d6["numfmt"]);
}

}  // namespace
}  // namespace dorvane
