// A click on a scanned drawing: POST "/api/lire" as the service computes it on a
// page read by OCR, with the magnified re-reading and the real engine, against
// the same boards read by bare `tesseract` commands one after the other.
//
//   BM_clic_confirme         a horizontal dimension confirmed by its own zone
//   BM_clic_pire             no stored token at the click: the three free zones,
//                            the dimension found only in the last one (top-to-bottom)
//   BM_tesseract_confirme    the boards of BM_clic_confirme, bare commands in sequence
//   BM_tesseract_pire        the boards of BM_clic_pire, the same way
//
// Run: build/relecture_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "imagerie/png.hpp"
#include "lecture/jetons.hpp"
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

// A stand-in for the service's engine: the engine run as the bare command is, each board written as
// a PNG file and its TSV table read back; every board it is given is kept for the bare runs.
struct MoteurEnregistreur final : dorvane::LecteurOcr {
  explicit MoteurEnregistreur(fs::path d) : dossier(std::move(d)) {}
  fs::path dossier;
  mutable std::mutex verrou;
  mutable int compteur = 0;
  mutable bool enregistrer = false;
  mutable std::vector<std::pair<dorvane::Image, std::string>> planches;

  std::vector<dorvane::MotLu> table_mots(const dorvane::Image& image,
                                         const std::string& options) const override {
    fs::path png;
    {
      std::lock_guard v(verrou);
      if (enregistrer) planches.emplace_back(image, options);
      png = dossier / ("run_" + std::to_string(compteur++) + ".png");
    }
    dorvane::ecrire_png(image, png.string());
    // One engine thread per run, as the service's engine runs it: runs at once
    // gain nothing from OpenMP threads fighting over the same cores.
    const std::string commande = "OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' stdout " +
                                 options + " tsv 2>/dev/null";
    std::string tsv;
    if (FILE* f = popen(commande.c_str(), "r")) {
      char tampon[4096];
      for (std::size_t n; (n = std::fread(tampon, 1, sizeof tampon, f)) > 0;) tsv.append(tampon, n);
      if (pclose(f) != 0) throw std::runtime_error("tesseract failed");
    }
    fs::remove(png);
    std::vector<dorvane::MotLu> mots;
    std::istringstream flux(tsv);
    std::string ligne;
    std::getline(flux, ligne);
    while (std::getline(flux, ligne)) {
      std::vector<std::string> c;
      std::istringstream champs(ligne);
      for (std::string x; std::getline(champs, x, '\t');) c.push_back(x);
      if (c.size() < 11) continue;
      mots.push_back({std::stoi(c[6]), std::stoi(c[7]), std::stoi(c[8]), std::stoi(c[9]),
                      static_cast<int>(std::stod(c[10])), c.size() > 11 ? c[11] : ""});
    }
    return mots;
  }
};

struct Banc {
  dorvane::test::DossierTemporaire racine;
  std::shared_ptr<MoteurEnregistreur> moteur;
  fs::path jobs() const { return racine.chemin() / "jobs"; }
};

// A scan of "Ø12,5" (horizontal, its stored token read as one word) and of "48"
// written top-to-bottom with no stored token at all.
Banc& banc() {
  static std::unique_ptr<Banc> b = [] {
    auto banc = std::make_unique<Banc>();
    dorvane::relecture::lectures();
    banc->moteur = std::make_shared<MoteurEnregistreur>(banc->racine.chemin());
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

json cliquer(double x, double y) {
  Banc& b = banc();
  auto moteur = b.moteur;
  return dorvane::serveur::lire_cote(b.jobs(), requete(x, y), [moteur] { return moteur; });
}

constexpr double CONFIRME_X = 110, CONFIRME_Y = 96;
constexpr double PIRE_X = 253, PIRE_Y = 45;

void BM_clic(benchmark::State& state, double x, double y) {
  json r;
  for (auto _ : state) r = cliquer(x, y);
  state.SetLabel(r.value("label", std::string("(vide)")));
}

// The boards one click hands to the engine, read again by bare commands in sequence.
void BM_tesseract(benchmark::State& state, double x, double y) {
  Banc& b = banc();
  {
    std::lock_guard v(b.moteur->verrou);
    b.moteur->planches.clear();
    b.moteur->enregistrer = true;
  }
  cliquer(x, y);
  // A board not awaited may still be running: wait until the pool is idle.
  dorvane::relecture::lectures().soumettre([] {}).get();
  dorvane::relecture::lectures().soumettre([] {}).get();
  dorvane::relecture::lectures().soumettre([] {}).get();
  std::vector<std::string> commandes;
  {
    std::lock_guard v(b.moteur->verrou);
    b.moteur->enregistrer = false;
    for (std::size_t i = 0; i < b.moteur->planches.size(); ++i) {
      const fs::path png = b.racine.chemin() / ("planche_" + std::to_string(i) + ".png");
      dorvane::ecrire_png(b.moteur->planches[i].first, png.string());
      commandes.push_back("tesseract '" + png.string() + "' stdout " +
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
BENCHMARK_CAPTURE(BM_tesseract, confirme, CONFIRME_X, CONFIRME_Y)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_clic, pire, PIRE_X, PIRE_Y)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_tesseract, pire, PIRE_X, PIRE_Y)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
