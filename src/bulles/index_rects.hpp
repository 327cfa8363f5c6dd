#pragma once
// The rectangles of one page, found by the cells of a grid they cross: the
// layout asks, for every place it tries, which of the page's texts and of the
// places already taken it would cover, and a page holds thousands of texts.
// Every answer is the one a test of each rectangle in turn would give, with
// `chevauche`'s rule (touching edges do not overlap).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bulles/disposition.hpp"

namespace dorvane::bulles::detail {

class IndexRects {
 public:
  // A grid over the page of W x H points; rectangles partly or wholly off the
  // page, or of infinite extent, are kept in its border cells.
  IndexRects(double W, double H);

  void ajouter(const Rect& r);
  std::size_t taille() const { return rects_.size(); }

  // True when r overlaps one of the rectangles added.
  bool chevauche_un(const Rect& r) const;

  // Calls visite(rect) once for each rectangle added that r overlaps, in no set
  // order, until visite returns false.
  template <class Visite>
  void pour_chaque_chevauche(const Rect& r, Visite&& visite) const;

 private:
  struct Plage {  // cells [x0, x1] x [y0, y1]
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // The cells of r; false for a rectangle with a NaN coordinate, which
  // `chevauche` finds overlapping everything: such rectangles are kept apart.
  bool plage(const Rect& r, Plage& p) const;
  int colonne(double x) const;
  int rangee(double y) const;

  double cote_ = 1.0;
  int colonnes_ = 1, rangees_ = 1;
  std::vector<Rect> rects_;
  std::vector<Plage> plages_;                       // per rectangle (unused for NaN ones)
  std::vector<std::vector<std::uint32_t>> cellules_;  // rectangle indices per cell
  std::vector<std::uint32_t> hors_grille_;           // rectangles with a NaN coordinate
};

template <class Visite>
void IndexRects::pour_chaque_chevauche(const Rect& r, Visite&& visite) const {
  Plage q;
  if (!plage(r, q)) {
    // A NaN query overlaps everything, as `chevauche` has it.
    for (const Rect& o : rects_)
      if (chevauche(r, o) && !visite(o)) return;
    return;
  }
  for (std::uint32_t i : hors_grille_)
    if (chevauche(r, rects_[i]) && !visite(rects_[i])) return;
  for (int y = q.y0; y <= q.y1; ++y) {
    for (int x = q.x0; x <= q.x1; ++x) {
      for (std::uint32_t i : cellules_[static_cast<std::size_t>(y) * static_cast<std::size_t>(colonnes_) +
                                       static_cast<std::size_t>(x)]) {
        // A rectangle crossing several cells of the query is met in each: it
        // is taken in the first cell the two have in common only.
        const Plage& p = plages_[i];
        if (x != (p.x0 > q.x0 ? p.x0 : q.x0) || y != (p.y0 > q.y0 ? p.y0 : q.y0)) continue;
        if (chevauche(r, rects_[i]) && !visite(rects_[i])) return;
      }
    }
  }
}

}  // namespace dorvane::bulles::detail
