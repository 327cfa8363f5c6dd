// Pages whose content leaves the graphics-state stack unbalanced: a save left
// open after a transformation, or more restores than saves. The balloons must
// still be drawn in the page's own coordinates, not under what the page left.

#include <gtest/gtest.h>

#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <string_view>
#include <vector>

#include "bulles/plan_bulle.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/reperes.hpp"

namespace dorvane {
namespace {

constexpr double ZOOM_TEST = 3.0;

bool rouge_pres_de(const Image& im, double x, double y) {
  const int cx = static_cast<int>(std::floor(x * ZOOM_TEST));
  const int cy = static_cast<int>(std::floor(y * ZOOM_TEST));
  for (int py = cy - 2; py <= cy + 2; ++py)
    for (int px = cx - 2; px <= cx + 2; ++px) {
      if (px < 0 || py < 0 || px >= im.largeur || py >= im.hauteur) continue;
      const size_t i =
          (static_cast<size_t>(py) * static_cast<size_t>(im.largeur) + static_cast<size_t>(px)) *
          static_cast<size_t>(im.canaux);
      if (im.pixels[i] > 170 && im.pixels[i + 1] < 110 && im.pixels[i + 2] < 110) return true;
    }
  return false;
}

TEST(PileGraphique, CountsOnlyTheOperators) {
  using namespace std::string_view_literals;
  struct Cas {
    std::string_view contenu;
    bulles::detail::PileGraphique attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {"", {0, 0}, "empty content"},
      {"q 1 0 0 1 5 5 cm 0 0 m 9 9 l S Q", {0, 0}, "balanced"},
      {"q q 2 w Q", {0, 1}, "a save left open"},
      {"Q q", {1, 1}, "a restore before any save is an orphan, not a close"},
      {"q\rQ\fq\tq\0Q"sv, {0, 1}, "every PDF white space separates"},
      {"[1 2]0 d q(x)Tj Q", {0, 0}, "operators glued to delimiters"},
      {"(q \\) q (Q) Tj", {0, 0}, "an escaped parenthesis does not end the string"},
      {"(a (nested q) Q) Tj q", {0, 1}, "balanced parentheses nest inside a string"},
      {"% q q\nq", {0, 1}, "a comment runs to the end of its line"},
      {"/Q gs /q0 Do << /Q 1 >> BDC EMC", {0, 0}, "names are no operators"},
      {"<513051> Tj q", {0, 1}, "hex string"},
      {"qQ Qq", {0, 0}, "longer words are other operators"},
      {"1.5Q 2q Eq q", {0, 1}, "letters inside a word are no operator"},
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID Q q\nEI Q", {1, 0}, "inline image data skipped"},
      {"BI /W 2 /H 1 ID QEIq EI q", {0, 1}, "EI inside the data is not its end"},
      {"BT /F1 9 Tf (x) Tj", {0, 0, true, 0}, "a text object left open"},
      {"BT (ET) Tj ET BT", {0, 0, true, 0}, "ET in a string closes nothing"},
      {"/OC /L1 BDC /Tag BMC EMC q", {0, 1, false, 1}, "a marked-content sequence left open"},
      {"EMC EMC /P BMC", {0, 0, false, 1}, "stray EMC are ignored"},
  };
  // Path operators around the content, which count for nothing, put each of
  // its bytes at every place of the blocks the scan tests at once.
  const std::string trace = "12.5 -3 m 7 8 l S\n";
  for (const Cas& c : cas) {
    const bulles::detail::PileGraphique p = bulles::detail::pile_graphique(c.contenu);
    EXPECT_EQ(p, c.attendu) << c.raison << ": " << p.orphelins << " orphans, " << p.ouverts
                            << " open";
    for (size_t decalage = 0; decalage < 16; ++decalage) {
      const std::string entoure = trace + trace + std::string(decalage, ' ') +
                                  std::string(c.contenu) + "\n" + trace + trace + trace;
      EXPECT_EQ(bulles::detail::pile_graphique(entoure), c.attendu)
          << c.raison << ", " << decalage << " bytes further";
    }
  }
}

// A page's streams counted one by one and their balances enchained give the
// count of their whole content; a stream that ends inside a string or an
// inline image cannot be read alone, and says so.
TEST(PileGraphique, StreamsReadApartGiveTheirWholeContent) {
  struct Cas {
    std::vector<std::string> flux;
    bool entiers;
    const char* raison;
  };
  const Cas cas[] = {
      {{"q q", "Q Q Q", "q"}, true, "restores of a later stream close the earlier saves first"},
      {{"Q", "q", "Q Q"}, true, "orphans in every stream"},
      {{"BT", "(x) Tj", "ET BT"}, true, "a text object across streams"},
      {{"BT", "ET", ""}, true, "a text object closed in a later stream"},
      {{"/P BMC /Q BMC", "EMC", "EMC EMC q"}, true, "marked content across streams"},
      {{"EMC /P BMC", "EMC EMC"}, true, "stray EMC in a later stream"},
      {{"% q", "q"}, true, "a comment ends with its stream"},
      {{"(q", ") Tj q"}, false, "a string across streams"},
      {{"<51", "51> Tj q"}, false, "a hex string across streams"},
      {{"BI /W 1 ID q", "EI Q"}, false, "inline image data across streams"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.raison);
    bulles::detail::PileGraphique enchainee;
    bool entiers = true;
    std::string tout;
    for (const std::string& flux : c.flux) {
      const bulles::detail::BilanFlux bilan = bulles::detail::bilan_flux(flux);
      enchainee = bulles::detail::enchainer(enchainee, bilan);
      entiers = entiers && bilan.entier;
      tout += flux + "\n";
    }
    EXPECT_EQ(entiers, c.entiers);
    if (c.entiers) {
      EXPECT_EQ(enchainee, bulles::detail::pile_graphique(tout));
    }
  }
}

// Each page's whole content decoded by qpdf and counted as one: what the writer's
// counting must give.
std::vector<bulles::detail::PileGraphique> piles_decodees_par_qpdf(const std::filesystem::path& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processFile(pdf.string().c_str());
  std::vector<bulles::detail::PileGraphique> piles;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
    std::string contenu;
    for (QPDFObjectHandle flux : page.getPageContents()) {
      auto donnees = flux.getStreamData(qpdf_dl_generalized);
      contenu.append(reinterpret_cast<const char*>(donnees->getBuffer()), donnees->getSize());
      contenu += '\n';
    }
    piles.push_back(bulles::detail::pile_graphique(contenu));
  }
  return piles;
}

// Every corpus page as the writer reads it (streams inflated by libdeflate and
// counted apart) against its whole content decoded by qpdf and counted as one.
TEST(PileGraphique, CorpusPagesReadByTheWriterAsQpdfDecodesThem) {
  const auto dessins = test::dessins_du_corpus();
  if (dessins.empty()) GTEST_SKIP() << "corpus absent";
  for (const auto& dessin : dessins) {
    SCOPED_TRACE(dessin.filename().string());
    const std::vector<bulles::detail::PileGraphique> piles =
        bulles::detail::piles_des_pages(dessin);
    const std::vector<bulles::detail::PileGraphique> attendues = piles_decodees_par_qpdf(dessin);
    ASSERT_EQ(piles.size(), attendues.size());
    for (size_t p = 0; p < piles.size(); ++p) EXPECT_EQ(piles[p], attendues[p]) << "page " << p;
  }
}

// An unbalanced page, its content compressed by qpdf (FlateDecode, which the
// writer inflates itself) or not (which qpdf decodes): the same count.
TEST(PileGraphique, CompressedOrNotTheSameCount) {
  test::DossierTemporaire dossier;
  test::PdfFixture fixture;
  fixture.page(200, 200).operateurs("Q Q q 2 0 0 2 0 0 cm BT /P BMC (Q) Tj");
  const auto brut = fixture.ecrire(dossier.chemin() / "brut.pdf");
  const auto comprime = dossier.chemin() / "comprime.pdf";
  {
    QPDF pdf;
    pdf.processFile(brut.string().c_str());
    QPDFWriter ecrivain(pdf, comprime.string().c_str());
    ecrivain.setCompressStreams(true);
    ecrivain.setStreamDataMode(qpdf_s_compress);
    ecrivain.write();
  }
  ASSERT_NE(test::lire_tout(comprime).find("/FlateDecode"), std::string::npos);
  const bulles::detail::PileGraphique attendue{2, 1, true, 1};
  EXPECT_EQ(bulles::detail::piles_des_pages(brut),
            std::vector<bulles::detail::PileGraphique>{attendue});
  EXPECT_EQ(bulles::detail::piles_des_pages(comprime),
            std::vector<bulles::detail::PileGraphique>{attendue});
}

// Pages of several content streams, counted as the writer counts them (apart,
// on other threads), against the whole content decoded by qpdf and counted as
// one: streams that read apart, a string across two streams (which sends the
// page back to qpdf as one), plain and Flate streams mixed, several pages.
// Damaged Flate data, which neither libdeflate nor qpdf decodes, counts as
// balanced.
TEST(PileGraphique, PagesOfSeveralStreamsCountApartAsOne) {
  struct Cas {
    std::vector<std::vector<std::string>> pages;  // the streams added to each page
    bool compresser;
    const char* raison;
  };
  const Cas cas[] = {
      {{{"q q", "Q Q Q", "q BT"}}, true, "balances enchained across Flate streams"},
      {{{"q (x", "Q Q) Tj"}}, true, "a string across two Flate streams hides two restores"},
      {{{"/P BMC q", "EMC (x"}, {"q (x", "Q) Tj Q"}, {"BT q"}}, true, "three pages"},
      {{{"q q", "(x", "Q Q) Tj"}}, false, "plain streams, one not whole"},
  };
  test::DossierTemporaire dossier;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.raison);
    test::PdfFixture fixture;
    for (size_t p = 0; p < c.pages.size(); ++p) fixture.page(200, 200).operateurs("Q q");
    const auto brut = fixture.ecrire(dossier.chemin() / "brut.pdf");
    const auto source = dossier.chemin() / "source.pdf";
    {
      QPDF pdf;
      pdf.processFile(brut.string().c_str());
      std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
      for (size_t p = 0; p < c.pages.size(); ++p)
        for (const std::string& flux : c.pages[p])
          pages[p].addPageContents(QPDFObjectHandle::newStream(&pdf, flux), false);
      QPDFWriter ecrivain(pdf, source.string().c_str());
      ecrivain.setStreamDataMode(c.compresser ? qpdf_s_compress : qpdf_s_uncompress);
      ecrivain.write();
    }
    QPDF pdf;
    pdf.processFile(source.string().c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
      for (QPDFObjectHandle flux : page.getPageContents())
        EXPECT_EQ(flux.getDict().getKey("/Filter").isNull(), !c.compresser);
    EXPECT_EQ(bulles::detail::piles_des_pages(source), piles_decodees_par_qpdf(source));
  }

