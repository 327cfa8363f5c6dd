// Carrying 300 balloons between two A1 sheets: the corpus's A1 drawing and a
// copy of it printed 4 mm right and 3 mm lower, side by side with the bare
// extraction of the same two sheets' words by poppler's pdftotext.
//
//   BM_report_300             the shift and scale fitted, then 300 frames tagged (no files)
//   BM_route_revision_300     POST "/api/revision" as the service computes it: both
//                             pages' tokens read from their jobs, the change list written,
//                             and the new sheet's uncovered dimensions found on its every page
//   BM_pdftotext_deux_feuilles   reference: `pdftotext -bbox` of the two sheets' page

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lecture/assemblage.hpp"
#include "page_dense.hpp"
#include "pdfdoc/plan.hpp"
#include "revision/report.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/ouverture.hpp"
#include "server/routes.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"
#include "support/pdf_decale.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const DESSINS_A1[] = {"fw-desktop-cover-a1-grid-2p.pdf", "fw-display-a1-grid-3p.pdf"};
constexpr std::size_t BULLES = 300;
constexpr double DX = 4 * 72 / 25.4, DY = 3 * 72 / 25.4;

struct DeuxRevisions {
  dorvane::test::DossierTemporaire racine;
  fs::path avant, apres;  // the two PDFs
  std::vector<dorvane::Jeton> jetons_avant, jetons_apres;
  std::vector<dorvane::revision::CadreAncien> cadres;
  json requete;
  std::string etiquette;
  int pno = 0;
};

std::string ouvrir(const fs::path& jobs, const fs::path& pdf, const std::string& job_id) {
  const fs::path dossier = jobs / job_id;
  fs::create_directories(dossier);
  fs::copy_file(pdf, dossier / "source.pdf");
  dorvane::serveur::ouvrir_plan(dossier, job_id, dossier / "source.pdf", pdf.filename().string(),
                                false, "", dorvane::test::sans_moteur());
  return job_id;
}

DeuxRevisions& revisions() {
  static std::unique_ptr<DeuxRevisions> r = [] {
    auto d = std::make_unique<DeuxRevisions>();
    // The A1 page with the most tokens.
    std::vector<fs::path> dessins_a1;
    for (const char* nom : DESSINS_A1) dessins_a1.push_back(dorvane::test::dessin_du_corpus(nom));
    const dorvane::bench::PageDense dense = dorvane::bench::page_la_plus_dense(dessins_a1);
    const fs::path dessin = dense.dessin;
    d->pno = dense.pno;
    if (dessin.empty()) return d;
    d->avant = d->racine.chemin() / "avant.pdf";
    d->apres = d->racine.chemin() / "apres.pdf";
    fs::copy_file(dessin, d->avant);
    // DY lower on screen: DY down in user space.
    dorvane::test::ecrire_tout(d->apres, dorvane::test::pdf_decale(dessin, DX, -DY));
    const fs::path jobs = d->racine.chemin() / "jobs";
    ouvrir(jobs, d->avant, "benchavant");
    ouvrir(jobs, d->apres, "benchapres");
    d->jetons_avant = dorvane::serveur::lire_mots(jobs / "benchavant", d->pno).jetons;
    d->jetons_apres = dorvane::serveur::lire_mots(jobs / "benchapres", d->pno).jetons;
    // One balloon per dimension a click reads, in token order; when the sheet
    // holds fewer, the same frames are ballooned again up to 300.
    std::vector<dorvane::revision::CadreAncien> distincts;
    for (const dorvane::Jeton& j : d->jetons_avant) {
      const auto lu = dorvane::assembler(d->jetons_avant, j.c[0], j.c[1]);
      if (!lu) continue;
      const dorvane::revision::CadreAncien cadre{lu->bbox, lu->rot.value_or(0.0)};
      if (std::find(distincts.begin(), distincts.end(), cadre) == distincts.end())
        distincts.push_back(cadre);
    }
    json items = json::array();
    for (std::size_t k = 0; k < BULLES && !distincts.empty(); ++k) {
      const auto& cadre = distincts[k % distincts.size()];
      d->cadres.push_back(cadre);
      items.push_back({{"bbox", cadre.bbox},
                       {"label", ""},
                       {"nominal", ""},
                       {"mini", ""},
                       {"maxi", ""},
                       {"criticite", "Mineure"},
                       {"zone", ""},
                       {"num", k + 1},
                       {"page", d->pno},
                       {"rot", cadre.rot}});
    }
    d->requete = dorvane::serveur::valider(
        {{"job_id", "benchapres"}, {"ancien_job_id", "benchavant"}, {"items", items}},
        dorvane::serveur::SCHEMA_REVISION_IN);
    d->etiquette = dessin.filename().string() + " page " + std::to_string(d->pno + 1) + ": " +
                   std::to_string(d->jetons_avant.size()) + " tokens, " +
                   std::to_string(distincts.size()) + " frames, " +
                   std::to_string(d->cadres.size()) + " balloons";
    return d;
  }();
  return *r;
}

void BM_report_300(benchmark::State& state) {
  DeuxRevisions& d = revisions();
  if (d.cadres.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  std::size_t inchanges = 0;
  for (auto _ : state) {
    const auto t = dorvane::revision::estimer_similitude(d.jetons_avant, d.jetons_apres);
    const auto r = dorvane::revision::reporter(d.cadres, d.jetons_avant, d.jetons_apres, t);
    inchanges = 0;
    for (const auto& e : r) inchanges += e.statut == dorvane::revision::Statut::inchange;
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(d.etiquette + ", " + std::to_string(inchanges) + " unchanged");
}
BENCHMARK(BM_report_300)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_route_revision_300(benchmark::State& state) {
  DeuxRevisions& d = revisions();
  if (d.cadres.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  dorvane::serveur::Contexte contexte;
  contexte.reglages.jobs = d.racine.chemin() / "jobs";
  for (auto _ : state)
    benchmark::DoNotOptimize(dorvane::serveur::reporter_revision(contexte, d.requete));
  state.SetLabel(d.etiquette);
}
BENCHMARK(BM_route_revision_300)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_pdftotext_deux_feuilles(benchmark::State& state) {
  DeuxRevisions& d = revisions();
  if (d.cadres.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const fs::path sortie = d.racine.chemin() / "mots.html";
  for (auto _ : state)
    for (const fs::path& pdf : {d.avant, d.apres}) {
      const std::string page = std::to_string(d.pno + 1);
      const std::string commande = "pdftotext -q -bbox -f " + page + " -l " + page + " '" +
                                   pdf.string() + "' '" + sortie.string() + "'";
      if (std::system(commande.c_str()) != 0) state.SkipWithError("pdftotext failed");
    }
  state.SetLabel(d.etiquette);
}
BENCHMARK(BM_pdftotext_deux_feuilles)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
