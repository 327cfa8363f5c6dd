#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commun/utf8.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"

namespace dorvane {
namespace {

constexpr double ZOOM = 2.2;
// Huge sheets are checked at a lower zoom so that the raster stays near this size.
constexpr double PIXELS_MAX = 40e6;
constexpr double MARGE = 2.0;  // points a token may stick out of the page

bool encre_dans(const Image& image, double zoom, const std::array<double, 4>& b) {
  int x0 = std::max(0, static_cast<int>(std::floor(b[0] * zoom)) - 1);
  int y0 = std::max(0, static_cast<int>(std::floor(b[1] * zoom)) - 1);
  int x1 = std::min(image.largeur, static_cast<int>(std::ceil(b[2] * zoom)) + 1);
  int y1 = std::min(image.hauteur, static_cast<int>(std::ceil(b[3] * zoom)) + 1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p =
          &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.largeur) +
                         static_cast<size_t>(x)) *
                        3];
      if (p[0] + p[1] + p[2] < 3 * 160) return true;
    }
  return false;
}

// "ABCDEF+Arial": the tag of an embedded subset.
bool avec_prefixe_de_sous_ensemble(const std::string& nom) {
  return nom.size() > 7 && nom[6] == '+' &&
         std::all_of(nom.begin(), nom.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Every corpus page opens, its tokens are sensible, and they fall on the ink of
// the page as rendered: tokens and raster share one frame on every drawing.
TEST(PlanCorpusTest, TokensFallOnTheInkOfTheRenderedPage) {
  std::vector<std::filesystem::path> dessins = test::dessins_du_corpus();
  if (dessins.empty()) GTEST_SKIP() << "corpus absent";
  for (const auto& dessin : dessins) {
    Plan plan(dessin.string());
    ASSERT_GT(plan.page_count(), 0) << dessin.filename();
    for (int pno = 0; pno < plan.page_count(); ++pno) {
      SCOPED_TRACE(dessin.filename().string() + " page " + std::to_string(pno));
      auto [largeur, hauteur] = plan.taille(pno);
      for (const CaracterePdf& c : plan.caracteres(pno, nullptr, nullptr))
        EXPECT_FALSE(avec_prefixe_de_sous_ensemble(c.fontname)) << c.fontname;
      std::vector<Jeton> jetons = plan.mots_detail(pno);
      if (jetons.empty()) continue;
      double zoom = std::min(ZOOM, std::sqrt(PIXELS_MAX / (largeur * hauteur)));
      Image image = plan.image(pno, zoom);
      size_t dedans = 0, sur_encre = 0;
      for (size_t i = 0; i < jetons.size(); ++i) {
        const Jeton& j = jetons[i];
        EXPECT_FALSE(sans_espaces_autour(j.text).empty()) << "token " << i;
        EXPECT_EQ(j.id, static_cast<long long>(i));
        EXPECT_LE(j.bbox[0], j.bbox[2]);
        EXPECT_LE(j.bbox[1], j.bbox[3]);
        EXPECT_GT(j.s, 0.0) << j.text;
        dedans += j.bbox[0] >= -MARGE && j.bbox[1] >= -MARGE && j.bbox[2] <= largeur + MARGE &&
                  j.bbox[3] <= hauteur + MARGE;
        sur_encre += encre_dans(image, zoom, j.bbox);
      }
      double n = static_cast<double>(jetons.size());
      EXPECT_GE(static_cast<double>(dedans) / n, 0.98) << dedans << " of " << n << " on the page";
      EXPECT_GE(static_cast<double>(sur_encre) / n, 0.9) << sur_encre << " of " << n << " on ink";
    }
  }
}

}  // namespace
}  // namespace dorvane
