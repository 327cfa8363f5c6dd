// Bad inputs: texts from users and drawings, sheet names, files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane::xlsx {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so each one works in its own dossier_ and
// file names need to be unique only within a test.
class Entrees : public ::testing::Test {
 protected:
  // Only joins the path and creates nothing on disk; FileFailures relies on that to name a file
  // and a directory that do not exist.
  std::filesystem::path chemin(const std::string& nom) const { return dossier_.chemin() / nom; }
  test::DossierTemporaire dossier_;
};

// Each case goes into its own row of column A. The file is saved once and then read twice, by
// openpyxl and by our own reader, because the two treat escapes differently and so need separate
// expected values.
TEST_F(Entrees, CellTextsAreMadeSafe) {
  struct Cas {
    std::string texte;
    std::string lu_par_openpyxl;  // this reader leaves the _xHHHH_ escapes as written
    std::string relu;             // our own reader decodes them
    const char* raison;
  };
  // Literals are split after a hex escape because C++ takes as many hex digits as follow: "\x01b"
  // would be one escape, not \x01 and then b. The NUL case needs its explicit length of 7, since a
  // plain C string would end at "nul". In the UTF-8 case, \xff can never start a character and
  // \xc3 lacks its second byte, so each becomes one three-byte U+FFFD. Decoding "_x0041_" would
  // wrongly give "A".
  const Cas cas[] = {
      {std::string("a\x01"
                   "b\x0c"
                   "c",
                   5),
       "a_x0001_b_x000C_c",
       std::string("a\x01"
                   "b\x0c"
                   "c",
                   5),
       "control characters are escaped"},
      {std::string("nul\0fin", 7), "nul_x0000_fin", std::string("nul\0fin", 7),
       "a NUL inside the text"},
      {"tab\tligne\nfin", "tab\tligne\nfin", "tab\tligne\nfin", "tab and line feed are legal XML"},
      {"cr\rfin", "cr_x000D_fin", "cr\rfin", "a carriage return survives the XML line-end rule"},
      {"𝔸😀 Ø", "𝔸😀 Ø", "𝔸😀 Ø", "characters outside the BMP are kept"},
      {"\xff"
       "a\xc3",
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD",
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD",
       "invalid UTF-8 becomes U+FFFD"},
      {"_x0041_", "_x0041_", "_x0041_", "a literal escape is not decoded by readers"},
      {"  blancs  ", "  blancs  ", "  blancs  ", "surrounding blanks are kept"},
  };
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  // Rows count from 1, so case i sits in A(i+1); the checking loop uses the same mapping.
  for (std::size_t i = 0; i < std::size(cas); ++i)
    f.ecrire({static_cast<int>(i) + 1, 1}, cas[i].texte);
  c.enregistrer(chemin("t.xlsx"));

  json cellules = test::lire_avec_openpyxl(chemin("t.xlsx"))["feuilles"]["F"]["cells"];
  // Reopened from disk, so the comparison covers both writing and parsing, not the values still
  // held by c.
  Classeur relu = Classeur::ouvrir(chemin("t.xlsx"));
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    std::string a = "A" + std::to_string(i + 1);
    EXPECT_EQ(cellules[a]["v"], cas[i].lu_par_openpyxl) << cas[i].raison;
    EXPECT_EQ(cellules[a]["t"], "s") << cas[i].raison;
    EXPECT_EQ(relu.feuille("F").valeur({static_cast<int>(i) + 1, 1}), Valeur(cas[i].relu))
        << cas[i].raison;
  }
}

// A plain string must stay a string whatever its first character; a formula has to be asked for
// through the Formule type.
TEST_F(Entrees, FormulaLookingTextsStayTexts) {
  const std::string textes[] = {"=cmd|' /C calc'!A0", "+1", "-1+2", "@SUM(A1)", "=1+1"};
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  int ligne = 1;
  for (const auto& t : textes) f.ecrire({ligne++, 1}, t);
  // The loop used rows 1 to 5, so ligne is now 6 and this text lands in A6, checked separately at
  // the end.
  f.ecrire({ligne, 1}, TexteRiche{{"=HYPERLINK(\"x\")", std::nullopt}});
  c.enregistrer(chemin("f.xlsx"));

  json cellules = test::lire_avec_openpyxl(chemin("f.xlsx"))["feuilles"]["F"]["cells"];
  ligne = 1;
  for (const auto& t : textes) {
    std::string a = "A" + std::to_string(ligne++);
    EXPECT_EQ(cellules[a]["v"], t);
    // The type is what decides here: openpyxl also returns a real formula as text with its "=", so
    // "=1+1" would pass the value check either way.
    EXPECT_EQ(cellules[a]["t"], "s") << t << " must not become a formula";
  }
  EXPECT_EQ(cellules["A6"]["t"], "s") << "a rich text is never a formula either";
}