  test::PdfFixture fixture;
  fixture.page(200, 200).operateurs("q q");
  const auto brut = fixture.ecrire(dossier.chemin() / "brut.pdf");
  const auto abime = dossier.chemin() / "abime.pdf";
  {
    QPDF pdf;
    pdf.processFile(brut.string().c_str());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
    QPDFObjectHandle flux = QPDFObjectHandle::newStream(&pdf);
    flux.replaceStreamData("not zlib data at all", QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
    page.addPageContents(flux, false);
    QPDFWriter ecrivain(pdf, abime.string().c_str());
    ecrivain.setStreamDataMode(qpdf_s_preserve);
    ecrivain.write();
  }
  EXPECT_EQ(bulles::detail::piles_des_pages(abime),
            std::vector<bulles::detail::PileGraphique>{bulles::detail::PileGraphique{}});
}

TEST(PileGraphique, BalloonsIgnoreWhatAnUnbalancedPageLeaves) {
  struct Cas {
    const char* operateurs;  // appended after the page's text
    const char* raison;
  };
  const Cas cas[] = {
      {"0.5 0 0 0.5 0 0 cm q\n", "a save left open after a transformation"},
      {"q 1 0 0 1 30 -40 cm q 0.5 0 0 0.5 0 0 cm\n", "two saves left open, each after a change"},
      {"Q Q 2 0 0 2 -100 -50 cm\n", "restores without saves, then a transformation"},
      {"q Q Q 0 1 -1 0 400 0 cm q\n", "a stray restore, a turn, then a save left open"},
      {"0.5 0 0 0.5 0 0 cm q /Span << /ActualText (Q) >> BDC EMC % Q\n",
       "a Q in a string or a comment closes nothing"},
  };
  test::DossierTemporaire dossier;
  for (const Cas& c : cas) {
    test::PdfFixture pdf;
    pdf.page(600, 400).texte(250, 200, 12, 0, "X88").operateurs(c.operateurs);
    const auto source = pdf.ecrire(dossier.chemin() / "source.pdf");
    const auto sortie = dossier.chemin() / "bulle.pdf";
    Rect bbox{};
    {
      Plan plan(source.string());
      const std::vector<Jeton> jetons = plan.mots_detail(0);
      ASSERT_EQ(jetons.size(), 1u) << c.raison;
      bbox = jetons[0].bbox;
    }
    const Repere r = test::repere(bbox, 7);
    ecrire_plan_bulle(source, sortie, {{0, {r}}});
    const Disposition d = disposer({r}, 600, 400)[0];

    Plan plan(sortie.string());
    const Image im = plan.image(0, ZOOM_TEST);
    const auto [x0, y0, x1, y1] = d.cadre;
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    for (const Point& p : std::vector<Point>{{mx, y0}, {mx, y1}, {x0, my}, {x1, my}})
      EXPECT_TRUE(rouge_pres_de(im, p[0], p[1]))
          << c.raison << ": frame edge at " << p[0] << "," << p[1];
    const auto [cx, cy] = d.bulle.c;
    EXPECT_TRUE(rouge_pres_de(im, cx + d.bulle.r, cy)) << c.raison << ": balloon outline";
  }
}

}  // namespace
}  // namespace dorvane
