// Templates: a workbook written by another program, read, saved unchanged,
// and rebuilt the way the workbook writers rebuild theirs.

#include <gtest/gtest.h>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "xlsx/classeur.hpp"
#include "xlsx/paquet.hpp"

namespace dorvane::xlsx {
namespace {

using nlohmann::json;

// The template, written by openpyxl: a head, a merged header cell, a table
// row, a foot, print settings, a defined name, a logo picture, a second sheet.
const char* const MODELE = R"(
import sys, openpyxl
from openpyxl.styles import Font, Alignment
from openpyxl.drawing.image import Image
from openpyxl.workbook.defined_name import DefinedName
from PIL import Image as Pil
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "GAC"
ws["A1"] = "GAMME D'AUTO-CONTRÔLE"
ws["A1"].font = Font(name="Arial", bold=True, size=14)
ws.merge_cells("E4:H4")
ws["E4"] = "client"
ws["B12"] = 7
ws["C12"] = 2.5
ws["C12"].alignment = Alignment(horizontal="center")
ws["A30"] = "VISA"
ws.merge_cells("A30:C32")
ws.row_dimensions[12].height = 21.5
ws.column_dimensions["C"].width = 14
ws.print_title_rows = "1:5"
ws.print_area = "A1:S33"
ws.freeze_panes = "A6"
ws.oddHeader.center.text = "Ligne 1\nLigne 2"
ws.page_setup.orientation = "landscape"
ws.page_setup.paperSize = 9
ws.sheet_properties.pageSetUpPr.fitToPage = True
Pil.new("RGB", (4, 3), "red").save(sys.argv[2])
logo = Image(sys.argv[2])
ws.add_image(logo, "L4")
wb.defined_names.append(DefinedName("Client", attr_text="GAC!$E$4"))
wb.create_sheet("Table")["A1"] = "x"
wb.save(sys.argv[1])
)";

// Prints, for each member of the archive, its name and a digest of its bytes.
const char* const MEMBRES = R"(
import sys, zipfile, hashlib, json
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([[i.filename, hashlib.sha256(z.read(i)).hexdigest()] for i in z.infolist()]))
)";

// Checks that the package is whole: every declared part and relationship target exists.
const char* const COHERENCE = R"(
import sys, zipfile, posixpath, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
noms = set(z.namelist())
faux = []
for o in ET.fromstring(z.read("[Content_Types].xml")):
    if o.get("PartName") and o.get("PartName")[1:] not in noms:
        faux.append("type " + o.get("PartName"))
for n in noms:
    if n.endswith(".rels"):
        base = posixpath.dirname(posixpath.dirname(n))
        for r in ET.fromstring(z.read(n)):
            if r.get("TargetMode") == "External":
                continue
            t = r.get("Target")
            cible = t[1:] if t.startswith("/") else posixpath.normpath(posixpath.join(base, t))
            if cible not in noms:
                faux.append(n + " -> " + cible)
print(";".join(sorted(faux)) or "ok")
)";

// Fixture that has openpyxl write a new template for each test, so a test may change or rebuild it
// freely. Tests open modele(), save under another name through chemin(), then judge the result
// from outside: openpyxl for the content, membres() for the bytes of the parts and coherence() for
// the links between them.
class Modele : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of the arguments matters: the script saves the workbook to the first path and the
    // picture to the second. The picture stays on disk, and later tests read it again to add it
    // themselves.
    test::executer_python(MODELE, {modele().string(), (dossier_.chemin() / "logo.png").string()});
  }
  std::filesystem::path modele() const { return dossier_.chemin() / "modele.xlsx"; }
  std::filesystem::path chemin(const std::string& nom) const { return dossier_.chemin() / nom; }
  // Gives a list of [name, digest] pairs in archive order. The digests are taken on the unpacked
  // bytes, so two files compare equal even if they were compressed differently.
  static json membres(const std::filesystem::path& classeur) {
    return json::parse(test::executer_python(MEMBRES, {classeur.string()}));
  }
  static std::string coherence(const std::filesystem::path& classeur) {
    std::string s = test::executer_python(COHERENCE, {classeur.string()});
    // Python's print ends its line with a line feed, cut here so that the result can be compared
    // with "ok". On failure the line lists the missing targets, separated by semicolons.
    return s.substr(0, s.find('\n'));
  }
  test::DossierTemporaire dossier_;
};

