/*
 * Converts, crops, turns, pastes, counts and resamples rasters held as packed rows of bytes. Most
 * operations allocate their result through vierge and leave the input untouched, while coller
 * writes into the picture it is given. Both turning functions rely on rangees_tournees, one for
 * the whole picture and the other band by band. Resampling is separable: redimensionner runs passe
 * along x and then along y, each pass gathering source pixels with the weights prepared by noyau.
 */
#include "imagerie/traitements.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace dorvane {

namespace {

constexpr double POIDS_ROUGE = 0.3;
constexpr double POIDS_VERT = 0.5;
constexpr double POIDS_BLEU = 0.2;
constexpr double LANCZOS_A = 3.0;

std::size_t taille_pixels(int largeur, int hauteur, int canaux) {
  return static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur) *
         static_cast<std::size_t>(canaux);
}

// The resize fills the pixels with zeros, so a new picture is black, and fully transparent when it
// has four channels.
Image vierge(int largeur, int hauteur, int canaux) {
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = canaux;
  image.pixels.resize(taille_pixels(largeur, hauteur, canaux));
  return image;
}

// Adding 0.5 before the truncating cast rounds to the nearest level. The weights sum to 1, so the
// result stays within a byte: (100, 50, 20) gives 30 + 25 + 4 = 59.
std::uint8_t luminance(const std::uint8_t* p) {
  return static_cast<std::uint8_t>(POIDS_ROUGE * p[0] + POIDS_VERT * p[1] + POIDS_BLEU * p[2] + 0.5);
}

// The negative lobes of the Lanczos filter can push a sum outside the byte range near sharp edges.
// Clamping turns 261.4 into 255, where a bare cast would wrap round to 5.
std::uint8_t octet_borne(double valeur) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(valeur), 0L, 255L));
}

// The value at 0 is the limit of the quotient, which could not be computed there as 0 / 0.
double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos(double x) {
  return std::abs(x) < LANCZOS_A ? sinc(x) * sinc(x / LANCZOS_A) : 0.0;
}

// For every output position, the first source index and the normalised weights
// of the source pixels it gathers.
struct Noyau {
  std::vector<int> debut;
  // Entry i holds the weights of the consecutive source positions starting at debut[i]. Entries
  // near the picture's edges are shorter, because the window is cut there.
  std::vector<std::vector<double>> poids;
};

// Shrinking widens the window by the scale, while enlarging keeps it at 3 source pixels on each
// side. From 8 to 4 pixels, the scale is 2 and the support 6: output 0 is centred on 1.0 and
// gathers source pixels 0 to 6. Both sizes must be at least 1, which redimensionner checks.
Noyau noyau(int entree, int sortie) {
  const double echelle = static_cast<double>(entree) / sortie;
  const double etirement = std::max(echelle, 1.0);
  const double support = LANCZOS_A * etirement;
  Noyau n;
  n.debut.resize(static_cast<std::size_t>(sortie));
  n.poids.resize(static_cast<std::size_t>(sortie));
  for (int i = 0; i < sortie; ++i) {
    const double centre = (i + 0.5) * echelle;
    const int premier = std::max(static_cast<int>(centre - support + 0.5), 0);
    const int dernier = std::min(static_cast<int>(centre + support + 0.5), entree);
    std::vector<double>& w = n.poids[static_cast<std::size_t>(i)];
    double total = 0.0;
    for (int x = premier; x < dernier; ++x) {
      // A source pixel's centre lies at x + 0.5. Its distance to the output centre is divided by
      // the stretch to bring it back to the filter's own scale.
      w.push_back(lanczos((x - centre + 0.5) / etirement));
      total += w.back();
    }
    // Dividing by the total keeps a flat area at its level, even where the edge has cut part of
    // the window.
    if (total != 0.0)
      for (double& v : w) v /= total;
    n.debut[static_cast<std::size_t>(i)] = premier;
  }
  return n;
}

// One pass of the separable filter along x (horizontal) or y.
Image passe(const Image& source, int sortie, bool horizontal) {
  const int entree = horizontal ? source.largeur : source.hauteur;
  // The weights depend only on the position along the filtered axis, so one kernel serves all the
  // rows, or all the columns, of the pass.
  const Noyau n = noyau(entree, sortie);
  const int c = source.canaux;
  Image resultat = horizontal ? vierge(sortie, source.hauteur, c) : vierge(source.largeur, sortie, c);
  const std::size_t pas_ligne = static_cast<std::size_t>(source.largeur) * static_cast<std::size_t>(c);
  const std::size_t pas_sortie = static_cast<std::size_t>(resultat.largeur) * static_cast<std::size_t>(c);
  std::vector<double> somme(static_cast<std::size_t>(c));
  for (int y = 0; y < resultat.hauteur; ++y) {
    for (int x = 0; x < resultat.largeur; ++x) {
      const int i = horizontal ? x : y;
      const std::vector<double>& w = n.poids[static_cast<std::size_t>(i)];
      std::fill(somme.begin(), somme.end(), 0.0);
      for (std::size_t k = 0; k < w.size(); ++k) {
        const int s = n.debut[static_cast<std::size_t>(i)] + static_cast<int>(k);
        const std::uint8_t* p =
            source.pixels.data() +
            (horizontal ? static_cast<std::size_t>(y) * pas_ligne + static_cast<std::size_t>(s * c)
                        : static_cast<std::size_t>(s) * pas_ligne + static_cast<std::size_t>(x * c));
        for (int ch = 0; ch < c; ++ch) somme[static_cast<std::size_t>(ch)] += w[k] * p[ch];
      }
      std::uint8_t* q = resultat.pixels.data() + static_cast<std::size_t>(y) * pas_sortie +
                        static_cast<std::size_t>(x * c);
      for (int ch = 0; ch < c; ++ch) q[ch] = octet_borne(somme[static_cast<std::size_t>(ch)]);
    }
  }
  return resultat;
}

}  // namespace

