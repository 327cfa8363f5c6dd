#pragma once
// Magnified re-reading of a dimension on a page read by OCR: the plain assembly
// of the page's stored tokens compared with readings of the dimension's zone
// rendered again magnified, under the rule of prudence: a tolerance the
// re-reading cannot read reliably is proposed with empty limits and a warning,
// never with the general tolerance nor with the page-level deviations.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lecture/assemblage.hpp"
#include "lecture/interpretation.hpp"
#include "lecture/jeton.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

// interpreter(textes, ecarts) with the request's general tolerance.
using Interpreteur = std::function<Proposition(const std::vector<std::string>& textes,
                                               const std::optional<EcartsEmpiles>& ecarts)>;

// A re-reading's answer: both present, or both absent when nothing was found.
struct Relecture {
  std::optional<Assemblage> assemblage;
  std::optional<Proposition> proposition;
};

inline constexpr const char* AVERTISSEMENT_INCERTAIN =
    "Lecture incertaine sur ce plan scanné : vérifiez la cote et saisissez les limites.";
inline constexpr const char* AVERTISSEMENT_ILLISIBLE =
    "Tolérance illisible sur ce plan scanné : limites à saisir.";
inline constexpr const char* AVERTISSEMENT_NON_CONFIRME =
    "Lecture non confirmée sur ce plan scanné : vérifiez la cote.";

// The dimension at the click (x, y) on page `pno` of the open plan, whose stored
// tokens are `mots` (already completed), its zones read by `moteur`'s word table.
// Failures of zone readings count as no reading; a failure of the page-level
// assembly goes to the caller.
Relecture relire(const Plan& plan, int pno, const std::vector<Jeton>& mots, double x, double y,
                 const std::shared_ptr<const ocr::MoteurOcr>& moteur,
                 const Interpreteur& interpreter);

// The dimension in the rectangle (x0, y0, x1, y1). REQUIRES: x0 <= x1, y0 <= y1.
Relecture relire_zone(const Plan& plan, int pno, const std::vector<Jeton>& mots,
                      const std::array<double, 4>& rect,
                      const std::shared_ptr<const ocr::MoteurOcr>& moteur,
                      const Interpreteur& interpreter);

}  // namespace dorvane
