/*
 * Sets up and runs the local HTTP service. Settings, such as those `reglages_par_defaut` finds, go
 * to the `ServiceLocal` constructor, which has `routes_du_service` turn them into the table of
 * paths and handlers and gives that table to the server. The handlers reach the settings through
 * one shared `Contexte`, or take from it just the folder they need. The order counts: the
 * statistics and update modules are configured before the table is returned, and the server starts
 * last, once its port is recorded.
 */
#include "server/service.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "mise_a_jour/mise_a_jour.hpp"
#include "relecture/lectures.hpp"
#include "server/candidats_page.hpp"
#include "server/emplois.hpp"
#include "server/journal.hpp"
#include "server/lecture_cote.hpp"
#include "server/requetes.hpp"
#include "server/routes.hpp"
#include "server/transport.hpp"
#include "systeme/systeme.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

// Tries in turn the environment variable, an `app` folder beside the program, one a level higher,
// then the source tree. For /opt/d/bin/prog that means /opt/d/bin/app, then /opt/d/app. The path
// is made canonical first, so a symbolic link leads to the program's real folder. The first and
// last choices are returned without looking for `index.html`.
fs::path base_dir_par_defaut(const fs::path& executable) {
  // A variable that is set but empty counts as not set.
  if (const char* force = std::getenv("DORVANE_BASE_DIR"); force && *force) return force;
  std::error_code erreur;
  fs::path dossier = fs::weakly_canonical(executable, erreur).parent_path();
  for (const fs::path& candidat : {dossier / "app", dossier.parent_path() / "app"})
    if (fs::is_regular_file(candidat / "index.html", erreur)) return candidat;
  return fs::path(DORVANE_SOURCE_DIR) / "app";
}

// Fields not assigned here keep their defaults; a `journal` that is still empty is replaced by
// stderr in the `ServiceLocal` constructor.
ReglagesService reglages_par_defaut(const fs::path& executable) {
  ReglagesService reglages;
  reglages.base_dir = base_dir_par_defaut(executable);
  reglages.installe = programme_installe(executable);
  reglages.jobs = dossier_jobs_par_defaut();
  preparer_dossier_jobs(reglages.jobs);
  reglages.donnees = dossier_donnees_pret();
  return reglages;
}