Image convertir(const Image& image, int canaux) {
  if (canaux != 1 && canaux != 3 && canaux != 4)
    throw std::invalid_argument("Image: nombre de canaux non pris en charge");
  // With the channel count unchanged, the result is a plain copy and no level is recomputed.
  if (image.canaux == canaux) return image;
  Image resultat = vierge(image.largeur, image.hauteur, canaux);
  const std::size_t n = static_cast<std::size_t>(image.largeur) * static_cast<std::size_t>(image.hauteur);
  const auto ci = static_cast<std::size_t>(image.canaux);
  const auto co = static_cast<std::size_t>(canaux);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = image.pixels.data() + i * ci;
    std::uint8_t* q = resultat.pixels.data() + i * co;
    if (canaux == 1) {
      // A source with three or four channels goes through luminance, which reads the first three
      // bytes and so ignores alpha.
      q[0] = ci == 1 ? p[0] : luminance(p);
      continue;
    }
    if (ci == 1) {
      q[0] = q[1] = q[2] = p[0];
    } else {
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
    if (canaux == 4) q[3] = ci == 4 ? p[3] : 255;
  }
  return resultat;
}

Image en_gris(const Image& image) { return convertir(image, 1); }

// Both corners are clamped separately, so a box that overhangs loses its outer part instead of
// being shifted. In a picture 100 wide, x = -10 with a width of 30 keeps columns 0 to 19. A
// negative width or height counts as 0 and gives the empty picture.
Image recadrer(const Image& image, int x, int y, int largeur, int hauteur) {
  const int x0 = std::clamp(x, 0, image.largeur);
  const int y0 = std::clamp(y, 0, image.hauteur);
  const int x1 = std::clamp(x + std::max(largeur, 0), 0, image.largeur);
  const int y1 = std::clamp(y + std::max(hauteur, 0), 0, image.hauteur);
  if (x1 <= x0 || y1 <= y0) return vierge(0, 0, image.canaux);
  Image resultat = vierge(x1 - x0, y1 - y0, image.canaux);
  const auto c = static_cast<std::size_t>(image.canaux);
  const std::size_t pas = static_cast<std::size_t>(image.largeur) * c;
  const std::size_t ligne = static_cast<std::size_t>(x1 - x0) * c;
  for (int r = y0; r < y1; ++r)
    std::copy_n(image.pixels.data() + static_cast<std::size_t>(r) * pas + static_cast<std::size_t>(x0) * c,
                ligne, resultat.pixels.data() + static_cast<std::size_t>(r - y0) * ligne);
  return resultat;
}

namespace {

int quarts_de_tour(int degres) {
  if (degres % 90 != 0) throw std::invalid_argument("Rotation d'un multiple de 90 degrés attendue");
  // The remainder keeps the sign of the dividend, so 4 is added before the second modulo: -90
  // becomes 3 quarter turns, and 450 becomes 1.
  return ((degres / 90) % 4 + 4) % 4;
}

// Rows [yr0, yr1) of `image` turned by `quarts` quarter turns, written from
// `dest` on (rows of the turned width, packed). Each turned pixel (xr, yr)
// takes the source pixel that the inverse turn brings it back to. For the
// quarter turns, the turned rows of one band come from consecutive pixels of
// each source row, so the source is read row by row rather than down columns.
void rangees_tournees(const Image& image, int quarts, int yr0, int yr1, std::uint8_t* dest) {
  const int l = image.largeur, h = image.hauteur;
  const auto c = static_cast<std::size_t>(image.canaux);
  const int lr = quarts % 2 == 1 ? h : l;
  const auto source = [&](int xs, int ys) {
    return image.pixels.data() + (static_cast<std::size_t>(ys) * static_cast<std::size_t>(l) +
                                  static_cast<std::size_t>(xs)) *
                                     c;
  };
  const auto cible = [&](int xr, int yr) {
    // Rows are counted from yr0, so dest needs room only for the band and not for the rows above
    // it.
    return dest + (static_cast<std::size_t>(yr - yr0) * static_cast<std::size_t>(lr) +
                   static_cast<std::size_t>(xr)) *
                      c;
  };
  if (quarts == 0 || quarts == 2) {
    for (int yr = yr0; yr < yr1; ++yr) {
      if (quarts == 0) {
        std::copy_n(source(0, yr), static_cast<std::size_t>(l) * c, cible(0, yr));
        continue;
      }
      std::uint8_t* q = cible(0, yr);
      for (int xr = 0; xr < lr; ++xr, q += c) std::copy_n(source(l - 1 - xr, h - 1 - yr), c, q);
    }
    return;
  }
  for (int xr = 0; xr < lr; ++xr)
    for (int yr = yr0; yr < yr1; ++yr) {
      // For a picture 3 wide and 2 high, one quarter turn fills turned pixel (0, 0) from source
      // (2, 0), the top-right corner. Three quarter turns fill it from source (0, 1), the
      // bottom-left corner.
      const std::uint8_t* p = quarts == 1 ? source(l - 1 - yr, xr) : source(yr, h - 1 - xr);
      std::copy_n(p, c, cible(xr, yr));
    }
}

}  // namespace

