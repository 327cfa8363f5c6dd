// Clicks on the corpus's scanned and stroke-text drawings with the installed
// engine, as the service answers them after opening the drawing with OCR: each
// expected reading is the dimension as printed on the sheet.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commun/erreurs.hpp"
#include "ocr/moteur.hpp"
#include "server/champs.hpp"
#include "server/lecture_cote.hpp"
#include "server/ouverture.hpp"
#include "support/dossiers.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

struct Clic {
  int page;
  double x, y;        // display-frame points, on the printed dimension
  const char* label;  // as printed
  double nominal;
  const char* raison;
};

// Opens `dessin` as the service does with OCR on every page, then clicks each case.
void cliquer_sur(const char* nom, const std::vector<Clic>& clics) {
  const fs::path dessin = dessin_du_corpus(nom);
  if (dessin.empty()) GTEST_SKIP() << "corpus absent";
  DossierTemporaire racine;
  ocr::ParametresOcr parametres = ocr::parametres_ocr();
  parametres.dossier_temporaire = racine.chemin();
  try {
    ocr::trouver_tesseract(parametres);
  } catch (const ErreurOcr&) {
    GTEST_SKIP() << "tesseract absent";
  }
  const std::string job = "0123456789ab";
  const fs::path dossier = racine.chemin() / "jobs" / job;
  fs::create_directories(dossier);
  fs::copy_file(dessin, dossier / "source.pdf");
  const json ouvert =
      serveur::ouvrir_plan(dossier, job, dossier / "source.pdf", nom, true, "", parametres);
  ASSERT_FALSE(ouvert["ocr_failed"].get<bool>());
  const serveur::VerificationMoteur moteur = serveur::verification_moteur(parametres);
  for (const Clic& c : clics) {
    SCOPED_TRACE(c.raison);
    const json requete = serveur::valider(
        {{"job_id", job}, {"page", c.page}, {"x", c.x}, {"y", c.y}}, serveur::SCHEMA_LIRE_IN);
    const json r = serveur::lire_cote(racine.chemin() / "jobs", requete, moteur);
    EXPECT_EQ(r["label"], c.label) << r.dump();
    EXPECT_DOUBLE_EQ(r.value("nominal", json(0.0)).get<double>(), c.nominal);
    EXPECT_FALSE(r.contains("avertissement")) << r.dump();
    EXPECT_TRUE(r["mini"].is_number() && r["maxi"].is_number()) << r.dump();
  }
}

TEST(RelectureDuCorpus, StrokeTextDrawingInBothDirections) {
  cliquer_sur("aces-wafer-conn-rot270-strokes.pdf",
              {
                  {0, 486.0, 291.3, "6.67", 6.67, "horizontal"},
                  {0, 515.0, 445.1, "0.80", 0.8, "horizontal over a leader"},
                  {0, 175.4, 405.5, "2.00", 2.0, "horizontal between arrows"},
                  {0, 369.7, 482.9, "2.05", 2.05, "written bottom-to-top"},
                  {0, 362.7, 257.0, "0.20", 0.2, "written bottom-to-top beside a line"},
                  {0, 356.3, 457.9, "0.40", 0.4, "written bottom-to-top near hatching"},
              });
}

// A 1200 dpi supplier scan whose page OCR splits table values ("10 90") or
// reads a turned dimension as letters ("09°0"): the magnified reading gives
// the printed values.
TEST(RelectureDuCorpus, RasterScanValuesThePageOcrBroke) {
  cliquer_sur("hefeng-fpc-raster-rot270-2p.pdf",
              {
                  {0, 710.3, 166.7, "4.50", 4.5, "table value read \"50\" on the page"},
                  {0, 710.3, 198.9, "6.50", 6.5, "table value read \"50\" on the page"},
                  {0, 741.2, 182.8, "10.40", 10.4, "table value read \"10 Ze)\" on the page"},
                  {0, 802.2, 206.9, "10.90", 10.9, "table value read \"10 90\" on the page"},
                  {1, 136.0, 497.0, "0.60", 0.6, "written top-to-bottom, read \"09°0\""},
              });
}

}  // namespace
}  // namespace dorvane::test
