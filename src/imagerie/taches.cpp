/*
 * Separates ink from paper in a greyscale picture and boxes each connected blot of ink. seuil_otsu
 * picks a level from the histogram, masque_encre turns a level into a two-value mask, and
 * composantes scans such a mask row by row. The scan keeps the ink runs of just two rows at a
 * time, while Etiquettes remembers which labels have been joined and the box of each blot.
 */
#include "imagerie/taches.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "imagerie/traitements.hpp"

namespace dorvane {

int seuil_otsu(const Image& gris) {
  const auto comptes = histogramme(gris);
  double total = 0.0, somme = 0.0;
  for (int t = 0; t < 256; ++t) {
    total += static_cast<double>(comptes[static_cast<std::size_t>(t)]);
    somme += t * static_cast<double>(comptes[static_cast<std::size_t>(t)]);
  }
  if (total == 0.0) return SEUIL_DEFAUT;
  double fond = 0.0, somme_fond = 0.0, meilleure = -1.0;
  int seuil = SEUIL_DEFAUT;
  for (int t = 0; t < 256; ++t) {
    const double n = static_cast<double>(comptes[static_cast<std::size_t>(t)]);
    fond += n;
    somme_fond += t * n;
    // With one class empty, its mean would divide by zero. Whole counts are held exactly in
    // doubles, so testing for equality is reliable.
    if (fond == 0.0 || fond == total) continue;
    const double mb = somme_fond / fond;
    const double mf = (somme - somme_fond) / (total - fond);
    const double mesure = fond * (total - fond) * (mb - mf) * (mb - mf);
    // The strict comparison keeps the first best level. With only levels 10 and 240 present, every
    // t from 10 to 239 scores the same, 10 is kept, and the final clamp raises it to 60.
    if (mesure > meilleure) {
      meilleure = mesure;
      seuil = t;
    }
  }
  return std::clamp(seuil, SEUIL_MIN, SEUIL_MAX);
}

Image masque_encre(const Image& gris, int seuil) {
  if (gris.canaux != 1) throw std::invalid_argument("Masque d'une image en niveaux de gris attendu");
  Image masque = gris;
  for (std::uint8_t& v : masque.pixels) v = v < seuil ? ENCRE : 0;
  return masque;
}

namespace {

struct Course {
  int debut = 0;
  int fin = 0;  // excluded
  int etiquette = 0;
};

// A label is a root when it is its own parent. Only a root's box is kept up to date; the box of an
// absorbed label goes stale.
struct Etiquettes {
  std::vector<int> parent;
  std::vector<Tache> boite;

  int racine(int e) {
    while (parent[static_cast<std::size_t>(e)] != e) {
      int& p = parent[static_cast<std::size_t>(e)];
      p = parent[static_cast<std::size_t>(p)];  // path halving
      e = p;
    }
    return e;
  }
  Tache& de(int e) { return boite[static_cast<std::size_t>(e)]; }
};

}  // namespace

std::vector<Tache> composantes(const Image& masque) {
  if (masque.canaux != 1) throw std::invalid_argument("Masque à un canal attendu");
  Etiquettes e;
  std::vector<Course> precedentes, courantes;
  const auto largeur = static_cast<std::size_t>(masque.largeur);
  for (int y = 0; y < masque.hauteur; ++y) {
    const std::uint8_t* ligne = masque.pixels.data() + static_cast<std::size_t>(y) * largeur;
    courantes.clear();
    std::size_t j = 0;  // first previous-row run that may still touch
    for (int x = 0; x < masque.largeur;) {
      if (ligne[x] != ENCRE) {
        ++x;
        continue;
      }
      const int debut = x;
      while (x < masque.largeur && ligne[x] != 0) ++x;
      Course course{debut, x, -1};
      // Previous runs ending before this one starts can touch no later run either.
      while (j < precedentes.size() && precedentes[j].fin < debut) ++j;
      // Since fin is excluded, a run ending at 3 last covers column 2, which touches column 3
      // diagonally, hence the inclusive bound. j itself stays put because one previous run may
      // touch several current ones.
      for (std::size_t k = j; k < precedentes.size() && precedentes[k].debut <= course.fin; ++k) {
        const int r = e.racine(precedentes[k].etiquette);
        if (course.etiquette < 0) {
          course.etiquette = r;
          continue;
        }
        if (r == course.etiquette) continue;
        // Runs [0, 2) and [4, 6) on row 0, bridged by [1, 5) on row 1, put label 1 under label 0,
        // whose box becomes {0, 0, 6, 2}.
        e.parent[static_cast<std::size_t>(r)] = course.etiquette;
        Tache& b = e.de(course.etiquette);
        const Tache& autre = e.de(r);
        b.x0 = std::min(b.x0, autre.x0);
        b.y0 = std::min(b.y0, autre.y0);
        b.x1 = std::max(b.x1, autre.x1);
        b.y1 = std::max(b.y1, autre.y1);
      }
      if (course.etiquette < 0) {
        course.etiquette = static_cast<int>(e.parent.size());
        e.parent.push_back(course.etiquette);
        e.boite.push_back({debut, y, x, y + 1});
      } else {
        Tache& b = e.de(course.etiquette);
        b.x0 = std::min(b.x0, debut);
        b.x1 = std::max(b.x1, x);
        b.y1 = y + 1;
      }
      courantes.push_back(course);
    }
    std::swap(precedentes, courantes);
  }
  std::vector<Tache> taches;
  for (std::size_t i = 0; i < e.parent.size(); ++i)
    if (e.parent[i] == static_cast<int>(i)) taches.push_back(e.boite[i]);
  return taches;
}

}  // namespace dorvane
