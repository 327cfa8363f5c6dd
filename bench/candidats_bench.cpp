// The candidates of a whole A1 native sheet, side by side with what the same
// work costs done by hand through the service: one click (POST "/api/lire",
// reading "mots_{pno}.json" each time) on every token the search starts from,
// and the page's opening (tokens, image, grid) that the inspector waits for
// once per sheet.
//
//   BM_candidats_page    POST "/api/candidats" on the A1 page with the most tokens
//   BM_candidats_document  the same on every page of that document
//   BM_clics_en_serie    one click on each candidate's token, in sequence
//   BM_ouverture_page    the page's preparation at opening
//
// The sheet is the corpus's A1 page with the most native tokens.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "page_dense.hpp"
#include "pdfdoc/plan.hpp"
#include "server/candidats_page.hpp"
#include "server/champs.hpp"
#include "server/lecture_cote.hpp"
#include "server/ouverture.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double LARGEUR_A1 = 2383.94;  // points, landscape

struct FeuilleA1 {
  dorvane::test::DossierTemporaire racine;
  std::string job_id = "benchcandidats";
  int pno = 0;
  fs::path dossier;
  std::vector<dorvane::Jeton> jetons;
  std::vector<std::array<double, 2>> clics;  // centres of the tokens the search starts from
  std::string dessin;
};

FeuilleA1& feuille() {
  static std::unique_ptr<FeuilleA1> f = [] {
    auto j = std::make_unique<FeuilleA1>();
    const dorvane::bench::PageDense dense = dorvane::bench::page_la_plus_dense(
        dorvane::test::dessins_du_corpus(), [](dorvane::Plan& plan, int p) {
          return std::abs(plan.taille(p).first - LARGEUR_A1) <= 1.0;
        });
    const fs::path& choisi = dense.dessin;
    const std::size_t meilleur = dense.jetons;
    j->pno = dense.pno;
    if (choisi.empty()) return j;
    j->dossier = j->racine.chemin() / j->job_id;
    fs::create_directories(j->dossier);
    fs::copy_file(choisi, j->dossier / "source.pdf");
    dorvane::serveur::ouvrir_plan(j->dossier, j->job_id, j->dossier / "source.pdf",
                                  choisi.filename().string(), false, "",
                                  dorvane::ocr::parametres_ocr());
    j->jetons = dorvane::Plan((j->dossier / "source.pdf").string()).mots_detail(j->pno);
    json corps = {{"job_id", j->job_id}, {"page", j->pno}};
    const json valide = dorvane::serveur::valider(corps, dorvane::serveur::SCHEMA_CANDIDATS_IN);
    const auto trouves = dorvane::serveur::candidats_de_page(
        j->dossier, j->pno, dorvane::serveur::interpreteur_de(valide), std::nullopt);
    for (const dorvane::Candidat& c : trouves.candidats) {
      const auto& b = j->jetons[c.jeton].bbox;
      j->clics.push_back({(b[0] + b[2]) / 2, (b[1] + b[3]) / 2});
    }
    j->dessin = choisi.filename().string() + " page " + std::to_string(j->pno) + ", " +
                std::to_string(meilleur) + " tokens, " + std::to_string(j->clics.size()) +
                " candidates";
    return j;
  }();
  return *f;
}

void BM_candidats_page(benchmark::State& state) {
  FeuilleA1& f = feuille();
  if (f.jetons.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const json valide = dorvane::serveur::valider({{"job_id", f.job_id}, {"page", f.pno}},
                                                dorvane::serveur::SCHEMA_CANDIDATS_IN);
  for (auto _ : state)
    benchmark::DoNotOptimize(dorvane::serveur::chercher_candidats_job(f.racine.chemin(), valide));
  state.SetLabel(f.dessin);
}

// Every page of the same document in one request (page null), as the queue
// of "every page" asks for it.
void BM_candidats_document(benchmark::State& state) {
  FeuilleA1& f = feuille();
  if (f.jetons.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const json valide = dorvane::serveur::valider({{"job_id", f.job_id}, {"page", nullptr}},
                                                dorvane::serveur::SCHEMA_CANDIDATS_IN);
  std::string etiquette;
  for (auto _ : state) {
    const auto reponse = dorvane::serveur::chercher_candidats_job(f.racine.chemin(), valide);
    etiquette = std::to_string(reponse["pages"].size()) + " pages, " +
                std::to_string(reponse["candidats"].size()) + " candidates";
    benchmark::DoNotOptimize(reponse);
  }
  state.SetLabel(etiquette);
}

void BM_clics_en_serie(benchmark::State& state) {
  FeuilleA1& f = feuille();
  if (f.jetons.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  // The sheet is native: no click of it reaches the engine.
  const auto sans_moteur = dorvane::serveur::verification_moteur(dorvane::test::sans_moteur());
  for (auto _ : state) {
    for (const auto& [x, y] : f.clics) {
      json corps = {{"job_id", f.job_id}, {"page", f.pno}, {"x", x}, {"y", y}};
      json valide = dorvane::serveur::valider(corps, dorvane::serveur::SCHEMA_LIRE_IN);
      benchmark::DoNotOptimize(dorvane::serveur::lire_cote(f.racine.chemin(), valide, sans_moteur));
    }
  }
  state.SetLabel(std::to_string(f.clics.size()) + " clicks");
}

void BM_ouverture_page(benchmark::State& state) {
  FeuilleA1& f = feuille();
  if (f.jetons.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  dorvane::Plan plan((f.dossier / "source.pdf").string());
  for (auto _ : state)
    benchmark::DoNotOptimize(dorvane::serveur::preparer_page(
        plan, f.dossier, f.job_id, f.pno, false, std::nullopt, dorvane::ocr::parametres_ocr()));
}

BENCHMARK(BM_candidats_page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_candidats_document)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_clics_en_serie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ouverture_page)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
