#pragma once
// Reading one dimension again from a small zone of a page read by OCR: the zone
// rendered magnified and straightened, its characters found as ink components
// and sorted into the dimension line and the stacked deviations, each line laid
// alone on clean boards read by the engine at three heights, a text accepted
// only when two readings agree on it, the plus-minus sign recognised by its shape.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imagerie/taches.hpp"
#include "lecture/assemblage.hpp"
#include "lecture/interpretation.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "relecture/relecture.hpp"
#include "relecture/zone.hpp"

namespace dorvane::relecture::detail {

// Thresholds, in multiples of Hest (expected height) or H (measured height).
inline constexpr double FILTRE_LARGEUR = 2.4;  // character: width <= x Hest
inline constexpr double FILTRE_HAUTEUR = 1.9;  // height <= x Hest
inline constexpr double TRAIT_LARGEUR = 1.6;   // not (width > x Hest...
inline constexpr double TRAIT_HAUTEUR = 0.3;   // ...and height < x Hest): a stroke
inline constexpr int AIRE_MIN = 6;             // width x height >= this: not a speck
inline constexpr double PLAUSIBLE_MIN = 0.4;   // plausible heights, x Hest
inline constexpr double PLAUSIBLE_MAX = 1.9;
inline constexpr double GRAND_MIN = 0.7;  // large characters, x H
inline constexpr double GRAND_MAX = 1.35;
inline constexpr double MEME_RANG = 0.35;              // vertical centres within x H
inline constexpr double COUVERTURE_MIN = 0.2;          // inside the covering span by more than x H
inline constexpr double CROISSANCE_GROUPE = 1.1;       // group growth gap <= x H
inline constexpr double SUIVANT_RECUL = 0.3;           // followers start at or after g1 - x H
inline constexpr double SUIVANT_HAUTEUR = 1.15;        // height <= x H
inline constexpr double SUIVANT_TRAVERS = 0.95;        // centre within top/bottom -/+ x H
inline constexpr double SUIVANT_ECART = 0.75;          // gap between followers <= x H
inline constexpr double ECART_CHIFFRE_HAUTEUR = 0.38;  // deviation digit height >= x H
inline constexpr double ECART_CHIFFRE_CENTRE = 0.1;    // centre beyond the middle by > x H
inline constexpr double ECART_CHIFFRE_BORD = 0.15;     // far edge inside the line by > x H
inline constexpr double EXTENSION_HAUT = 0.2;          // line extension: centre from top - x H
inline constexpr double EXTENSION_BAS = 0.3;           // to bottom + x H
inline constexpr double EXTENSION_ECART = 0.7;         // gap <= x H
inline constexpr double EXTENSION_HAUTEUR = 1.3;       // height <= x H
inline constexpr int REPRISES = 3;                     // widening retries
inline constexpr double ELARGISSEMENT = 3.0;           // widening, x S
inline constexpr double BORD_IMAGE = 0.8;              // edge distance, x H
inline constexpr int MARGE_PLANCHE = 24;               // board margin, pixels
inline constexpr std::array<int, 3> HAUTEURS_PLANCHE = {44, 64, 53};
inline constexpr double LARGEUR_CARACTERE = 0.85;  // characters per component: width / (x H)

// One zone reading's request.
struct DemandeZone {
  std::array<double, 4> boite{};                    // display frame
  double angle = 0.0;                               // reading angle, degrees
  double S = 0.0;                                   // expected text height, points
  Point clic;                                       // display frame
  std::optional<std::array<double, 4>> couverture;  // the dimension line must cover it
  int reprises = REPRISES;
};

// The zone's characters sorted into lines (pixels of the straightened image).
struct LignesZone {
  double H = 0.0;             // measured character height
  double haut = 0, bas = 0;   // top and bottom of the dimension group
  std::vector<Tache> groupe;  // the dimension group
  std::vector<Tache> cote, ecart_haut, ecart_bas;
};

// The characters of the zone sorted into lines; nullopt when the zone holds no
// plausible or no large character.
std::optional<LignesZone> lignes_de(const Zone& zone, double S, Point clic,
                                    const std::optional<std::array<double, 4>>& couverture);

// The box widened where the lines reach the image's ends, clamped to the page (W, H).
std::array<double, 4> boite_elargie(const std::array<double, 4>& boite, const Zone& zone,
                                    const LignesZone& lignes, double S, double W, double H);

enum class SignePm { aucun, net, soude };
SignePm signe_pm(const std::vector<Tache>& ligne, double H, double haut, double bas);

// The line's components alone on a white canvas, scaled to `hauteur` pixels.
// REQUIRES: boites is not empty.
Image recomposer(const Image& image, const std::vector<Tache>& boites, int hauteur = 44);

// A stacked deviation's words (left, text) as a cleaned deviation text, or
// nullopt when it is not reliable.
std::optional<std::string> ecart_lu(std::vector<std::pair<int, std::string>> morceaux);

// The dimension line's words in order, corrected, with the plus-minus repair.
std::vector<std::string> texte_cote(std::vector<std::pair<int, std::string>> mots, SignePm pm);
// The comparison key of a line reading.
std::string cle(const std::vector<std::string>& mots);

// The texts one board gave.
struct LecturePlanche {
  std::vector<std::string> cote;
  // Absent when there is no upper deviation line; a member is absent when unreliable.
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> ecarts;
};

// What two readings agreed on.
struct Accord {
  std::vector<std::string> cote;
  bool incertain = false;  // no two line readings agreed
  std::optional<EcartsEmpiles> ecarts;
  bool tolerance_illisible = false;  // deviations seen, no two readings agreed
};

// The agreement of the board readings: lire(0) and lire(1), and lire(2) only when
// those two disagree. nullopt when no reading holds any word.
std::optional<Accord> accorder(const std::function<LecturePlanche(int)>& lire, bool avec_ecarts);

// Letters and digits read against characters seen, with the allowance.
bool coherent(const std::vector<std::string>& mots, SignePm pm, const std::vector<Tache>& groupe,
              double H);

// `_lire_zone`: the re-read assemblage, or nullopt when nothing readable was found.
// Throws when the rendering or the engine fails.
std::optional<Assemblage> lire_zone(const Plan& plan, int pno, const DemandeZone& demande,
                                    const std::shared_ptr<const ocr::MoteurOcr>& moteur);

}  // namespace dorvane::relecture::detail
