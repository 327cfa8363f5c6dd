// POST "/api/save" and POST "/api/reopen": the saved work file.

#include "server/routes.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "pdfdoc/plan.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/fichier_travail.hpp"
#include "server/fin_de_progression.hpp"
#include "server/ouverture.hpp"
#include "server/reception.hpp"
#include "server/requetes.hpp"
#include "server/service.hpp"
#include "server/requete_disposition.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

// A file system error counts as "absent" here instead of throwing.
bool existe(const fs::path& chemin) {
  std::error_code erreur;
  return fs::exists(chemin, erreur);
}

}  // namespace

// Gathers the work from two sources: the balloons, text sizes and inspection come from the
// request, the stem and the OCR state from the job folder. The pages named by the items are
// checked against the folder before anything is written.
ordered_json enregistrer(Contexte& contexte, const json& requete) {
  const std::string job_id = requete["job_id"];
  const fs::path dossier = dossier_du_job(contexte.reglages.jobs, job_id);
  verifier_pages(requete["items"], dossier);

  // One reading of the clock serves both `saved_at` and the file writer, so the two cannot
  // disagree.
  const std::time_t maintenant =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  Travail travail;
  travail.stem = lire_stem(dossier);
  travail.saved_at = date_locale(maintenant);
  // The OCR state is carried by the mere presence of marker files; `rouvrir` puts them back with
  // `toucher`.
  travail.ocr_used = existe(dossier / FICHIER_OCR);
  travail.ocr_force = existe(dossier / FICHIER_OCR_FORCE);
  for (const json& item : requete["items"]) travail.items.push_back(item_depuis_json(item));
  travail.tailles = {{"num", taille_texte(requete["taille_num"], "num")},
                     {"note", taille_texte(requete["taille_note"], "note")}};
  // Anything but an object leaves `inspection` at its default, and `rouvrir` answers with that key
  // only when it is an object.
  if (requete["inspection"].is_object()) travail.inspection = ordered_json(requete["inspection"]);

  // A stem "bride" gives "bride_travail.dorv".
  const std::string nom = travail.stem + "_travail.dorv";
  ecrire_fichier_travail(dossier / nom, dossier / FICHIER_SOURCE, travail, maintenant);

  ordered_json reponse;
  reponse["url"] = "/api/download/" + job_id + "/dorv";
  reponse["name"] = nom;
  reponse["count"] = travail.items.size();
  return reponse;
}

namespace {

// The new job folder goes with a refused work file, unless `garder` is called.
class DossierProvisoire {
 public:
  explicit DossierProvisoire(fs::path dossier) : dossier_(std::move(dossier)) {}
  // Runs during the unwinding of a refusal too, so the removal must not throw: the `error_code`
  // overload takes the failure instead.
  ~DossierProvisoire() {
    if (garde_) return;
    std::error_code ignore;
    fs::remove_all(dossier_, ignore);
  }
  // Not copyable: a copy would have its own `garde_`, and could remove a folder the first object
  // was told to keep.
  DossierProvisoire(const DossierProvisoire&) = delete;
  DossierProvisoire& operator=(const DossierProvisoire&) = delete;
  void garder() { garde_ = true; }

 private:
  fs::path dossier_;
  bool garde_ = false;
};

// Restores the saved plan into the new job and prepares its pages again as an
// opening does; answers the pages with the saved balloons.
ordered_json rouvrir(const fs::path& dossier, const std::string& job_id, const fs::path& recu,
                     const std::string& suivi, const ocr::ParametresOcr& ocr,
                     const EncoreVoulu& encore_voulu) {
  // Built before the work file is read, since that is the step that can refuse it.
  DossierProvisoire provisoire(dossier);
  // This call also has to leave the PDF at `FICHIER_SOURCE`, where `Plan` opens it below.
  const Travail travail = lire_fichier_travail(recu, dossier / FICHIER_SOURCE);
  // From here on a failure (the PDF inside cannot be opened) keeps the folder.
  provisoire.garder();

  ecrire_fichier(dossier / FICHIER_STEM, travail.stem);
  if (travail.ocr_used) toucher(dossier / FICHIER_OCR);
  Plan plan((dossier / FICHIER_SOURCE).string());
  const int n_pages = plan.page_count();
  if (travail.ocr_force) toucher(dossier / FICHIER_OCR_FORCE);
  PagesPreparees pages =
      preparer_pages(plan, dossier, job_id, travail.ocr_force, suivi, 8.0, ocr, encore_voulu);
  // The marker set above reflects the saved work; it is corrected here to what this preparation
  // really did. A work saved with OCR whose pages now need none loses it, and removing a marker
  // that is not there is no error.
  if (pages.ocr_utilise) {
    toucher(dossier / FICHIER_OCR);
  } else {
    fs::remove(dossier / FICHIER_OCR);
  }
  plan.close();
  // Reached only once the pages are prepared, so after an earlier failure the received file stays
  // in the folder for as long as the folder is kept.
  fs::remove(recu);

  ordered_json reponse;
  reponse["job_id"] = job_id;
  reponse["zoom"] = ZOOM;
  reponse["ocr_used"] = pages.ocr_utilise;
  reponse["n_pages"] = n_pages;
  reponse["pages"] = std::move(pages.descriptions);
  reponse["items"] = ordered_json::array();
  for (const Item& item : travail.items) reponse["items"].push_back(item_vers_json(item));
  // A work file without a date answers null, so the key is there in both cases.
  reponse["saved_at"] = travail.saved_at ? ordered_json(*travail.saved_at) : ordered_json(nullptr);
  reponse["tailles"] = travail.tailles;
  if (travail.inspection.is_object()) reponse["inspection"] = travail.inspection;
  return reponse;
}

}  // namespace

// Two cleanups share the folder. Until `garder` is called, `DossierProvisoire` removes it on any
// exception; afterwards only a client that left makes it go, through the catch below. Any other
// failure of the preparation leaves it in place.
Reponse recevoir_travail(Contexte& contexte, Requete& requete) {
  const FormulaireEnvoi formulaire{".dorv", "Le fichier doit être un .dorv (travail enregistré).",
                                   FICHIER_TRAVAIL_RECU};
  Reception reception = recevoir_envoi(requete, contexte.reglages.jobs, formulaire);
  requete.job_id = reception.job_id;
  const std::string suivi = reception.champs.count("suivi") ? reception.champs["suivi"] : "";
  publier(suivi, 4, 8, "reception");
  FinDeProgression fin(suivi);
  try {
    return reponse_json(rouvrir(reception.dossier, reception.job_id,
                                reception.dossier / FICHIER_TRAVAIL_RECU, suivi,
                                contexte.reglages.ocr, requete.encore_voulu));
  } catch (const ClientParti&) {
    // Nobody will ever name this job: its half-prepared folder goes.
    std::error_code ignore;
    fs::remove_all(reception.dossier, ignore);
    // Thrown again so that the caller still learns that the client left.
    throw;
  }
}

}  // namespace dorvane::serveur
