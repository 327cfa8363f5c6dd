// POST "/api/disposition": the layout of a page's balloons for the screen.

#include "server/routes.hpp"

#include "commun/erreurs.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/requete_disposition.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

// bbox must hold four numbers. bulle and note_pos may be null, their default, and this table fixes
// no length for them.
const Schema SCHEMA_DISPO_ITEM = {
    {"bbox", Genre::nombres, true, nullptr, false, nullptr, 4},
    {"num", Genre::entier, true},
    {"note", Genre::texte, false, ""},
    {"bulle", Genre::nombres, false, nullptr, true},
    {"note_pos", Genre::nombres, false, nullptr, true},
    {"rot", Genre::nombre, false, 0.0, false, nullptr, 0, ROT_MAX},
};

}  // namespace

const Schema SCHEMA_DISPO_IN = {
    {"job_id", Genre::texte, true},
    {"page", Genre::entier, false, 0},
    {"items", Genre::objets, true, nullptr, false, &SCHEMA_DISPO_ITEM},
    {"taille_num", Genre::nombre, false, 14},
    {"taille_note", Genre::nombre, false, 8},
};

ordered_json disposition(Contexte& contexte, const json& requete) {
  std::vector<Repere> reperes;
  // Reading order is kept, so entry i of the answer's "dispo" belongs to entry i of the request's
  // items.
  for (const json& item : requete["items"]) reperes.push_back(item.get<Repere>());
  const std::string job_id = requete["job_id"];
  // Both sizes are handed over as raw JSON because repondre_disposition limits them itself through
  // taille_texte: a request for 50 in taille_num is laid out at 30, not refused.
  return repondre_disposition(contexte.tailles_page, dossier_du_job(contexte.reglages.jobs, job_id), job_id,
                              requete["page"].get<long long>(), reperes, requete["taille_num"],
                              requete["taille_note"]);
}

}  // namespace dorvane::serveur
