#include "server/champs.hpp"

#include <cctype>
#include <cmath>

#include "commun/erreurs.hpp"

namespace dorvane::serveur {
namespace {

struct Faute {
  json chemin;
  std::string message;
  std::string type;
};

json faute_vers_json(const Faute& faute) {
  json entree = json::object();
  entree["loc"] = faute.chemin;
  entree["msg"] = faute.message;
  entree["type"] = faute.type;
  return entree;
}

bool est_entier(const json& v) {
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) {
    double x = v.get<double>();
    return std::isfinite(x) && std::floor(x) == x && std::fabs(x) < 9.0e15;
  }
  return false;
}

// `chemin` is the location of `valeur`, extended while descending and restored
// after: it is copied only into a fault.
json controler_objet(const json& valeur, const Schema& schema, json& chemin,
                     std::vector<Faute>& fautes);

void descendre(json& chemin, json partie) { chemin.push_back(std::move(partie)); }
void remonter(json& chemin) { chemin.erase(chemin.size() - 1); }

// Checks one present value; returns the value to keep (integers normalised).
json controler_valeur(const json& valeur, const Champ& champ, json& chemin,
                      std::vector<Faute>& fautes) {
  if (valeur.is_null()) {
    if (champ.nullable) return nullptr;
    fautes.push_back({chemin, "Input should not be null", "null_type"});
    return nullptr;
  }
  switch (champ.genre) {
    case Genre::texte:
      if (valeur.is_string()) return valeur;
      fautes.push_back({chemin, "Input should be a valid string", "string_type"});
      return nullptr;
    case Genre::entier:
      if (est_entier(valeur))
        return valeur.is_number_integer() ? valeur : json(static_cast<long long>(valeur.get<double>()));
      fautes.push_back({chemin, "Input should be a valid integer", "int_type"});
      return nullptr;
    case Genre::nombre:
      if (valeur.is_number()) return valeur;
      fautes.push_back({chemin, "Input should be a valid number", "float_type"});
      return nullptr;
    case Genre::booleen:
      if (valeur.is_boolean()) return valeur;
      fautes.push_back({chemin, "Input should be a valid boolean", "bool_type"});
      return nullptr;
    case Genre::texte_ou_nombre:
      if (valeur.is_string() || valeur.is_number()) return valeur;
      fautes.push_back({chemin, "Input should be a valid string or number", "union_type"});
      return nullptr;
    case Genre::nombres:
    case Genre::textes: {
      if (!valeur.is_array()) {
        fautes.push_back({chemin, "Input should be a valid list", "list_type"});
        return nullptr;
      }
      if (champ.longueur != 0 && valeur.size() != champ.longueur) {
        fautes.push_back({chemin, "List should have " + std::to_string(champ.longueur) + " items", "list_length"});
        return nullptr;
      }
      bool nombres = champ.genre == Genre::nombres;
      for (size_t i = 0; i < valeur.size(); ++i) {
        const json& element = valeur[i];
        if (nombres ? element.is_number() : element.is_string()) continue;
        descendre(chemin, i);
        fautes.push_back({chemin, nombres ? "Input should be a valid number" : "Input should be a valid string",
                          nombres ? "float_type" : "string_type"});
        remonter(chemin);
      }
      return valeur;
    }
    case Genre::objet:
      return controler_objet(valeur, *champ.sous_champs, chemin, fautes);
    case Genre::objet_libre:
      if (valeur.is_object()) return valeur;
      fautes.push_back({chemin, "Input should be a valid dictionary or object", "model_type"});
      return nullptr;
    case Genre::objets: {
      if (!valeur.is_array()) {
        fautes.push_back({chemin, "Input should be a valid list", "list_type"});
        return nullptr;
      }
      json liste = json::array();
      for (size_t i = 0; i < valeur.size(); ++i) {
        descendre(chemin, i);
        liste.push_back(controler_objet(valeur[i], *champ.sous_champs, chemin, fautes));
        remonter(chemin);
      }
      return liste;
    }
  }
  return nullptr;
}

json controler_objet(const json& valeur, const Schema& schema, json& chemin,
                     std::vector<Faute>& fautes) {
  if (!valeur.is_object()) {
    fautes.push_back({chemin, "Input should be a valid dictionary or object", "model_type"});
    return nullptr;
  }
  json record = json::object();
  for (const Champ& champ : schema) {
    auto trouve = valeur.find(champ.nom);
    descendre(chemin, champ.nom);
    if (trouve == valeur.end()) {
      if (champ.requis)
        fautes.push_back({chemin, "Field required", "missing"});
      else
        record[champ.nom] = champ.defaut;
    } else {
      record[champ.nom] = controler_valeur(*trouve, champ, chemin, fautes);
    }
    remonter(chemin);
  }
  return record;
}

}  // namespace

json valider(const json& corps, const Schema& schema) {
  std::vector<Faute> fautes;
  json chemin = json::array({"body"});
  json record = controler_objet(corps, schema, chemin, fautes);
  if (!fautes.empty()) {
    json detail = json::array();
    for (const Faute& faute : fautes) detail.push_back(faute_vers_json(faute));
    throw ErreurHttp(422, detail);
  }
  return record;
}

const json& exiger_json(const json& document) {
  if (document.is_discarded()) {
    json detail = json::array();
    detail.push_back(faute_vers_json({json::array({"body"}), "JSON decode error", "json_invalid"}));
    throw ErreurHttp(422, detail);
  }
  return document;
}

std::optional<bool> booleen_de_formulaire(const std::string& valeur) {
  std::string v;
  for (char c : valeur) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "true" || v == "1" || v == "yes" || v == "on" || v == "t" || v == "y") return true;
  if (v == "false" || v == "0" || v == "no" || v == "off" || v == "f" || v == "n") return false;
  return std::nullopt;
}

void refuser_champ(const std::vector<std::string>& chemin, const std::string& message,
                   const std::string& type) {
  json loc = json::array();
  for (const std::string& partie : chemin) loc.push_back(partie);
  json detail = json::array();
  detail.push_back(faute_vers_json({loc, message, type}));
  throw ErreurHttp(422, detail);
}

}  // namespace dorvane::serveur
