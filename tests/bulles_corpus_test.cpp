// The ballooned PDF of every corpus drawing, looked at as an independent viewer
// shows it (poppler's pdftoppm with the CropBox): each frame surrounds its
// token and each balloon sits where `disposer` put it in the display frame,
// whatever the page's /Rotate or /UserUnit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "bulles/plan_bulle.hpp"
#include "commun/utf8.hpp"
#include "pdfdoc/plan.hpp"
#include "support/commande.hpp"
#include "support/dossiers.hpp"
#include "support/raster.hpp"
#include "support/reperes.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using test::lire_ppm;
using test::Pixel;
using test::pixel;

constexpr size_t REPERES_MAX = 15;  // balloons put on one page
// Viewer rasters: 1 pixel per display unit up to PIXELS_MAX pixels, coarser for
// larger sheets, but never coarser than ECHELLE_MIN, below which the balloon's
// inside and thin red lines blur into their surroundings.
constexpr double PIXELS_MAX = 6e6;
constexpr double ECHELLE_MAX = 1.0;
constexpr double ECHELLE_MIN = 0.5;
constexpr double TOLERANCE = 1.5;      // display units between expected and found ink
constexpr double ROT_CADRE = 20;       // degrees, the frame of every fifth balloon
constexpr double PART_VERIFIEE = 0.5;  // share of a page's check points that must be visible

// ---- Small verbs over the viewer's raster ---------------------------------------

// A raster of one page as pdftoppm shows it, with its pixels per display unit.
struct Vue {
  Image image;
  double echelle = 1;

  bool dedans(double x, double y) const {
    return x >= 0 && y >= 0 && x * echelle < image.largeur && y * echelle < image.hauteur;
  }
  // A pixel passing `test` within `rayon` display units of the display point (x, y).
  template <class Test>
  bool pres_de(double x, double y, Test test, double rayon = TOLERANCE) const {
    const int cx = static_cast<int>(std::floor(x * echelle));
    const int cy = static_cast<int>(std::floor(y * echelle));
    const int n = std::max(1, static_cast<int>(std::ceil(rayon * echelle)));
    for (int py = std::max(0, cy - n); py <= std::min(image.hauteur - 1, cy + n); ++py)
      for (int px = std::max(0, cx - n); px <= std::min(image.largeur - 1, cx + n); ++px)
        if (test(pixel(image, px, py))) return true;
    return false;
  }
};

// Red, or the pink of a red line thinner than a pixel, or red over black ink.
bool est_rouge(Pixel p) { return p.r >= 120 && p.r - p.g >= 60 && p.r - p.b >= 60; }
bool est_jaune(Pixel p) { return p.r > 235 && p.g > 225 && p.b > 160 && p.b < 225; }
bool est_blanc(Pixel p) { return p.r > 225 && p.g > 225 && p.b > 225; }

std::string nombre(double v) {
  char tampon[32];
  const auto fin = std::to_chars(tampon, tampon + sizeof tampon, v).ptr;
  return std::string(tampon, fin);
}

// ---- What pages hold ---------------------------------------------------------------

// Raw bytes of the page's content streams, in order.
std::string contenu(QPDFPageObjectHelper& page) {
  std::string octets;
  for (QPDFObjectHandle flux : page.getPageContents()) {
    auto tampon = flux.getRawStreamData();
    octets.append(reinterpret_cast<const char*>(tampon->getBuffer()), tampon->getSize());
  }
  return octets;
}

bool contient_chiffre(const std::string& texte) {
  const std::u32string points = decoder_utf8(texte);
  return std::any_of(points.begin(), points.end(), est_chiffre_decimal);
}

// Up to REPERES_MAX tokens lying on the page, spread over it: dimension-like
// texts first (a digit and more than one character), then other texts with a
// digit, then the rest; within each kind, the token farthest from those already
// chosen, starting near the page's centre.
std::vector<Jeton> choisir(const std::vector<Jeton>& jetons, double W, double H) {
  std::array<std::vector<const Jeton*>, 3> sortes;
  for (const Jeton& j : jetons) {
    const auto& b = j.bbox;
    if (!(b[0] >= 0 && b[1] >= 0 && b[2] <= W && b[3] <= H && b[2] > b[0] && b[3] > b[1])) continue;
    const bool chiffre = contient_chiffre(j.text);
    sortes[chiffre && longueur_utf8(j.text) > 1 ? 0 : chiffre ? 1 : 2].push_back(&j);
  }
  std::vector<Jeton> choisis;
  auto distance = [&choisis](const Jeton& j) {
    double d = std::numeric_limits<double>::infinity();
    for (const Jeton& c : choisis) d = std::min(d, std::hypot(j.c[0] - c.c[0], j.c[1] - c.c[1]));
    return d;
  };
  for (auto& sorte : sortes) {
    while (choisis.size() < REPERES_MAX && !sorte.empty()) {
      size_t meilleur = 0;
      double cle = -std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < sorte.size(); ++i) {
        const Jeton& j = *sorte[i];
        const double c =
            choisis.empty() ? -std::hypot(j.c[0] - W / 2, j.c[1] - H / 2) : distance(j);
        if (c > cle) cle = c, meilleur = i;
      }
      choisis.push_back(*sorte[meilleur]);
      sorte.erase(sorte.begin() + static_cast<long>(meilleur));
    }
  }
  return choisis;
}