// Opening and saving without a change must give the same members, in the same order, with the same
// content.
TEST_F(Modele, SavedUnchangedKeepsEveryPart) {
  Classeur::ouvrir(modele()).enregistrer(chemin("copie.xlsx"));
  EXPECT_EQ(membres(chemin("copie.xlsx")), membres(modele()));
}

TEST_F(Modele, ReadsValuesMergesAndSettings) {
  Classeur c = Classeur::ouvrir(modele());
  ASSERT_EQ(c.noms_feuilles(), (std::vector<std::string>{"GAC", "Table"}));
  Feuille f = c.feuille("GAC");
  EXPECT_EQ(f.valeur({1, 1}), Valeur(std::string("GAMME D'AUTO-CONTRÔLE")));
  // Whole numbers come back as 64-bit integers and others as double, so the 7 and the 2.5 of the
  // template have different types.
  EXPECT_EQ(f.valeur({12, 2}), Valeur(std::int64_t{7}));
  EXPECT_EQ(f.valeur({12, 3}), Valeur(2.5));
  // D12 was never written; reading it gives an empty value, not an error.
  EXPECT_EQ(f.valeur({12, 4}), Valeur());
  // Ranges are {first row, first column} to {last row, last column}: E4:H4 becomes {4, 5} to {4,
  // 8}.
  EXPECT_EQ(f.fusions(), (std::vector<Plage>{{{4, 5}, {4, 8}}, {{30, 1}, {32, 3}}}));
  EXPECT_EQ(f.derniere_ligne(), 32) << "the merged visa box reaches row 32";
  // Column 8 is H, the end of the merged E4:H4. Neither the logo at L4 nor the print area, which
  // goes to S33, extends the used range.
  EXPECT_EQ(f.derniere_colonne(), 8);
  EXPECT_EQ(f.hauteur_ligne(12), 21.5);
  // A row without a height of its own gives nullopt, so a caller can tell "not set" from a real
  // height.
  EXPECT_EQ(f.hauteur_ligne(13), std::nullopt);
  EXPECT_EQ(f.largeur_colonne(3), 14.0);
  EXPECT_EQ(f.titres_impression(), (TitresImpression{1, 5}));
  EXPECT_EQ(f.zone_impression(), (Plage{{1, 1}, {33, 19}}));
  // The address is the first cell that still scrolls: with A6, rows 1 to 5 are frozen.
  EXPECT_EQ(f.volets_figes(), (Adresse{6, 1}));
  // "&C" is the header code that opens the centre section; left, centre and right parts share this
  // one string.
  EXPECT_EQ(f.entete_impression().entete_impair, "&CLigne 1\nLigne 2")
      << "the escaped line break is decoded";
  EXPECT_EQ(f.mise_en_page().orientation, "landscape");
  EXPECT_EQ(f.mise_en_page().format_papier, 9);
  EXPECT_EQ(f.mise_en_page().ajuster_a_la_page, true);
  Police police = c.police(f.style({1, 1}));
  EXPECT_EQ(police.nom, "Arial");
  EXPECT_EQ(police.taille, 14.0);
  EXPECT_TRUE(police.gras);
  EXPECT_EQ(c.alignement(f.style({12, 3})).horizontal, "center");
  EXPECT_EQ(f.images().size(), 1u);
}

