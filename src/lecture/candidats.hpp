#pragma once
// Candidates of a whole page: every token that can start a dimension, read as
// a click on it would read it (assembly, interpretation, suggestion), with a
// confidence that orders the inspector's review queue. Text that is no
// dimension is set aside first: zone marks, the title block, the block that
// states the general tolerance, notes and tables.
//
// Everything here is in the display frame (points, origin top-left, y down).

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lecture/assemblage.hpp"
#include "lecture/interpretation.hpp"
#include "lecture/jeton.hpp"
#include "lecture/suggestion.hpp"
#include "lecture/tolerance_lue.hpp"

namespace dorvane {

// Why a candidate's limits are what they are.
inline constexpr std::string_view RAISON_REGLES = "regles";          // written on the drawing
inline constexpr std::string_view RAISON_SUGGESTION = "suggestion";  // only the suggestion has them
inline constexpr std::string_view RAISON_GENERALE = "generale";      // the general tolerance
inline constexpr std::string_view RAISON_AUCUNE = "aucune";          // none: to be entered

// Confidences by reason, from 0 to 1. A wrong limit proposed with confidence
// costs an inspector more than an empty one, so limits the drawing writes come
// first and empty ones last.
inline constexpr double CONFIANCE_REGLES = 0.9;
inline constexpr double CONFIANCE_SUGGESTION = 0.7;
inline constexpr double CONFIANCE_GENERALE = 0.6;           // the page prints its general tolerance
inline constexpr double CONFIANCE_GENERALE_SUPPOSEE = 0.4;  // it prints none: the class is assumed
inline constexpr double CONFIANCE_SANS_OBJET = 0.5;         // limits not applicable ("-"): threads
inline constexpr double CONFIANCE_AUCUNE = 0.2;
// Tokens read by OCR may be misread: their confidence is scaled by this.
inline constexpr double FACTEUR_OCR = 0.75;

// What a page tells about the reading of its candidates.
struct ContextePage {
  bool ocr = false;                 // its tokens come from OCR
  bool tolerance_imprimee = false;  // it prints its general tolerance
  bool operator==(const ContextePage&) const = default;
};

// One candidate dimension.
struct Candidat {
  Assemblage assemblage;                 // as the click on `jeton` assembles it
  Proposition proposition;               // its interpretation
  std::optional<Suggestion> suggestion;  // beside the proposal, as a click gives it
  double confiance = 0.0;
  std::string raison;     // one of the RAISON_ codes
  std::size_t jeton = 0;  // index of the token the click hit
  bool operator==(const Candidat&) const = default;
};

// Why a token is set aside; `aucun` for a token that may be part of a dimension.
enum class Ecart { aucun, marque_de_zone, cartouche, tolerance_generale, texte };

// Thresholds of the text blocks. S is the larger height of the two tokens.
inline constexpr double LIEN_BLOC_LONG = 2.5;     // gap along a row linking two tokens, x S
inline constexpr double LIEN_BLOC_TRAVERS = 1.2;  // gap across rows, x S
inline constexpr double ANGLE_BLOC = 4.0;         // same direction, degrees
inline constexpr std::size_t MOTS_BLOC_MIN = 3;   // words making a block text
inline constexpr double PART_MOTS_BLOC = 0.25;    // share of words among its tokens
// A column of a table: a block of at least COLONNE_MIN upright tokens within
// LIEN_TABLE x S of a text block, each on one of that block's rows (or under
// a heading word, each on a row of its own).
inline constexpr std::size_t COLONNE_MIN = 2;
inline constexpr double LIEN_TABLE = 8.0;
// A row of a note or a table: tokens on the token's baseline, each within this
// gap of the next (x S), holding at least MOTS_LIGNE_MIN words.
inline constexpr double LIEN_LIGNE = 3.0;
inline constexpr double TRAVERS_LIGNE = 0.3;
inline constexpr std::size_t MOTS_LIGNE_MIN = 2;
// A block of words in a corner (the title block, and the blocks beside it):
// words chained by gaps of at most LIEN_CARTOUCHE x S along both axes, at
// least MOTS_CARTOUCHE_MIN of them.
inline constexpr double LIEN_CARTOUCHE = 4.0;
inline constexpr std::size_t MOTS_CARTOUCHE_MIN = 4;
// The title block lies within this share of the page's width and height from
// one of its corners.
inline constexpr double PART_COIN_LARGEUR = 0.5;
inline constexpr double PART_COIN_HAUTEUR = 0.45;
// ...and comes within this share of the page's side of one of the corner's
// two edges.
inline constexpr double PART_BORD = 0.1;
// The block of the general-tolerance statement, widened by this (points).
inline constexpr double MARGE_TOLERANCE = 2.0;

// What the candidate search sets aside on a page.
struct Ecartes {
  std::vector<Ecart> par_jeton;                    // one per token, in `mots` order
  std::optional<std::array<double, 4>> cartouche;  // the title block's box (bottom right first)
  std::optional<std::array<double, 4>> tolerance_bloc;  // the general-tolerance block's box
  bool operator==(const Ecartes&) const = default;
};

// Sets aside the tokens that are no dimension. `marques` flags the zone marks
// of the page's graduation (one per token, or empty when there are none);
// `tolerance` is the general-tolerance statement found on the page, if any.
// REQUIRES: marques is empty or marques.size() == mots.size().
Ecartes ecarter(const std::vector<Jeton>& mots, double page_w, double page_h,
                const std::vector<bool>& marques, const std::optional<ToleranceLue>& tolerance);

// True for a text that can start a dimension: a number, "Ø", "□", "R", "SR",
// "M", a count ("4X"), a fit, a geometric-tolerance symbol or a control mark
// followed by a number. Deviations alone ("+0.1", "±0.05") follow a
// dimension and never start one.
bool peut_commencer(std::string_view texte);

// Progress of a search: `fait` of `total` tokens looked at.
using AvancementCandidats = std::function<void(std::size_t fait, std::size_t total)>;

// The suggestion beside a candidate's proposal, as a click on it gives it.
using SuggestionDeCandidat =
    std::function<std::optional<Suggestion>(const Assemblage&, const Proposition&)>;

// The candidates of a page, in the order their tokens were tried: larger text
// first, then from the top of the page down and left to right. A token used
// by an earlier candidate's assembly starts no other; a candidate using a
// token set aside is dropped. `interp` is the click's interpretation (with its
// general tolerance), `suggestion` the click's suggestion (none when empty).
std::vector<Candidat> chercher_candidats(const std::vector<Jeton>& mots, const Ecartes& ecartes,
                                         const InterpreterTextes& interp,
                                         const SuggestionDeCandidat& suggestion,
                                         const ContextePage& page,
                                         const AvancementCandidats& avancement = {});

// The reason and confidence of a proposal and its suggestion.
std::pair<std::string, double> raison_et_confiance(const Proposition& proposition,
                                                   const std::optional<Suggestion>& suggestion,
                                                   const ContextePage& page);

}  // namespace dorvane