// The four cells cover a text well over the limit, one whose last character straddles it, one
// exactly at it, and two runs that exceed it only when added up. The expected values need
// TEXTE_MAX to lie between 20000 and 40000.
TEST_F(Entrees, LongTextsAreCutAtTheLimit) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  f.ecrire({1, 1}, std::string(40000, 'a'));
  // The limit counts UTF-16 units: a pair that would straddle it is dropped whole.
  f.ecrire({2, 1}, std::string(TEXTE_MAX - 1, 'b') + "😀");
  f.ecrire({3, 1}, std::string(TEXTE_MAX, 'c'));
  f.ecrire({4, 1}, TexteRiche{{std::string(20000, 'd'), std::nullopt},
                              {std::string(20000, 'e'), std::nullopt}});
  c.enregistrer(chemin("l.xlsx"));

  json cellules = test::lire_avec_openpyxl(chemin("l.xlsx"))["feuilles"]["F"]["cells"];
  EXPECT_EQ(cellules["A1"]["v"].get<std::string>(), std::string(TEXTE_MAX, 'a'));
  // The emoji takes two UTF-16 units and only one is left after TEXTE_MAX - 1 letters, so the text
  // ends one unit short of the limit instead of holding half a pair.
  EXPECT_EQ(cellules["A2"]["v"].get<std::string>(), std::string(TEXTE_MAX - 1, 'b'));
  // The text is ASCII, so its size in bytes equals its count of UTF-16 units.
  EXPECT_EQ(cellules["A3"]["v"].get<std::string>().size(), TEXTE_MAX)
      << "exactly the limit is kept";
  // The first run uses 20000 units and is kept whole; the second gets only what remains, TEXTE_MAX
  // - 20000.
  EXPECT_EQ(cellules["A4"]["v"].get<std::string>(),
            std::string(20000, 'd') + std::string(TEXTE_MAX - 20000, 'e'))
      << "the limit holds for the runs together";
}

// A numeric cell has no form for NaN or infinity, so the value is stored as a string cell that
// still shows what it was, sign included.
TEST_F(Entrees, NonFiniteNumbersAreWrittenAsText) {
  Classeur c = Classeur::nouveau("F");
  Feuille f = c.feuille("F");
  f.ecrire({1, 1}, std::numeric_limits<double>::quiet_NaN());
  f.ecrire({1, 2}, -std::numeric_limits<double>::infinity());
  c.enregistrer(chemin("n.xlsx"));
  json cellules = test::lire_avec_openpyxl(chemin("n.xlsx"))["feuilles"]["F"]["cells"];
  // Comparing text also avoids comparing NaN as a number, which is unequal even to itself.
  EXPECT_EQ(cellules["A1"]["v"], "nan");
  EXPECT_EQ(cellules["A1"]["t"], "s");
  EXPECT_EQ(cellules["A1"]["numfmt"], "General");
  EXPECT_EQ(cellules["B1"]["v"], "-inf");
}

TEST_F(Entrees, InvalidSheetNamesAreRefused) {
  struct Cas {
    std::string nom;
    const char* raison;
  };
  // The last two names clash only when case is ignored. "ÉTÉ" against "été" shows that the
  // comparison must fold accented letters too, not just ASCII.
  const Cas cas[] = {
      {"", "empty"},
      {std::string(32, 'x'), "longer than 31 characters"},
      {"a/b", "slash"},
      {"a:b", "colon"},
      {"a[1]", "brackets"},
      {"quoi?", "question mark"},
      {"'cité", "leading apostrophe"},
      {"ligne\n2", "control character"},
      {"gac", "same name as GAC regardless of case"},
      {"ÉTÉ", "same name as été regardless of case"},
  };
  Classeur c = Classeur::nouveau("GAC");
  c.ajouter_feuille("été");
  // The rename attempts need a sheet other than "GAC" and "été": renaming one of those to its own
  // name in another case is allowed, as the last check shows.
  Feuille autre = c.ajouter_feuille("Autre");
  for (const Cas& k : cas) {
    EXPECT_THROW(c.ajouter_feuille(k.nom), ErreurClasseur) << k.raison;
    EXPECT_THROW(c.renommer_feuille(autre, k.nom), ErreurClasseur) << k.raison;
  }
  // After twenty refused calls the list is as it was, so a refusal must leave no half-added or
  // half-renamed sheet. This check has to precede the next line, which adds a sheet.
  EXPECT_EQ(c.noms_feuilles(), (std::vector<std::string>{"GAC", "été", "Autre"}));
  EXPECT_NO_THROW(c.ajouter_feuille(std::string(31, 'x'))) << "31 characters is the limit";
  // The search for duplicates must therefore skip the sheet being renamed.
  EXPECT_NO_THROW(c.renommer_feuille(c.feuille("été"), "ÉTÉ")) << "a sheet may change its own case";
}

TEST_F(Entrees, FileFailures) {
  // This file exists but is not an archive, which makes it a different failure from the missing
  // file on the next line.
  test::ecrire_tout(chemin("texte.xlsx"), "pas un zip");
  EXPECT_THROW(Classeur::ouvrir(chemin("absent.xlsx")), ErreurClasseur);
  EXPECT_THROW(Classeur::ouvrir(chemin("texte.xlsx")), ErreurClasseur);
  // The directory "absent" was never created, so the failure comes from writing, not from the
  // workbook's content.
  EXPECT_THROW(Classeur::nouveau("F").enregistrer(chemin("absent") / "c.xlsx"), ErreurClasseur);

  Classeur c = Classeur::nouveau("F");
  EXPECT_THROW(c.feuille("G"), ErreurClasseur);
  // "GIF89a" is the signature of a GIF file, a picture format that is refused.
  EXPECT_THROW(c.feuille("F").ajouter_image("GIF89a", {}), ErreurClasseur);
  // Removing the last sheet is accepted; the empty workbook is refused only when it is saved. A
  // caller may thus pass through a state without sheets as long as it adds one before saving.
  c.supprimer_feuille(c.feuille("F"));
  EXPECT_THROW(c.enregistrer(chemin("vide.xlsx")), ErreurClasseur) << "a workbook keeps one sheet";
}

}  // namespace
}  // namespace dorvane::xlsx
