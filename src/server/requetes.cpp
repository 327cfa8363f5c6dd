/*
 * Declares the field tables that describe finalisation bodies and checks that items refer to pages
 * the job has. The tables nest: the body schema points to the item schema and to the two header
 * schemas, all defined above it. verifier_pages runs after validation, because it relies on the
 * job folder as well as on the body.
 */
#include "server/requetes.hpp"

#include <map>

#include "server/emplois.hpp"

namespace dorvane::serveur {

using json = nlohmann::json;

// Values go by position: name, kind, required, default, null accepted, nested schema, exact count,
// limit. So bbox must hold four numbers, bulle and note_pos may be null, and rot passes ROT_MAX as
// its limit. A new column has to keep this order.
const Schema SCHEMA_ITEM = {
    {"bbox", Genre::nombres, true, nullptr, false, nullptr, 4},
    {"label", Genre::texte, true},
    {"nominal", Genre::texte_ou_nombre, true},
    {"mini", Genre::texte_ou_nombre, true},
    {"maxi", Genre::texte_ou_nombre, true},
    {"criticite", Genre::texte, true},
    {"num", Genre::entier, true},
    {"zone", Genre::texte, true},
    {"page", Genre::entier, false, 0},
    {"frequence", Genre::texte, false, ""},
    {"observations", Genre::texte, false, ""},
    {"moyen", Genre::texte, false, ""},
    {"note", Genre::texte, false, ""},
    {"classe", Genre::texte, false, ""},
    {"bulle", Genre::nombres, false, nullptr, true},
    {"note_pos", Genre::nombres, false, nullptr, true},
    {"rot", Genre::nombre, false, 0.0, false, nullptr, 0, ROT_MAX},
};

const Schema SCHEMA_GAC_META = {
    {"client", Genre::texte, false, ""},      {"ref_plan", Genre::texte, false, ""},
    {"ind_plan", Genre::texte, false, ""},    {"programme", Genre::texte, false, ""},
    {"designation", Genre::texte, false, ""}, {"of", Genre::texte, false, ""},
    {"qte", Genre::texte, false, ""},
};

const Schema SCHEMA_FAI_META = {
    {"ref", Genre::texte, false, ""},
    {"designation", Genre::texte, false, ""},
    {"serie", Genre::texte, false, ""},
    {"rapport", Genre::texte, false, ""},
};

const Schema SCHEMA_FINALIZE_IN = {
    {"job_id", Genre::texte, true},
    {"avec_logo", Genre::booleen, false, true},
    {"fmt", Genre::texte, false, "form3"},
    {"gac", Genre::objet, false, nullptr, true, &SCHEMA_GAC_META},
    {"fai", Genre::objet, false, nullptr, true, &SCHEMA_FAI_META},
    {"items", Genre::objets, true, nullptr, false, &SCHEMA_ITEM},
    {"suivi", Genre::texte, false, ""},
    {"taille_num", Genre::nombre, false, 14.0},
    {"taille_note", Genre::nombre, false, 8.0},
    // The interface's own record of the rest of the work, kept in the work file.
    {"inspection", Genre::objet_libre, false, nullptr, true},
};

// Expects validated items: reading an absent "page" through a const json is undefined behaviour.
void verifier_pages(const json& items, const std::filesystem::path& dossier_job) {
  std::map<long long, bool> connues;
  Fautes fautes;
  for (size_t i = 0; i < items.size(); ++i) {
    const long long page = items[i]["page"].get<long long>();
    // Each distinct page is looked up on disk once: forty items on page 0 cost one file check, and
    // the other thirty-nine reuse the stored answer.
    auto [place, nouvelle] = connues.try_emplace(page, false);
    if (nouvelle) {
      std::error_code erreur;
      // A negative page is refused without touching the disk. The overload taking an error code
      // returns false on a file system error instead of throwing, so such a page counts as
      // unknown.
      place->second =
          page >= 0 && std::filesystem::is_regular_file(chemin_mots(dossier_job, page), erreur);
    }
    if (!place->second)
      fautes.ajouter(json::array({"body", "items", i, "page"}), "Page outside the job's pages",
                     "page_range");
  }
  // Faults are gathered over the whole loop, so one refusal names every faulty item.
  fautes.refuser_s_il_y_en_a();
}

}  // namespace dorvane::serveur
