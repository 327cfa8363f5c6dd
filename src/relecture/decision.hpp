#pragma once
// The decisions of the re-reading: which zones are read, in which order, and
// which reading is proposed, against any zone reader (the magnified one in
// use, a scripted one in tests).

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "lecture/assemblage.hpp"
#include "lecture/interpretation.hpp"
#include "lecture/jeton.hpp"
#include "relecture/lecture_zone.hpp"
#include "relecture/relecture.hpp"

namespace dorvane::relecture::detail {

inline constexpr double HAUTEUR_TYPIQUE_DEFAUT = 9.0;  // points, a page without digits
inline constexpr double PART_TYPIQUE_BASE = 0.85;      // a base zone's S >= this x T
inline constexpr double PORTEE_LIBRE = 4.0;            // free zones reach d = this x T
inline constexpr double LIMITE_HORIZONTALE = 45.0;     // a base this close to 0 settles, degrees
inline constexpr double MEME_ANGLE = 1.0;       // a free zone this close to the base's is skipped
inline constexpr double RECTANGLE_LARGE = 1.2;  // width >= this x height: read horizontally

// One zone reading; nullopt when nothing readable was found; may throw.
using LireZone = std::function<std::optional<Assemblage>(const DemandeZone&)>;

// `_note`: -1 without a proposal; 2 when both limits are numbers or "-"; 1 with a
// label; else 0.
int note(const std::optional<Proposition>& proposition);
// `_tranche`: the re-reading identified the dimension, with or without limits.
bool tranche(const Assemblage& fin);
// `_proposer`: the proposal of a re-read assemblage under the rule of prudence.
Proposition proposer(const Assemblage& fin, const Interpreteur& interpreter);

// The median height of the tokens holding a digit; HAUTEUR_TYPIQUE_DEFAUT without any.
double hauteur_typique(const std::vector<Jeton>& mots);
// The reading angles tried for a rectangle, in order.
std::vector<double> orientations(const std::vector<Jeton>& mots, const std::array<double, 4>& rect);

Relecture relire_clic(const LireZone& lire, const std::vector<Jeton>& mots, double x, double y,
                      const Interpreteur& interpreter);
Relecture relire_rectangle(const LireZone& lire, const std::vector<Jeton>& mots,
                           const std::array<double, 4>& rect, const Interpreteur& interpreter);

}  // namespace dorvane::relecture::detail
