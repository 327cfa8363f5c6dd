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

#include "imagerie/image.hpp"
#include "lecture/assemblage.hpp"
#include "lecture/interpretation.hpp"
#include "lecture/jeton.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

// One row of the engine's TSV word table, as far as a board reading uses it
// (pixels of the image given, origin top-left).
struct MotLu {
  int left = 0, top = 0, width = 0, height = 0;
  int conf = -1;
  std::string text;
  bool operator==(const MotLu&) const = default;
};

// The engine's word-table run, as the re-reading uses it.
class LecteurOcr {
 public:
  virtual ~LecteurOcr() = default;
  // Throws on a run that fails.
  virtual std::vector<MotLu> table_mots(const Image& image, const std::string& options) const = 0;
};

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
// tokens are `mots` (already completed). Failures of zone readings count as no
// reading; a failure of the page-level assembly goes to the caller.
Relecture relire(const Plan& plan, int pno, const std::vector<Jeton>& mots, double x, double y,
                 const std::shared_ptr<const LecteurOcr>& moteur, const Interpreteur& interpreter);

// The dimension in the rectangle (x0, y0, x1, y1). REQUIRES: x0 <= x1, y0 <= y1.
Relecture relire_zone(const Plan& plan, int pno, const std::vector<Jeton>& mots,
                      const std::array<double, 4>& rect,
                      const std::shared_ptr<const LecteurOcr>& moteur,
                      const Interpreteur& interpreter);

}  // namespace dorvane