// What a writer does: a new sheet built from the template's, the template's
// sheets removed, the new one renamed.
TEST_F(Modele, RebuiltSheetReplacesTheTemplateSheet) {
  Classeur c = Classeur::ouvrir(modele());
  Feuille source = c.feuille("GAC");
  // The new sheet needs a provisional name, because "GAC" is taken as long as the template's sheet
  // exists.
  Feuille cible = c.ajouter_feuille("GAC_nouvelle");
  // The last argument chooses whether values come along (true) or formats only (false). Merged
  // ranges are not copied with the cells: the template's E4:H4 is absent from the merged list
  // checked below.
  for (int r = 1; r <= 11; ++r)
    for (int col = 1; col <= 19; ++col) cible.copier_cellule(source, {r, col}, {r, col}, true);
  // Template row 12 supplies rows 12, 13 and 14. Its values 7 and 2.5 must stay behind, since each
  // row gets its own data.
  for (int k = 0; k < 3; ++k)  // the model row, formats only, three times
    for (int col = 1; col <= 19; ++col)
      cible.copier_cellule(source, {12, col}, {12 + k, col}, false);
  cible.copier_cellule(source, {4, 5}, {4, 4}, true);  // column E dropped: E4 lands on D4
  // The foot moves up to row 15, just under the three table rows, so its box A30:C32 becomes
  // A15:C17 and is merged again by hand below.
  cible.copier_cellule(source, {30, 1}, {15, 1}, true);
  cible.fusionner({{4, 4}, {4, 6}});
  cible.fusionner({{15, 1}, {17, 3}});
  // The width is optional; it may be dereferenced here only because the template sets column C to
  // 14.
  cible.definir_largeur_colonne(3, *source.largeur_colonne(3));
  // Brings the print header over. The page setup and print area are set after it, so that the
  // values given here are the last ones applied.
  cible.copier_impression(source);
  cible.definir_mise_en_page({"landscape", 9, 1, 0, true});
  cible.definir_zone_impression(Plage{{1, 1}, {18, 19}});
  cible.ecrire({12, 2}, std::int64_t{1});
  // The formula is given without its "="; openpyxl adds the sign when it reads the cell back.
  cible.ecrire({12, 5}, Formule{"AVERAGE(D12,F12)"});
  // Deriving a format returns a number and changes no cell, so it must then be applied with
  // definir_style. C13 keeps the copied format, which lets the checks tell the two apart.
  int centre = c.style_avec_alignement(cible.style({12, 3}), {"center", "center", true, 0});
  cible.definir_style({12, 3}, centre);
  // The logo is 4 by 3 pixels, and at 9525 units per pixel that gives 38100 by 28575.
  cible.ajouter_image(test::lire_tout(chemin("logo.png")), {{4, 10}, 0, 0, 38100, 28575});
  // The source can go only now that every copy from it is done, and it must go before the rename,
  // which would otherwise meet a sheet already called "GAC".
  c.supprimer_feuille(source);
  c.supprimer_feuille(c.feuille("Table"));
  c.renommer_feuille(cible, "GAC");
  // Positions count from 0, and one sheet is left.
  c.definir_feuille_active(0);
  c.enregistrer(chemin("gac.xlsx"));

  // The check goes from declarations to files: a content type or relationship still naming a part
  // of a removed sheet would be listed here.
  EXPECT_EQ(coherence(chemin("gac.xlsx")), "ok") << "no dangling part or relationship";
  json j = test::lire_avec_openpyxl(chemin("gac.xlsx"));
  EXPECT_EQ(j["sheets"], json({"GAC"}));
  json f = j["feuilles"]["GAC"];
  EXPECT_EQ(f["cells"]["A1"]["v"], "GAMME D'AUTO-CONTRÔLE");
  EXPECT_EQ(f["cells"]["A1"]["font"], json({{"name", "Arial"},
                                            {"size", 14.0},
                                            {"bold", true},
                                            {"italic", false},
                                            {"color", nullptr}}));
  EXPECT_EQ(f["cells"]["D4"]["v"], "client");
  EXPECT_EQ(f["cells"]["A15"]["v"], "VISA");
  EXPECT_EQ(f["cells"]["B12"]["v"], 1);
  // The template has 2.5 in this cell, so a null shows that the value was not copied.
  EXPECT_TRUE(f["cells"]["C12"]["v"].is_null()) << "formats only for the table rows";
  EXPECT_EQ(f["cells"]["E12"]["v"], "=AVERAGE(D12,F12)");
  EXPECT_EQ(f["cells"]["C13"]["align"]["h"], "center") << "the model row's format was copied";
  EXPECT_EQ(f["cells"]["C12"]["align"]["wrap"], true);
  EXPECT_EQ(f["merged"], json({"A15:C17", "D4:F4"}));
  EXPECT_EQ(f["widths"]["C"], 14.0);
  EXPECT_EQ(f["header"]["odd_header_center"], "Ligne 1\nLigne 2")
      << "the print header came with the page setup";
  EXPECT_EQ(f["page"]["orientation"], "landscape");
  EXPECT_EQ(f["page"]["fit_to_page"], true);
  EXPECT_EQ(f["print_titles"], nullptr) << "the template sheet's names went with it";
  EXPECT_EQ(f["print_area"], json({"$A$1:$S$18"}));
  // The one picture is the one added above; copying cells does not bring the template's logo
  // along.
  EXPECT_EQ(f["images"].size(), 1u);

  // Parts nobody touched are still the template's bytes.
  json avant = membres(modele()), apres = membres(chemin("gac.xlsx"));
  for (const char* partie : {"docProps/core.xml", "xl/theme/theme1.xml", "docProps/app.xml"}) {
    // Finds a part's digest by name, or gives an empty string when the part is not in the list.
    auto trouver = [&](const json& liste) {
      for (const auto& m : liste)
        if (m[0] == partie) return m[1].get<std::string>();
      return std::string();
    };
    // Without this check, a part missing from both archives would compare as two empty strings and
    // pass.
    EXPECT_FALSE(trouver(avant).empty()) << partie;
    EXPECT_EQ(trouver(apres), trouver(avant)) << partie;
  }
}

