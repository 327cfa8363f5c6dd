// Workbooks built from nothing, read back by openpyxl.

#include <gtest/gtest.h>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane::xlsx {
namespace {

using nlohmann::json;

// A 2 x 1 RGB PNG (red, blue), from its hexadecimal bytes.
std::string png_2x1() {
  const std::string hexa =
      "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf"
      "0004ff01070001ffe2239e590000000049454e44ae426082";
  std::string octets;
  // Two hexadecimal digits make one byte, so "89" becomes 0x89. The cast is needed because values
  // above 127 may not fit a signed char.
  for (std::size_t i = 0; i < hexa.size(); i += 2)
    octets += static_cast<char>(std::stoi(hexa.substr(i, 2), nullptr, 16));
  return octets;
}
// Built once before the tests run and shared by those that place a picture.
const std::string PNG_2X1 = png_2x1();

class Ecriture : public ::testing::Test {
 protected:
  std::filesystem::path chemin(const std::string& nom) const { return dossier_.chemin() / nom; }
  // Saving and reading in one step. The default name is overwritten by a second call, so a test
  // that needs two files side by side gives its own names.
  json relire(const Classeur& classeur, const std::string& nom = "c.xlsx") const {
    classeur.enregistrer(chemin(nom));
    return test::lire_avec_openpyxl(chemin(nom));
  }
  test::DossierTemporaire dossier_;
};

// Positions count from 0, and a sheet added without one goes last. After the additions the order
// is Début, Milieu, Contrôle, Fin, Jetée; Jetée is removed, Milieu becomes Centre, and Fin moves
// to the front. Index 2 is then Centre.
TEST_F(Ecriture, SheetsKeepTheirNamesOrderAndActiveSheet) {
  Classeur c = Classeur::nouveau("Contrôle");
  c.ajouter_feuille("Fin");
  c.ajouter_feuille("Début", 0);
  // The handle is used again after another sheet was added and removed, so it has to keep pointing
  // to its own sheet.
  auto milieu = c.ajouter_feuille("Milieu", 1);
  c.ajouter_feuille("Jetée");
  c.supprimer_feuille(c.feuille("Jetée"));
  c.renommer_feuille(milieu, "Centre");
  c.deplacer_feuille(c.feuille("Fin"), 0);
  c.definir_feuille_active(2);

  ASSERT_EQ(c.noms_feuilles(), (std::vector<std::string>{"Fin", "Début", "Centre", "Contrôle"}));
  json j = relire(c);
  EXPECT_EQ(j["sheets"], json({"Fin", "Début", "Centre", "Contrôle"}));
  EXPECT_EQ(j["active"], 2);
}

TEST_F(Ecriture, ValuesKeepTheirKind) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  f.ecrire({1, 1}, std::int64_t{12});
  f.ecrire({1, 2}, 12.5);
  f.ecrire({1, 3}, 12.0);
  f.ecrire({1, 4}, std::string("Ø12 H7"));
  f.ecrire({1, 5}, Formule{"=AVERAGE(A1,B1)"});
  f.ecrire({1, 6}, true);
  f.ecrire({1, 7}, -0.05);
  f.ecrire({1, 8}, std::string("effacé"));
  // A monostate stands for no value: writing it removes the text written just before.
  f.ecrire({1, 8}, std::monostate{});

