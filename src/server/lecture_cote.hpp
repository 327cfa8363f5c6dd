#pragma once
// Reading a dimension: POST "/api/lire" and POST "/api/parse" as functions of
// their validated request records, so that they can be measured without HTTP.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "lecture/suggestion.hpp"
#include "lecture/tolerance_lue.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "relecture/relecture.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"

namespace dorvane::serveur {

// The title block's general tolerance the user accepted (`tolerance_lue` of the
// page description); only its tables change a reading, through the suggestion.
extern const Schema SCHEMA_TOLERANCE_LUE;

// The warning of a click whose dimension has a tolerance written beside it that
// the assembly left out: its limits are left to enter.
inline constexpr const char* AVERTISSEMENT_TOLERANCE_LAISSEE =
    "Une tolérance est écrite près de la cote sans y être rattachée : vérifiez la cote et "
    "saisissez les limites.";
extern const Schema SCHEMA_LIRE_IN;
extern const Schema SCHEMA_PARSE_IN;

// The engine check of the re-reading: the ready engine, or a throw when there is none.
using VerificationMoteur = std::function<std::shared_ptr<const ocr::MoteurOcr>()>;
// The service's check: the whole engine search under `parametres` at each call
// (a Tesseract installed or removed while the service runs is seen at the next
// click); throws ErreurOcr when no engine is found.
VerificationMoteur verification_moteur(ocr::ParametresOcr parametres);

// The interpretation under a validated request's tolerance settings (`cls`,
// `tol_plus`, `tol_minus`), as a click runs it.
Interpreteur interpreteur_de(const nlohmann::json& requete);

// The suggestion a click gives beside `proposition`: none for a reading that
// carries a warning.
std::optional<Suggestion> suggestion_de_lecture(const std::vector<std::string>& textes,
                                                const std::optional<EcartsEmpiles>& ecarts,
                                                const Proposition& proposition,
                                                const Interpreteur& interp,
                                                const std::optional<ToleranceLue>& tolerance);

// The suggestion a click on page `page` of a job gives beside `proposition`:
// suggestion_de_lecture's, or on a native page the reading with a sign drawn
// as strokes before the dimension, which goes first. `plan`, when given, is
// the job's drawing already open (the sign's spot is rendered from it, so that
// the dimensions of one page read in series load that page once); otherwise
// the drawing is opened for the call.
std::optional<Suggestion> suggestion_du_clic(const std::filesystem::path& dossier_job,
                                             long long page, const MotsDePage& mots,
                                             const Assemblage& assemblage,
                                             const Proposition& proposition,
                                             const Interpreteur& interp,
                                             const std::optional<ToleranceLue>& tolerance,
                                             const Plan* plan = nullptr);

// The members of a click's answer for an assembly and its proposal: the
// proposal's own, then bbox, rot (0.0 when none), criticite "Mineure", vide false.
nlohmann::ordered_json reponse_de_lecture(const Assemblage& assemblage,
                                          const Proposition& proposition);

// The answer of POST "/api/lire" for a validated `LireIn` on the jobs folder. On
// pages read by OCR the magnified re-reading comes first, with the engine that
// `moteur` gives; any failure on that path falls back to the plain assembly.
// Throws ErreurHttp: 404 "Session introuvable.", 400 "Indiquez un point ou un rectangle.".
nlohmann::ordered_json lire_cote(const std::filesystem::path& jobs, const nlohmann::json& requete,
                                 const VerificationMoteur& moteur);

// The answer of POST "/api/parse" for a validated `ParseIn`.
nlohmann::ordered_json interpreter_textes(const nlohmann::json& requete);

}  // namespace dorvane::serveur
