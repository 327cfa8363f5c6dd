// The page-level entry point, kept apart from the detection so that the
// detection links without the PDF layer.
#include "grille/grille.hpp"

#include <exception>

#include "grille/marges.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

Grille grille_du_plan(const Plan& plan, int pno, const std::vector<MotSimple>& mots,
                      bool lecture_marges, const ocr::ParametresOcr& parametres) {
  const auto [largeur, hauteur] = plan.taille(pno);
  Grille grille = grille_du_texte(largeur, hauteur, mots);
  if (grille.source == SOURCE_DETECTEE || !lecture_marges) return grille;

  // The margins are read at the usual resolution, then, when that gives no
  // graduation, once more finer: a frame lettered in hairline strokes only
  // comes apart into marks at the finer one.
  for (const double ppp : {SEG_PPP, SEG_PPP_FIN}) {
    std::vector<MotSimple> ajoutes;
    try {
      ajoutes = ocr_marges(plan, pno, ocr::trouver_tesseract(parametres), ppp);
    } catch (const std::exception&) {
      // The margins are a second chance only: an engine missing or failing, or
      // a region that cannot be rendered, leaves the page without a grid.
      return grille;
    }
    if (ajoutes.empty()) continue;
    // The page's own words stay: marks found in the text and in the image
    // complete each other.
    std::vector<MotSimple> tous = mots;
    tous.insert(tous.end(), ajoutes.begin(), ajoutes.end());
    Grille lue = detect_grid(largeur, hauteur, tous);
    if (lue.source != SOURCE_DETECTEE) continue;
    lue.lecture = std::string(LECTURE_MARGES);
    return lue;
  }
  return grille;
}

Grille grille_du_plan(const Plan& plan, int pno, const std::vector<Jeton>& mots,
                      bool lecture_marges, const ocr::ParametresOcr& parametres) {
  std::vector<MotSimple> simples;
  simples.reserve(mots.size());
  for (const Jeton& jeton : mots) simples.push_back(mot_simple(jeton));
  return grille_du_plan(plan, pno, simples, lecture_marges, parametres);
}

}  // namespace dorvane
