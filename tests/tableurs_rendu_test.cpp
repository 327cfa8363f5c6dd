// The three workbooks converted to PDF by LibreOffice: they open without
// complaint, print on one A4 page each for a short list, and show numbers
// with the decimals the drawing writes. Skipped when LibreOffice is not
// installed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/commande.hpp"
#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "tableurs/form3.hpp"
#include "tableurs/gac.hpp"
#include "tableurs/rapport_controle.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

// Error output is merged into the text, so a tool's complaint shows up in the failure messages.
// The exit status is dropped: callers judge by the text or by the files produced.
std::string sortie_de(const std::string& commande) {
  return test::executer_commande(commande + " 2>&1").sortie;
}

// The shell's command -v succeeds only when the program can be found, and its output is discarded
// to keep the test log short.
bool installe(const std::string& programme) {
  return std::system(("command -v " + programme + " >/dev/null 2>&1").c_str()) == 0;
}

// Page count and size of a PDF, from pdfinfo: "Pages: 1", "Page size: 595 x 842 pts (A4)".
std::pair<int, std::string> pages(const fs::path& pdf) {
  const std::string infos = sortie_de("pdfinfo '" + pdf.string() + "'");
  // When pdfinfo fails or a line is absent, the count stays 0 and the size empty, so the caller's
  // checks fail instead of reading a stale value.
  int n = 0;
  std::string taille;
  // The number starts after the six characters of "Pages:", and atoi skips the blanks before it.
  if (const auto p = infos.find("Pages:"); p != std::string::npos)
    n = std::atoi(infos.c_str() + p + 6);
  // Keeps the whole line up to its end. Should the line break be missing, substr simply stops at
  // the end of the text.
  if (const auto p = infos.find("Page size:"); p != std::string::npos) {
    taille = infos.substr(p, infos.find('\n', p) - p);
  }
  return {n, taille};
}

// Converts `classeurs` to PDF beside them, with a private LibreOffice
// profile; LibreOffice's own output, for failure messages.
std::string en_pdf(const fs::path& dossier, const std::vector<fs::path>& classeurs) {
  // HOME is set for the soffice command alone, which keeps the run away from the user's own
  // settings. The paths are quoted for blanks. A PDF takes the stem of its workbook, so
  // plan_GAC.xlsx gives plan_GAC.pdf in the same folder.
  std::string commande = "cd '" + dossier.string() + "' && HOME='" + (dossier / "profil").string() +
                         "' soffice --headless --norestore --convert-to pdf --outdir '" +
                         dossier.string() + "'";
  // The workbooks are passed to a single soffice run, which saves starting the program once per
  // file.
  for (const fs::path& classeur : classeurs) commande += " '" + classeur.string() + "'";
  return sortie_de(commande);
}

