#pragma once
// Candidates of a job's pages: POST "/api/candidats" as a function of its
// validated request record, and the search on one page for other routes
// (a new revision's dimensions that no balloon covers).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "lecture/candidats.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/lecture_cote.hpp"

namespace dorvane::serveur {

// {job_id, page (integer, or null for every page), cls, tol_plus, tol_minus,
// tolerance_lue, suivi}: the page and the general tolerance as for a click.
extern const Schema SCHEMA_CANDIDATS_IN;

// Stage code of the search in the progress store.
inline constexpr std::string_view ETAPE_CANDIDATS = "candidats";

// The candidates of one prepared page of a job folder, read from its stored
// tokens as a click reads them, with what was set aside; progress goes into
// `segment` when there is one. On pages read by OCR the page-level tokens are
// used as they are (no magnified re-reading) and confidences are lowered.
// Throws ErreurHttp 404 "Session introuvable." when the page has no tokens file.
struct CandidatsDePage {
  std::vector<Candidat> candidats;
  Ecartes ecartes;
  bool ocr = false;
};
CandidatsDePage candidats_de_page(const std::filesystem::path& dossier_job, long long page,
                                  const Interpreteur& interp,
                                  const std::optional<ToleranceLue>& tolerance,
                                  const std::optional<Segment>& segment = std::nullopt);

// One candidate as the interface takes it: every member of a click's answer
// (reponse_de_lecture, then "suggestion" when there is one), then "page",
// "confiance" (2 decimals), "raison", "textes" and "mots" (the ids of the tokens used).
nlohmann::ordered_json candidat_vers_json(const Candidat& candidat, long long page);

// The answer of POST "/api/candidats" for a validated body on the jobs folder:
// {"candidats": [...] by confidence, highest first (ties in search order),
//  "pages": [{"page", "ocr", "cartouche", "tolerance_bloc", "ecartes"}]}.
// Throws ErreurHttp 404 "Session introuvable." for an unknown job or page.
nlohmann::ordered_json chercher_candidats_job(const std::filesystem::path& jobs,
                                              const nlohmann::json& requete);

}  // namespace dorvane::serveur
