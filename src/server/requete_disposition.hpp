#pragma once
// The pieces of the balloon layout endpoint POST "/api/disposition", and the
// two helpers that finalisation and the work file share with it.
//
// How the route calls them. The route validates the body as the request record
//   DispoIn   { job_id: string, required; page: integer, default 0;
//               items: array of DispoItem, required;
//               taille_num: number, default 14; taille_note: number, default 8 }
//   DispoItem { bbox: array of numbers, required; num: integer, required;
//               note: string, default ""; bulle: array of numbers or null,
//               default null; note_pos: array of numbers or null, default null;
//               rot: number, default 0.0 }
// answering 422 when a field does not fit (a `bbox` that does not hold exactly
// four numbers does not fit either). It then:
//   1. checks the job id and resolves the job folder (404 "Session introuvable."
//      when the id fails the check);
//   2. turns each DispoItem into a Repere with the same six fields (or reads
//      the item with `j.get<Repere>()`, which throws std::invalid_argument for a
//      bad shape: answer 422);
//   3. answers 200 with
//        repondre_disposition(cache, dossier_job, job_id, page, reperes,
//                             taille_num, taille_note)
//      and lets its ErreurHttp through to the error handler.
// The route runs on the worker pool; several may run at once.

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulles/disposition.hpp"

namespace dorvane::serveur {

// Limits of one text size, in points.
struct BornesTaille {
  double plus_petite, plus_grande, defaut;
};
// TAILLES: balloon numbers ("num") and notes ("note").
inline constexpr BornesTaille TAILLE_BORNES_NUM{8.0, 30.0, 14.0};
inline constexpr BornesTaille TAILLE_BORNES_NOTE{5.0, 16.0, 8.0};

// The page-size cache: (job id, page index) -> displayed (W, H), held by the
// service's shared context. Entries are never removed: one per job and page
// laid out, a few dozen bytes each.
struct CacheTaillesPage {
  std::mutex verrou;
  std::map<std::pair<std::string, long long>, std::pair<double, double>> tailles;
};

// The layout answer {"dispo": [Disposition...]}, one per item in order.
//   - Throws ErreurHttp 404 "Session introuvable." when the job folder has no
//     "source.pdf".
//   - The page size comes from `cache`; the first request for (job_id, page)
//     opens the plan: ErreurHttp 400 "Page inconnue." when the page index is
//     outside the document (nothing is cached then). A plan that cannot be
//     opened throws ErreurPdf (a 500 for the route).
//   - The token rectangles of "mots_{page}.json" are read only when some item
//     has a note that is not blank.
//   - Both sizes go through taille_texte.
nlohmann::ordered_json repondre_disposition(CacheTaillesPage& cache,
                                            const std::filesystem::path& dossier_job,
                                            const std::string& job_id, long long page,
                                            const std::vector<Repere>& items,
                                            const nlohmann::json& taille_num,
                                            const nlohmann::json& taille_note);

// The size as a number limited to the kind's range; the kind's default when it
// is not a number (null, a boolean, an object, a text that does not read as a
// number, NaN). `genre` is "num" or "note"; any other throws std::invalid_argument.
double taille_texte(const nlohmann::json& v, std::string_view genre);

// The bbox of every token of the job's "mots_{pno}.json", in file order; empty
// when the file is missing or unreadable.
std::vector<Rect> rects_mots(const std::filesystem::path& dossier_job, long long pno);

// The displayed size of a job's page, from `cache`: looked up and filled under
// its lock; on a miss the plan `source_pdf` is opened (outside the lock).
// Throws ErreurHttp 400 "Page inconnue." for an index outside the document,
// caching nothing.
std::pair<double, double> taille_page(CacheTaillesPage& cache, const std::string& job_id,
                                      long long page, const std::filesystem::path& source_pdf);

}  // namespace dorvane::serveur
