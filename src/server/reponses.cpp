/*
 * Turns what a route returns or throws into a JSON answer. executer runs the route body, which
 * writes its own success through repondre_json; an exception is caught and written through that
 * same function as an object with "detail". The path helpers read the groups captured by the
 * route's regular expression. entier_de_chemin signals a bad number by throwing, so it belongs
 * inside a body run by executer to reach the client as a 422.
 */
#include "server/reponses.hpp"

#include <charconv>

#include "commun/erreurs.hpp"
#include "server/champs.hpp"

namespace dorvane::serveur {

void repondre_json(httplib::Response& res, const nlohmann::ordered_json& corps, int status) {
  res.status = status;
  res.set_content(corps.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  "application/json");
}

void repondre_json(httplib::Response& res, const nlohmann::json& corps, int status) {
  res.status = status;
  res.set_content(corps.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void executer(httplib::Response& res, const std::function<void()>& route) {
  try {
    route();
  } catch (const ErreurHttp& refus) {
    nlohmann::json corps = {{"detail", refus.detail}};
    repondre_json(res, corps, refus.status);
  } catch (...) {
    nlohmann::json corps = {{"detail", "Erreur interne du serveur."}};
    repondre_json(res, corps, 500);
  }
}

std::string suivi_du_corps(const nlohmann::json& document) {
  if (document.is_object() && document.contains("suivi") && document["suivi"].is_string())
    return document["suivi"];
  return "";
}

std::string parametre(const httplib::Request& req, size_t index) {
  return index < req.matches.size() ? std::string(req.matches[index]) : std::string();
}

long long entier_de_chemin(const httplib::Request& req, size_t index, const std::string& nom) {
  const std::string texte = parametre(req, index);
  long long valeur = 0;
  // from_chars stops at the first character it cannot use: "12a" gives 12 with fin on the "a",
  // hence the test that fin reached the end. A number too large for long long is reported through
  // erreur.
  auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
  if (texte.empty() || erreur != std::errc() || fin != texte.data() + texte.size())
    refuser_champ({"path", nom}, "Input should be a valid integer", "int_parsing");
  return valeur;
}

}  // namespace dorvane::serveur
