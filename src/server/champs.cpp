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

json controler_objet(const json& valeur, const Schema& schema, const json& chemin,
                     std::vector<Faute>& fautes);

// Checks one present value; returns the value to keep (integers normalised).
json controler_valeur(const json& valeur, const Champ& champ, const json& chemin,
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
      bool nombres = champ.genre == Genre::nombres;
      for (size_t i = 0; i < valeur.size(); ++i) {
        const json& element = valeur[i];
        if (nombres ? element.is_number() : element.is_string()) continue;
        json ici = chemin;
        ici.push_back(i);
        fautes.push_back({ici, nombres ? "Input should be a valid number" : "Input should be a valid string",
                          nombres ? "float_type" : "string_type"});
      }
      return valeur;
    }
    case Genre::objet:
      return controler_objet(valeur, *champ.sous_champs, chemin, fautes);
    case Genre::objets: {
      if (!valeur.is_array()) {
        fautes.push_back({chemin, "Input should be a valid list", "list_type"});
        return nullptr;
      }
      json liste = json::array();
      for (size_t i = 0; i < valeur.size(); ++i) {
        json ici = chemin;
        ici.push_back(i);
        liste.push_back(controler_objet(valeur[i], *champ.sous_champs, ici, fautes));
      }
      return liste;
    }
  }
  return nullptr;
}

json controler_objet(const json& valeur, const Schema& schema, const json& chemin,
                     std::vector<Faute>& fautes) {
  if (!valeur.is_object()) {
    fautes.push_back({chemin, "Input should be a valid dictionary or object", "model_type"});
    return nullptr;
  }
  json record = json::object();
  for (const Champ& champ : schema) {
    json ici = chemin;
    ici.push_back(champ.nom);
    auto trouve = valeur.find(champ.nom);
    if (trouve == valeur.end()) {
      if (champ.requis)
        fautes.push_back({ici, "Field required", "missing"});
      else
        record[champ.nom] = champ.defaut;
      continue;
    }
    record[champ.nom] = controler_valeur(*trouve, champ, ici, fautes);
  }
  return record;
}

}  // namespace

json valider(const json& corps, const Schema& schema) {
  std::vector<Faute> fautes;
  json record = controler_objet(corps, schema, json::array({"body"}), fautes);
  if (!fautes.empty()) {
    json detail = json::array();
    for (const Faute& faute : fautes) detail.push_back(faute_vers_json(faute));
    throw ErreurHttp(422, detail);
  }
  return record;
}

json valider_corps(const std::string& corps, const Schema& schema) {
  json document = json::parse(corps, nullptr, false);
  if (document.is_discarded()) {
    json detail = json::array();
    detail.push_back(faute_vers_json({json::array({"body"}), "JSON decode error", "json_invalid"}));
    throw ErreurHttp(422, detail);
  }
  return valider(document, schema);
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
