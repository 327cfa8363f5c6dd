/*
 * Plain raster routines working on row-by-row buffers, where the pixel at column x of row y sits
 * at y * width + x. Each one reads its input without changing it and builds a new result, so
 * nothing is shared between calls. Colour goes through the grey conversion first, since turning
 * and resampling assert a single channel. Thresholding and component search do not check theirs:
 * the first expects grey levels, the second a mask holding exactly 255 for ink.
 */
#include "relecture/outils_image.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace dorvane::relecture::detail {

namespace {

constexpr double LANCZOS_A = 3.0;
constexpr int NIVEAUX = 256;
constexpr int SEUIL_VIDE = 128;
constexpr int SEUIL_MIN = 60;
constexpr int SEUIL_MAX = 200;
// In a mask 255 is ink, whereas in a grey raster 255 is white paper, so a grey raster cannot be
// passed as a mask.
constexpr std::uint8_t ENCRE = 255;

// Starts as white paper. The sizes are widened before multiplying so that a large product does not
// overflow int.
Image gris_vide(int largeur, int hauteur) {
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = 1;
  image.pixels.assign(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur), 255);
  return image;
}

// Sinc windowed by a wider sinc. Zero is handled apart because the formula would divide 0 by 0
// there; the lobes beyond 1 can be negative, which is why results may leave 0..255.
double lanczos(double x) {
  if (x == 0.0) return 1.0;
  if (std::abs(x) >= LANCZOS_A) return 0.0;
  const double px = std::numbers::pi * x;
  return LANCZOS_A * std::sin(px) * std::sin(px / LANCZOS_A) / (px * px);
}

// For each output position, the first input index and the normalised weights.
struct Noyau {
  std::vector<int> debut;
  std::vector<std::vector<double>> poids;
};

// Weights for one axis. Going from 4 pixels to 2, echelle and etirement are 2 and portee is 6;
// output 0 has its centre at 1.0 and draws on inputs 0 to 3 after clipping. When enlarging,
// etirement stays at 1 and the reach is 3 input pixels.
Noyau noyau(int entree, int sortie) {
  Noyau n;
  const double echelle = static_cast<double>(entree) / sortie;
  // Shrinking widens the filter so that every input pixel contributes.
  const double etirement = std::max(1.0, echelle);
  const double portee = LANCZOS_A * etirement;
  for (int i = 0; i < sortie; ++i) {
    // Positions are pixel centres, hence the halves; without them the result would be shifted
    // against the source.
    const double centre = (i + 0.5) * echelle;
    const int premier = std::max(0, static_cast<int>(std::floor(centre - portee)));
    const int dernier = std::min(entree - 1, static_cast<int>(std::ceil(centre + portee)));
    std::vector<double> w;
    double total = 0.0;
    for (int j = premier; j <= dernier; ++j) {
      const double v = lanczos((j + 0.5 - centre) / etirement);
      w.push_back(v);
      total += v;
    }
    // Near the borders part of the filter is cut off, so dividing by the sum keeps a uniform area
    // at its own grey right up to the edge.
    if (total != 0.0)
      for (double& v : w) v /= total;
    n.debut.push_back(premier);
    n.poids.push_back(std::move(w));
  }
  return n;
}

// Clamping comes before the cast because the negative lobes overshoot near sharp edges: -12
// becomes 0 and 270 becomes 255 instead of wrapping round.
std::uint8_t octet(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Image en_gris(const Image& image) {
  if (image.canaux == 1) return image;
  Image gris = gris_vide(image.largeur, image.hauteur);
  const std::size_t n = gris.pixels.size();
  const auto canaux = static_cast<std::size_t>(image.canaux);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &image.pixels[i * canaux];
    // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) /
    // 1000 = 76, and white stays 255. With two channels the first is taken as the grey.
    gris.pixels[i] =
        canaux >= 3 ? static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000)
                    : p[0];
  }
  return gris;
}

Image quart_de_tour_horaire(const Image& gris) {
  assert(gris.canaux == 1);
  const int w = gris.largeur, h = gris.hauteur;
  // Width and height swap. Row y becomes column h - 1 - y, so in a 3 x 2 raster the top left pixel
  // lands at column 1, row 0, the top right corner.
  Image sortie = gris_vide(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      sortie.pixels[static_cast<std::size_t>(x) * static_cast<std::size_t>(h) +
                    static_cast<std::size_t>(h - 1 - y)] =
          gris.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x)];
  return sortie;
}

Image quart_de_tour_antihoraire(const Image& gris) {
  assert(gris.canaux == 1);
  const int w = gris.largeur, h = gris.hauteur;
  // Column x becomes row w - 1 - x, so in a 3 x 2 raster the top left pixel lands at row 2, column
  // 0, the bottom left corner. This undoes the clockwise turn exactly.
  Image sortie = gris_vide(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      sortie.pixels[static_cast<std::size_t>(w - 1 - x) * static_cast<std::size_t>(h) +
                    static_cast<std::size_t>(y)] =
          gris.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x)];
  return sortie;
}