  json cellules = relire(c)["feuilles"]["F"]["cells"];
  struct Cas {
    const char* cellule;
    json valeur;
    const char* type;
    const char* raison;
  };
  const Cas cas[] = {
      {"A1", 12, "n", "an integer stays an integer"},
      {"B1", 12.5, "n", "a real"},
      {"C1", 12.0, "n", "a whole real stays a real"},
      {"D1", "Ø12 H7", "s", "a text"},
      {"E1", "=AVERAGE(A1,B1)", "f", "an explicit formula"},
      {"F1", true, "b", "a boolean"},
      {"G1", -0.05, "n", "a negative real"},
  };
  for (const Cas& k : cas) {
    // Fatal, because operator[] on a JSON object that may be changed adds a missing key instead of
    // reporting it.
    ASSERT_TRUE(cellules.contains(k.cellule)) << k.raison;
    EXPECT_EQ(cellules[k.cellule]["v"], k.valeur) << k.raison;
    // JSON compares 12 and 12.0 as equal, so the check above cannot tell A1 from C1. This one
    // does.
    EXPECT_EQ(cellules[k.cellule]["v"].is_number_integer(), k.valeur.is_number_integer())
        << k.raison;
    EXPECT_EQ(cellules[k.cellule]["t"], k.type) << k.raison;
  }
  EXPECT_FALSE(cellules.contains("H1")) << "an empty value clears the cell";
}

TEST_F(Ecriture, RichTextRunsKeepTheirOwnFont) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  // The order is name, size, bold, italic, underline, colour, so this font is bold 9 point.
  Police symbole{"Segoe UI Symbol", 9.0, true, false, false, ""};
  // A run without a font of its own is given as nullopt. The cell's value is the text of both runs
  // joined.
  f.ecrire({2, 3}, TexteRiche{{"⌖", symbole}, {" Ø0.1 A B", std::nullopt}});

  json feuille = relire(c)["feuilles"]["F"];
  EXPECT_EQ(feuille["cells"]["C2"]["v"], "⌖ Ø0.1 A B");
  json runs = feuille["runs"]["C2"];
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["text"], "⌖");
  EXPECT_EQ(runs[0]["font"], json({{"name", "Segoe UI Symbol"},
                                   {"size", 9.0},
                                   {"bold", true},
                                   {"italic", false},
                                   {"underline", false},
                                   {"color", nullptr}}));
  EXPECT_EQ(runs[1]["text"], " Ø0.1 A B") << "the leading blank is kept";
  EXPECT_TRUE(runs[1]["font"].is_null()) << "a plain run shows in the cell's font";
}

TEST_F(Ecriture, DateIsASerialNumberShownAsADate) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  f.ecrire_date({36, 13}, Date{2024, 3, 1}, "DD/MM/YYYY");
  // The sheet holds a plain integer, 45352 for 1 March 2024. The number format is what makes a
  // reader show it as a date, so the file below gives type "d".
  EXPECT_EQ(f.valeur({36, 13}), Valeur(std::int64_t{45352}));

  json cellule = relire(c)["feuilles"]["F"]["cells"]["M36"];
  EXPECT_EQ(cellule["v"], "2024-03-01T00:00:00");
  EXPECT_EQ(cellule["t"], "d");
  EXPECT_EQ(cellule["numfmt"], "DD/MM/YYYY");
}

