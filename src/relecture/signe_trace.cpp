#include "relecture/signe_trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace dorvane {
namespace {

// Spot size against the token's height: a character is about 0.7 of it wide, a sign a little more.
constexpr double LARGEUR_PLACE = 1.3;
constexpr double ECART_PLACE = 0.04;  // the gap left before the token
constexpr double ZOOM_MIN = 2.0;
constexpr double ZOOM_MAX = 16.0;
constexpr int SEUIL_ENCRE = 200;  // a channel mean below this is ink (grey strokes count)

struct Point {
  int x, y;
};

bool encre(const Image& image, int x, int y) {
  const auto i = static_cast<std::size_t>((y * image.largeur + x) * image.canaux);
  int somme = 0;
  const int canaux = std::min(image.canaux, 3);
  for (int k = 0; k < canaux; ++k) somme += image.pixels[i + static_cast<std::size_t>(k)];
  return somme < SEUIL_ENCRE * canaux;
}

// The ink's connected parts (8-neighbourhood), each flagged when it touches the edge.
struct Composante {
  std::vector<Point> points;
  bool au_bord = false;
};

std::vector<Composante> composantes(const Image& image) {
  const int w = image.largeur;
  const int h = image.hauteur;
  std::vector<std::uint8_t> vu(static_cast<std::size_t>(w * h), 0);
  std::vector<Composante> parts;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      const auto i0 = static_cast<std::size_t>(y0 * w + x0);
      if (vu[i0] || !encre(image, x0, y0)) continue;
      Composante part;
      std::vector<Point> pile{{x0, y0}};
      vu[i0] = 1;
      while (!pile.empty()) {
        const Point p = pile.back();
        pile.pop_back();
        part.points.push_back(p);
        if (p.x == 0 || p.y == 0 || p.x == w - 1 || p.y == h - 1) part.au_bord = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = p.x + dx;
            const int y = p.y + dy;
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            const auto i = static_cast<std::size_t>(y * w + x);
            if (vu[i] || !encre(image, x, y)) continue;
            vu[i] = 1;
            pile.push_back({x, y});
          }
        }
      }
      parts.push_back(std::move(part));
    }
  }
  return parts;
}

struct Cadre {
  int x0, y0, x1, y1;
  int largeur() const { return x1 - x0 + 1; }
  int hauteur() const { return y1 - y0 + 1; }
};

Cadre cadre_de(const std::vector<Point>& points) {
  Cadre c{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    c.x0 = std::min(c.x0, p.x);
    c.y0 = std::min(c.y0, p.y);
    c.x1 = std::max(c.x1, p.x);
    c.y1 = std::max(c.y1, p.y);
  }
  return c;
}

// A closed round contour (ink in nearly every direction at one distance from
// the centre) with a straight stroke rising to the right through its middle.
bool est_diametre(const std::vector<Point>& points) {
  constexpr int SECTEURS = 36;
  constexpr int SECTEURS_MIN = 32;
  constexpr double ANNEAU = 0.2;  // ring thickness, share of the radius
  constexpr double INTERIEUR = 0.55;
  constexpr double ALIGNEMENT = 0.08;  // minor / major spread of a straight stroke
  double cx = 0;
  double cy = 0;
  for (const Point& p : points) {
    cx += p.x;
    cy += p.y;
  }
  cx /= static_cast<double>(points.size());
  cy /= static_cast<double>(points.size());
  std::vector<double> distances;
  for (const Point& p : points) distances.push_back(std::hypot(p.x - cx, p.y - cy));
  std::vector<double> triees = distances;
  std::nth_element(triees.begin(), triees.begin() + static_cast<std::ptrdiff_t>(triees.size() / 2),
                   triees.end());
  const double rayon = triees[triees.size() / 2];
  if (rayon < 4.0) return false;
  std::array<bool, SECTEURS> couverts{};
  double sxx = 0, syy = 0, sxy = 0;
  int interieurs = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double dx = points[k].x - cx;
    const double dy = points[k].y - cy;
    if (std::abs(distances[k] - rayon) <= ANNEAU * rayon) {
      const double angle = std::atan2(dy, dx) + std::numbers::pi;
      const auto s = static_cast<std::size_t>(angle / (2 * std::numbers::pi) * SECTEURS) % SECTEURS;
      couverts[s] = true;
    }
    if (distances[k] < INTERIEUR * rayon) {
      ++interieurs;
      sxx += dx * dx;
      syy += dy * dy;
      sxy += dx * dy;
    }
  }
  if (std::count(couverts.begin(), couverts.end(), true) < SECTEURS_MIN) return false;
  // The stroke crosses the inner disc: at least a third of its diameter in ink.
  if (interieurs < static_cast<int>(INTERIEUR * rayon)) return false;
  const double trace = sxx + syy;
  const double ecart = std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy);
  const double majeur = (trace + ecart) / 2;
  const double mineur = (trace - ecart) / 2;
  if (majeur <= 0 || mineur > ALIGNEMENT * majeur) return false;
  // Rising to the right on screen (y downward): x and y vary in opposite ways,
  // the stroke between 20 and 80 degrees from the horizontal.
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);  // major axis, image frame
  const double degres = -angle * 180.0 / std::numbers::pi;
  return degres >= 20.0 && degres <= 80.0;
}

