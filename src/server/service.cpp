#include "server/service.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "mise_a_jour/mise_a_jour.hpp"
#include "relecture/lectures.hpp"
#include "server/emplois.hpp"
#include "server/journal.hpp"
#include "server/lecture_cote.hpp"
#include "server/requetes.hpp"
#include "server/routes.hpp"
#include "systeme/systeme.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

fs::path base_dir_par_defaut(const fs::path& executable) {
  if (const char* force = std::getenv("DORVANE_BASE_DIR"); force && *force) return force;
  std::error_code erreur;
  fs::path dossier = fs::weakly_canonical(executable, erreur).parent_path();
  for (const fs::path& candidat : {dossier / "app", dossier.parent_path() / "app"})
    if (fs::is_regular_file(candidat / "index.html", erreur)) return candidat;
  return fs::path(DORVANE_SOURCE_DIR) / "app";
}

ReglagesService reglages_par_defaut(const fs::path& executable) {
  ReglagesService reglages;
  reglages.base_dir = base_dir_par_defaut(executable);
  reglages.installe = programme_installe(executable);
  reglages.jobs = dossier_jobs_par_defaut();
  preparer_dossier_jobs(reglages.jobs);
  reglages.donnees = dossier_donnees_pret();
  return reglages;
}

std::vector<Route> routes_du_service(const ReglagesService& reglages) {
  // The statistics and the update check keep their files beside the service's.
  telemetrie::ReglagesStatistiques statistiques;
  statistiques.fichier = reglages.donnees / telemetrie::FICHIER;
  telemetrie::configurer(statistiques);
  mise_a_jour::ReglagesMaj maj = mise_a_jour::reglages_par_defaut();
  maj.fichier_etat = reglages.donnees / mise_a_jour::FICHIER_ETAT;
  maj.application_installee = reglages.installe;
  mise_a_jour::configurer(maj);
  auto contexte = std::make_shared<Contexte>();
  contexte->reglages = reglages;
  const auto route = [contexte](Reponse (*gestion)(Contexte&, Requete&)) -> Gestionnaire {
    return [contexte, gestion](Requete& requete) { return gestion(*contexte, requete); };
  };
  const auto json_ = [contexte](const Schema& schema,
                                ordered_json (*executer)(Contexte&, const json&),
                                Suivi suivi = Suivi::aucun) {
    return route_json(
        schema,
        [contexte, executer](Requete&, const json& corps) { return executer(*contexte, corps); },
        suivi);
  };
  const auto lire = [contexte, moteur = verification_moteur(reglages.ocr)](Requete&,
                                                                           const json& corps) {
    return lire_cote(contexte->reglages.jobs, corps, moteur);
  };
  const auto parse = [](Requete&, const json& corps) { return interpreter_textes(corps); };
  return {
      {"GET", "/", Corps::entier, route(page_d_accueil)},
      {"POST", "/api/load", Corps::flux, route(charger_plan)},
      {"GET", R"(/api/image/(.*)/([^/]*))", Corps::entier, route(image_de_page)},
      {"GET", R"(/api/tuile/(.*)/([^/]*))", Corps::entier, route(tuile_de_page)},
      // Plain names only, so that nothing outside the interface's folder can be named.
      {"GET", R"(/app/([A-Za-z0-9_]+)\.(js|css))", Corps::entier, route(fichier_interface)},
      {"GET", R"(/api/progression/([^/]*))", Corps::entier, route(avancement)},
      {"POST", "/api/lire", Corps::entier, route_json(SCHEMA_LIRE_IN, lire)},
      {"POST", "/api/parse", Corps::entier, route_json(SCHEMA_PARSE_IN, parse)},
      {"POST", "/api/disposition", Corps::entier, json_(SCHEMA_DISPO_IN, disposition)},
      {"POST", "/api/finalize", Corps::entier,
       json_(SCHEMA_FINALIZE_IN, finaliser, Suivi::termine)},
      {"GET", R"(/api/download/(.*)/([^/]*))", Corps::entier, route(telecharger)},
      {"POST", "/api/save", Corps::entier, json_(SCHEMA_FINALIZE_IN, enregistrer)},
      {"POST", "/api/reopen", Corps::flux, route(recevoir_travail)},
      {"POST", "/api/control-report", Corps::entier,
       json_(SCHEMA_CONTROL_IN, rapport_controle, Suivi::termine)},
      {"GET", "/api/prefs", Corps::entier, route(prefs_lire)},
      {"POST", "/api/prefs", Corps::entier, route(prefs_ecrire)},
      {"POST", "/api/logo", Corps::flux, route(logo_enregistrer)},
      {"GET", "/api/logo", Corps::entier, route(logo_lire)},
      {"DELETE", "/api/logo", Corps::entier, route(logo_supprimer)},
      {"GET", "/api/logo-etat", Corps::entier, route(logo_etat)},
      {"GET", "/api/stats-accord", Corps::entier, route(stats_accord_lire)},
      {"POST", "/api/stats-accord", Corps::entier, json_(SCHEMA_ACCORD, stats_accord_ecrire)},
      {"GET", "/api/maj", Corps::entier, route(maj_verifier)},
      {"POST", "/api/maj/ignorer", Corps::entier, route(maj_ignorer)},
      {"POST", "/api/maj/installer", Corps::entier, route(maj_installer)},
      {"GET", "/api/maj/progression", Corps::entier, route(maj_progression)},
  };
}

