#include "server/service.hpp"

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "server/emplois.hpp"
#include "server/routes.hpp"
#include "systeme/systeme.hpp"

namespace fs = std::filesystem;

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
  reglages.jobs = dossier_jobs_par_defaut();
  std::error_code ignore;
  fs::create_directory(reglages.jobs, ignore);
  reglages.donnees = dossier_donnees_pret();
  return reglages;
}

std::unique_ptr<httplib::Server> creer_serveur(const ReglagesService& reglages) {
  auto serveur = std::make_unique<httplib::Server>();
  // Idle keep-alive connections hold pool threads (a web view opens several).
  serveur->new_task_queue = [] { return new httplib::ThreadPool(16); };
  serveur->set_keep_alive_timeout(2);
  serveur->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      const char* message = res.status == 404 ? "Not Found" : "Erreur.";
      res.set_content(nlohmann::json({{"detail", message}}).dump(), "application/json");
    }
  });
  auto contexte = std::make_shared<Contexte>();
  contexte->reglages = reglages;
  ajouter_routes_plan(*serveur, contexte);
  ajouter_routes_progression(*serveur, contexte);
  ajouter_routes_lecture(*serveur, contexte);
  ajouter_routes_disposition(*serveur, contexte);
  ajouter_routes_finalisation(*serveur, contexte);
  ajouter_routes_travail(*serveur, contexte);
  ajouter_routes_controle(*serveur, contexte);
  return serveur;
}

ServiceLocal::ServiceLocal(const ReglagesService& reglages, int port) : serveur_(creer_serveur(reglages)) {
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
