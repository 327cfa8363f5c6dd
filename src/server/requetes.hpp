#pragma once
// Request records shared by the finalisation and the work file: the validated
// balloon (`Item`), the two workbook headers and the finalisation body. The two
// text sizes of the body go through `taille_texte` (server/requete_disposition.hpp).

#include <filesystem>
#include <nlohmann/json.hpp>

#include "server/champs.hpp"

namespace dorvane::serveur {

// One validated balloon with its characteristic (read into an `Item`, server/item.hpp).
extern const Schema SCHEMA_ITEM;
// The GAC sheet header: client, ref_plan, ind_plan, programme, designation, of, qte.
extern const Schema SCHEMA_GAC_META;
// Boxes 1 to 4 of the Form 3 header: ref, designation, serie, rapport.
extern const Schema SCHEMA_FAI_META;
// The body of POST "/api/finalize" and POST "/api/save".
extern const Schema SCHEMA_FINALIZE_IN;

// Checks that the `page` of every validated item is one of the job's pages (a
// page prepared at opening has its "mots_{pno}.json"): an item on page 99 of a
// two-page plan would be listed in the workbook but drawn nowhere. Throws
// ErreurHttp 422 naming each faulty ["body", "items", i, "page"].
void verifier_pages(const nlohmann::json& items, const std::filesystem::path& dossier_job);

}  // namespace dorvane::serveur
