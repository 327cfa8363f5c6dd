#pragma once
// Whole-page OCR: the page read by the engine in several orientations, the
// readings merged so that each place of the page gives one token that keeps
// the reading direction of the pass that read it.

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lecture/jeton.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane::ocr {

inline constexpr double ZOOM_OCR = 3.6;  // pixels per point of the page raster read
inline constexpr int MIN_CONF = 35;       // lowest confidence kept
inline constexpr double SEUIL_RECOUVREMENT = 0.35;  // two detections overlapping more are one word
inline const std::vector<int> ANGLES_OCR{0, 90, 270};  // the passes, in order

inline constexpr char MESSAGE_PASSE_ECHOUEE[] =
    "Le moteur Tesseract OCR est introuvable. Voir le README, section sur les plans scannés.";

// Called before pass k of n (k from 0, never n).
using AvanceOcr = std::function<void(int k, int n)>;

// One word read by one pass: its box in the display frame (points), the text
// as the engine gave it, the confidence, and the reading angle of its pass.
struct DetectionOcr {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  std::string text;
  int conf = 0;
  double angle = 0.0;
  bool operator==(const DetectionOcr&) const = default;
};

struct OptionsOcrPage {
  double zoom = ZOOM_OCR;
  std::vector<int> angles = ANGLES_OCR;
  int min_conf = MIN_CONF;
};

// The tokens of page `pno` read by OCR, numbered from 0 in decreasing order of
// relevance. The page is read in grey when it has no colour, in RGB otherwise.
// The engine comes from trouver_tesseract(parametres): a missing
// engine throws its ErreurOcr before any progress call. The page is rendered
// once (at a lower zoom for a sheet over the rendering budget) and its passes
// run as engine processes at the same time; the result,
// the progress calls (in pass order) and the failures are those of passes run
// one after the other. A run that fails throws ErreurOcr(MESSAGE_PASSE_ECHOUEE).
std::vector<Jeton> extract_words_ocr_detail(const Plan& plan, int pno, const AvanceOcr& avance,
                                            const ParametresOcr& parametres,
                                            const OptionsOcrPage& options = {});
// The same with a given engine.
std::vector<Jeton> extract_words_ocr_detail(const Plan& plan, int pno, const MoteurOcr& moteur,
                                            const AvanceOcr& avance,
                                            const OptionsOcrPage& options = {});

// One pass on its own: the page rendered at `zoom` (less for a sheet over the
// rendering budget), turned by `angle`, read
// with OPTIONS_PAGE, the words kept and mapped back to the display frame.
std::vector<DetectionOcr> ocr_passe(const Plan& plan, int pno, int angle, double zoom,
                                    const MoteurOcr& moteur, int min_conf);

namespace detail {

// Reading angle of the words of a pass (0 -> 0, 270 -> 90, 90 -> -90,
// 180 -> 180; any other pass angle 0), angle taken modulo 360.
double sens_passe(int angle);

// Maps a position of the raster turned by `angle` back to the unturned raster
// of size larg x haut.
std::pair<double, double> inverse_rotation(int angle, int larg, int haut, double xr, double yr);

// The words of one pass from its table: blank texts and confidences under
// `min_conf` dropped, boxes mapped back and divided by `zoom`.
std::vector<DetectionOcr> detections_de_table(const std::vector<LigneTsv>& table, int angle,
                                              int larg, int haut, double zoom, int min_conf);

// Relevance: the confidence, +25 with a digit, +15 with one of Ø ⌀ ± °, -20
// for one character or less.
double merge_score(const DetectionOcr& d);

// Intersection area over the smaller box's area; 0 for no intersection or a
// smaller box of zero area.
double iou(const std::array<double, 4>& a, const std::array<double, 4>& b);

// The candidates of every pass (in pass order) merged into tokens numbered
// from 0: stable sort by decreasing relevance, each kept unless it overlaps a
// kept one by more than SEUIL_RECOUVREMENT.
std::vector<Jeton> fusionner(const std::vector<DetectionOcr>& candidats);

}  // namespace detail

}  // namespace dorvane::ocr
