// Every corpus drawing opened as the service opens it: the files of each page,
// and the stored tokens lying on the ink of the stored page image.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "imagerie/decodage.hpp"
#include "server/lecture_cote.hpp"
#include "server/emplois.hpp"
#include "server/ouverture.hpp"
#include "server/service.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

// True when some pixel of the box (points) is dark in the image at zoom z.
bool encre_sous(const Image& image, const json& bbox, double z) {
  int x0 = std::max(0, static_cast<int>(std::floor(bbox[0].get<double>() * z)));
  int y0 = std::max(0, static_cast<int>(std::floor(bbox[1].get<double>() * z)));
  int x1 = std::min(image.largeur, static_cast<int>(std::ceil(bbox[2].get<double>() * z)));
  int y1 = std::min(image.hauteur, static_cast<int>(std::ceil(bbox[3].get<double>() * z)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p =
          &image.pixels[static_cast<size_t>((y * image.largeur + x) * image.canaux)];
      int somme = 0;
      for (int c = 0; c < image.canaux; ++c) somme += p[c];
      if (somme < 160 * image.canaux) return true;
    }
  return false;
}

TEST(OuvertureDuCorpus, EveryDrawingOpensWithTokensOnInk) {
  const auto dessins = dessins_du_corpus();
  if (dessins.empty()) GTEST_SKIP() << "corpus absent";
  for (const fs::path& dessin : dessins) {
    SCOPED_TRACE(dessin.filename().string());
    DossierTemporaire dossier;
    fs::copy_file(dessin, dossier.chemin() / "source.pdf");
    json reponse = serveur::ouvrir_plan(dossier.chemin(), "corpus", dossier.chemin() / "source.pdf",
                                        dessin.filename().string(), false, "", sans_moteur());
    ASSERT_GE(reponse["n_pages"].get<int>(), 1);
    ASSERT_EQ(reponse["pages"].size(), reponse["n_pages"].get<size_t>());
    for (const json& page : reponse["pages"]) {
      const int pno = page["index"];
      SCOPED_TRACE("page " + std::to_string(pno));
      const double w = page["page_w"], h = page["page_h"];
      const std::string png = lire_tout(serveur::chemin_image(dossier.chemin(), pno));
      auto format = lire_format_image(png);
      ASSERT_TRUE(format);
      // The page's own zoom: ZOOM, or less for a sheet beyond the pixel budget.
      const double zoom = page["zoom"];
      EXPECT_EQ(zoom, zoom_borne(w, h, serveur::ZOOM));
      EXPECT_LE(zoom, serveur::ZOOM);
      EXPECT_EQ(format->largeur, static_cast<int>(std::ceil(w * zoom - 1e-3)));
      EXPECT_EQ(format->hauteur, static_cast<int>(std::ceil(h * zoom - 1e-3)));
      EXPECT_LE(static_cast<double>(format->largeur) * format->hauteur, PIXELS_MAX);
      json mots = json::parse(lire_tout(serveur::chemin_mots(dossier.chemin(), pno)));
      ASSERT_EQ(mots["mots"].size(), page["words"].size());
      EXPECT_FALSE(mots["ocr"].get<bool>());
      for (const json& mot : page["words"]) {
        EXPECT_FALSE(mot["text"].get<std::string>().empty());
        EXPECT_GE(mot["bbox"][0].get<double>(), -1.0);
        EXPECT_LE(mot["bbox"][2].get<double>(), w + 1.0);
      }
      if (page["words"].empty()) continue;  // drawings whose text is strokes or a scan
      auto image = decoder_image(png, 3);
      if (!image) continue;  // sheets over the decoder's size limit: checked by their header
      size_t sur_encre = 0;
      for (const json& mot : page["words"])
        sur_encre += encre_sous(*image, mot["bbox"], zoom) ? 1 : 0;
      EXPECT_GE(static_cast<double>(sur_encre), 0.9 * static_cast<double>(page["words"].size()))
          << sur_encre << " of " << page["words"].size() << " tokens on ink";
    }
  }
}

// Clicks on real dimensions of a corpus drawing whose "±" and "°" come from a
// symbol font announcing an unusually deep descent: the tolerance must stay
// with its dimension, whatever the direction of the text.
TEST(OuvertureDuCorpus, TolerancesInASymbolFontStayWithTheirDimension) {
  const fs::path dessin = dessin_du_corpus("fw-battery-a2-grid.pdf");
  if (dessin.empty()) GTEST_SKIP() << "corpus absent";
  DossierTemporaire jobs;
  const fs::path dossier = jobs.chemin() / "batterie";
  fs::create_directories(dossier);
  fs::copy_file(dessin, dossier / "source.pdf");
  serveur::ouvrir_plan(dossier, "batterie", dossier / "source.pdf", "batterie.pdf", false, "", ocr::parametres_ocr());
  json mots = json::parse(lire_tout(serveur::chemin_mots(dossier, 0)))["mots"];

  struct Cas {
    const char* texte;
    double angle;
    const char* label;
    double mini, maxi;
  };
  const Cas cas[] = {
      {"3.8", 0, "3.8 ±0.05", 3.75, 3.85},      {"3.8", 90, "3.8 ±0.05", 3.75, 3.85},
      {"2X79", 90, "2X79 ±0.15", 78.85, 79.15}, {"4.6", 0, "4.6 0/-0.2", 4.4, 4.6},
      {"47", 0, "47 +1.5/0", 47.0, 48.5},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.texte) + " at " + std::to_string(c.angle));
    const json* cible = nullptr;
    for (const json& mot : mots)
      if (mot["text"] == c.texte && mot["a"].get<double>() == c.angle) cible = &mot;
    ASSERT_NE(cible, nullptr);
    json requete = serveur::valider({{"job_id", "batterie"}, {"x", (*cible)["c"][0]}, {"y", (*cible)["c"][1]}},
                                    serveur::SCHEMA_LIRE_IN);
    json reponse = serveur::lire_cote(jobs.chemin(), requete, serveur::verification_moteur(test::sans_moteur()));
    EXPECT_EQ(reponse["label"], c.label);
    EXPECT_DOUBLE_EQ(reponse["mini"].get<double>(), c.mini);
    EXPECT_DOUBLE_EQ(reponse["maxi"].get<double>(), c.maxi);
    EXPECT_FALSE(reponse.contains("from_general"));
  }
}

