// Every corpus drawing opened as the service opens it: the files of each page,
// and the stored tokens lying on the ink of the stored page image.

#include <gtest/gtest.h>

#include <cmath>

#include "imagerie/decodage.hpp"
#include "server/lecture_cote.hpp"
#include "server/emplois.hpp"
#include "server/ouverture.hpp"
#include "server/service.hpp"
#include "support/dossiers.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

// True when some pixel of the box (points) is dark in the image at ZOOM.
bool encre_sous(const Image& image, const json& bbox) {
  const double z = serveur::ZOOM;
  int x0 = std::max(0, static_cast<int>(std::floor(bbox[0].get<double>() * z)));
  int y0 = std::max(0, static_cast<int>(std::floor(bbox[1].get<double>() * z)));
  int x1 = std::min(image.largeur, static_cast<int>(std::ceil(bbox[2].get<double>() * z)));
  int y1 = std::min(image.hauteur, static_cast<int>(std::ceil(bbox[3].get<double>() * z)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = &image.pixels[static_cast<size_t>((y * image.largeur + x) * image.canaux)];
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
                                        dessin.filename().string(), false, "");
    ASSERT_GE(reponse["n_pages"].get<int>(), 1);
    ASSERT_EQ(reponse["pages"].size(), reponse["n_pages"].get<size_t>());
    for (const json& page : reponse["pages"]) {
      const int pno = page["index"];
      SCOPED_TRACE("page " + std::to_string(pno));
      const double w = page["page_w"], h = page["page_h"];
      const std::string png = lire_tout(serveur::chemin_image(dossier.chemin(), pno));
      auto format = lire_format_image(png);
      ASSERT_TRUE(format);
      EXPECT_EQ(format->largeur, static_cast<int>(std::ceil(w * serveur::ZOOM - 1e-3)));
      EXPECT_EQ(format->hauteur, static_cast<int>(std::ceil(h * serveur::ZOOM - 1e-3)));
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
      for (const json& mot : page["words"]) sur_encre += encre_sous(*image, mot["bbox"]) ? 1 : 0;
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
  serveur::ouvrir_plan(dossier, "batterie", dossier / "source.pdf", "batterie.pdf", false, "");
  json mots = json::parse(lire_tout(serveur::chemin_mots(dossier, 0)))["mots"];

  struct Cas {
    const char* texte;
    double angle;
    const char* label;
    double mini, maxi;
  };
  const Cas cas[] = {
      {"3.8", 0, "3.8 ±0.05", 3.75, 3.85},
      {"3.8", 90, "3.8 ±0.05", 3.75, 3.85},
      {"2X79", 90, "2X79 ±0.15", 78.85, 79.15},
      {"4.6", 0, "4.6 0/-0.2", 4.4, 4.6},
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
    json reponse = serveur::lire_cote(jobs.chemin(), requete, serveur::moteur_absent);
    EXPECT_EQ(reponse["label"], c.label);
    EXPECT_DOUBLE_EQ(reponse["mini"].get<double>(), c.mini);
    EXPECT_DOUBLE_EQ(reponse["maxi"].get<double>(), c.maxi);
    EXPECT_FALSE(reponse.contains("from_general"));
  }
}

}  // namespace
}  // namespace dorvane::test