// Four straight sides and an empty inside.
bool est_carre(const std::vector<Point>& points, const Cadre& cadre) {
  constexpr double BANDE = 0.15;
  constexpr double COTE_MIN = 0.85;
  const int w = cadre.largeur();
  const int h = cadre.hauteur();
  if (w < 6 || h < 6) return false;
  const int bx = std::max(1, static_cast<int>(BANDE * w));
  const int by = std::max(1, static_cast<int>(BANDE * h));
  std::vector<std::uint8_t> haut(static_cast<std::size_t>(w)), bas(static_cast<std::size_t>(w)),
      gauche(static_cast<std::size_t>(h)), droite(static_cast<std::size_t>(h));
  for (const Point& p : points) {
    const int x = p.x - cadre.x0;
    const int y = p.y - cadre.y0;
    const bool bord = x < bx || x >= w - bx || y < by || y >= h - by;
    if (!bord) return false;
    if (y < by) haut[static_cast<std::size_t>(x)] = 1;
    if (y >= h - by) bas[static_cast<std::size_t>(x)] = 1;
    if (x < bx) gauche[static_cast<std::size_t>(y)] = 1;
    if (x >= w - bx) droite[static_cast<std::size_t>(y)] = 1;
  }
  const auto couvre = [](const std::vector<std::uint8_t>& cote) {
    return static_cast<double>(std::count(cote.begin(), cote.end(), 1)) >=
           COTE_MIN * static_cast<double>(cote.size());
  };
  return couvre(haut) && couvre(bas) && couvre(gauche) && couvre(droite);
}

}  // namespace

std::optional<std::array<double, 4>> place_du_signe(const std::vector<Jeton>& jetons,
                                                    const Jeton& premier) {
  constexpr double DROIT = 0.5;  // degrees
  if (std::abs(premier.a) > DROIT) return std::nullopt;
  const auto& b = premier.bbox;
  const double h = b[3] - b[1];
  if (h <= 0) return std::nullopt;
  const std::array<double, 4> place = {b[0] - (LARGEUR_PLACE + ECART_PLACE) * h, b[1],
                                       b[0] - ECART_PLACE * h, b[3]};
  for (const Jeton& j : jetons) {
    if (j.id && premier.id && *j.id == *premier.id) continue;
    const bool dedans = j.bbox[0] < place[2] && j.bbox[2] > place[0] && j.bbox[1] < place[3] &&
                        j.bbox[3] > place[1];
    if (dedans) return std::nullopt;
  }
  return place;
}

