// POST "/api/control-report": verdicts of measured values and the report workbook.

#include "server/routes.hpp"

#include "commun/erreurs.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/item.hpp"
#include "server/livrables.hpp"
#include "tableurs/rapport_controle.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

// Only num is required. The measured value and the limits may be text or numbers, and default to
// "", so a line that has not been measured yet still passes validation.
const Schema SCHEMA_CONTROL_ITEM = {
    {"num", Genre::entier, true},
    {"zone", Genre::texte, false, ""},
    {"criticite", Genre::texte, false, ""},
    {"nominal", Genre::texte_ou_nombre, false, ""},
    {"mini", Genre::texte_ou_nombre, false, ""},
    {"maxi", Genre::texte_ou_nombre, false, ""},
    {"mesure", Genre::texte_ou_nombre, false, ""},
    {"verdict", Genre::texte, false, ""},
};

}  // namespace

const Schema SCHEMA_CONTROL_IN = {
    {"job_id", Genre::texte, true},
    {"avec_logo", Genre::booleen, false, true},
    {"items", Genre::objets, true, nullptr, false, &SCHEMA_CONTROL_ITEM},
    {"piece", Genre::texte, false, ""},
    {"operateur", Genre::texte, false, ""},
    {"suivi", Genre::texte, false, ""},
};

// Builds the report in one pass: items become lines, verdicts are counted on the way, then the
// workbook is written into the job folder. The counts come from the same lines as the workbook, so
// the answer and the report cannot disagree on a verdict.
ordered_json rapport_controle(Contexte& contexte, const json& requete) {
  const ReglagesService& reglages = contexte.reglages;
  const std::string job_id = requete["job_id"];
  const fs::path dossier = dossier_du_job(reglages.jobs, job_id);
  const std::string stem = lire_stem(dossier);

  std::vector<ItemControle> items;
  for (const json& item : requete["items"]) items.push_back(item_controle_depuis_json(item));
  std::vector<LigneControle> lignes;
  long long conformes = 0, non_conformes = 0;
  // The loop goes through pointers, so items must stay alive and unchanged until it ends.
  for (const ItemControle* item : par_numero(items)) {
    lignes.push_back(ligne_controle(*item));
    // Counted by the category the report shows for the verdict.
    const std::string_view categorie = categorie_verdict(lignes.back().verdict).texte;
    // A verdict of some other category is counted in neither total. With ten lines, seven
    // "CONFORME" and one "NON CONFORME", the answer gives 10, 7 and 1, and the two left over are
    // visible only by subtraction.
    if (categorie == "NON CONFORME") {
      ++non_conformes;
    } else if (categorie == "CONFORME") {
      ++conformes;
    }
  }

  publier(requete["suivi"].get<std::string>(), 10, 95, ETAPE_EXCEL);
  // Stays empty when the request declines the logo; logo_actuel is not called then.
  std::optional<fs::path> logo;
  if (requete["avec_logo"].get<bool>()) logo = logo_actuel(reglages.donnees, reglages.base_dir);
  const std::string nom = stem + "_CONTROLE.xlsx";
  const EnteteControle entete{stem, requete["piece"], requete["operateur"], std::nullopt};
  write_control_report(lignes, dossier / nom, entete, logo);

  ordered_json reponse;
  // The last part of the address, "ctrl", is one of the kinds telecharger accepts; changing it
  // here alone would break the link.
  reponse["url"] = "/api/download/" + job_id + "/ctrl";
  reponse["name"] = nom;
  reponse["total"] = static_cast<long long>(lignes.size());
  reponse["conformes"] = conformes;
  reponse["non_conformes"] = non_conformes;
  return reponse;
}

}  // namespace dorvane::serveur
