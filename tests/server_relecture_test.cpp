// The OCR branch of POST "/api/lire": the magnified re-reading first on pages read
// by OCR, the plain assembly of the stored tokens whenever it gives nothing or
// fails, and never a failure answered for a click on a scan.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "commun/erreurs.hpp"
#include "lecture/jetons.hpp"
#include "pdfdoc/plan.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/lecture_cote.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"
#include "support/pdf_fixture.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace dorvane::serveur {
namespace {

constexpr double LARGEUR = 300, HAUTEUR = 200;  // points
constexpr double ZOOM_SCAN = 300.0 / 72.0;
const std::string JOB = "0123456789ab";

// An engine whose every run fails, and one that reads nothing on any board;
// both count their runs.
struct MoteurEnPanne final : ocr::MoteurOcr {
  mutable std::atomic<int> runs{0};
  std::vector<ocr::LigneTsv> table_mots(Image, const std::string&) const override {
    ++runs;
    throw ErreurOcr("tesseract: crashed");
  }
  std::string boites_caracteres(Image, const std::string&) const override {
    throw ErreurOcr("tesseract: not for the re-reading");
  }
};
struct MoteurMuet final : ocr::MoteurOcr {
  mutable std::atomic<int> runs{0};
  std::vector<ocr::LigneTsv> table_mots(Image, const std::string&) const override {
    ++runs;
    return {{0, 0, 0, 0, -1, ""}};
  }
  std::string boites_caracteres(Image, const std::string&) const override {
    throw ErreurOcr("tesseract: not for the re-reading");
  }
};

// A job whose only page is a scan of "25" (and the stored OCR tokens given).
class BrancheOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PdfFixture vecteur;
    vecteur.page(LARGEUR, HAUTEUR).texte(100, 100, 10, 0, "25");
    scanner(vecteur);
    stocker({jeton_ocr("25", {100, 92.8, 111.2, 100})}, true);
  }

  // The job's source becomes the vector page `dessin` as a scan.
  void scanner(const test::PdfFixture& dessin) {
    const fs::path v = dessin.ecrire(racine_.chemin() / "vecteur.pdf");
    Image raster = Plan(v.string()).image(0, ZOOM_SCAN);
    test::PdfFixture scan;
    scan.page(LARGEUR, HAUTEUR).image(0, 0, LARGEUR, HAUTEUR, raster);
    fs::create_directories(dossier());
    scan.ecrire(dossier() / FICHIER_SOURCE);
  }

  // The engine check under `parametres`, its exchange folder in the test's folder.
  VerificationMoteur verification(ocr::ParametresOcr parametres) {
    parametres.dossier_temporaire = racine_.chemin();
    return verification_moteur(std::move(parametres));
  }

  fs::path jobs() const { return racine_.chemin() / "jobs"; }
  fs::path dossier() const { return jobs() / JOB; }

  void stocker(const std::vector<Jeton>& jetons, bool ocr) {
    json mots = json::array();
    for (std::size_t i = 0; i < jetons.size(); ++i) {
      Jeton j = jetons[i];
      j.id = static_cast<long long>(i);
      mots.push_back(json::parse(jeton_vers_json(j).dump()));
    }
    test::ecrire_tout(chemin_mots(dossier(), 0), json{{"mots", mots}, {"ocr", ocr}}.dump());
  }

  json lire(json corps, const VerificationMoteur& moteur) {
    corps["job_id"] = JOB;
    return lire_cote(jobs(), valider(corps, SCHEMA_LIRE_IN), moteur);
  }

  template <class M>
  VerificationMoteur donner(std::shared_ptr<M> moteur) {
    return [moteur] { return moteur; };
  }

  test::DossierTemporaire racine_;
  const VerificationMoteur sans_moteur = verification(test::sans_moteur());
};

TEST_F(BrancheOcr, EngineMissingGivesThePlainAssembly) {
  json r = lire({{"x", 105}, {"y", 96}}, sans_moteur);
  EXPECT_EQ(r["label"], "25");
  EXPECT_DOUBLE_EQ(r["mini"].get<double>(), 24.8);
  EXPECT_FALSE(r.contains("avertissement"));
  EXPECT_EQ(r["criticite"], "Mineure");
  EXPECT_EQ(r["vide"], false);
}

TEST_F(BrancheOcr, EveryBoardFailingLeavesThePageReadingUnconfirmed) {
  for (bool en_panne : {true, false}) {
    SCOPED_TRACE(en_panne ? "runs fail" : "boards read nothing");
    std::shared_ptr<ocr::MoteurOcr> moteur;
    std::atomic<int>* runs = nullptr;
    if (en_panne) {
      auto m = std::make_shared<MoteurEnPanne>();
      runs = &m->runs;
      moteur = m;
    } else {
      auto m = std::make_shared<MoteurMuet>();
      runs = &m->runs;
      moteur = m;
    }
    json r = lire({{"x", 105}, {"y", 96}}, [moteur] { return moteur; });
    EXPECT_GT(runs->load(), 0);
    EXPECT_EQ(r["label"], "25");
    EXPECT_DOUBLE_EQ(r["mini"].get<double>(), 24.8);
    EXPECT_EQ(r["avertissement"], "Lecture non confirmée sur ce plan scanné : vérifiez la cote.");
    EXPECT_EQ(r["bbox"], json::parse("[97.5, 90.3, 113.7, 102.5]"));
  }
}

