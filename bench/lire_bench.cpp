// A click on a dimension: POST "/api/lire" as the service computes it, on the
// corpus page with the most tokens, reading "mots_{pno}.json" at every click.
//
//   BM_lire_clic        one click at a token's centre, cycling over the page's tokens
//   BM_lire_clic_sans_traits
//                       the same clicks in a copy of the job without the page's stroke
//                       boxes ("traits_{pno}.bin"): the reference, a click that never
//                       looks for a drawn sign (it stops before reading anything more)
//   BM_lire_signe_trace a click whose dimension has a diameter sign drawn as strokes:
//                       droit (odri-motor-pulley "9,14 ±0,02", upright), vertical
//                       (bcn3d-hot-block "6,10", 90 degrees), oblique (bcn3d-extruder-clamp
//                       "7,50", 45 degrees): the sign's board and the frame's board rendered,
//                       turned upright when the text is, and read
//   BM_lire_rectangle   one drawn rectangle around a token and its neighbourhood
//   BM_tolerance_lue    the title block's general tolerance searched among the
//                       page's tokens, as every page's opening does it

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lecture/tolerance_lue.hpp"
#include "page_dense.hpp"
#include "pdfdoc/plan.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/lecture_cote.hpp"
#include "server/ouverture.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct JobDense {
  dorvane::test::DossierTemporaire racine;
  std::string job_id = "benchlire";
  std::string job_sans_traits = "benchliresanstraits";
  int pno = 0;
  std::vector<dorvane::Jeton> jetons;
  std::string dessin;
};

// Opens the drawing whose page has the most native tokens into a private job.
JobDense& job_dense() {
  static std::unique_ptr<JobDense> job = [] {
    auto j = std::make_unique<JobDense>();
    const dorvane::bench::PageDense dense =
        dorvane::bench::page_la_plus_dense(dorvane::test::dessins_du_corpus());
    const fs::path& choisi = dense.dessin;
    const std::size_t meilleur = dense.jetons;
    j->pno = dense.pno;
    if (choisi.empty()) return j;
    fs::path dossier = j->racine.chemin() / j->job_id;
    fs::create_directories(dossier);
    fs::copy_file(choisi, dossier / "source.pdf");
    dorvane::serveur::ouvrir_plan(dossier, j->job_id, dossier / "source.pdf",
                                  choisi.filename().string(), false, "",
                                  dorvane::ocr::parametres_ocr());
    j->jetons = dorvane::Plan((dossier / "source.pdf").string()).mots_detail(j->pno);
    const fs::path sans_traits = j->racine.chemin() / j->job_sans_traits;
    fs::copy(dossier, sans_traits, fs::copy_options::recursive);
    fs::remove(dorvane::serveur::chemin_traits(sans_traits, j->pno));
    const auto tournes = std::count_if(j->jetons.begin(), j->jetons.end(),
                                       [](const dorvane::Jeton& t) { return t.a != 0; });
    j->dessin = choisi.filename().string() + " page " + std::to_string(j->pno) + ", " +
                std::to_string(meilleur) + " tokens, " + std::to_string(tournes) + " not upright";
    return j;
  }();
  return *job;
}

// Reads, cycling over the page's tokens, the request that `requete` builds for each.
template <typename Requete>
void lire_en_boucle(benchmark::State& state, Requete requete, bool avec_traits = true) {
  JobDense& job = job_dense();
  if (job.jetons.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const auto sans_moteur = dorvane::serveur::verification_moteur(dorvane::test::sans_moteur());
  size_t i = 0;
  for (auto _ : state) {
    json corps = requete(job.jetons[i++ % job.jetons.size()]);
    corps["job_id"] = avec_traits ? job.job_id : job.job_sans_traits;
    corps["page"] = job.pno;
    json valide = dorvane::serveur::valider(corps, dorvane::serveur::SCHEMA_LIRE_IN);
    benchmark::DoNotOptimize(dorvane::serveur::lire_cote(job.racine.chemin(), valide, sans_moteur));
  }
  state.SetLabel(job.dessin);
}

void BM_lire_clic(benchmark::State& state) {
  lire_en_boucle(state, [](const dorvane::Jeton& cible) {
    return json{{"x", cible.c[0]}, {"y", cible.c[1]}};
  });
}
BENCHMARK(BM_lire_clic)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_lire_clic_sans_traits(benchmark::State& state) {
  lire_en_boucle(
      state,
      [](const dorvane::Jeton& cible) {
        return json{{"x", cible.c[0]}, {"y", cible.c[1]}};
      },
      false);
}
BENCHMARK(BM_lire_clic_sans_traits)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A click on `texte` of the drawing `nom` that reads its drawn sign, in the job `job`.
void BM_lire_signe_trace(benchmark::State& state, const char* nom, const char* texte,
                         const char* job) {
  static dorvane::test::DossierTemporaire racine;
  const fs::path dessin = dorvane::test::dessin_du_corpus(nom);
  if (dessin.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const fs::path dossier = racine.chemin() / job;
  if (!fs::exists(dossier / "source.pdf")) {
    fs::create_directories(dossier);
    fs::copy_file(dessin, dossier / "source.pdf", fs::copy_options::overwrite_existing);
    dorvane::serveur::ouvrir_plan(dossier, job, dossier / "source.pdf", dessin.filename().string(),
                                  false, "", dorvane::ocr::parametres_ocr());
  }
  dorvane::Jeton cible;
  for (const dorvane::Jeton& j : dorvane::Plan((dossier / "source.pdf").string()).mots_detail(0))
    if (j.text == texte) cible = j;
  json corps = {{"job_id", job}, {"page", 0}, {"x", cible.c[0]}, {"y", cible.c[1]}};
  const json valide = dorvane::serveur::valider(corps, dorvane::serveur::SCHEMA_LIRE_IN);
  const auto sans_moteur = dorvane::serveur::verification_moteur(dorvane::test::sans_moteur());
  for (auto _ : state) {
    const auto reponse = dorvane::serveur::lire_cote(racine.chemin(), valide, sans_moteur);
    if (!reponse.contains("suggestion")) state.SkipWithError("no sign read");
    benchmark::DoNotOptimize(reponse);
  }
  state.SetLabel(std::string(nom) + " " + texte + " a=" + std::to_string(cible.a));
}
BENCHMARK_CAPTURE(BM_lire_signe_trace, droit, "odri-motor-pulley-a4-h7.pdf", "9,14", "signedroit")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_lire_signe_trace, vertical, "bcn3d-hot-block-a4-portrait.pdf", "6,10",
                  "signevertical")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_lire_signe_trace, oblique, "bcn3d-extruder-clamp-a3.pdf", "7,50",
                  "signeoblique")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_lire_rectangle(benchmark::State& state) {
  lire_en_boucle(state, [](const dorvane::Jeton& cible) {
    return json{
        {"rect", {cible.bbox[0] - 20, cible.bbox[1] - 10, cible.bbox[2] + 20, cible.bbox[3] + 10}}};
  });
}
BENCHMARK(BM_lire_rectangle)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_tolerance_lue(benchmark::State& state) {
  JobDense& job = job_dense();
  if (job.jetons.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(dorvane::chercher_tolerance_lue(job.jetons));
  state.SetLabel(job.dessin);
}
BENCHMARK(BM_tolerance_lue)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