// A corpus drawing opened into a private job of the jobs folder `jobs`.
json ouvrir_dans(const DossierTemporaire& jobs, const fs::path& dessin, const std::string& job) {
  const fs::path dossier = jobs.chemin() / job;
  fs::create_directories(dossier);
  fs::copy_file(dessin, dossier / "source.pdf");
  return serveur::ouvrir_plan(dossier, job, dossier / "source.pdf", dessin.filename().string(),
                              false, "", sans_moteur());
}

// Dimensions of the corpus that the rules leave without limits, clicked as a user
// clicks them: each suggestion checked against the drawing as printed.
TEST(OuvertureDuCorpus, SuggestionsOnTheCorpusDimensionsWithoutLimits) {
  struct Cas {
    const char* dessin;
    int page;
    const char* jeton;  // the token clicked
    int rang;           // which of the tokens with that text, from 0
    const char* label;
    const char* regle;
    std::optional<double> mini, maxi;  // absent: the drawing contradicts ISO 286
  };
  const Cas cas[] = {
      {"fw-hinge-a3-grid-2p.pdf", 1, "2-", 0, "2- Ø1.30 ±0.05", "compte", 1.25, 1.35},
      {"fw-hinge-a3-grid-2p.pdf", 1, "2-", 1, "2- Ø2.70 ±0.05", "compte", 2.65, 2.75},
      {"fw-hinge-a3-grid-2p.pdf", 1, "Ⓟ9.04", 0, "Ⓟ9.04 ±0.10", "marque", 8.94, 9.14},
      {"fw-hinge-a3-grid-2p.pdf", 1, "Ⓟ45.80", 0, "Ⓟ45.80 ±0.10", "marque", 45.7, 45.9},
      {"fw-hinge-a3-grid-2p.pdf", 1, "Ⓟ22.85", 0, "Ⓟ22.85 ±0.10", "marque", 22.75, 22.95},
      {"fw-hinge-a3-grid-2p.pdf", 1, "□165.8", 0, "□165.8 °±1.0 °", "marque", 164.8, 166.8},
      {"fw-battery-a2-grid.pdf", 0, "~1.34", 0, "1.29 ~1.34", "plage", 1.29, 1.34},
      {"fw-battery-a2-grid.pdf", 0, "~1.7", 0, "1.66 ~1.7", "plage", 1.66, 1.7},
      {"fw-battery-a2-grid.pdf", 0, "⌀1.67~1.7", 0, "Ø1.67~1.7", "plage", 1.67, 1.7},
      {"bcn3d-pneufit-a4-fits.pdf", 0, "13,50", 0, "13,50 h7 0/-0,018", "ajustement_ecarts", 13.482,
       13.5},
      {"bcn3d-pneufit-a4-fits.pdf", 0, "h8", 0, "13,30 h8 0/-0,027", "ajustement_ecarts", 13.273,
       13.3},
      {"bcn3d-pneufit-a4-fits.pdf", 0, "k8", 0, "13,60 k8 +0,027/0", "ajustement_ecarts", 13.6,
       13.627},
      {"openamr-drive-shaft-a3-fits.pdf", 0, "+0,03", 0, "4 H9 +0,03", "ajustement_ecarts", 4.0,
       4.03},
      {"openamr-drive-shaft-a3-fits.pdf", 0, "js6", 0, "25 js6 +0,007/-0,007", "ajustement_ecarts",
       24.993, 25.007},
      {"openamr-drive-shaft-a3-fits.pdf", 0, "-0,02", 0, "30 h7 -0,02", "ajustement_ecarts", 29.98,
       30.0},
      {"openamr-drive-shaft-a3-fits.pdf", 0, "+0,18", 0, "12 H12 +0,18", "ajustement_ecarts", 12.0,
       12.18},
      {"openamr-drive-shaft-a3-fits.pdf", 0, "+0,12", 0, "4 H12 +0,12", "ajustement_ecarts", 4.0,
       4.12},
      {"openamr-drive-shaft-a3-fits.pdf", 0, "+0,036", 0, "8 H9 +0,036", "ajustement_ecarts", 8.0,
       8.036},
      {"openamr-drive-shaft-a3-fits.pdf",
       0,
       "h11",
       0,
       "150 h11 -0,22",
       "ecarts_contredits",
       {},
       {}},
      {"openamr-drive-shaft-a3-fits.pdf",
       0,
       "+0,018",
       0,
       "10 H7 +0,018",
       "ecarts_contredits",
       {},
       {}},
  };
  DossierTemporaire jobs;
  std::map<std::string, std::string> ouverts;
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.dessin) + ": " + c.label);
    const fs::path dessin = dessin_du_corpus(c.dessin);
    if (dessin.empty()) GTEST_SKIP() << "corpus absent";
    std::string& job = ouverts[c.dessin];
    if (job.empty()) {
      job = "corpus" + std::to_string(ouverts.size());
      ouvrir_dans(jobs, dessin, job);
    }
    json mots = json::parse(lire_tout(serveur::chemin_mots(jobs.chemin() / job, c.page)))["mots"];
    const json* cible = nullptr;
    int rang = 0;
    for (const json& mot : mots)
      if (mot["text"] == c.jeton && rang++ == c.rang) cible = &mot;
    ASSERT_NE(cible, nullptr);
    json requete = serveur::valider(
        {{"job_id", job}, {"page", c.page}, {"x", (*cible)["c"][0]}, {"y", (*cible)["c"][1]}},
        serveur::SCHEMA_LIRE_IN);
    json reponse = serveur::lire_cote(jobs.chemin(), requete, serveur::verification_moteur(test::sans_moteur()));
    EXPECT_EQ(reponse["label"], c.label);
    EXPECT_EQ(reponse["mini"], "") << "the rules' own answer stays empty";
    ASSERT_TRUE(reponse.contains("suggestion")) << reponse.dump();
    const json& s = reponse["suggestion"];
    EXPECT_EQ(s["regle"], c.regle);
    if (c.mini) {
      EXPECT_DOUBLE_EQ(s["mini"].get<double>(), *c.mini);
      EXPECT_DOUBLE_EQ(s["maxi"].get<double>(), *c.maxi);
    } else {
      EXPECT_EQ(s["mini"], "");
      EXPECT_EQ(s["maxi"], "");
    }
  }
}

