// POST "/api/finalize" and GET "/api/download/{job_id}/{kind}".

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "server/emplois.hpp"
#include "server/livrables.hpp"
#include "server/reponses.hpp"
#include "server/routes.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {
namespace {

void telecharger(const ContexteP& contexte, const httplib::Request& req, httplib::Response& res) {
  const std::string job_id = parametre(req, 1);
  const std::string kind = parametre(req, 2);
  if (!id_job_valide(job_id) || (kind != "pdf" && kind != "xlsx" && kind != "dorv" && kind != "ctrl"))
    throw ErreurHttp(400, "Requête invalide.");
  auto fichier = fichier_a_telecharger(contexte->reglages.jobs / job_id, kind);
  if (!fichier) throw ErreurHttp(404, "Fichier introuvable.");
  res.set_content(lire_fichier(*fichier), type_de_media(kind));
  res.set_header("Content-Disposition", disposition_piece_jointe(fichier->filename().string()));
}

}  // namespace

void ajouter_routes_finalisation(httplib::Server& serveur, const ContexteP& contexte) {
  serveur.Get(R"(/api/download/(.*)/([^/]*))", [contexte](const httplib::Request& req, httplib::Response& res) {
    executer(res, [&] { telecharger(contexte, req, res); });
  });
}

}  // namespace dorvane::serveur