Image tourner(const Image& image, int degres) {
  const int quarts = quarts_de_tour(degres);
  if (quarts == 0) return image;
  const bool croise = quarts % 2 == 1;
  Image resultat = vierge(croise ? image.hauteur : image.largeur,
                          croise ? image.largeur : image.hauteur, image.canaux);
  rangees_tournees(image, quarts, 0, resultat.hauteur, resultat.pixels.data());
  return resultat;
}

void tourner_par_bandes(const Image& image, int degres, int rangees,
                        const std::function<void(const Image& bande)>& recevoir) {
  const int quarts = quarts_de_tour(degres);
  if (rangees < 1) throw std::invalid_argument("Bande d'au moins une rangée attendue");
  const bool croise = quarts % 2 == 1;
  const int largeur = croise ? image.hauteur : image.largeur;
  const int hauteur = croise ? image.largeur : image.hauteur;
  Image bande;
  for (int yr0 = 0; yr0 < hauteur; yr0 += rangees) {
    const int yr1 = std::min(hauteur, yr0 + rangees);
    // The buffer is reallocated only when the band height changes: 10 rows in bands of 4 give
    // heights 4, 4 and 2, hence two allocations. Old content needs no clearing because each band
    // is overwritten in full.
    if (bande.hauteur != yr1 - yr0) bande = vierge(largeur, yr1 - yr0, image.canaux);
    rangees_tournees(image, quarts, yr0, yr1, bande.pixels.data());
    // The same buffer serves the next band, so a receiver that wants to keep the pixels must copy
    // them before returning.
    recevoir(bande);
  }
}

void coller(Image& fond, const Image& motif, int x, int y) {
  const Image adapte = motif.canaux == fond.canaux ? Image{} : convertir(motif, fond.canaux);
  // The reference avoids copying motif when the channels already agree. Otherwise it points to
  // adapte, which must outlive the copying loop.
  const Image& source = motif.canaux == fond.canaux ? motif : adapte;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + source.largeur, fond.largeur);
  const int y1 = std::min(y + source.hauteur, fond.hauteur);
  if (x1 <= x0 || y1 <= y0) return;
  const auto c = static_cast<std::size_t>(fond.canaux);
  for (int r = y0; r < y1; ++r) {
    // When x or y is negative, reading starts inside the source: x = -5 skips its first 5 columns.
    // Bytes are replaced as they are, alpha included, with no blending.
    const std::uint8_t* p = source.pixels.data() +
                            (static_cast<std::size_t>(r - y) * static_cast<std::size_t>(source.largeur) +
                             static_cast<std::size_t>(x0 - x)) * c;
    std::uint8_t* q = fond.pixels.data() +
                      (static_cast<std::size_t>(r) * static_cast<std::size_t>(fond.largeur) +
                       static_cast<std::size_t>(x0)) * c;
    std::copy_n(p, static_cast<std::size_t>(x1 - x0) * c, q);
  }
}

std::array<std::uint64_t, 256> histogramme(const Image& gris) {
  if (gris.canaux != 1) throw std::invalid_argument("Histogramme d'une image en niveaux de gris attendu");
  std::array<std::uint64_t, 256> comptes{};
  for (std::uint8_t v : gris.pixels) ++comptes[v];
  return comptes;
}

Image redimensionner(const Image& image, int largeur, int hauteur) {
  if (largeur < 1 || hauteur < 1 || image.largeur < 1 || image.hauteur < 1)
    throw std::invalid_argument("Redimensionnement d'une image vide");
  // Horizontal first, as the usual image libraries do, with 8-bit levels between
  // the two passes.
  const Image horizontal = largeur == image.largeur ? image : passe(image, largeur, true);
  // A dimension that already has the requested size skips its pass, which avoids needless
  // filtering and rounding.
  return hauteur == image.hauteur ? horizontal : passe(horizontal, hauteur, false);
}

}  // namespace dorvane
