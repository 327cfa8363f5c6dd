#pragma once
// Suggestions beside the proposal: where the rules of the interpretation leave a
// dimension's limits empty (or take them from the general tolerance) and the
// texts determine more, the limits they determine, with the reason they were
// made. The proposal itself is never changed; the user accepts a suggestion or
// not.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lecture/interpretation.hpp"
#include "lecture/tolerance_lue.hpp"

namespace dorvane {

// A reason in each language of the interface.
struct Raison {
  std::string fr, en, de, es;
  bool operator==(const Raison&) const = default;
};

// The rules that make suggestions.
inline constexpr const char* REGLE_AJUSTEMENT_ECARTS =
    "ajustement_ecarts";  // fit and its written deviations agree
inline constexpr const char* REGLE_ECARTS_CONTREDITS =
    "ecarts_contredits";                               // they disagree: no limits, a warning
inline constexpr const char* REGLE_COMPTE = "compte";  // a repeat count set aside
inline constexpr const char* REGLE_MARQUE = "marque";  // a mark before the dimension
inline constexpr const char* REGLE_PLAGE = "plage";    // limits written as "a~b"
inline constexpr const char* REGLE_TOLERANCE_LUE = "tolerance_lue";  // the title block's table
inline constexpr const char* REGLE_SIGNE_TRACE = "signe_trace";  // a sign drawn as strokes

struct Suggestion {
  std::string label;
  Valeur nominal;
  Valeur mini;  // "" with the rule "ecarts_contredits": nothing is proposed
  Valeur maxi;
  bool from_general = false;  // the limits come from a general tolerance
  std::string regle;
  Raison raison;
  bool operator==(const Suggestion&) const = default;
};

// Members label, nominal, mini, maxi, from_general (only when true), regle and
// raison {fr, en, de, es}.
nlohmann::ordered_json suggestion_vers_json(const Suggestion& suggestion);

// The interpretation with the request's general tolerance, as the service runs it.
using InterpreterTextes = std::function<Proposition(const std::vector<std::string>& textes,
                                                    const std::optional<EcartsEmpiles>& ecarts)>;

// The suggestion for a dimension whose `proposition` (the interpretation of
// `textes` and `ecarts` through `interp`) has empty limits, or limits from the
// general tolerance; nullopt when the texts determine nothing more. `tolerance`
// is the title block's table the user accepted, when there is one.
std::optional<Suggestion> suggerer(const std::vector<std::string>& textes,
                                   const std::optional<EcartsEmpiles>& ecarts,
                                   const Proposition& proposition, const InterpreterTextes& interp,
                                   const std::optional<ToleranceLue>& tolerance = std::nullopt);

}  // namespace dorvane