TEST_F(Ecriture, LayoutMergesRowsColumnsPanesAndValidation) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  f.ecrire({1, 1}, std::string("titre"));
  f.fusionner({{1, 1}, {1, 9}});
  f.fusionner({{4, 3}, {4, 4}});
  // The two ranges share D4, and merged ranges may not overlap, so the newer one replaces the
  // older.
  f.fusionner({{4, 4}, {5, 5}});  // overlaps C4:D4, which goes
  f.definir_hauteur_ligne(1, 34);
  f.definir_hauteur_ligne(2, 4.5);
  const double largeurs[] = {7, 8, 11, 13, 11, 11, 12, 10, 16};
  for (int i = 0; i < 9; ++i) f.definir_largeur_colonne(i + 1, largeurs[i]);
  // Column D was 13 from the loop. Setting it again must replace that width without touching its
  // neighbours or adding a tenth entry.
  f.definir_largeur_colonne(4, 20);  // changing one column again
  // The given cell is the first one that scrolls: rows 1 to 7 stay in view, and column 1 means
  // that no column is frozen.
  f.figer_volets({8, 1});
  // The two flags are allow_blank and show_error, in that order.
  f.ajouter_validation({{{12, 7}, {20, 7}}, "\"1ère pièce,1/1,1/2\"", true, false});

  json j = relire(c)["feuilles"]["F"];
  EXPECT_EQ(j["merged"], json({"A1:I1", "D4:E5"}));
  EXPECT_EQ(j["heights"], json({{"1", 34.0}, {"2", 4.5}}));
  EXPECT_EQ(j["widths"], json({{"A", 7.0},
                               {"B", 8.0},
                               {"C", 11.0},
                               {"D", 20.0},
                               {"E", 11.0},
                               {"F", 11.0},
                               {"G", 12.0},
                               {"H", 10.0},
                               {"I", 16.0}}));
  EXPECT_EQ(j["freeze"], "A8");
  ASSERT_EQ(j["validations"].size(), 1u);
  EXPECT_EQ(j["validations"][0], json({{"type", "list"},
                                       {"sqref", "G12:G20"},
                                       {"formula1", "\"1ère pièce,1/1,1/2\""},
                                       {"allow_blank", true},
                                       {"show_error", false}}));
  EXPECT_EQ(f.largeur_colonne(4), 20.0);
  // A column whose width was never set gives no value, rather than some default width.
  EXPECT_EQ(f.largeur_colonne(10), std::nullopt);
  EXPECT_EQ(f.largeurs_colonnes().size(), 9u);
  EXPECT_EQ(f.hauteurs_lignes(), (std::map<int, double>{{1, 34.0}, {2, 4.5}}));
}

TEST_F(Ecriture, PrintSetup) {
  Classeur c = Classeur::nouveau("Contrôle");
  Feuille f = c.feuille(0);
  f.ecrire({40, 9}, std::string("fin"));
  // Orientation, paper, pages across, pages down, and whether fitting is on. Zero pages down
  // leaves the length free while the width is held to one page.
  f.definir_mise_en_page({"portrait", 9, 1, 0, true});
  // Left, right, top, bottom, header, footer.
  f.definir_marges({0.5, 0.5, 0.6, 0.6, 0.2, 0.2});
  f.definir_options_impression({true, false, false, false});
  // &C and &R open the centre and right sections, which the reader returns separately, and &P and
  // &N stand for the page number and the page count. The first text is the header and the second
  // the footer.
  f.definir_entete_impression({"&CPage &P\nsur &N", "&RFin", "", "", "", "", false, false});
  f.definir_titres_impression(TitresImpression{7, 7});
  f.definir_zone_impression(Plage{{1, 1}, {40, 9}});
  f.afficher_quadrillage(false);
  // The names follow the sheet through a rename.
  c.renommer_feuille(f, "Contrôle d'O");

  // Print titles and print area are stored as names that quote the sheet. The new name has a blank
  // and an apostrophe, so a name left unchanged or badly quoted would not be found again.
  json j = relire(c)["feuilles"]["Contrôle d'O"];
  EXPECT_EQ(j["page"], json({{"orientation", "portrait"},
                             {"paper", 9},
                             {"fit_width", 1},
                             {"fit_height", 0},
                             {"fit_to_page", true}}));
  EXPECT_EQ(j["margins"], json({{"left", 0.5},
                                {"right", 0.5},
                                {"top", 0.6},
                                {"bottom", 0.6},
                                {"header", 0.2},
                                {"footer", 0.2}}));
  EXPECT_EQ(j["print_options"]["horizontal_centered"], true);
  EXPECT_EQ(j["header"]["odd_header_center"], "Page &P\nsur &N") << "a real line break";
  EXPECT_EQ(j["header"]["odd_footer_right"], "Fin");
  EXPECT_EQ(j["print_titles"], "$7:$7");
  EXPECT_EQ(j["print_area"], json({"$A$1:$I$40"})) << "the quoted sheet name is resolved";
  EXPECT_EQ(j["gridlines"], false);
}

