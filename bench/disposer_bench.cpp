// Balloon layout and ballooned PDF on real drawings of the corpus.
//
//   BM_disposer/N             N balloons, half with notes, on the corpus page with
//                             the most tokens (the notes avoid all of them)
//   BM_ecrire_plan_bulle/200  200 balloons on the first page of the largest drawing
//   BM_qpdf_linearize_*       qpdf's plain rewrite of the same file, for comparison:
//                             the library call, and the command line as a process
//
// The writer counts the pages' content on other threads while it lays out the
// balloons: the writer and qpdf's library call are timed by the clock (Time)
// and by the CPU of the whole process (CPU), and compared by the clock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "bulles/disposition.hpp"
#include "bulles/plan_bulle.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"

namespace {

using dorvane::Rect;
using dorvane::Repere;

struct PageDense {
  std::filesystem::path pdf;
  int pno = 0;
  double W = 0, H = 0;
  std::vector<Rect> mots;
};

std::vector<Rect> rects(const dorvane::Plan& plan, int pno) {
  std::vector<Rect> r;
  for (const dorvane::MotSimple& m : plan.mots(pno)) r.push_back({m.x0, m.y0, m.x1, m.y1});
  return r;
}

const PageDense& page_la_plus_dense() {
  static const PageDense page = [] {
    PageDense meilleure;
    for (const auto& chemin : dorvane::test::dessins_du_corpus()) {
      dorvane::Plan plan(chemin.string());
      for (int p = 0; p < plan.page_count(); ++p) {
        std::vector<Rect> mots = rects(plan, p);
        if (mots.size() <= meilleure.mots.size()) continue;
        meilleure = {chemin, p, 0, 0, std::move(mots)};
        std::tie(meilleure.W, meilleure.H) = plan.taille(p);
      }
    }
    return meilleure;
  }();
  return page;
}

// N balloons on the page's tokens, spread over the page, half with a note.
std::vector<Repere> reperes(const std::vector<Rect>& mots, size_t n) {
  std::vector<Repere> items;
  for (size_t i = 0; i < n && !mots.empty(); ++i) {
    Repere r;
    r.bbox = mots[(i * 7919) % mots.size()];
    r.num = static_cast<long long>(i + 1);
    if (i % 2 == 1) r.note = "Contrôle à 100 % des cotes " + std::to_string(i) + " selon plan";
    items.push_back(std::move(r));
  }
  return items;
}

void BM_disposer(benchmark::State& state) {
  const PageDense& page = page_la_plus_dense();
  if (page.mots.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const auto items = reperes(page.mots, static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(dorvane::disposer(items, page.W, page.H, page.mots));
  state.SetLabel(page.pdf.filename().string() + " page " + std::to_string(page.pno) + ", " +
                 std::to_string(page.mots.size()) + " tokens");
}
BENCHMARK(BM_disposer)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

std::filesystem::path plus_grand_dessin() {
  auto dessins = dorvane::test::dessins_du_corpus();
  auto it = std::max_element(dessins.begin(), dessins.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) < std::filesystem::file_size(b);
  });
  return it == dessins.end() ? std::filesystem::path() : *it;
}

const std::filesystem::path& sortie() {
  static const std::filesystem::path chemin =
      std::filesystem::temp_directory_path() / "dorvane_bench_bulle.pdf";
  return chemin;
}

void BM_ecrire_plan_bulle(benchmark::State& state) {
  const auto source = plus_grand_dessin();
  if (source.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  std::vector<Rect> mots;
  {
    dorvane::Plan plan(source.string());
    mots = rects(plan, 0);
  }
  const std::map<int, std::vector<Repere>> par_page = {
      {0, reperes(mots, static_cast<size_t>(state.range(0)))}};
  const std::map<int, std::vector<Rect>> mots_par_page = {{0, mots}};
  for (auto _ : state) dorvane::ecrire_plan_bulle(source, sortie(), par_page, 14, 8, mots_par_page);
  state.SetLabel(source.filename().string());
}
BENCHMARK(BM_ecrire_plan_bulle)
    ->Arg(200)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_qpdf_linearize_bibliotheque(benchmark::State& state) {
  const auto source = plus_grand_dessin();
  if (source.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.string().c_str());
    QPDFWriter w(pdf, sortie().string().c_str());
    w.setLinearization(true);
    w.write();
  }
  state.SetLabel(source.filename().string());
}
BENCHMARK(BM_qpdf_linearize_bibliotheque)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_qpdf_linearize_commande(benchmark::State& state) {
  const auto source = plus_grand_dessin();
  if (source.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  const std::string commande =
      "qpdf --linearize '" + source.string() + "' '" + sortie().string() + "' 2>/dev/null";
  for (auto _ : state)
    if (std::system(commande.c_str()) == -1) state.SkipWithError("qpdf not started");
  state.SetLabel(source.filename().string());
}
BENCHMARK(BM_qpdf_linearize_commande)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
