// Writing the three workbooks with 30, 300 and 3,000 characteristics, with the
// default logo (Form 3 and control report get their logo band).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tableurs/form3.hpp"
#include "tableurs/gac.hpp"
#include "tableurs/rapport_controle.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

// DORVANE_SOURCE_DIR is fixed at compile time, so the workbook models and the logo are read from
// the source tree whatever the working directory.
const fs::path APP = fs::path(DORVANE_SOURCE_DIR) / "app";
const fs::path LOGO = APP / "logo_defaut.png";

// The name carries no process id, so two runs at once would write the same files.
fs::path sortie(const std::string& nom) {
  return fs::temp_directory_path() / ("dorvane_bench_" + nom);
}

// The modulus must equal the number of entries in the array, and i must not be negative: i = 7
// gives 7 % 5 = 2, hence "Ø20 H7".
std::string nominal(int i) {
  static const char* textes[] = {"12,5", "⌖ Ø0.1 A B", "Ø20 H7", "25", "R5"};
  return textes[i % 5];
}

// Rows are built before the timed loop, so their construction stays out of the measurement.
void BM_Form3(benchmark::State& state) {
  std::vector<LigneForm3> rows;
  for (int i = 0; i < state.range(0); ++i) {
    rows.push_back({std::int64_t{i + 1}, "C4", "Mineure", nominal(i), std::string("12,4"),
                    std::string("12,6")});
  }
  const fs::path chemin = sortie("form3.xlsx");
  // The modele_form3 call sits inside the loop, so its cost counts in each iteration, and every
  // pass writes to the same path.
  for (auto _ : state) write_form3(rows, chemin, modele_form3(APP), LOGO, {"P-1", "Bride", "", ""});
  fs::remove(chemin);
}

void BM_Gac(benchmark::State& state) {
  std::vector<LigneGac> rows;
  for (int i = 0; i < state.range(0); ++i) {
    LigneGac l;
    l.num = i + 1;
    l.label = nominal(i);
    l.nominal = nominal(i);
    l.mini = std::string("12,4");
    l.maxi = std::string("12,6");
    l.frequence = "1/5";
    l.moyen = "Pied à coulisse";
    rows.push_back(l);
  }
  const fs::path chemin = sortie("gac.xlsx");
  for (auto _ : state) benchmark::DoNotOptimize(write_gac(rows, chemin, modele_gac(APP), {}, LOGO));
  fs::remove(chemin);
}

void BM_Controle(benchmark::State& state) {
  std::vector<LigneControle> rows;
  for (int i = 0; i < state.range(0); ++i) {
    // Limits and measure are numbers here, not text. Odd i gets "Conforme" and even i an empty
    // string, so 30 rows hold 15 of each.
    rows.push_back({std::int64_t{i + 1}, std::string("C4"), std::string("Mineure"), nominal(i),
                    12.4, 12.6, 12.5, 0.0, i % 2 ? "Conforme" : ""});
  }
  const fs::path chemin = sortie("controle.xlsx");
  for (auto _ : state)
    write_control_report(rows, chemin, {"plan.pdf", "SN 1", "Op", "01/01/2026"}, LOGO);
  fs::remove(chemin);
}

// Each Arg reaches the benchmark as state.range(0), the row count; the tenfold steps show how the
// time grows with the rows.
BENCHMARK(BM_Form3)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gac)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Controle)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dorvane

BENCHMARK_MAIN();
