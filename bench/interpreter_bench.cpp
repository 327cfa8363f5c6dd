// Interpretation of one dimension: the reference dimensions of the reading,
// interpreted with the default general tolerance (ISO 2768 class m).
// Reports the time per dimension ("par_cote", seconds).

#include <benchmark/benchmark.h>

#include "lecture/interpretation.hpp"
#include "lecture/bornes.hpp"

namespace dorvane {
namespace {

// One input of interpreter: the text pieces of a dimension, plus a pair of deviations kept apart
// from them when there is one.
struct Cote {
  std::vector<std::string> textes;
  std::optional<EcartsEmpiles> ecarts;
};

// The static table is built once, on the first call, and shared by reference afterwards. Its last
// entry has neither text nor deviations, so empty input is timed too.
const std::vector<Cote>& cotes() {
  static const std::vector<Cote> c = {
      {{"25"}, {}},
      {{"0.05"}, {}},
      {{"12,5"}, {}},
      {{"Ø10"}, {}},
      {{"%%c10"}, {}},
      {{"2x", "Ø6.5"}, {}},
      {{"4X Ø6"}, {}},
      {{"R5"}, {}},
      {{"SR10"}, {}},
      {{"R0.05"}, {}},
      {{"Ø10", "±0.1"}, {}},
      {{"25 ± 0,05"}, {}},
      {{"25", "+/-0.1"}, {}},
      {{"2x", "Ø10", "±0.1"}, {}},
      {{"25", "+0.1", "-0.2"}, {}},
      {{"25", "0", "-0.1"}, {}},
      {{"Ø25", "+0.1", "-0.2"}, {}},
      {{"25", "(+0.1/-0.2)"}, {}},
      {{"25+0.10"}, {}},
      {{"25", "+0.1"}, {}},
      {{"Ø10", "0/-0.1"}, {}},
      {{"Ø10±0.1(4x)"}, {}},
      {{"10+0.1/-0.2(4x)"}, {}},
      {{"Ø20", "H7"}, {}},
      {{"Ø20", "g6"}, {}},
      {{"Ø20", "js6"}, {}},
      {{"Ø20", "H7(+0.021/0)"}, {}},
      {{"Ø20", "K9"}, {}},
      {{"10", "H7/g6"}, {}},
      {{"30°"}, {}},
      {{"0.5°"}, {}},
      {{"30°±0.5°"}, {}},
      {{"1x45°"}, {}},
      {{"2x", "30°"}, {}},
      {{"1x50°"}, {}},
      {{"4x", "M6-6H"}, {}},
      {{"Ra", "3.2"}, {}},
      {{"⊥", "0.05", "A"}, {}},
      {{"⌖", "Ø0.1", "A", "B", "C"}, {}},
      {{"//0.02", "A"}, {}},
      {{"(25)"}, {}},
      {{"05"}, {}},
      {{"50", "35"}, {}},
      {{"±0.1"}, {}},
      {{"50"}, EcartsEmpiles{"+0.1", "-0.2"}},
      {{"2x", "Ø50"}, EcartsEmpiles{"+0.1", "-0.2"}},
      {{"50"}, EcartsEmpiles{"+0,1", "\u22120,2"}},
      {{"30°"}, EcartsEmpiles{"+0.5", "-0.5"}},
      {{"50"}, EcartsEmpiles{"0.1", "-0.2"}},
      {{"M8"}, EcartsEmpiles{"+0.1", "-0.2"}},
      {{}, {}},
  };
  return c;
}

void BM_interpreter(benchmark::State& state) {
  // Fixes the tolerance class to "m", leaving a function of value and kind only, the form in which
  // interpreter takes its general limits.
  const BornesGenerales classe_m = [](double v, std::string_view genre) {
    return bornes(v, genre, "m");
  };
  for (auto _ : state) {
    // One iteration walks the whole table, so the time shown per iteration covers all its entries,
    // not one dimension.
    for (const Cote& c : cotes())
      benchmark::DoNotOptimize(interpreter(c.textes, c.ecarts, classe_m));
  }
  const double n = static_cast<double>(cotes().size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cotes().size()));
  // The invariant rate multiplies n by the iterations and divides by the elapsed time, giving
  // dimensions per second; kInvert turns that into seconds per dimension. With 51 entries, an
  // iteration of 102 µs reports 2 µs. The figure is a mean over the table, so adding or removing
  // entries shifts it even when interpreter is unchanged.
  state.counters["par_cote"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_interpreter);

}  // namespace
}  // namespace dorvane

BENCHMARK_MAIN();