std::vector<Repere> reperes(const std::vector<Jeton>& jetons) {
  const char* notes[] = {"Contrôle à 100 %",
                         "Mesure sur machine tridimensionnelle, trois points par face, "
                         "relevé joint au rapport Ø ±"};
  std::vector<Repere> items;
  for (size_t i = 0; i < jetons.size(); ++i) {
    items.push_back(test::repere(jetons[i].bbox, static_cast<long long>(i) + 1,
                                 i % 4 == 1 ? notes[(i / 4) % 2] : "",
                                 i % 5 == 3 ? ROT_CADRE : 0.0));
  }
  return items;
}

// ---- The check of one page -------------------------------------------------------------

// What may be painted over a point: the white balloons from drawing rank
// `bulles` on, and the yellow notes from rank `notes` on (all balloons are
// drawn before the first note).
struct Dessus {
  std::vector<size_t> ordre;  // item indices in drawing order
  const std::vector<Disposition>& dispo;

  bool cache(const Point& p, size_t bulles, size_t notes) const {
    const double m = TOLERANCE + 1;
    for (size_t k = bulles; k < ordre.size(); ++k) {
      const BulleDisposee& b = dispo[ordre[k]].bulle;
      if (std::hypot(p[0] - b.c[0], p[1] - b.c[1]) <= b.r + m) return true;
    }
    for (size_t k = notes; k < ordre.size(); ++k)
      if (const auto& note = dispo[ordre[k]].note) {
        const Rect& n = note->rect;
        if (p[0] >= n[0] - m && p[0] <= n[2] + m && p[1] >= n[1] - m && p[1] <= n[3] + m)
          return true;
      }
    return false;
  }
};

struct Points {
  size_t vus = 0, prevus = 0;  // points checked; points looked for
};

// Checks every frame, balloon and note of the page at the points that are on
// the page and not painted over by what is drawn later.
Points verifier_page(const Vue& vue, const std::vector<Repere>& items,
                     const std::vector<Disposition>& dispo) {
  std::vector<size_t> ordre(items.size());
  std::iota(ordre.begin(), ordre.end(), size_t{0});
  std::stable_sort(ordre.begin(), ordre.end(),
                   [&items](size_t a, size_t b) { return items[a].num < items[b].num; });
  const Dessus dessus{ordre, dispo};

  Points points;
  auto visible = [&](const Point& p, size_t bulles, size_t notes = 0) {
    ++points.prevus;
    const bool vu = vue.dedans(p[0], p[1]) && !dessus.cache(p, bulles, notes);
    points.vus += vu;
    return vu;
  };
  for (size_t rang = 0; rang < ordre.size(); ++rang) {
    const size_t i = ordre[rang];
    const Disposition& d = dispo[i];
    SCOPED_TRACE("balloon " + std::to_string(items[i].num));
    // Red on the frame's outline all round the token, turned when the frame is.
    const std::array<Point, 4> coins = bulles::detail::coins(d.cadre, d.rot);
    for (size_t c = 0; c < 4; ++c)
      for (double f : {0.25, 0.5, 0.75}) {
        const Point& a = coins[c];
        const Point& b = coins[(c + 1) % 4];
        const Point p{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])};
        if (!visible(p, rang)) continue;
        EXPECT_TRUE(vue.pres_de(p[0], p[1], est_rouge))
            << "frame outline at " << p[0] << "," << p[1] << ", rot " << d.rot;
      }
    // The number in red at the balloon's centre, white inside, a red circle.
    const auto [cx, cy] = d.bulle.c;
    const double r = d.bulle.r;
    if (visible({cx, cy}, rang + 1)) {
      EXPECT_TRUE(vue.pres_de(cx, cy, est_rouge, 0.3 * r)) << "number at " << cx << "," << cy;
    }
    if (visible({cx, cy - 0.68 * r}, rang + 1)) {
      EXPECT_TRUE(vue.pres_de(cx, cy - 0.68 * r, est_blanc, 0.5))
          << "inside of the balloon at " << cx << "," << cy;
    }
    for (const Point& p :
         {Point{cx + r, cy}, Point{cx, cy + r}, Point{cx - r, cy}, Point{cx, cy - r}}) {
      if (!visible(p, rang + 1)) continue;
      EXPECT_TRUE(vue.pres_de(p[0], p[1], est_rouge))
          << "balloon outline at " << p[0] << "," << p[1];
    }
    // The note box is yellow inside its margin, left of the text.
    if (d.note) {
      const Rect& n = d.note->rect;
      const double x = n[0] + d.note->marge / 2, y = (n[1] + n[3]) / 2;
      if (visible({x, y}, ordre.size(), rang + 1)) {
        EXPECT_TRUE(vue.pres_de(x, y, est_jaune, 0.5)) << "note box at " << x << "," << y;
      }
    }
  }
  return points;
}