bool trait_dans(const std::array<double, 4>& place,
                const std::vector<std::array<double, 4>>& traits) {
  // A sign is a path object of its own, about the spot's size; a path that also
  // draws lines far beyond the spot holds no sign the shape test could keep.
  constexpr double TAILLE_MAX = 2.0;  // times the spot's width and height
  const double largeur = place[2] - place[0];
  const double hauteur = place[3] - place[1];
  return std::any_of(traits.begin(), traits.end(), [&](const std::array<double, 4>& t) {
    return t[0] <= place[2] && t[2] >= place[0] && t[1] <= place[3] && t[3] >= place[1] &&
           t[2] - t[0] <= TAILLE_MAX * largeur && t[3] - t[1] <= TAILLE_MAX * hauteur;
  });
}

std::array<double, 4> planche_du_cadre(const std::array<double, 4>& texte) {
  const double h = texte[3] - texte[1];
  return {texte[0], texte[1] - PORTEE_CADRE * h, texte[2], texte[3] + PORTEE_CADRE * h};
}

bool encadre(const Image& planche) {
  constexpr double LIGNE = 0.25;   // how far into the text's height a frame's line may run
  constexpr double PLEINE = 0.95;  // share of a row in ink: a line across, anti-aliasing aside
  if (planche.largeur < 4 || planche.hauteur < 4) return false;
  const double total = 1 + 2 * PORTEE_CADRE;
  const auto rang = [&](double part) { return static_cast<int>(part / total * planche.hauteur); };
  const auto pleine = [&](int y) {
    int n = 0;
    for (int x = 0; x < planche.largeur; ++x) n += encre(planche, x, y) ? 1 : 0;
    return n >= PLEINE * planche.largeur;
  };
  const auto une_ligne = [&](int de, int a) {
    for (int y = std::max(0, de); y < std::min(planche.hauteur, a); ++y)
      if (pleine(y)) return true;
    return false;
  };
  return une_ligne(0, rang(PORTEE_CADRE + LIGNE)) &&
         une_ligne(rang(PORTEE_CADRE + 1 - LIGNE), planche.hauteur);
}

std::array<double, 4> planche_du_signe(const std::array<double, 4>& place) {
  constexpr double MARGE = 0.3;  // of the spot's height, above and below
  const double h = place[3] - place[1];
  return {place[0], place[1] - MARGE * h, place[2], place[3] + MARGE * h};
}

double zoom_du_signe(double hauteur) {
  if (!(hauteur > 0)) return ZOOM_MIN;
  return std::clamp(HAUTEUR_RENDU / hauteur, ZOOM_MIN, ZOOM_MAX);
}

std::optional<std::string> signe_trace(const Image& zone) {
  constexpr double HAUTEUR_MIN = 0.3;  // of the spot's height
  constexpr double HAUTEUR_MAX = 0.95;
  constexpr double PROPORTION_MIN = 0.6;
  constexpr double PROPORTION_MAX = 1.5;
  if (zone.largeur < 8 || zone.hauteur < 8) return std::nullopt;
  std::vector<Composante> parts = composantes(zone);
  // Specks of anti-aliasing do not count; anything else besides the sign does.
  const auto minuscule = [&zone](const Composante& c) {
    return static_cast<int>(c.points.size()) * 400 < zone.hauteur * zone.hauteur;
  };
  std::erase_if(parts, minuscule);
  // A line running through the spot (a leader, an extension line) belongs to
  // the drawing: what touches the edge is set aside, and a sign must stand alone.
  std::erase_if(parts, [](const Composante& c) { return c.au_bord; });
  if (parts.size() != 1) return std::nullopt;
  const std::vector<Point>& points = parts.front().points;
  const Cadre cadre = cadre_de(points);
  const double hauteur = cadre.hauteur();
  if (hauteur < HAUTEUR_MIN * zone.hauteur || hauteur > HAUTEUR_MAX * zone.hauteur)
    return std::nullopt;
  const double proportion = cadre.largeur() / hauteur;
  if (proportion < PROPORTION_MIN || proportion > PROPORTION_MAX) return std::nullopt;
  if (est_diametre(points)) return std::string("\u00D8");
  if (est_carre(points, cadre)) return std::string("\u25A1");
  return std::nullopt;
}

}  // namespace dorvane
