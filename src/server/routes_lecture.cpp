// POST "/api/lire" and POST "/api/parse".

#include "server/lecture_cote.hpp"
#include "server/reponses.hpp"
#include "server/routes.hpp"

namespace dorvane::serveur {

void ajouter_routes_lecture(httplib::Server& serveur, const ContexteP& contexte) {
  serveur.Post("/api/lire", [contexte](const httplib::Request& req, httplib::Response& res) {
    // Validation happens inside executer, so a refused body gets the usual error answer. The inner
    // lambda may capture by reference because executer runs it before returning; the outer one
    // keeps its own copy of contexte for later requests.
    executer(res, [&] {
      repondre_json(res, lire_cote(contexte->reglages.jobs, valider_corps(req.body, SCHEMA_LIRE_IN)));
    });
  });
  serveur.Post("/api/parse", [](const httplib::Request& req, httplib::Response& res) {
    executer(res, [&] { repondre_json(res, interpreter_textes(valider_corps(req.body, SCHEMA_PARSE_IN))); });
  });
}

}  // namespace dorvane::serveur