// The raw text of one member of the archive, as Python's zipfile reads it.
std::string membre_brut(const std::filesystem::path& classeur, const std::string& nom) {
  // Writes through sys.stdout.buffer so that the bytes arrive unchanged, with no text encoding and
  // no added line feed; the byte comparisons below depend on it.
  return test::executer_python(
      "import sys, zipfile\n"
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
      {classeur.string(), nom});
}

// The text of the first `balise` element of a serialised part.
std::string texte_element(const std::string& xml, const std::string& balise) {
  // Matches only a tag without attributes. The text starts after the name and its two brackets: in
  // "<t>ab</t>" the tags are found at 0 and 5, so the text is taken from 3 for 5 - 0 - 1 - 2 = 2
  // characters.
  const std::size_t debut = xml.find("<" + balise + ">");
  const std::size_t fin = xml.find("</" + balise + ">");
  // A visible marker instead of an empty string, so that a missing element cannot pass for an
  // empty one.
  if (debut == std::string::npos || fin == std::string::npos) return "(absent)";
  return xml.substr(debut + balise.size() + 2, fin - debut - balise.size() - 2);
}

// Calls the conversion directly on strings, so no template or fixture is needed.
TEST(EntetesEnSautsDeLigne, OnlyHeaderAndFooterTextsChange) {
  struct Cas {
    std::string xml, attendu, raison;
  };
  // A cell text holding the same escape, placed before the headers in one case and after them in
  // another; a replacement over the whole part would damage it.
  const std::string cellule =
      "<sheetData><row><c t=\"inlineStr\"><is><t>a_x000a_b</t></is></c>"
      "</row></sheetData>";
  // The first case has four escapes to replace, two of them in one element, and each replacement
  // shortens the text by six characters. In the second, evenHeader has no escape, so a search that
  // runs past its closing tag would wrongly change the one in <t>. The third already holds a line
  // feed and must come out identical.
  for (const Cas& cas : std::vector<Cas>{
           {"<worksheet>" + cellule +
                "<headerFooter><oddHeader>&amp;LUn_x000a_Deux_x000a_</oddHeader>"
                "<oddFooter>&amp;RPied_x000a_bas</oddFooter><firstHeader>_x000a_</firstHeader>"
                "</headerFooter></worksheet>",
            "<worksheet>" + cellule +
                "<headerFooter><oddHeader>&amp;LUn\nDeux\n</oddHeader>"
                "<oddFooter>&amp;RPied\nbas</oddFooter><firstHeader>\n</firstHeader>"
                "</headerFooter></worksheet>",
            "every header and footer text, a cell text untouched"},
           {"<evenHeader>x</evenHeader><t>_x000a_</t><evenFooter>_x000a_y</evenFooter>",
            "<evenHeader>x</evenHeader><t>_x000a_</t><evenFooter>\ny</evenFooter>",
            "an escape after a header's end is not its text"},
           {"<oddHeader>&amp;LA\nB</oddHeader>" + cellule,
            "<oddHeader>&amp;LA\nB</oddHeader>" + cellule, "nothing to change"}}) {
    // Works on a copy, because the function edits its argument in place.
    std::string xml = cas.xml;
    detail::entetes_en_sauts_de_ligne(xml);
    EXPECT_EQ(xml, cas.attendu) << cas.raison;
  }
}

