// The page-level entry point, kept apart from the detection so that the
// detection links without the PDF layer.
#include "grille/grille.hpp"

#include "pdfdoc/plan.hpp"

namespace dorvane {

Grille grille_du_plan(const Plan& plan, int pno, const std::vector<MotSimple>& mots,
                      bool lecture_marges) {
  const auto [largeur, hauteur] = plan.taille(pno);
  Grille grille = grille_du_texte(largeur, hauteur, mots);
  if (grille.source == SOURCE_DETECTEE || !lecture_marges) return grille;
  // The margin reading of the page image takes over here: it returns a grid
  // detected with lecture "marges", or this absent grid. Until it exists, a page
  // whose words give no graduation keeps the absent grid.
  return grille;
}

Grille grille_du_plan(const Plan& plan, int pno, const std::vector<Jeton>& mots,
                      bool lecture_marges) {
  std::vector<MotSimple> simples;
  simples.reserve(mots.size());
  for (const Jeton& jeton : mots) simples.push_back(mot_simple(jeton));
  return grille_du_plan(plan, pno, simples, lecture_marges);
}

}  // namespace dorvane
