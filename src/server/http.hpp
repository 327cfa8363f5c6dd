#pragma once
// A request and its answer as the routes see them, whatever transport carries
// them: a route is a function from a Requete to a Reponse, and the transport
// (service.cpp) only turns its own records into these and back.

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "server/champs.hpp"

namespace dorvane::serveur {

// One part of a multipart form, as its header announces it.
struct EntetePartie {
  std::string nom;          // the field name
  std::string nom_fichier;  // the client file name, "" for a plain field
};
// Receivers of a streamed body; returning false stops the reading.
using RecepteurEntete = std::function<bool(const EntetePartie&)>;
using RecepteurDonnees = std::function<bool(const char*, std::size_t)>;

struct Requete {
  std::string methode;                  // "GET", "POST"
  std::string chemin;                   // the path, without the query
  std::vector<std::string> parametres;  // the groups of the route's path pattern, in order
  std::map<std::string, std::string> requete_texte;  // the query parameters, decoded
  std::string corps;                    // the whole body (routes whose body is not streamed)
  // Streamed routes only: whether the body is a multipart form, and its reading,
  // piece by piece: each part's header then its data; a plain body as data only.
  bool multipart = false;
  std::function<bool(const RecepteurEntete&, const RecepteurDonnees&)> lire_parties;
  std::function<bool(const RecepteurDonnees&)> lire_corps;
  std::string job_id;  // set by the route once it knows its job: named in the service log
  // True while the client that sent the request still waits for its answer;
  // empty when the transport cannot tell (then it is taken as true).
  std::function<bool()> encore_voulu;
};

struct Reponse {
  int status = 200;
  std::string corps;
  std::string type = "application/json";
  std::vector<std::pair<std::string, std::string>> entetes;
  std::string message;  // a failure's own message: for the service log, never sent
};

using Gestionnaire = std::function<Reponse(Requete&)>;

// How a route receives its body.
enum class Corps {
  entier,  // read whole before the handler (at most CORPS_JSON_MAX_OCTETS), any media type
  en_json,  // the same, and the media type must be application/json (415 otherwise)
  flux,    // an upload, received whole by the transport, then streamed to the handler
};

// One line of the route table.
struct Route {
  std::string methode;  // "GET", "POST" or "DELETE"
  std::string motif;    // a regular expression over the whole path; its groups are the parameters
  Corps corps;
  Gestionnaire gestionnaire;
};

// A JSON answer; invalid UTF-8 in texts is replaced, never a failure.
Reponse reponse_json(const nlohmann::ordered_json& corps, int status = 200);

// The resident size past which memory freed by a request goes back to the
// system once it is answered: the service idles far below it.
inline constexpr std::size_t MEMOIRE_A_RENDRE = 256u * 1024 * 1024;

// Runs a route: ErreurHttp becomes its status with {"detail": ...}; any other
// failure becomes 500 {"detail": "Erreur interne du serveur."}, its message
// kept in Reponse::message (for a JSON failure only its kind and byte offset).
// Then memory is given back when the process holds more than MEMOIRE_A_RENDRE.
Reponse traiter(const Gestionnaire& gestionnaire, Requete& requete);

// Whether a JSON route ends the progress named by the body's "suivi" member on
// every way out, refusals included (the key is read before validation).
enum class Suivi { aucun, termine };

// The handler of a JSON POST route: the body parsed once (413 past
// CORPS_JSON_MAX_OCTETS, unparsed; 422 when it is not JSON), validated against
// `schema` (422), run by `executer`, answered as JSON.
Gestionnaire route_json(
    const Schema& schema,
    std::function<nlohmann::ordered_json(Requete&, const nlohmann::json&)> executer,
    Suivi suivi = Suivi::aucun);

// The body of a route that takes any JSON object, whatever members it holds:
// refused as route_json refuses a body (413, 422), not validated further.
nlohmann::json objet_du_corps(const Requete& requete);

// A path parameter; "" when the pattern has no such group.
std::string parametre(const Requete& requete, std::size_t index);

// An integer path parameter; 422 naming `nom` when it is not one.
long long entier_de_chemin(const Requete& requete, std::size_t index, const std::string& nom);

}  // namespace dorvane::serveur