// openpyxl stores a header line break as the escape "_x000a_", which
// spreadsheet programs print as it stands: a sheet we write again holds a line
// feed there, while cell texts keep their own escapes and untouched sheets
// their bytes.
TEST_F(Modele, RewrittenSheetStoresHeaderLineBreaksAsLineFeeds) {
  const std::string feuille_modele = membre_brut(modele(), "xl/worksheets/sheet1.xml");
  // Guards the premise: if openpyxl stored the line break in another way, the checks below would
  // prove nothing about the conversion.
  ASSERT_EQ(texte_element(feuille_modele, "oddHeader"), "&amp;CLigne 1_x000a_Ligne 2")
      << "the template holds the escape";
  Classeur c = Classeur::ouvrir(modele());
  // One written cell is enough to have the sheet's part produced again. Its text contains the
  // escape literally, so the same save shows a header converted and a cell left alone.
  c.feuille("GAC").ecrire({40, 1}, std::string("a_x000a_b"));
  c.enregistrer(chemin("e.xlsx"));

  const std::string feuille = membre_brut(chemin("e.xlsx"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(texte_element(feuille, "oddHeader"), "&amp;CLigne 1\nLigne 2");
  json j = test::lire_avec_openpyxl(chemin("e.xlsx"));
  EXPECT_EQ(j["feuilles"]["GAC"]["cells"]["A40"]["v"], "a_x000a_b");
  EXPECT_EQ(j["feuilles"]["GAC"]["header"]["odd_header_center"], "Ligne 1\nLigne 2");
  // The sheet "Table" was not touched, so its part must match the template byte for byte.
  EXPECT_EQ(membre_brut(chemin("e.xlsx"), "xl/worksheets/sheet2.xml"),
            membre_brut(modele(), "xl/worksheets/sheet2.xml"));

  // A second save from the same object shows that saving does not alter the workbook in a way that
  // changes the next file.
  c.enregistrer(chemin("e2.xlsx"));
  EXPECT_EQ(membre_brut(chemin("e2.xlsx"), "xl/worksheets/sheet1.xml"), feuille)
      << "saving again writes the same sheet";
}

TEST_F(Modele, PictureAddedBesideTheTemplatesOwn) {
  Classeur c = Classeur::ouvrir(modele());
  // The address counts from 1, so {20, 2} is B20, while openpyxl counts anchors from 0: the checks
  // expect row 19 here, and column 11 for the template's logo in L.
  c.feuille("GAC").ajouter_image(test::lire_tout(chemin("logo.png")),
                                 {{20, 2}, 9525, 0, 95250, 95250});
  c.enregistrer(chemin("deux.xlsx"));
  EXPECT_EQ(coherence(chemin("deux.xlsx")), "ok");
  json images = test::lire_avec_openpyxl(chemin("deux.xlsx"))["feuilles"]["GAC"]["images"];
  // Stops the test if a picture is missing, because the lines below index both entries.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]["col"], 11) << "the template's logo at L4 stays";
  EXPECT_EQ(images[1]["row"], 19);
  EXPECT_EQ(images[1]["colOff"], 9525);
}

// A defined name stores its sheet's name as text, so renaming must rewrite "GAC!$E$4" to point at
// the new name; otherwise it would refer to a sheet that no longer exists. The print titles must
// follow too.
TEST_F(Modele, RenamedSheetKeepsItsDefinedNames) {
  Classeur c = Classeur::ouvrir(modele());
  c.renommer_feuille(c.feuille("GAC"), "Gamme");
  c.enregistrer(chemin("r.xlsx"));
  std::string noms = test::executer_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.defined_names['Client'].attr_text, wb['Gamme'].print_title_rows)\n",
      {chemin("r.xlsx").string()});
  // The template wrote the name without quotes, so the quotes around Gamme come from our
  // rewriting; both forms are valid in a reference.
  EXPECT_EQ(noms, "'Gamme'!$E$4 $1:$5\n");
}

