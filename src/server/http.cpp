#include "server/http.hpp"

#include <exception>

#include "commun/erreurs.hpp"
#include "commun/memoire.hpp"
#include "commun/nombres.hpp"
#include "server/fin_de_progression.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

// The progress key of a JSON body, read before validation so that a refused
// request still ends its progress; "" when there is none.
std::string suivi_du_corps(const json& document) {
  if (document.is_object() && document.contains("suivi") && document["suivi"].is_string())
    return document["suivi"];
  return "";
}

// The body of a JSON route parsed once, the one reader of JSON bodies: 413
// past CORPS_JSON_MAX_OCTETS (never parsed), a discarded value when it is not
// JSON (refused by exiger_json once the caller has read what it needs).
json document_du_corps(const Requete& requete) {
  if (requete.corps.size() > CORPS_JSON_MAX_OCTETS)
    throw ErreurHttp(413, MESSAGE_REQUETE_TROP_GROSSE);
  return json::parse(requete.corps, nullptr, false);
}

}  // namespace

Reponse reponse_json(const ordered_json& corps, int status) {
  Reponse reponse;
  reponse.status = status;
  reponse.corps = corps.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return reponse;
}

Reponse traiter(const Gestionnaire& gestionnaire, Requete& requete) {
  // A large save or finalisation frees gigabytes that the allocator would keep.
  struct RendreMemoire {
    ~RendreMemoire() { rendre_memoire_liberee(MEMOIRE_A_RENDRE); }
  } rendre;
  try {
    return gestionnaire(requete);
  } catch (const ErreurHttp& refus) {
    Reponse reponse = reponse_json(ordered_json{{"detail", refus.detail}}, refus.status);
    if (refus.detail.is_string()) reponse.message = refus.detail.get<std::string>();
    return reponse;
  } catch (const json::exception& e) {
    // A parser's message quotes the bytes it last read: the log keeps its kind
    // and place only, never the content of a file.
    Reponse reponse = reponse_json(ordered_json{{"detail", "Erreur interne du serveur."}}, 500);
    reponse.message = "JSON error " + std::to_string(e.id);
    if (const auto* analyse = dynamic_cast<const json::parse_error*>(&e))
      reponse.message += " at byte " + std::to_string(analyse->byte);
    return reponse;
  } catch (const std::exception& e) {
    Reponse reponse = reponse_json(ordered_json{{"detail", "Erreur interne du serveur."}}, 500);
    reponse.message = e.what();
    return reponse;
  } catch (...) {
    return reponse_json(ordered_json{{"detail", "Erreur interne du serveur."}}, 500);
  }
}

Gestionnaire route_json(const Schema& schema,
                        std::function<ordered_json(Requete&, const json&)> executer, Suivi suivi) {
  return [&schema, executer = std::move(executer), suivi](Requete& requete) {
    const json document = document_du_corps(requete);
    FinDeProgression fin(suivi == Suivi::termine ? suivi_du_corps(document) : std::string());
    const json valide = valider(exiger_json(document), schema);
    if (const auto job = valide.find("job_id"); job != valide.end() && job->is_string())
      requete.job_id = job->get<std::string>();
    return reponse_json(executer(requete, valide));
  };
}

json objet_du_corps(const Requete& requete) {
  const json document = document_du_corps(requete);
  valider(exiger_json(document), Schema{});
  return document;
}

std::string parametre(const Requete& requete, std::size_t index) {
  return index < requete.parametres.size() ? requete.parametres[index] : std::string();
}

long long entier_de_chemin(const Requete& requete, std::size_t index, const std::string& nom) {
  const std::string texte = parametre(requete, index);
  const std::optional<std::int64_t> valeur = lire_entier(texte, {});
  if (!valeur) refuser_champ({"path", nom}, "Input should be a valid integer", "int_parsing");
  return *valeur;
}

}  // namespace dorvane::serveur
