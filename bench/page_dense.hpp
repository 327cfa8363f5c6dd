#pragma once
// The benchmarks' choice of sheet: the corpus page with the most native
// tokens, which is where reading and searching cost the most.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "pdfdoc/plan.hpp"

namespace dorvane::bench {

struct PageDense {
  std::filesystem::path dessin;  // empty when no drawing was there
  int pno = 0;
  std::size_t jetons = 0;
};

// Among the pages of `dessins` (empty paths skipped) that `retenue` accepts
// (every page when it is empty), the one with the most native tokens; the
// first of equals.
inline PageDense page_la_plus_dense(const std::vector<std::filesystem::path>& dessins,
                                    const std::function<bool(Plan&, int)>& retenue = {}) {
  PageDense meilleure;
  for (const std::filesystem::path& dessin : dessins) {
    if (dessin.empty()) continue;
    Plan plan(dessin.string());
    for (int p = 0; p < plan.page_count(); ++p) {
      if (retenue && !retenue(plan, p)) continue;
      const std::size_t n = plan.mots_detail(p).size();
      if (n > meilleure.jetons) meilleure = {dessin, p, n};
    }
  }
  return meilleure;
}

}  // namespace dorvane::bench