// Each derivation must look for an equal format before adding one, or formatting many cells would
// swell the style table. The calls go from A1's format to a (centred), then rempli (filled), then
// vide (fill taken away), and repeat steps that must find existing numbers.
TEST_F(Modele, DerivedFormatsAreNotDuplicated) {
  Classeur c = Classeur::ouvrir(modele());
  Feuille f = c.feuille("GAC");
  const Alignement centre{"center", "center", true, 0};
  int a = c.style_avec_alignement(f.style({1, 1}), centre);
  int b = c.style_avec_alignement(f.style({1, 1}), centre);
  int rempli = c.style_avec_remplissage(a, {"E3F4E8"});
  int vide = c.style_avec_remplissage(rempli, {});
  EXPECT_EQ(a, b) << "the same derivation twice gives the same format";
  EXPECT_NE(a, f.style({1, 1}));
  EXPECT_EQ(c.style_avec_remplissage(vide, {"E3F4E8"}), rempli)
      << "filling again finds the filled format";
  EXPECT_EQ(c.style_avec_remplissage(vide, {}), vide);
  EXPECT_EQ(c.remplissage(rempli).couleur, "E3F4E8");
  EXPECT_EQ(c.remplissage(vide).couleur, "");
  EXPECT_EQ(c.police(a), c.police(f.style({1, 1}))) << "the font is untouched";
  // Fifty cells share one format number, so they must add nothing to the style table.
  for (int col = 1; col <= 50; ++col) f.definir_style({40, col}, a);
  c.enregistrer(chemin("s.xlsx"));

  // Counts "<xf " inside cellXfs only, since cellStyleXfs uses the same element, and prints the
  // difference between the saved file and the template.
  std::string compte = test::executer_python(
      "import sys, zipfile, re\n"
      "avant = zipfile.ZipFile(sys.argv[1]).read('xl/styles.xml').decode()\n"
      "apres = zipfile.ZipFile(sys.argv[2]).read('xl/styles.xml').decode()\n"
      "n = lambda s: len(re.findall('<xf ', s.split('<cellXfs')[1].split('</cellXfs>')[0]))\n"
      "print(n(apres) - n(avant))\n",
      {modele().string(), chemin("s.xlsx").string()});
  // The three are a, rempli and vide. Removing the fill does not lead back to a, and rempli and
  // vide are written although no cell uses them.
  EXPECT_EQ(compte, "3\n")
      << "three new formats: centred, with a fill, with no fill set explicitly";
}

}  // namespace
}  // namespace dorvane::xlsx