// The title block's general tolerance on every corpus drawing, as each prints it.
TEST(OuvertureDuCorpus, TheTitleBlocksGeneralToleranceWherePrinted) {
  const auto dessins = dessins_du_corpus();
  if (dessins.empty()) GTEST_SKIP() << "corpus absent";
  // Where the corpus prints a general tolerance in a form read as it stands; every
  // other drawing either prints none, or one whose values the text layer lacks
  // (glyphs without text), in columns marked by a tick, or in another standard.
  const json decimales = json::parse(
      R"([{"decimales":1,"plus":0.35,"moins":0.35},{"decimales":2,"plus":0.25,"moins":0.25},)"
      R"({"decimales":3,"plus":0.15,"moins":0.15},{"angle":true,"decimales":0,"plus":3.0,"moins":3.0},)"
      R"({"angle":true,"decimales":1,"plus":2.0,"moins":2.0},{"angle":true,"decimales":2,"plus":1.0,"moins":1.0}])");
  for (const fs::path& dessin : dessins) {
    const std::string nom = dessin.filename().string();
    SCOPED_TRACE(nom);
    DossierTemporaire jobs;
    json reponse = ouvrir_dans(jobs, dessin, "titre");
    for (const json& page : reponse["pages"]) {
      const json& lue = page["tolerance_lue"];
      if (nom == "openamr-drive-shaft-a3-fits.pdf") {
        EXPECT_EQ(lue["genre"], "iso2768");
        EXPECT_EQ(lue["classe"], "m");
        EXPECT_EQ(lue["textes"], json::array({"DIN", "ISO", "2768", "-", "medium."}));
      } else if (nom == "lotes-usbc-rot270-a3-grid-4p.pdf") {
        EXPECT_EQ(lue["genre"], "decimales");
        EXPECT_EQ(lue["lignes"], decimales);
      } else {
        EXPECT_TRUE(lue.is_null()) << lue.dump();
      }
    }
  }
}

}  // namespace
}  // namespace dorvane::test
