#pragma once
// The handlers of the service's routes, by subject; the route table of
// service.cpp puts each on its method and path.

#include <memory>
#include <nlohmann/json.hpp>

#include "server/champs.hpp"
#include "server/http.hpp"
#include "server/requete_disposition.hpp"
#include "server/service.hpp"

namespace dorvane::serveur {

// What every route may use: the settings and the few shared records.
struct Contexte {
  ReglagesService reglages;
  CacheTaillesPage tailles_page;  // of the layout endpoint
};

// The bodies of the JSON routes.
extern const Schema SCHEMA_DISPO_IN;     // POST "/api/disposition"
extern const Schema SCHEMA_CONTROL_IN;   // POST "/api/control-report"
extern const Schema SCHEMA_ACCORD;       // POST "/api/stats-accord"
extern const Schema SCHEMA_REVISION_IN;  // POST "/api/revision"

// GET "/": the interface's page.
Reponse page_d_accueil(Contexte& contexte, Requete& requete);
// POST "/api/load" (streamed): the upload of a drawing and its opening.
Reponse charger_plan(Contexte& contexte, Requete& requete);
// GET "/api/image/{job_id}/{pno}": a page image.
Reponse image_de_page(Contexte& contexte, Requete& requete);
// GET "/app/{name}.js" and "/app/{name}.css": the interface's scripts and
// styles beside "index.html" ("i18n.js" among them), 404 "Introuvable." when absent.
Reponse fichier_interface(Contexte& contexte, Requete& requete);
// GET "/api/tuile/{job_id}/{pno}?z=&x=&y=&w=&h=": a box of a page at any zoom.
Reponse tuile_de_page(Contexte& contexte, Requete& requete);
// GET "/api/progression/{cle}".
Reponse avancement(Contexte& contexte, Requete& requete);
// POST "/api/disposition": the layout of a page's balloons for the screen.
nlohmann::ordered_json disposition(Contexte& contexte, const nlohmann::json& requete);
// POST "/api/finalize": the ballooned PDF and the workbook.
nlohmann::ordered_json finaliser(Contexte& contexte, const nlohmann::json& requete);
// GET "/api/download/{job_id}/{kind}".
Reponse telecharger(Contexte& contexte, Requete& requete);
// POST "/api/save": the work file.
nlohmann::ordered_json enregistrer(Contexte& contexte, const nlohmann::json& requete);
// POST "/api/reopen" (streamed): a saved work file opened as a new job.
Reponse recevoir_travail(Contexte& contexte, Requete& requete);
// POST "/api/control-report": the control report workbook.
nlohmann::ordered_json rapport_controle(Contexte& contexte, const nlohmann::json& requete);

// POST "/api/revision": the balloons of the previous revision's job
// (`ancien_job_id`, a reopened work file) carried onto the new revision's job
// (`job_id`), each tagged "inchange", "deplace", "modifie" or "introuvable",
// with the change list "{stem}_REVISION.csv" written into the new job
// (download kind "revision"). Throws ErreurHttp 404 for either job, 422 when
// an item's page is missing from the old job.
nlohmann::ordered_json reporter_revision(Contexte& contexte, const nlohmann::json& requete);
// POST "/api/mesures" (streamed): a measurement report (CSV or XLSX, `file`)
// read for `job_id` through the columns `colonne_num` and `colonne_mesure`
// (header names; proposed from the headers when absent) against the balloon
// numbers `nums` (a JSON array).
Reponse importer_mesures(Contexte& contexte, Requete& requete);

// The workstation (routes_poste.cpp): GET and POST "/api/prefs"; POST, GET and
// DELETE "/api/logo", GET "/api/logo-etat"; GET and POST "/api/stats-accord";
// GET "/api/maj", POST "/api/maj/ignorer", POST "/api/maj/installer",
// GET "/api/maj/progression".
Reponse prefs_lire(Contexte& contexte, Requete& requete);
Reponse prefs_ecrire(Contexte& contexte, Requete& requete);
Reponse logo_enregistrer(Contexte& contexte, Requete& requete);  // streamed
Reponse logo_lire(Contexte& contexte, Requete& requete);
Reponse logo_supprimer(Contexte& contexte, Requete& requete);
Reponse logo_etat(Contexte& contexte, Requete& requete);
Reponse stats_accord_lire(Contexte& contexte, Requete& requete);
nlohmann::ordered_json stats_accord_ecrire(Contexte& contexte, const nlohmann::json& requete);
Reponse maj_verifier(Contexte& contexte, Requete& requete);
Reponse maj_ignorer(Contexte& contexte, Requete& requete);
Reponse maj_installer(Contexte& contexte, Requete& requete);
Reponse maj_progression(Contexte& contexte, Requete& requete);

}  // namespace dorvane::serveur