// ---- The test ----------------------------------------------------------------------------

class PlanBulleCorpus : public testing::TestWithParam<fs::path> {};

TEST_P(PlanBulleCorpus, BalloonsLandOnTheirTokensAsAViewerShowsThem) {
  const fs::path source = GetParam();
  if (source.empty()) GTEST_SKIP() << "corpus absent";
  test::DossierTemporaire dossier;
  const fs::path sortie = dossier.chemin() / "bulle.pdf";

  // The sizes the screen gets, the tokens it balloons and the layout it shows.
  std::map<int, std::vector<Repere>> reperes_par_page;
  std::map<int, std::vector<Disposition>> dispo_par_page;
  std::map<int, std::pair<double, double>> tailles;
  // Drawings alternate between the default sizes and smaller ones.
  const bool petit = source.filename().string().size() % 2 == 1;
  const double taille_num = petit ? 10 : TAILLE_NUM, taille_note = petit ? 6.5 : TAILLE_NOTE;
  int pages = 0;
  {
    Plan plan(source.string());
    pages = plan.page_count();
    for (int pno = 0; pno < pages; ++pno) {
      const auto [W, H] = plan.taille(pno);
      std::vector<Jeton> choisis = choisir(plan.mots_detail(pno), W, H);
      if (choisis.empty()) continue;
      std::vector<Rect> mots;
      for (const MotSimple& m : plan.mots(pno)) mots.push_back({m.x0, m.y0, m.x1, m.y1});
      reperes_par_page[pno] = reperes(choisis);
      dispo_par_page[pno] = disposer(reperes_par_page[pno], W, H, mots, taille_num, taille_note);
      tailles[pno] = {W, H};
    }
  }
  // Page texts are left for the writer to read, as when the job lost them.
  ecrire_plan_bulle(source, sortie, reperes_par_page, taille_num, taille_note);

  int statut = 0;
  const std::string check = test::executer("qpdf --check '" + sortie.string() + "'", &statut);
  EXPECT_EQ(statut, 0) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

  QPDF avant, apres;
  avant.setSuppressWarnings(true);
  avant.processFile(source.string().c_str());
  apres.processFile(sortie.string().c_str());
  std::vector<QPDFPageObjectHelper> pages_avant = QPDFPageDocumentHelper(avant).getAllPages();
  std::vector<QPDFPageObjectHelper> pages_apres = QPDFPageDocumentHelper(apres).getAllPages();
  ASSERT_EQ(static_cast<int>(pages_apres.size()), pages);

  for (int pno = 0; pno < pages; ++pno) {
    SCOPED_TRACE(source.filename().string() + " page " + std::to_string(pno));
    const size_t p = static_cast<size_t>(pno);
    if (!reperes_par_page.count(pno)) {
      EXPECT_EQ(contenu(pages_apres[p]), contenu(pages_avant[p])) << "page without balloons";
      continue;
    }
    const auto [W, H] = tailles[pno];
    const double echelle = std::clamp(std::sqrt(PIXELS_MAX / (W * H)), ECHELLE_MIN, ECHELLE_MAX);
    // pdftoppm, like PDFium, ignores /UserUnit: one display unit is one point.
    const double dpi = 72 * echelle;
    const fs::path racine = dossier.chemin() / ("vue" + std::to_string(pno));
    const std::string commande = "pdftoppm -cropbox -singlefile -r " + nombre(dpi) + " -f " +
                                 std::to_string(pno + 1) + " -l " + std::to_string(pno + 1) + " '" +
                                 sortie.string() + "' '" + racine.string() + "'";
    const std::string rendu = test::executer(commande, &statut);
    ASSERT_EQ(statut, 0) << rendu;
    Vue vue{lire_ppm(racine.string() + ".ppm"), echelle};
    fs::remove(racine.string() + ".ppm");
    EXPECT_NEAR(vue.image.largeur, W * echelle, 1.5) << "the viewer shows the screen's page";
    EXPECT_NEAR(vue.image.hauteur, H * echelle, 1.5) << "the viewer shows the screen's page";
    if (vue.image.largeur == 0) continue;

    const Points points = verifier_page(vue, reperes_par_page[pno], dispo_par_page[pno]);
    EXPECT_GE(static_cast<double>(points.vus), PART_VERIFIEE * static_cast<double>(points.prevus))
        << "too few places visible to check";
  }
}

std::vector<fs::path> dessins() {
  std::vector<fs::path> d = test::dessins_du_corpus();
  if (d.empty()) d.push_back({});  // one case that skips
  return d;
}

std::string nom(const testing::TestParamInfo<fs::path>& info) {
  std::string n = info.param.empty() ? "absent" : info.param.stem().string();
  for (char& c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Dessins, PlanBulleCorpus, testing::ValuesIn(dessins()), nom);

}  // namespace
}  // namespace dorvane