TEST(RenduLibreOffice, EachWorkbookPrintsOnOneA4Page) {
  // Both tools are needed: soffice makes the PDF and pdfinfo reads its page count and size.
  if (!installe("soffice") || !installe("pdfinfo")) GTEST_SKIP() << "LibreOffice not installed";
  test::DossierTemporaire dossier;
  const fs::path app = test::dossier_application();
  const fs::path logo = app / "logo_defaut.png";

  std::vector<LigneForm3> form3;
  std::vector<LigneGac> gac;
  std::vector<LigneControle> controle;
  // A mix of plain numbers, fits, geometric tolerances, an angle and a thread, so the printed rows
  // contain symbols as well as digits.
  const char* nominaux[] = {"12,5", "⌖ Ø0.1 A B", "Ø20 H7", "25", "2x ⊥ 0.05 A",
                            "R5",   "45°",        "⏥ 0.02", "8",  "M6"};
  for (int i = 0; i < 10; ++i) {
    const std::int64_t num = i + 1;
    const std::string nominal = nominaux[i];
    // The zone runs from C1 to C6 and starts again: i = 6 gives C1.
    form3.push_back({num, "C" + std::to_string(i % 6 + 1), "Mineure", nominal, std::string("12,4"),
                     std::string("12,6")});
    LigneGac l;
    l.num = num;
    l.label = nominal;
    l.nominal = nominal;
    l.mini = std::string("12,4");
    l.maxi = std::string("12,6");
    l.frequence = "1/5";
    l.moyen = "Pied à coulisse";
    gac.push_back(l);
    // The verdict cycles through conforming, not conforming and none, so i = 0, 3, 6 and 9 are
    // "Conforme" and i = 2, 5 and 8 have no verdict.
    controle.push_back({num, std::string("C3"), std::string("Mineure"), nominal, 12.4, 12.6, 12.5,
                        0.0,
                        i % 3 == 0   ? "Conforme"
                        : i % 3 == 1 ? "Non conforme"
                                     : ""});
  }
  const fs::path f3 = dossier.chemin() / "plan_FORM3.xlsx";
  const fs::path g = dossier.chemin() / "plan_GAC.xlsx";
  const fs::path c = dossier.chemin() / "plan_CONTROLE.xlsx";
  // The first two workbooks start from templates in the application folder, while the control
  // report is given no template.
  write_form3(form3, f3, modele_form3(app), logo, {"P-100", "Bride", "SN 7", "FAI-12"});
  write_gac(gac, g, modele_gac(app), {"Client SA", "PL-7", "C", "Prog", "Bride", "OF-42", "25"},
            logo);
  write_control_report(controle, c, {"plan.pdf", "SN 7", "J. Martin", std::nullopt}, logo);

  // The three files must be written before this call. The journal is kept because a failed
  // conversion shows only as a missing PDF.
  const std::string journal = en_pdf(dossier.chemin(), {f3, g, c});
  for (const fs::path& classeur : {f3, g, c}) {
    fs::path pdf = classeur;
    pdf.replace_extension(".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << classeur << "\n" << journal;
    const auto [n, taille] = pages(pdf);
    EXPECT_EQ(n, 1) << classeur;
    EXPECT_NE(taille.find("(A4)"), std::string::npos) << classeur << ": " << taille;
    // With this variable set, the PDFs are also copied out for a look by eye. The folder has to
    // exist, as copy_file does not create it. The page checks above are not fatal, so a PDF with a
    // wrong page count is copied too.
    if (const char* garder = std::getenv("DORVANE_RENDU_DIR")) {
      fs::copy_file(pdf, fs::path(garder) / pdf.filename(), fs::copy_options::overwrite_existing);
    }
  }
}

// What a reader of the printed workbook sees: 6,70 ±0,10 printed 6.70 with
// limits 6.60 and 6.80, and 0,020 printed with its three decimals, although
// every cell holds a plain number.
TEST(RenduLibreOffice, NumbersPrintWithTheDecimalsTheDrawingWrites) {
  if (!installe("soffice") || !installe("pdftotext")) GTEST_SKIP() << "LibreOffice not installed";
  test::DossierTemporaire dossier;
  const fs::path app = test::dossier_application();
  const fs::path logo = app / "logo_defaut.png";
  // Number formats that go with the values. The cell holds 6.7, and the second decimal of 6.70
  // comes from "0.00" alone.
  const FormatsEcrits deux{"0.00", "0.00"};
  const FormatsEcrits trois{"0.000", "0.000"};

  const fs::path f3 = dossier.chemin() / "plan_FORM3.xlsx";
  write_form3({{std::int64_t{1}, "A1", "Mineure", 6.7, 6.6, 6.8, deux},
               {std::int64_t{2}, "A2", "Mineure", 0.02, 0.01, 0.03, trois}},
              f3, modele_form3(app), logo, {"P-100", "Bride", "SN 7", "FAI-12"});
  LigneGac l1;
  l1.num = 1;
  l1.label = "6,70 ±0,10";
  l1.nominal = 6.7;
  l1.mini = 6.6;
  l1.maxi = 6.8;
  l1.formats = deux;
  // Starts as a copy of l1, so formats must be replaced along with the values. With two decimals
  // left in place, 0.02 would print as 0.02 and the search for 0.020 would fail.
  LigneGac l2 = l1;
  l2.num = 2;
  l2.label = "0,020 ±0,010";
  l2.nominal = 0.02;
  l2.mini = 0.01;
  l2.maxi = 0.03;
  l2.formats = trois;
  const fs::path g = dossier.chemin() / "plan_GAC.xlsx";
  write_gac({l1, l2}, g, modele_gac(app),
            {"Client SA", "PL-7", "C", "Prog", "Bride", "OF-42", "25"}, logo);
  // The last two formats belong to the measured value and the deviation, apart from those of the
  // nominal and its limits. The deviation is 6.75 - 6.7 = 0.05.
  LigneControle c1{std::int64_t{1},
                   std::string("A1"),
                   std::string("Mineure"),
                   6.7,
                   6.6,
                   6.8,
                   6.75,
                   0.05,
                   "Conforme",
                   deux,
                   "0.00",
                   "0.00"};
  // Here the measured 0.025 and the deviation 0.005 need three decimals; two would round them.
  LigneControle c2{std::int64_t{2},
                   std::string("A2"),
                   std::string("Mineure"),
                   0.02,
                   0.01,
                   0.03,
                   0.025,
                   0.005,
                   "Conforme",
                   trois,
                   "0.000",
                   "0.000"};
  const fs::path c = dossier.chemin() / "plan_CONTROLE.xlsx";
  write_control_report({c1, c2}, c, {"plan.pdf", "SN 7", "J. Martin", std::nullopt}, logo);

  const std::string journal = en_pdf(dossier.chemin(), {f3, g, c});
  for (const fs::path& classeur : {f3, g, c}) {
    fs::path pdf = classeur;
    pdf.replace_extension(".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << classeur << "\n" << journal;
    // The final dash sends the text to standard output, where sortie_de picks it up, and -layout
    // keeps the cells of a row on one line.
    const std::string texte = sortie_de("pdftotext -layout '" + pdf.string() + "' -");
    // Whatever decimal separator LibreOffice's locale prints.
    for (const char* nombre :
         {"6[.,]70", "6[.,]60", "6[.,]80", "0[.,]020", "0[.,]010", "0[.,]030"}) {
      // The groups around the number demand a non-digit or an end of the text, so 6.70 is not
      // found inside 16.70 or 6.700.
      EXPECT_TRUE(
          std::regex_search(texte, std::regex(std::string("(^|[^0-9])") + nombre + "($|[^0-9])")))
          << classeur.filename() << " does not print " << nombre << ":\n"
          << texte;
    }
  }
  {
    // Measured values exist only in the control report, so they are looked for in that PDF alone.
    fs::path pdf = c;
    pdf.replace_extension(".pdf");
    const std::string texte = sortie_de("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_TRUE(std::regex_search(texte, std::regex("(^|[^0-9])6[.,]75($|[^0-9])"))) << texte;
    EXPECT_TRUE(std::regex_search(texte, std::regex("(^|[^0-9])0[.,]025($|[^0-9])"))) << texte;
  }
}

}  // namespace
}  // namespace dorvane
