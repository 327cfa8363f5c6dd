#include "relecture/signe_trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "lecture/jetons.hpp"

namespace dorvane {
namespace {

// Spot size against the token's height: a character is about 0.7 of it wide, a sign a little more.
constexpr double LARGEUR_PLACE = 1.3;
constexpr double ECART_PLACE = 0.04;  // the gap left before the token
constexpr double MORDANT = 0.15;      // how far into the spot a word before it may end
constexpr double ZOOM_MIN = 2.0;
constexpr double ZOOM_MAX = 16.0;
constexpr int SEUIL_ENCRE = 200;  // a channel mean below this is ink (grey strokes count)
// A dash: at most this share of the board's height thick, this many times longer than thick.
constexpr double TIRET_EPAISSEUR = 0.08;
constexpr int TIRET_ALLONGEMENT = 4;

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

constexpr double DROIT = 0.5;  // degrees: an angle this close to a multiple of 90 is that multiple

// The multiple of 90 within DROIT of `a`, if any.
std::optional<double> angle_droit(double a) {
  const double quart = std::round(a / 90.0) * 90.0;
  if (std::abs(a - quart) > DROIT) return std::nullopt;
  return norm_angle(quart);
}

// The extents, in the frame of angle `a`, of the display box `b`.
ZoneTexte zone_de_boite(const std::array<double, 4>& b, double a) {
  const RepereTexte r = repere(a);
  ZoneTexte z{a, 0, 0, 0, 0};
  bool premier = true;
  for (const double x : {b[0], b[2]}) {
    for (const double y : {b[1], b[3]}) {
      const double s = x * r.ux + y * r.uy;
      const double p = x * r.vx + y * r.vy;
      z.s0 = premier ? s : std::min(z.s0, s);
      z.s1 = premier ? s : std::max(z.s1, s);
      z.p0 = premier ? p : std::min(z.p0, p);
      z.p1 = premier ? p : std::max(z.p1, p);
      premier = false;
    }
  }
  return z;
}

// The token's extents in the frame of angle `a`: its own rectangle when it
// reads at that slant, else the box that holds it.
ZoneTexte zone_dans(const Jeton& jeton, double a) {
  if (angle_droit(a) || std::abs(norm_angle(jeton.a - a)) > DROIT)
    return zone_de_boite(jeton.bbox, a);
  const RepereTexte r = repere(a);
  const double s = jeton.c[0] * r.ux + jeton.c[1] * r.uy;
  const double p = jeton.c[0] * r.vx + jeton.c[1] * r.vy;
  return {a, s - jeton.l / 2, p - jeton.s / 2, s + jeton.l / 2, p + jeton.s / 2};
}

// The zone grown by `marge` of its height above and below.
ZoneTexte elargie(const ZoneTexte& zone, double marge) {
  const double h = zone.hauteur();
  return {zone.a, zone.s0, zone.p0 - marge * h, zone.s1, zone.p1 + marge * h};
}

}  // namespace

ZoneTexte zone_du_jeton(const Jeton& jeton) {
  return zone_dans(jeton, angle_droit(jeton.a).value_or(jeton.a));
}

std::array<double, 4> boite_affichee(const ZoneTexte& zone) {
  // A point of the frame is s u + p v; the box spans the four corners.
  const RepereTexte r = repere(zone.a);
  std::array<double, 4> b{};
  bool premier = true;
  for (const double s : {zone.s0, zone.s1}) {
    for (const double p : {zone.p0, zone.p1}) {
      const double x = s * r.ux + p * r.vx;
      const double y = s * r.uy + p * r.vy;
      b[0] = premier ? x : std::min(b[0], x);
      b[1] = premier ? y : std::min(b[1], y);
      b[2] = premier ? x : std::max(b[2], x);
      b[3] = premier ? y : std::max(b[3], y);
      premier = false;
    }
  }
  return b;
}

std::optional<ZoneTexte> place_du_signe(const std::vector<Jeton>& jetons, const Jeton& premier) {
  const ZoneTexte texte = zone_du_jeton(premier);
  const double h = texte.hauteur();
  if (!(h > 0)) return std::nullopt;
  const ZoneTexte place{texte.a, texte.s0 - (LARGEUR_PLACE + ECART_PLACE) * h, texte.p0,
                        texte.s0 - ECART_PLACE * h, texte.p1};
  // A word before the sign (a count such as "2x") may end a little inside the
  // spot, which is wider than a sign: only what reaches further holds a character.
  const double debut = place.s0 + MORDANT * h;
  for (const Jeton& j : jetons) {
    if (j.id && premier.id && *j.id == *premier.id) continue;
    const ZoneTexte z = zone_dans(j, place.a);
    const bool dedans = z.s0 < place.s1 && z.s1 > debut && z.p0 < place.p1 && z.p1 > place.p0;
    if (dedans) return std::nullopt;
  }
  return place;
}

bool trait_dans(const ZoneTexte& planche, const std::vector<std::array<double, 4>>& traits) {
  // A sign is a path object of its own, about the spot's size; a path that also
  // draws lines far beyond the spot holds no sign the shape test could keep.
  constexpr double TAILLE_MAX = 2.0;  // times the board's width and height
  const std::array<double, 4> b = boite_affichee(planche);
  const double largeur = b[2] - b[0];
  const double hauteur = b[3] - b[1];
  return std::any_of(traits.begin(), traits.end(), [&](const std::array<double, 4>& t) {
    return t[0] <= b[2] && t[2] >= b[0] && t[1] <= b[3] && t[3] >= b[1] &&
           t[2] - t[0] <= TAILLE_MAX * largeur && t[3] - t[1] <= TAILLE_MAX * hauteur;
  });
}

ZoneTexte planche_du_cadre(const ZoneTexte& texte) { return elargie(texte, PORTEE_CADRE); }

Image redresser(const Image& rendu, double x0, double y0, double zoom, const ZoneTexte& zone) {
  const auto cote = [zoom](double longueur) {
    return std::max(1, static_cast<int>(std::ceil(longueur * zoom - 1e-6)));
  };
  Image sortie;
  sortie.largeur = cote(zone.longueur());
  sortie.hauteur = cote(zone.hauteur());
  sortie.canaux = rendu.canaux;
  const auto canaux = static_cast<std::size_t>(rendu.canaux);
  sortie.pixels.assign(
      static_cast<std::size_t>(sortie.largeur) * static_cast<std::size_t>(sortie.hauteur) * canaux,
      255);
  const RepereTexte r = repere(zone.a);
  // The render's value at pixel (x, y), white outside it.
  const auto valeur = [&](int x, int y, std::size_t k) -> double {
    if (x < 0 || y < 0 || x >= rendu.largeur || y >= rendu.hauteur) return 255.0;
    return rendu.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(rendu.largeur) +
                         static_cast<std::size_t>(x)) *
                            canaux +
                        k];
  };
  for (int j = 0; j < sortie.hauteur; ++j) {
    const double p = zone.p1 - (j + 0.5) / zoom;
    for (int i = 0; i < sortie.largeur; ++i) {
      const double s = zone.s0 + (i + 0.5) / zoom;
      // Pixel coordinates of the point in the render, pixel centres on integers.
      const double fx = (s * r.ux + p * r.vx - x0) * zoom - 0.5;
      const double fy = (s * r.uy + p * r.vy - y0) * zoom - 0.5;
      const int ix = static_cast<int>(std::floor(fx));
      const int iy = static_cast<int>(std::floor(fy));
      const double tx = fx - ix;
      const double ty = fy - iy;
      const std::size_t o =
          (static_cast<std::size_t>(j) * static_cast<std::size_t>(sortie.largeur) +
           static_cast<std::size_t>(i)) *
          canaux;
      for (std::size_t k = 0; k < canaux; ++k) {
        const double v = (1 - ty) * ((1 - tx) * valeur(ix, iy, k) + tx * valeur(ix + 1, iy, k)) +
                         ty * ((1 - tx) * valeur(ix, iy + 1, k) + tx * valeur(ix + 1, iy + 1, k));
        sortie.pixels[o + k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
      }
    }
  }
  return sortie;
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

Image rendre_zone(const Plan& plan, int pno, double zoom, const ZoneTexte& zone) {
  const std::array<double, 4> boite = boite_affichee(zone);
  Image rendu = plan.image_zone(pno, zoom, boite);
  if (zone.a == 0) return rendu;
  // The render starts at the box's corner clipped to the page, as image_zone clips it.
  return redresser(rendu, std::max(0.0, boite[0]), std::max(0.0, boite[1]), zoom, zone);
}

ZoneTexte planche_du_signe(const ZoneTexte& place) {
  constexpr double MARGE = 0.3;  // of the spot's height, above and below
  return elargie(place, MARGE);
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
  // A dash of a centre or hidden line may stand whole inside the spot: a thin
  // straight piece clear of the one other shape is set aside too.
  std::vector<Cadre> cadres;
  for (const Composante& c : parts) cadres.push_back(cadre_de(c.points));
  const auto tiret = [&zone](const Cadre& c) {
    const int epaisseur = std::min(c.largeur(), c.hauteur());
    const int longueur = std::max(c.largeur(), c.hauteur());
    return epaisseur <= TIRET_EPAISSEUR * zone.hauteur && longueur >= TIRET_ALLONGEMENT * epaisseur;
  };
  std::vector<std::size_t> formes;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (!tiret(cadres[k])) formes.push_back(k);
  if (formes.size() != 1) return std::nullopt;
  const Cadre cadre = cadres[formes.front()];
  const auto touche = [&cadre](const Cadre& c) {
    return c.x0 <= cadre.x1 + 1 && c.x1 >= cadre.x0 - 1 && c.y0 <= cadre.y1 + 1 &&
           c.y1 >= cadre.y0 - 1;
  };
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (k != formes.front() && touche(cadres[k])) return std::nullopt;
  const std::vector<Point>& points = parts[formes.front()].points;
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
