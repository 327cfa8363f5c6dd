// Deliverables of a job on the largest corpus drawing, through the HTTP service
// in-process, against the same work done by its parts alone:
//
//   BM_finalize_form3_http      POST /api/finalize, 200 balloons, PDF and Form 3
//   BM_finalize_form3_parties   ecrire_plan_bulle + write_form3 with the same inputs
//   BM_save_reopen_http         POST /api/save then POST /api/reopen of the saved file
//   BM_save_reopen_parties      the work file written and read back + the opening alone

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <memory>

#include <httplib.h>

#include "bulles/plan_bulle.hpp"
#include "commun/fichiers.hpp"
#include "pdfdoc/plan.hpp"
#include "server/fichier_travail.hpp"
#include "server/ouverture.hpp"
#include "server/requete_disposition.hpp"
#include "server/requetes.hpp"
#include "server/service.hpp"
#include "support/dossiers.hpp"
#include "tableurs/form3.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// An upper bound: the bench takes one balloon per word of the first page, so a page with fewer
// words gives fewer items.
constexpr int BALLONS = 200;
const char* const DESSIN = "fw-display-a1-grid-3p.pdf";

// State shared by the four benchmarks. Members are destroyed in reverse order, so the client goes
// first, then the service, and the temporary folder that holds the service's jobs goes last. Keep
// racine declared first.
struct Banc {
  dorvane::test::DossierTemporaire racine;
  std::unique_ptr<dorvane::serveur::ServiceLocal> service;
  std::unique_ptr<httplib::Client> client;
  std::string job_id;
  fs::path dossier;
  json items = json::array();
  std::string pdf;
};

// Built once, on the first call, and kept for the whole run. Each benchmark calls it before its
// timing loop, so starting the service and loading the drawing are never timed. A null result is
// kept too: later calls return it without trying again.
Banc* banc() {
  static std::unique_ptr<Banc> b = []() -> std::unique_ptr<Banc> {
    fs::path dessin = dorvane::test::dessin_du_corpus(DESSIN);
    if (dessin.empty()) return nullptr;
    auto banc = std::make_unique<Banc>();
    dorvane::serveur::ReglagesService reglages;
    reglages.base_dir = fs::path(DORVANE_SOURCE_DIR) / "app";
    reglages.jobs = banc->racine.chemin() / "jobs";
    reglages.donnees = banc->racine.chemin() / "donnees";
    fs::create_directories(reglages.jobs);
    fs::create_directories(reglages.donnees);
    banc->service = std::make_unique<dorvane::serveur::ServiceLocal>(reglages, 0);
    banc->client = std::make_unique<httplib::Client>("127.0.0.1", banc->service->port());
    // Five minutes, because the library's default of a few seconds could cut off a long request on
    // this drawing, which would then come back as an empty result.
    banc->client->set_read_timeout(300, 0);
    banc->pdf = dorvane::test::lire_tout(dessin);
    auto r = banc->client->Post("/api/load", httplib::MultipartFormDataItems{{"file", banc->pdf, DESSIN, "application/pdf"}});
    if (!r || r->status != 200) return nullptr;
    json reponse = json::parse(r->body);
    banc->job_id = reponse["job_id"];
    // The parts benchmarks bypass HTTP and read the loaded job straight from this folder, so it
    // must match where the service puts the job.
    banc->dossier = reglages.jobs / banc->job_id;
    const json& mots = reponse["pages"][0]["words"];
    for (int i = 0; i < BALLONS && i < static_cast<int>(mots.size()); ++i) {
      // Numbers run backwards: with 200 words, i = 0 gets 200 and i = 199 gets 1, so the items
      // arrive in descending order. Odd positions carry an accented note, even ones an empty one.
      banc->items.push_back({{"bbox", mots[static_cast<size_t>(i)]["bbox"]},
                             {"label", mots[static_cast<size_t>(i)]["text"]},
                             {"nominal", "10,5"}, {"mini", "10,4"}, {"maxi", "10,6"},
                             {"criticite", "Mineure"}, {"num", BALLONS - i}, {"zone", "C3"},
                             {"note", i % 2 ? "Contrôle à 100 %" : ""}});
    }
    return banc;
  }();
  return b.get();
}

