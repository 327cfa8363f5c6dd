// A click on a scanned drawing: POST "/api/lire" as the service computes it on a
// page read by OCR, with the magnified re-reading and the real engine, against
// the same boards read by bare `tesseract` commands one after the other.
//
//   BM_clic_confirme         a horizontal dimension confirmed by its own zone
//   BM_clic_pire             no stored token at the click: the three free zones,
//                            the dimension found only in the last one (top-to-bottom)
//   BM_tesseract_confirme    the boards of BM_clic_confirme, bare commands in sequence
//   BM_tesseract_pire        the boards of BM_clic_pire, the same way
//   (_1fil: the same bare commands with one engine thread each)
//
// Run: build/relecture_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imagerie/png.hpp"
#include "lecture/jetons.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "relecture/lectures.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/lecture_cote.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double LARGEUR = 300, HAUTEUR = 200;
constexpr double ZOOM_SCAN = 300.0 / 72.0;
const std::string JOB = "0123456789ab";

// The service's engine, as its engine check gives it, keeping a copy of every
// board it reads while `enregistrer` is set, for the bare runs.
struct MoteurEnregistreur final : dorvane::ocr::MoteurOcr {
  explicit MoteurEnregistreur(dorvane::ocr::MoteurTesseract m) : moteur(std::move(m)) {}
  dorvane::ocr::MoteurTesseract moteur;
  mutable std::mutex verrou;
  mutable bool enregistrer = false;
  mutable std::vector<std::pair<dorvane::Image, std::string>> planches;

  std::vector<dorvane::ocr::LigneTsv> table_mots(dorvane::Image image,
                                                 const std::string& options) const override {
    {
      std::lock_guard v(verrou);
      if (enregistrer) planches.emplace_back(image, options);
    }
    return moteur.table_mots(std::move(image), options);
  }
  std::string boites_caracteres(dorvane::Image image, const std::string& options) const override {
    return moteur.boites_caracteres(std::move(image), options);
  }
};

struct Banc {
  dorvane::test::DossierTemporaire racine;
  dorvane::ocr::ParametresOcr parametres;
  std::shared_ptr<MoteurEnregistreur> moteur;
  fs::path jobs() const { return racine.chemin() / "jobs"; }
};

// A scan of "Ø12,5" (horizontal, its stored token read as one word) and of "48"
// written top-to-bottom with no stored token at all.
Banc& banc() {
  static std::unique_ptr<Banc> b = [] {
    auto banc = std::make_unique<Banc>();
    dorvane::relecture::lectures();
    dorvane::ocr::ParametresOcr parametres = dorvane::ocr::parametres_ocr();
    parametres.dossier_temporaire = banc->racine.chemin();
    banc->parametres = parametres;
    banc->moteur =
        std::make_shared<MoteurEnregistreur>(dorvane::ocr::trouver_tesseract(parametres));
    dorvane::test::PdfFixture vecteur;
    vecteur.page(LARGEUR, HAUTEUR).texte(100, 100, 10, 0, "Ø12,5").texte(250, 160, 10, -90, "48");
    const fs::path v = vecteur.ecrire(banc->racine.chemin() / "vecteur.pdf");
    dorvane::Image raster = dorvane::Plan(v.string()).image(0, ZOOM_SCAN);
    dorvane::test::PdfFixture scan;
    scan.page(LARGEUR, HAUTEUR).image(0, 0, LARGEUR, HAUTEUR, raster);
    const fs::path dossier = banc->jobs() / JOB;
    fs::create_directories(dossier);
    scan.ecrire(dossier / dorvane::serveur::FICHIER_SOURCE);
    dorvane::Jeton j = dorvane::jeton_ocr("Ø12,5", {100, 92.5, 126.5, 100});
    j.id = 0;
    json mots = json::array({json::parse(dorvane::jeton_vers_json(j).dump())});
    dorvane::test::ecrire_tout(dorvane::serveur::chemin_mots(dossier, 0),
                               json{{"mots", mots}, {"ocr", true}}.dump());
    return banc;
  }();
  return *b;
}

json requete(double x, double y) {
  return dorvane::serveur::valider({{"job_id", JOB}, {"x", x}, {"y", y}},
                                   dorvane::serveur::SCHEMA_LIRE_IN);
}

// The click as the service answers it, the engine check included: the whole
// search runs again at each click, then its engine is the recording one.
json cliquer(double x, double y) {
  Banc& b = banc();
  const dorvane::serveur::VerificationMoteur verification =
      dorvane::serveur::verification_moteur(b.parametres);
  auto moteur = b.moteur;
  return dorvane::serveur::lire_cote(
      b.jobs(), requete(x, y),
      [verification, moteur]() -> std::shared_ptr<const dorvane::ocr::MoteurOcr> {
        verification();
        return moteur;
      });
}

constexpr double CONFIRME_X = 110, CONFIRME_Y = 96;
constexpr double PIRE_X = 253, PIRE_Y = 45;

void BM_clic(benchmark::State& state, double x, double y) {
  json r;
  for (auto _ : state) r = cliquer(x, y);
  state.SetLabel(r.value("label", std::string("(vide)")));
}

// The boards one click hands to the engine, read again by bare commands in
// sequence; `prefixe` "OMP_THREAD_LIMIT=1 " runs them with one engine thread,
// as the service's engine does.
void BM_tesseract(benchmark::State& state, double x, double y, const char* prefixe) {
  Banc& b = banc();
  {
    std::lock_guard v(b.moteur->verrou);
    b.moteur->planches.clear();
    b.moteur->enregistrer = true;
  }
  cliquer(x, y);  // every board it started has finished when it answers
  std::vector<std::string> commandes;
  {
    std::lock_guard v(b.moteur->verrou);
    b.moteur->enregistrer = false;
    for (std::size_t i = 0; i < b.moteur->planches.size(); ++i) {
      const fs::path png = b.racine.chemin() / ("planche_" + std::to_string(i) + ".png");
      dorvane::ecrire_png(b.moteur->planches[i].first, png.string());
      commandes.push_back(std::string(prefixe) + "tesseract '" + png.string() + "' stdout " +
                          b.moteur->planches[i].second + " tsv >/dev/null 2>&1");
    }
  }
  for (auto _ : state)
    for (const std::string& c : commandes)
      if (std::system(c.c_str()) != 0) state.SkipWithError("tesseract failed");
  state.SetLabel(std::to_string(commandes.size()) + " boards");
}

BENCHMARK_CAPTURE(BM_clic, confirme, CONFIRME_X, CONFIRME_Y)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_tesseract, confirme, CONFIRME_X, CONFIRME_Y, "")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_tesseract, confirme_1fil, CONFIRME_X, CONFIRME_Y, "OMP_THREAD_LIMIT=1 ")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_clic, pire, PIRE_X, PIRE_Y)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_tesseract, pire, PIRE_X, PIRE_Y, "")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_tesseract, pire_1fil, PIRE_X, PIRE_Y, "OMP_THREAD_LIMIT=1 ")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
