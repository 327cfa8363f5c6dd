#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bulles/disposition.hpp"
#include "bulles/index_rects.hpp"

namespace dorvane::bulles::detail {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

// How many of `liste` a test of each in turn finds under r.
int compter_un_a_un(const Rect& r, const std::vector<Rect>& liste) {
  int n = 0;
  for (const Rect& o : liste) n += chevauche(r, o) ? 1 : 0;
  return n;
}

int compter_par_index(const Rect& r, const IndexRects& index) {
  int n = 0;
  index.pour_chaque_chevauche(r, [&n](const Rect&) {
    ++n;
    return true;
  });
  return n;
}

void attendre_comme_un_a_un(const std::vector<Rect>& liste, const std::vector<Rect>& requetes,
                            double W, double H) {
  IndexRects index(W, H);
  for (const Rect& r : liste) index.ajouter(r);
  for (const Rect& q : requetes) {
    const int attendu = compter_un_a_un(q, liste);
    EXPECT_EQ(compter_par_index(q, index), attendu)
        << "query " << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << q[3];
    EXPECT_EQ(index.chevauche_un(q), attendu > 0)
        << "query " << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << q[3];
  }
}

// Rectangles the layout may meet: off the page, across it, reversed, flat,
// infinite, with a NaN (which overlaps everything), and edges that touch.
TEST(IndexRects, AnswersAsTestingEachRectangleOnUnusualRectangles) {
  const std::vector<Rect> liste = {
      {100, 100, 150, 120},   // an ordinary text
      {150, 100, 200, 120},   // touching the first along x
      {-80, -40, -10, -5},    // wholly off the page, above and left
      {780, 580, 900, 700},   // across the bottom-right corner
      {-INF, 300, INF, 310},  // a band across the whole page
      {400, 50, 350, 80},     // reversed along x
      {500, 500, 500, 540},   // no width
      {NaN, 10, 20, 30},      // a NaN coordinate
      {0, 0, 800, 600},       // the whole page
  };
  const std::vector<Rect> requetes = {
      {149, 105, 151, 110},  // over the shared edge
      {150, 90, 150, 130},   // no width, on the shared edge
      {120, 120, 130, 130},  // touching the first text from below
      {-200, -200, -50, -20},
      {850, 650, 860, 660},
      {10, 305, 20, 306},
      {360, 60, 390, 70},
      {499, 510, 501, 520},
      {NaN, NaN, NaN, NaN},
      {-INF, -INF, INF, INF},
      {300, 400, 310, 410},
  };
  attendre_comme_un_a_un(liste, requetes, 800, 600);
}

// Random rectangles over and around an A1 sheet and a tiny page, against the
// test of each in turn.
TEST(IndexRects, AnswersAsTestingEachRectangleOnRandomSheets) {
  struct Page {
    double W, H;
  };
  for (const Page page : {Page{2384, 1684}, Page{20, 10}, Page{0, 0}}) {
    std::mt19937 alea(7);
    std::uniform_real_distribution<double> x(-0.2 * page.W - 30, 1.2 * page.W + 30);
    std::uniform_real_distribution<double> y(-0.2 * page.H - 30, 1.2 * page.H + 30);
    std::uniform_real_distribution<double> taille(0, 180);
    auto tirer = [&] {
      const double x0 = x(alea), y0 = y(alea);
      return Rect{x0, y0, x0 + taille(alea), y0 + taille(alea) / 4};
    };
    std::vector<Rect> liste, requetes;
    for (int i = 0; i < 2000; ++i) liste.push_back(tirer());
    for (int i = 0; i < 500; ++i) requetes.push_back(tirer());
    attendre_comme_un_a_un(liste, requetes, page.W, page.H);
  }
}

TEST(IndexRects, StopsWhenTheVisitAsks) {
  IndexRects index(100, 100);
  for (int i = 0; i < 10; ++i) index.ajouter({10.0 * i, 0, 10.0 * i + 40, 40});
  int vus = 0;
  index.pour_chaque_chevauche({0, 0, 100, 100}, [&vus](const Rect&) { return ++vus < 3; });
  EXPECT_EQ(vus, 3);
}

}  // namespace
}  // namespace dorvane::bulles::detail
