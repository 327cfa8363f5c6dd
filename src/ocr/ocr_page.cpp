#include "ocr/ocr_page.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "imagerie/png.hpp"
#include "imagerie/traitements.hpp"
#include "lecture/jetons.hpp"

namespace dorvane::ocr {

namespace detail {

namespace {

constexpr double BONUS_CHIFFRE = 25.0;
constexpr double BONUS_SYMBOLE = 15.0;
constexpr double MALUS_COURT = 20.0;
constexpr const char* SYMBOLES_COTE[] = {"Ø", "⌀", "±", "°"};

int modulo_360(int angle) { return (angle % 360 + 360) % 360; }

int confiance(double conf) {
  if (!std::isfinite(conf)) return -1;
  const double tronque = std::trunc(conf);
  // Far outside 0..100 only a broken table gives; it must still not overflow.
  return static_cast<int>(std::clamp(tronque, -1e9, 1e9));
}

}  // namespace

double sens_passe(int angle) {
  switch (modulo_360(angle)) {
    case 270:
      return 90.0;
    case 90:
      return -90.0;
    case 180:
      return 180.0;
    default:
      return 0.0;
  }
}

std::pair<double, double> inverse_rotation(int angle, int larg, int haut, double xr, double yr) {
  switch (modulo_360(angle)) {
    case 90:
      return {larg - 1 - yr, xr};
    case 180:
      return {larg - 1 - xr, haut - 1 - yr};
    case 270:
      return {yr, haut - 1 - xr};
    default:
      return {xr, yr};
  }
}

std::vector<DetectionOcr> detections_de_table(const std::vector<LigneTsv>& table, int angle,
                                              int larg, int haut, double zoom, int min_conf) {
  std::vector<DetectionOcr> detections;
  for (const LigneTsv& ligne : table) {
    if (sans_espaces_autour(ligne.text).empty()) continue;
    const int conf = confiance(ligne.conf);
    if (conf < min_conf) continue;
    const double l = ligne.left, t = ligne.top, r = l + ligne.width, b = t + ligne.height;
    DetectionOcr d{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   ligne.text, conf, 0.0};
    for (auto [xr, yr] : {std::pair{l, t}, std::pair{r, t}, std::pair{l, b}, std::pair{r, b}}) {
      auto [x, y] = inverse_rotation(angle, larg, haut, xr, yr);
      d.x0 = std::min(d.x0, x / zoom);
      d.y0 = std::min(d.y0, y / zoom);
      d.x1 = std::max(d.x1, x / zoom);
      d.y1 = std::max(d.y1, y / zoom);
    }
    detections.push_back(std::move(d));
  }
  return detections;
}

double merge_score(const DetectionOcr& d) {
  double score = d.conf;
  const std::u32string points = decoder_utf8(d.text);
  if (std::any_of(points.begin(), points.end(), est_chiffre_decimal)) score += BONUS_CHIFFRE;
  if (std::any_of(std::begin(SYMBOLES_COTE), std::end(SYMBOLES_COTE),
                  [&](const char* s) { return d.text.find(s) != std::string::npos; }))
    score += BONUS_SYMBOLE;
  if (longueur_utf8(sans_espaces_autour(d.text)) <= 1) score -= MALUS_COURT;
  return score;
}

double iou(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  const double iw = std::max(0.0, std::min(a[2], b[2]) - std::max(a[0], b[0]));
  const double ih = std::max(0.0, std::min(a[3], b[3]) - std::max(a[1], b[1]));
  const double inter = iw * ih;
  if (inter <= 0.0) return 0.0;
  const double aire_a = (a[2] - a[0]) * (a[3] - a[1]);
  const double aire_b = (b[2] - b[0]) * (b[3] - b[1]);
  const double petite = std::min(aire_a, aire_b);
  return petite <= 0.0 ? 0.0 : inter / petite;
}

std::vector<Jeton> fusionner(const std::vector<DetectionOcr>& candidats) {
  std::vector<std::pair<double, const DetectionOcr*>> tries;
  tries.reserve(candidats.size());
  for (const DetectionOcr& d : candidats) tries.emplace_back(merge_score(d), &d);
  std::stable_sort(tries.begin(), tries.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::array<double, 4>> gardees;
  std::vector<Jeton> jetons;
  for (const auto& [score, d] : tries) {
    const std::array<double, 4> boite{d->x0, d->y0, d->x1, d->y1};
    if (std::any_of(gardees.begin(), gardees.end(),
                    [&](const auto& g) { return iou(boite, g) > SEUIL_RECOUVREMENT; }))
      continue;
    gardees.push_back(boite);
    Jeton j = jeton_ocr(corriger_ocr(d->text), boite, d->angle);
    j.id = static_cast<long long>(jetons.size());
    jetons.push_back(std::move(j));
  }
  return jetons;
}

}  // namespace detail

namespace {

bool parle_de_tesseract(const std::exception& e) {
  std::string message = e.what();
  std::transform(message.begin(), message.end(), message.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return message.find("tesseract") != std::string::npos;
}

// The page raster the engine reads: in grey when the page has no colour (scans
// and line drawings), a third of the memory for the very same reading; a page
// with colour stays RGB, because the engine binarises colour channel by channel
// and reads such a page differently from its grey conversion.
Image raster_de_page(const Plan& plan, int pno, double zoom) {
  Image page = plan.image(pno, zoom);
  griser_si_gris(page);  // in place: no second raster while the page is held
  return page;
}

// The reading zoom of a page: `zoom`, or less for a sheet whose raster would
// exceed the rendering budget.
double zoom_de_lecture(const Plan& plan, int pno, double zoom) {
  const auto [largeur, hauteur] = plan.taille(pno);
  return zoom_borne(largeur, hauteur, zoom);
}

}  // namespace

std::vector<DetectionOcr> ocr_passe(const Plan& plan, int pno, int angle, double zoom,
                                    const MoteurOcr& moteur, int min_conf) {
  zoom = zoom_de_lecture(plan, pno, zoom);
  const Image page = raster_de_page(plan, pno, zoom);
  return detail::detections_de_table(moteur.table_mots_tournee(page, angle, OPTIONS_PAGE), angle,
                                     page.largeur, page.hauteur, zoom, min_conf);
}

std::vector<Jeton> extract_words_ocr_detail(const Plan& plan, int pno, const MoteurOcr& moteur,
                                            const AvanceOcr& avance, const OptionsOcrPage& options) {
  const int n = static_cast<int>(options.angles.size());
  if (n == 0) return {};
  // One rendering serves every pass (each pass would render the same raster).
  const double zoom = zoom_de_lecture(plan, pno, options.zoom);
  const Image page = raster_de_page(plan, pno, zoom);
  const int larg = page.largeur, haut = page.hauteur;

  // Every pass reads the one page raster, which none of them changes: each
  // engine gets it turned as it is written to that engine's file, so the page
  // OCR holds the page and no turned copy. The futures are declared after the
  // page, so the page outlives every pass, even one abandoned on a failure.
  std::vector<std::future<std::vector<LigneTsv>>> tables;
  tables.reserve(static_cast<std::size_t>(n));
  for (int angle : options.angles)
    tables.push_back(std::async(std::launch::async, [&moteur, &page, angle] {
      return moteur.table_mots_tournee(page, angle, OPTIONS_PAGE);
    }));

  // Results are taken in pass order, so progress, candidates and the failure
  // reported are those of passes run one after the other.
  std::vector<DetectionOcr> candidats;
  for (int k = 0; k < n; ++k) {
    if (avance) avance(k, n);
    const int angle = options.angles[static_cast<std::size_t>(k)];
    std::vector<LigneTsv> table;
    try {
      table = tables[static_cast<std::size_t>(k)].get();
    } catch (const std::exception& e) {
      if (parle_de_tesseract(e)) throw ErreurOcr(MESSAGE_PASSE_ECHOUEE);
      throw;
    }
    for (DetectionOcr& d :
         detail::detections_de_table(table, angle, larg, haut, zoom, options.min_conf)) {
      d.angle = detail::sens_passe(angle);
      candidats.push_back(std::move(d));
    }
  }
  return detail::fusionner(candidats);
}

std::vector<Jeton> extract_words_ocr_detail(const Plan& plan, int pno, const AvanceOcr& avance,
                                            const ParametresOcr& parametres,
                                            const OptionsOcrPage& options) {
  const MoteurTesseract moteur = trouver_tesseract(parametres);
  return extract_words_ocr_detail(plan, pno, moteur, avance, options);
}

}  // namespace dorvane::ocr