namespace {

// ---- cpp-httplib as the transport: its records turned into ours and back.

Requete requete_de(const httplib::Request& req) {
  Requete requete;
  requete.methode = req.method;
  requete.chemin = req.path;
  for (std::size_t i = 1; i < req.matches.size(); ++i)
    requete.parametres.emplace_back(req.matches[i]);
  for (const auto& [nom, valeur] : req.params) requete.requete_texte.emplace(nom, valeur);
  return requete;
}

void appliquer(const Reponse& reponse, httplib::Response& res) {
  res.status = reponse.status;
  for (const auto& [nom, valeur] : reponse.entetes) res.set_header(nom, valeur);
  res.set_content(reponse.corps, reponse.type);
}

void brancher(httplib::Server& serveur, const Route& route, const SortieJournal& journal,
              bool detaille) {
  if (route.corps == Corps::flux) {
    serveur.Post(
        route.motif, [route, journal, detaille](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& lecteur) {
          // The unread rest of a refused upload must not be parsed as further requests.
          res.set_header("Connection", "close");
          Requete requete = requete_de(req);
          requete.multipart = req.is_multipart_form_data();
          requete.lire_parties = [&lecteur](const RecepteurEntete& entete,
                                            const RecepteurDonnees& donnees) {
            return lecteur(
                [&](const httplib::MultipartFormData& partie) {
                  return entete(EntetePartie{partie.name, partie.filename});
                },
                [&](const char* octets, std::size_t taille) { return donnees(octets, taille); });
          };
          requete.lire_corps = [&lecteur](const RecepteurDonnees& donnees) {
            return lecteur(
                [&](const char* octets, std::size_t taille) { return donnees(octets, taille); });
          };
          appliquer(servir(route.gestionnaire, requete, journal, detaille), res);
        });
    return;
  }
  const auto gestion = [route, journal, detaille](const httplib::Request& req,
                                                  httplib::Response& res) {
    Requete requete = requete_de(req);
    requete.corps = req.body;
    appliquer(servir(route.gestionnaire, requete, journal, detaille), res);
  };
  if (route.methode == "GET") {
    serveur.Get(route.motif, gestion);
  } else if (route.methode == "DELETE") {
    serveur.Delete(route.motif, gestion);
  } else {
    serveur.Post(route.motif, gestion);
  }
}

}  // namespace

std::unique_ptr<httplib::Server> creer_serveur(const ReglagesService& reglages) {
  auto serveur = std::make_unique<httplib::Server>();
  // Idle keep-alive connections hold pool threads (a web view opens several).
  serveur->new_task_queue = [] { return new httplib::ThreadPool(16); };
  serveur->set_keep_alive_timeout(2);
  const SortieJournal journal =
      reglages.journal ? reglages.journal : SortieJournal(ecrire_sur_stderr);
  const bool detaille = journal_detaille();
  // Answers the transport gives itself (no route for the path, a malformed
  // request) have no body yet; the routes' own refusals are logged by servir.
  serveur->set_error_handler([journal](const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty()) {
      const char* message = res.status == 404 ? "Not Found" : "Erreur.";
      res.set_content(nlohmann::json({{"detail", message}}).dump(), "application/json");
      Reponse reponse;
      reponse.status = res.status;
      if (const auto ligne = ligne_journal(requete_de(req), reponse, std::time(nullptr), false))
        journal(*ligne);
    }
  });
  // The reading pool's threads exist before the first click.
  relecture::lectures();
  for (const Route& route : routes_du_service(reglages))
    brancher(*serveur, route, journal, detaille);
  return serveur;
}

ServiceLocal::ServiceLocal(const ReglagesService& reglages, int port)
    : serveur_(creer_serveur(reglages)) {
  fichiers_prives_au_processus();
  port_ = port > 0 ? (serveur_->bind_to_port("127.0.0.1", port) ? port : -1)
                   : serveur_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
  fil_ = std::thread([this] { serveur_->listen_after_bind(); });
  // stop() only ends a server whose loop already runs: a stop right after the
  // start would otherwise leave the loop running and the join waiting forever.
  for (int attente = 0; attente < 10000 && !serveur_->is_running(); ++attente)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServiceLocal::~ServiceLocal() { arreter(); }

void ServiceLocal::arreter() {
  if (fil_.joinable()) {
    serveur_->stop();
    fil_.join();
  }
}

std::string ServiceLocal::adresse() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace dorvane::serveur
