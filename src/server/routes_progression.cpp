// GET "/api/progression/{cle}".

#include "commun/erreurs.hpp"
#include "progression/progression.hpp"
#include "server/reponses.hpp"
#include "server/routes.hpp"

namespace dorvane::serveur {

void ajouter_routes_progression(httplib::Server& serveur, const ContexteP&) {
  serveur.Get(R"(/api/progression/([^/]*))", [](const httplib::Request& req, httplib::Response& res) {
    executer(res, [&] {
      const std::string cle = parametre(req, 1);
      if (!cle_valide(cle)) throw ErreurHttp(400, "Clé invalide.");
      repondre_json(res, *avancement_json(cle));
    });
  });
}

}  // namespace dorvane::serveur
