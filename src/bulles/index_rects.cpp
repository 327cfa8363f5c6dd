#include "bulles/index_rects.hpp"

#include <algorithm>
#include <cmath>

namespace dorvane::bulles::detail {

namespace {

// About 48 cells along the page's longer side: a text or a note then crosses a
// few cells, and a cell holds a few dozen texts of a dense sheet.
constexpr double CELLULES_COTE_LONG = 48.0;
constexpr double COTE_MIN = 8.0;  // points
constexpr int CELLULES_MAX = 512;  // along one side, whatever the page claims

int cellules_sur(double longueur, double cote) {
  if (!(longueur > 0.0)) return 1;
  return static_cast<int>(std::clamp(std::ceil(longueur / cote), 1.0, double{CELLULES_MAX}));
}

}  // namespace

IndexRects::IndexRects(double W, double H) {
  const double long_cote = std::max(W, H);
  cote_ = std::isfinite(long_cote) ? std::max(COTE_MIN, long_cote / CELLULES_COTE_LONG) : COTE_MIN;
  colonnes_ = cellules_sur(W, cote_);
  rangees_ = cellules_sur(H, cote_);
  cellules_.resize(static_cast<std::size_t>(colonnes_) * static_cast<std::size_t>(rangees_));
}

// The cell of a coordinate, off-page ones clamped into the border cells: as
// clamping keeps the order of coordinates, two rectangles that overlap share a
// point, and so a cell.
int IndexRects::colonne(double x) const {
  return static_cast<int>(std::clamp(std::floor(x / cote_), 0.0, double(colonnes_ - 1)));
}

int IndexRects::rangee(double y) const {
  return static_cast<int>(std::clamp(std::floor(y / cote_), 0.0, double(rangees_ - 1)));
}

bool IndexRects::plage(const Rect& r, Plage& p) const {
  if (std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2]) || std::isnan(r[3])) return false;
  // A reversed rectangle is taken by its cells from the smaller coordinate:
  // whatever `chevauche` says of it, the cells between cover its point.
  p.x0 = colonne(std::min(r[0], r[2]));
  p.x1 = colonne(std::max(r[0], r[2]));
  p.y0 = rangee(std::min(r[1], r[3]));
  p.y1 = rangee(std::max(r[1], r[3]));
  return true;
}

void IndexRects::ajouter(const Rect& r) {
  const auto i = static_cast<std::uint32_t>(rects_.size());
  rects_.push_back(r);
  Plage p;
  const bool dans_la_grille = plage(r, p);
  plages_.push_back(p);
  if (!dans_la_grille) {
    hors_grille_.push_back(i);
    return;
  }
  for (int y = p.y0; y <= p.y1; ++y)
    for (int x = p.x0; x <= p.x1; ++x)
      cellules_[static_cast<std::size_t>(y) * static_cast<std::size_t>(colonnes_) +
                static_cast<std::size_t>(x)]
          .push_back(i);
}

bool IndexRects::chevauche_un(const Rect& r) const {
  bool trouve = false;
  pour_chaque_chevauche(r, [&trouve](const Rect&) {
    trouve = true;
    return false;
  });
  return trouve;
}

}  // namespace dorvane::bulles::detail