TEST_F(Ecriture, PictureAnchoredToACell) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  // The anchor cell is row 4, column 10, counted from 1. The file counts from 0, so the reader
  // gives row 3 and column 9. A pixel is 9525 EMU: 914400 per inch at 96 pixels per inch.
  f.ajouter_image(
      PNG_2X1,
      {{4, 10}, emu_de_pixels(6), emu_de_pixels(3), emu_de_pixels(120), emu_de_pixels(60)});
  f.ajouter_image(PNG_2X1, {{1, 1}, 0, 0, 9525, 9525});

  json images = relire(c)["feuilles"]["F"]["images"];
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0], json({{"anchor", "oneCellAnchor"},
                             {"col", 9},
                             {"colOff", 6 * 9525},
                             {"row", 3},
                             {"rowOff", 3 * 9525},
                             {"cx", 120 * 9525},
                             {"cy", 60 * 9525},
                             {"png", {2, 1}}}));
  EXPECT_EQ(images[1]["col"], 0);
  EXPECT_EQ(f.images().size(), 2u);
  // The anchor kept in memory still counts from 1, unlike the one read from the file.
  EXPECT_EQ(f.images()[0], (AncreImage{{4, 10}, 6 * 9525, 3 * 9525, 120 * 9525, 60 * 9525}));
}

TEST_F(Ecriture, CellFormats) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  // Each style call takes a format number and returns the number of a format with one property
  // changed. The result has to be passed on to the next call, or the font or fill set before is
  // lost. The chain starts from format 0.
  int titre = c.style_avec_police(0, {"Calibri", 16.0, true, false, false, "FFFFFF"});
  titre = c.style_avec_remplissage(titre, {"12233B"});
  titre = c.style_avec_alignement(titre, {"left", "center", false, 1});
  f.ecrire({1, 1}, std::string("RAPPORT"));
  f.definir_style({1, 1}, titre);
  f.ecrire({8, 2}, std::string("x"));
  f.encadrer({8, 2}, bordure_fine("C9D3DE"));
  // Works on the cell's current format, so the border set on the line above has to survive.
  f.aligner({8, 2}, {"center", "center", true, 0});

  json styles = relire(c)["feuilles"]["F"]["cells"];
  EXPECT_EQ(styles["A1"]["font"], json({{"name", "Calibri"},
                                        {"size", 16.0},
                                        {"bold", true},
                                        {"italic", false},
                                        {"color", "FFFFFF"}}));
  EXPECT_EQ(styles["A1"]["fill"], "12233B");
  EXPECT_EQ(styles["A1"]["align"]["h"], "left");
  EXPECT_EQ(styles["A1"]["align"]["indent"], 1.0);
  EXPECT_EQ(styles["B8"]["border"], json({"thin", "thin", "thin", "thin"}));
  EXPECT_EQ(styles["B8"]["border_color"], "C9D3DE");
  EXPECT_EQ(styles["B8"]["align"]["wrap"], true)
      << "the alignment was added to the bordered format";
  EXPECT_EQ(c.bordure(f.style({8, 2})), bordure_fine("C9D3DE"));
}

// The workbook is built twice from nothing, so equal bytes show that neither the saving nor the
// order of the parts depends on the run. A time stamp or a random identifier in the file could
// break this.
TEST_F(Ecriture, SavingTwiceGivesTheSameBytes) {
  auto construire = [] {
    Classeur c = Classeur::nouveau("F");
    Feuille f = c.feuille("F");
    f.ecrire({1, 1}, std::string("a"));
    f.ajouter_image(PNG_2X1, {{2, 2}, 0, 0, 9525, 9525});
    f.definir_zone_impression(Plage{{1, 1}, {3, 3}});
    return c;
  };
  construire().enregistrer(chemin("a.xlsx"));
  construire().enregistrer(chemin("b.xlsx"));
  EXPECT_EQ(test::lire_tout(chemin("a.xlsx")), test::lire_tout(chemin("b.xlsx")));
}

}  // namespace
}  // namespace dorvane::xlsx