Image redimensionner(const Image& gris, int largeur, int hauteur) {
  assert(gris.canaux == 1 && largeur >= 1 && hauteur >= 1);
  const int w = gris.largeur, h = gris.hauteur;
  // Separable: rows first into a real-valued buffer, then columns.
  const Noyau nx = noyau(w, largeur);
  const Noyau ny = noyau(h, hauteur);
  // New width, old height. Values stay real between the passes so that rounding and clamping
  // happen once, at the end.
  std::vector<double> lignes(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* source =
        &gris.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
    for (int x = 0; x < largeur; ++x) {
      double v = 0.0;
      const auto& poids = nx.poids[static_cast<std::size_t>(x)];
      for (std::size_t k = 0; k < poids.size(); ++k)
        v += poids[k] * source[static_cast<std::size_t>(nx.debut[static_cast<std::size_t>(x)]) + k];
      lignes[static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) +
             static_cast<std::size_t>(x)] = v;
    }
  }
  Image sortie = gris_vide(largeur, hauteur);
  for (int y = 0; y < hauteur; ++y) {
    const auto& poids = ny.poids[static_cast<std::size_t>(y)];
    const auto debut = static_cast<std::size_t>(ny.debut[static_cast<std::size_t>(y)]);
    for (int x = 0; x < largeur; ++x) {
      double v = 0.0;
      for (std::size_t k = 0; k < poids.size(); ++k)
        v += poids[k] *
             lignes[(debut + k) * static_cast<std::size_t>(largeur) + static_cast<std::size_t>(x)];
      sortie.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) +
                    static_cast<std::size_t>(x)] = octet(v);
    }
  }
  return sortie;
}

int seuil_otsu(const Image& gris) {
  std::vector<double> histogramme(NIVEAUX, 0.0);
  for (std::uint8_t p : gris.pixels) histogramme[p] += 1.0;
  const double total = static_cast<double>(gris.pixels.size());
  if (total == 0.0) return SEUIL_VIDE;
  double somme = 0.0;
  for (int t = 0; t < NIVEAUX; ++t) somme += t * histogramme[static_cast<std::size_t>(t)];
  double n = 0.0, b = 0.0, meilleur = -1.0;
  int seuil = SEUIL_VIDE;
  // After adding level t, n counts the pixels at or below it and b sums their greys, so both class
  // means come without rescanning. Levels leaving one class empty are skipped, as a mean would
  // divide by zero.
  for (int t = 0; t < NIVEAUX; ++t) {
    n += histogramme[static_cast<std::size_t>(t)];
    b += t * histogramme[static_cast<std::size_t>(t)];
    if (n == 0.0 || n == total) continue;
    const double mb = b / n, mf = (somme - b) / (total - n);
    const double mesure = n * (total - n) * (mb - mf) * (mb - mf);
    // Ties keep the lowest level: with half the pixels at 0 and half at 200, levels 0 to 199 score
    // the same, 0 is kept and the final clamp raises it to 60.
    if (mesure > meilleur) {
      meilleur = mesure;
      seuil = t;
    }
  }
  return std::clamp(seuil, SEUIL_MIN, SEUIL_MAX);
}

std::vector<Tache> composantes(const Image& masque) {
  // A horizontal run of ink, fin excluded. Its label may have been merged into another since, so
  // it is resolved through racine when read.
  struct Course {
    int debut, fin, label;
  };
  // Indexed by label, in step with boites: a label is a root when it is its own parent.
  std::vector<int> parent;
  std::vector<Tache> boites;
  auto racine = [&](int l) {
    while (parent[static_cast<std::size_t>(l)] != l) {
      auto& p = parent[static_cast<std::size_t>(l)];
      p = parent[static_cast<std::size_t>(p)];  // path halving
      l = p;
    }
    return l;
  };
  std::vector<Course> precedentes, courantes;
  for (int y = 0; y < masque.hauteur; ++y) {
    const std::uint8_t* rang =
        &masque.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(masque.largeur)];
    courantes.clear();
    std::size_t k = 0;  // first previous run that may still touch
    for (int x = 0; x < masque.largeur;) {
      if (rang[x] != ENCRE) {
        ++x;
        continue;
      }
      const int debut = x;
      while (x < masque.largeur && rang[x] == ENCRE) ++x;
      const int fin = x;
      while (k < precedentes.size() && precedentes[k].fin < debut) ++k;
      int label = -1;
      // The comparisons let runs touch by a corner: a previous run ending at 5 (excluded) meets
      // one starting at 5, through columns 4 and 5. k only moves forward because runs come left to
      // right, and a wide previous run stays available to the next ones.
      for (std::size_t j = k; j < precedentes.size() && precedentes[j].debut <= fin; ++j) {
        const int autre = racine(precedentes[j].label);
        if (label < 0) {
          label = autre;
        } else if (autre != label) {
          // Both are roots here, so the link cannot form a loop. In a U shape the arms hold labels
          // 0 and 1 until the bottom row joins them; 1 then points to 0, whose box takes in both.
          parent[static_cast<std::size_t>(autre)] = label;
          Tache& b = boites[static_cast<std::size_t>(label)];
          const Tache& o = boites[static_cast<std::size_t>(autre)];
          b = {std::min(b.x0, o.x0), std::min(b.y0, o.y0), std::max(b.x1, o.x1),
               std::max(b.y1, o.y1)};
        }
      }
      if (label < 0) {
        label = static_cast<int>(parent.size());
        parent.push_back(label);
        boites.push_back({debut, y, fin, y + 1});
      } else {
        // y0 needs no update, since rows are scanned downwards.
        Tache& b = boites[static_cast<std::size_t>(label)];
        b.x0 = std::min(b.x0, debut);
        b.x1 = std::max(b.x1, fin);
        b.y1 = y + 1;
      }
      courantes.push_back({debut, fin, label});
    }
    std::swap(precedentes, courantes);
  }
  // Only roots hold a complete box; those of absorbed labels are out of date and left out.
  std::vector<Tache> resultat;
  for (std::size_t l = 0; l < parent.size(); ++l)
    if (parent[l] == static_cast<int>(l)) resultat.push_back(boites[l]);
  return resultat;
}

}  // namespace dorvane::relecture::detail