void BM_finalize_form3_http(benchmark::State& state) {
  Banc* b = banc();
  if (!b) return state.SkipWithError("corpus absent");
  // Serialised once outside the loop, so building the request body is not part of the measure.
  const std::string corps = json({{"job_id", b->job_id}, {"items", b->items}}).dump();
  for (auto _ : state) {
    auto r = b->client->Post("/api/finalize", corps, "application/json");
    if (!r || r->status != 200) return state.SkipWithError("finalize failed");
  }
}
BENCHMARK(BM_finalize_form3_http)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_finalize_form3_parties(benchmark::State& state) {
  Banc* b = banc();
  if (!b) return state.SkipWithError("corpus absent");
  // Keyed by page index. All items come from the first page, hence the single key 0.
  std::map<int, std::vector<dorvane::Repere>> reperes;
  std::vector<dorvane::LigneForm3> lignes;
  for (const json& item : b->items) {
    reperes[0].push_back(item.get<dorvane::Repere>());
    // The values match the items' "10,5", "10,4" and "10,6", already as numbers, so no text is
    // converted in the timed part.
    lignes.push_back({item["num"].get<std::int64_t>(), "C3", "Mineure", 10.5, 10.4, 10.6});
  }
  const fs::path modele = dorvane::modele_form3(fs::path(DORVANE_SOURCE_DIR) / "app");
  const fs::path logo = fs::path(DORVANE_SOURCE_DIR) / "app" / "logo_defaut.png";
  for (auto _ : state) {
    // Read again in each round, so fetching the word rectangles counts in the time of the parts.
    std::map<int, std::vector<dorvane::Rect>> rects{{0, dorvane::serveur::rects_mots(b->dossier, 0)}};
    dorvane::ecrire_plan_bulle(b->dossier / "source.pdf", b->dossier / "parties_BULLE.pdf", reperes, 14, 8, rects);
    dorvane::write_form3(lignes, b->dossier / "parties_FORM3.xlsx", modele, logo);
  }
}
BENCHMARK(BM_finalize_form3_parties)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_save_reopen_http(benchmark::State& state) {
  Banc* b = banc();
  if (!b) return state.SkipWithError("corpus absent");
  const std::string corps = json({{"job_id", b->job_id}, {"items", b->items}}).dump();
  for (auto _ : state) {
    auto r = b->client->Post("/api/save", corps, "application/json");
    if (!r || r->status != 200) return state.SkipWithError("save failed");
    // The saved file is downloaded and then uploaded again, so a round times three requests, not
    // two.
    auto fichier = b->client->Get(("/api/download/" + b->job_id + "/dorv").c_str());
    auto rouvert = b->client->Post("/api/reopen", httplib::MultipartFormDataItems{
                                                      {"file", fichier->body, "plan_travail.dorv", "application/octet-stream"}});
    if (!rouvert || rouvert->status != 200) return state.SkipWithError("reopen failed");
  }
}
BENCHMARK(BM_save_reopen_http)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_save_reopen_parties(benchmark::State& state) {
  Banc* b = banc();
  if (!b) return state.SkipWithError("corpus absent");
  dorvane::serveur::Travail travail;
  travail.stem = "plan";
  // Validation and conversion of the items happen once, ahead of the loop, and are not timed.
  for (const json& item : b->items)
    travail.items.push_back(dorvane::serveur::item_depuis_json(
        dorvane::serveur::valider(item, dorvane::serveur::SCHEMA_ITEM)));
  int n = 0;
  for (auto _ : state) {
    // A separate folder per round: parties0, parties1 and so on. The counter restarts when the
    // library calls the function again, and create_directories accepts a folder that already
    // exists.
    fs::path dossier = b->racine.chemin() / ("parties" + std::to_string(n++));
    fs::create_directories(dossier);
    dorvane::serveur::ecrire_fichier_travail(b->dossier / "parties.dorv", b->dossier / "source.pdf", travail,
                                             std::time(nullptr));
    // Must come before the opening, which works on the source.pdf in this round's folder, the path
    // given here, and not on the job's own copy.
    dorvane::serveur::lire_fichier_travail(b->dossier / "parties.dorv", dossier / "source.pdf");
    dorvane::serveur::ouvrir_plan(dossier, "parties", dossier / "source.pdf", DESSIN, false, "", dorvane::ocr::parametres_ocr());
  }
}
BENCHMARK(BM_save_reopen_parties)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