// Does more than build a list: it also configures `telemetrie` and `mise_a_jour`, whose handlers
// call them without passing any settings.
std::vector<Route> routes_du_service(const ReglagesService& reglages) {
  // The statistics and the update check keep their files beside the service's.
  telemetrie::ReglagesStatistiques statistiques;
  statistiques.fichier = reglages.donnees / telemetrie::FICHIER;
  telemetrie::configurer(statistiques);
  mise_a_jour::ReglagesMaj maj = mise_a_jour::reglages_par_defaut();
  maj.fichier_etat = reglages.donnees / mise_a_jour::FICHIER_ETAT;
  maj.application_installee = reglages.installe;
  mise_a_jour::configurer(maj);
  // Holds its own copy of the settings, so the caller's may go away once the table is built.
  auto contexte = std::make_shared<Contexte>();
  contexte->reglages = reglages;
  // Wraps a plain handler function. The `shared_ptr` is captured by value, so the `Contexte` lives
  // as long as the last handler that uses it.
  const auto route = [contexte](Reponse (*gestion)(Contexte&, Requete&)) -> Gestionnaire {
    return [contexte, gestion](Requete& requete) { return gestion(*contexte, requete); };
  };
  // The same for handlers that take the JSON body with a schema. Progress tracking is off unless
  // the route names another `Suivi`.
  const auto json_ = [contexte](const Schema& schema,
                                ordered_json (*executer)(Contexte&, const json&),
                                Suivi suivi = Suivi::aucun) {
    return route_json(
        schema,
        [contexte, executer](Requete&, const json& corps) { return executer(*contexte, corps); },
        suivi);
  };
  // `moteur` is made once, when the table is built, and then serves each reading request.
  const auto lire = [contexte, moteur = verification_moteur(reglages.ocr)](Requete&,
                                                                           const json& corps) {
    return lire_cote(contexte->reglages.jobs, corps, moteur);
  };
  const auto parse = [](Requete&, const json& corps) { return interpreter_textes(corps); };
  const auto candidats = [contexte](Requete&, const json& corps) {
    return chercher_candidats_job(contexte->reglages.jobs, corps);
  };
  // The groups of a pattern are what `parametre` numbers from 0. `(.*)` is greedy and accepts
  // slashes: /api/image/a/b/3 gives "a/b" and "3", and it is up to the handler to refuse such an
  // id. The handlers that receive an uploaded file are registered with `Corps::flux`.
  return {
      {"GET", "/", Corps::entier, route(page_d_accueil)},
      {"POST", "/api/load", Corps::flux, route(charger_plan)},
      {"GET", R"(/api/image/(.*)/([^/]*))", Corps::entier, route(image_de_page)},
      {"GET", R"(/api/tuile/(.*)/([^/]*))", Corps::entier, route(tuile_de_page)},
      // Plain names only, so that nothing outside the interface's folder can be named.
      {"GET", R"(/app/([A-Za-z0-9_]+)\.(js|css))", Corps::entier, route(fichier_interface)},
      {"GET", R"(/api/progression/([^/]*))", Corps::entier, route(avancement)},
      {"POST", "/api/lire", Corps::en_json, route_json(SCHEMA_LIRE_IN, lire)},
      {"POST", "/api/parse", Corps::en_json, route_json(SCHEMA_PARSE_IN, parse)},
      {"POST", "/api/candidats", Corps::en_json,
       route_json(SCHEMA_CANDIDATS_IN, candidats, Suivi::termine)},
      {"POST", "/api/disposition", Corps::en_json, json_(SCHEMA_DISPO_IN, disposition)},
      {"POST", "/api/finalize", Corps::en_json,
       json_(SCHEMA_FINALIZE_IN, finaliser, Suivi::termine)},
      {"GET", R"(/api/download/(.*)/([^/]*))", Corps::entier, route(telecharger)},
      {"POST", "/api/save", Corps::en_json, json_(SCHEMA_FINALIZE_IN, enregistrer)},
      {"POST", "/api/reopen", Corps::flux, route(recevoir_travail)},
      {"POST", "/api/control-report", Corps::en_json,
       json_(SCHEMA_CONTROL_IN, rapport_controle, Suivi::termine)},
      {"POST", "/api/revision", Corps::en_json, json_(SCHEMA_REVISION_IN, reporter_revision)},
      {"POST", "/api/mesures", Corps::flux, route(importer_mesures)},
      {"GET", "/api/prefs", Corps::entier, route(prefs_lire)},
      {"POST", "/api/prefs", Corps::en_json, route(prefs_ecrire)},
      {"POST", "/api/logo", Corps::flux, route(logo_enregistrer)},
      {"GET", "/api/logo", Corps::entier, route(logo_lire)},
      {"DELETE", "/api/logo", Corps::entier, route(logo_supprimer)},
      {"GET", "/api/logo-etat", Corps::entier, route(logo_etat)},
      {"GET", "/api/stats-accord", Corps::entier, route(stats_accord_lire)},
      {"POST", "/api/stats-accord", Corps::en_json, json_(SCHEMA_ACCORD, stats_accord_ecrire)},
      {"GET", "/api/maj", Corps::entier, route(maj_verifier)},
      {"POST", "/api/maj/ignorer", Corps::en_json, route(maj_ignorer)},
      // Takes no body: the Host and Origin checks are what guard it.
      {"POST", "/api/maj/installer", Corps::entier, route(maj_installer)},
      {"GET", "/api/maj/progression", Corps::entier, route(maj_progression)},
  };
}

ServiceLocal::ServiceLocal(const ReglagesService& reglages, int port) {
  fichiers_prives_au_processus();
  // The reading pool's threads exist before the first click.
  relecture::lectures();
  const SortieJournal journal =
      reglages.journal ? reglages.journal : SortieJournal(ecrire_sur_stderr);
  serveur_ = std::make_unique<ServeurHttp>(routes_du_service(reglages), journal,
                                           journal_detaille(), port);
  // Read back from the server, not copied from the argument, so `adresse` names the port the
  // server reports even when the two differ.
  port_ = serveur_->port();
  serveur_->demarrer();
}

// Also runs after an explicit `arreter`; `serveur_` stays set, so the server's own `arreter` has
// to accept a second call.
ServiceLocal::~ServiceLocal() { arreter(); }

void ServiceLocal::arreter() {
  if (serveur_) serveur_->arreter();
}

std::string ServiceLocal::adresse() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace dorvane::serveur
