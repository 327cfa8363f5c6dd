// GET "/api/progression/{cle}".

#include "server/routes.hpp"

#include "commun/erreurs.hpp"
#include "progression/progression.hpp"

namespace dorvane::serveur {

// The key is checked first, so `avancement_json` is called and its result dereferenced only for a
// key that passed.
Reponse avancement(Contexte&, Requete& requete) {
  const std::string cle = parametre(requete, 0);
  if (!cle_valide(cle)) throw ErreurHttp(400, "Clé invalide.");
  return reponse_json(*avancement_json(cle));
}

}  // namespace dorvane::serveur
