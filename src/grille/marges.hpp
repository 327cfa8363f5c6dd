#pragma once
// The graduation marks of a page read in its four margin bands from the page
// image: small ink blots that stand clear of every blot of comparable size,
// rendered again at high resolution side by side on one clean sheet and read
// in a single engine run. What is read here only feeds the grid detection.

#include <array>
#include <string_view>
#include <vector>

#include "imagerie/taches.hpp"
#include "lecture/jeton.hpp"
#include "ocr/moteur.hpp"

namespace dorvane {

class Plan;

inline constexpr double MM = 2.834645669291339;       // points per millimetre
inline constexpr double SEG_PPP = 110.0;              // segmentation rendering, pixels per inch
// The second, finer segmentation, for frames lettered in strokes too thin to
// stay whole at SEG_PPP (a hairline serif breaks into grey specks there, and
// a letter 0.3 mm above the frame line merges with it).
inline constexpr double SEG_PPP_FIN = 440.0;
inline constexpr double OCR_ZOOM_MARGES = 6.0;        // rendering of each mark, pixels per point
inline constexpr std::string_view CARACTERES_MARGES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::size_t REPERES_PAR_BANDE = 60;
inline constexpr long long ID_BASE_MARGES = 10000;

// One mark: its band (0 top, 1 bottom, 2 left, 3 right) and its box in points,
// display frame.
struct RepereMarge {
  int bande = 0;
  std::array<double, 4> boite{};
  bool operator==(const RepereMarge&) const = default;
};

// The graduation marks read in the margins of page `pno`, as words with ids
// from ID_BASE_MARGES + the mark's index, in increasing id order; empty when no
// band holds an isolated blot (the engine is then not run). The bands are
// segmented at `ppp` pixels per inch: SEG_PPP crops them from one rendering
// of the page; a finer resolution renders each band on its own (the ink
// threshold still comes from the page at SEG_PPP). Throws what the rendering
// or the engine run throws.
std::vector<MotSimple> ocr_marges(const Plan& plan, int pno, const ocr::MoteurOcr& moteur,
                                  double ppp = SEG_PPP);

namespace grille::detail {

// The gap between two boxes: the larger of the horizontal and vertical gaps, 0
// when they touch or overlap.
double ecart(const Tache& a, const Tache& b);

// Among the component boxes of one band (pixels at `echelle` pixels per point),
// those that look like isolated marks: characters 1.4 to 7 mm high, alone or
// paired side by side as a two-digit number (one merged box), with no other
// medium blot (longer side up to 20 mm) nearer than 0.9 x their height.
std::vector<Tache> reperes_isoles(const std::vector<Tache>& boites, double echelle);

// The marks of the four bands of a greyscale page raster rendered at
// `echelle`, in band order, each band's sorted and cut to REPERES_PAR_BANDE.
std::vector<RepereMarge> reperes_de_page(const Image& gris, double page_w, double page_h,
                                    double echelle);

// The marks of one band, `indice`, from its ink mask at `echelle` pixels per
// point whose top-left pixel lies at (gauche, haut) page pixels: sorted along
// the band, cut to REPERES_PAR_BANDE, boxes back in page points.
std::vector<RepereMarge> reperes_de_bande(const Image& masque, int indice, double gauche,
                                          double haut, double echelle);

// The words of the box output read on the recognition sheet, given each
// pasted mark's cell (x0, y0, x1, y1 in sheet pixels, top-down) and box.
std::vector<MotSimple> mots_des_boites(const std::string& boites, int hauteur_planche,
                                       const std::vector<std::array<double, 4>>& cellules,
                                       const std::vector<RepereMarge>& reperes);

}  // namespace grille::detail

}  // namespace dorvane