// A reading left unconfirmed by the re-reading is never completed by a suggestion;
// the same reading from the plain assembly is.
TEST_F(BrancheOcr, AnUnconfirmedReadingGetsNoSuggestion) {
  const json table = {{"genre", "plages"},
                      {"lignes", {{{"de", 6}, {"a", 30}, {"plus", 0.15}, {"moins", 0.15}}}}};
  json simple = lire({{"x", 105}, {"y", 96}, {"tolerance_lue", table}}, sans_moteur);
  ASSERT_TRUE(simple.contains("suggestion")) << simple.dump();
  EXPECT_DOUBLE_EQ(simple["suggestion"]["mini"].get<double>(), 24.85);
  json douteuse = lire({{"x", 105}, {"y", 96}, {"tolerance_lue", table}},
                       donner(std::make_shared<MoteurMuet>()));
  EXPECT_TRUE(douteuse.contains("avertissement"));
  EXPECT_FALSE(douteuse.contains("suggestion")) << douteuse.dump();
}

TEST_F(BrancheOcr, BadClicksAndRectanglesAnswerWithoutFailing) {
  auto panne = std::make_shared<MoteurEnPanne>();
  struct Cas {
    const char* raison;
    json corps;
    bool vide;
  };
  const Cas cas[] = {
      {"blank area", {{"x", 250}, {"y", 30}}, true},
      {"page corner", {{"x", 0}, {"y", 0}}, true},
      {"page edge", {{"x", LARGEUR}, {"y", HAUTEUR}}, true},
      {"outside the page", {{"x", -500}, {"y", 5000}}, true},
      {"zero-area rectangle", {{"rect", {150, 50, 150, 50}}}, true},
      {"rectangle off the page", {{"rect", {400, 300, 500, 350}}}, true},
      {"rectangle around the dimension", {{"rect", {95, 90, 115, 102}}}, false},
  };
  for (const Cas& c : cas) {
    json r;
    ASSERT_NO_THROW(r = lire(c.corps, donner(panne))) << c.raison;
    EXPECT_EQ(r["vide"], c.vide) << c.raison;
  }
}

TEST_F(BrancheOcr, UnreadableSourceFallsBack) {
  test::ecrire_tout(dossier() / FICHIER_SOURCE, "not a pdf");
  json r = lire({{"x", 105}, {"y", 96}}, donner(std::make_shared<MoteurMuet>()));
  EXPECT_EQ(r["label"], "25");
  EXPECT_FALSE(r.contains("avertissement"));
}

TEST_F(BrancheOcr, NativePagesNeverAskForTheEngine) {
  stocker({jeton_ocr("25", {100, 92.8, 111.2, 100})}, false);
  bool demande = false;
  json r = lire({{"x", 105}, {"y", 96}}, [&]() -> std::shared_ptr<const ocr::MoteurOcr> {
    demande = true;
    throw ErreurOcr("tesseract: missing");
  });
  EXPECT_FALSE(demande);
  EXPECT_EQ(r["label"], "25");
}

// The service's own engine check: a packaged engine that cannot read is found,
// fails at every board, and the click still answers the page-level reading,
// flagged as unconfirmed.
TEST_F(BrancheOcr, ABrokenEngineFoundByTheCheckLeavesTheReadingUnconfirmed) {
  const fs::path exe = racine_.chemin() / "app" / "tesseract" / "tesseract";
  fs::create_directories(exe.parent_path());
  test::ecrire_tout(exe, "#!/bin/sh\necho 'Error opening data file' >&2\nexit 1\n");
  fs::permissions(exe, fs::perms::owner_all);
  ocr::ParametresOcr parametres = test::sans_moteur();
  parametres.dossiers_application = {racine_.chemin() / "app"};
  json r = lire({{"x", 105}, {"y", 96}}, verification(parametres));
  EXPECT_EQ(r["label"], "25");
  EXPECT_DOUBLE_EQ(r["mini"].get<double>(), 24.8);
  EXPECT_EQ(r["avertissement"], "Lecture non confirmée sur ce plan scanné : vérifiez la cote.");
}

// With the engine installed on this computer, a click on a dimension whose
// stacked deviations the page OCR ran into the nominal is answered from the
// magnified reading: the nominal and the written deviations.
TEST_F(BrancheOcr, TheInstalledEngineReadsWhatThePageOcrMerged) {
  const VerificationMoteur installe = verification(ocr::parametres_ocr());
  try {
    installe();
  } catch (const ErreurOcr&) {
    GTEST_SKIP() << "tesseract absent";
  }
  test::PdfFixture dessin;
  dessin.page(LARGEUR, HAUTEUR)
      .texte(100, 100, 10, 0, "50")
      .texte(112.5, 104.2, 5, 0, "+0.1")
      .texte(112.5, 99.2, 5, 0, "-0.2");
  scanner(dessin);
  stocker({jeton_ocr("5040.1", {100, 92.8, 122, 100})}, true);
  json sans = lire({{"x", 105}, {"y", 96}}, sans_moteur);
  EXPECT_EQ(sans["label"], "5040.1");
  json r = lire({{"x", 105}, {"y", 96}}, installe);
  EXPECT_EQ(r["label"], "50 +0.1/-0.2") << r.dump();
  EXPECT_DOUBLE_EQ(r["nominal"].get<double>(), 50.0);
  EXPECT_DOUBLE_EQ(r["mini"].get<double>(), 49.8);
  EXPECT_DOUBLE_EQ(r["maxi"].get<double>(), 50.1);
  EXPECT_FALSE(r.contains("avertissement"));
  // The frame to balloon holds the nominal and both deviations.
  EXPECT_LT(r["bbox"][0].get<double>(), 100.0);
  EXPECT_GT(r["bbox"][2].get<double>(), 120.0);
}

}  // namespace
}  // namespace dorvane::serveur
