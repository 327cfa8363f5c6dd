#include "server/doublons.hpp"

#include <algorithm>

namespace dorvane::serveur {
namespace {

// Boxes may come with their corners in either order.
struct Boite {
  double x0, y0, x1, y1;
  double aire() const { return (x1 - x0) * (y1 - y0); }
};

Boite boite_de(const Item& item) {
  const auto& b = item.bbox;
  return {std::min(b[0].valeur, b[2].valeur), std::min(b[1].valeur, b[3].valeur),
          std::max(b[0].valeur, b[2].valeur), std::max(b[1].valeur, b[3].valeur)};
}

constexpr double PART_DOUBLON = 0.5;

bool se_doublent(const Boite& a, const Boite& b) {
  const double plus_petite = std::min(a.aire(), b.aire());
  if (!(plus_petite > 0.0)) return false;
  const double largeur = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double hauteur = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (largeur <= 0.0 || hauteur <= 0.0) return false;
  return largeur * hauteur > PART_DOUBLON * plus_petite;
}

}  // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> doublons(const std::vector<Item>& items) {
  std::vector<std::pair<std::int64_t, std::int64_t>> paires;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[i].page != items[j].page) continue;
      if (!se_doublent(boite_de(items[i]), boite_de(items[j]))) continue;
      paires.emplace_back(std::min(items[i].num, items[j].num),
                          std::max(items[i].num, items[j].num));
    }
  }
  std::sort(paires.begin(), paires.end());
  return paires;
}

}  // namespace dorvane::serveur
