/*
 * Checks a JSON body against a schema and returns a normalised record, or throws a 422 that lists
 * the faults. controler_objet and controler_valeur call each other down the nested objects,
 * sharing one path and one Fautes collector, so a single pass gathers faults from the whole body
 * instead of stopping at the first. A refused value becomes null in the record, which is harmless
 * only because valider throws before returning it. The remaining functions handle undecodable
 * JSON, form booleans and refusals decided by the caller.
 */
#include "server/champs.hpp"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "commun/erreurs.hpp"

namespace dorvane::serveur {
namespace {

// 360 rather than 360.000000.
std::string nombre_court(double x) {
  // %g keeps six significant digits, so 1234567 would read 1.23457e+06; the longest such text fits
  // well within 32 characters.
  char texte[32];
  std::snprintf(texte, sizeof texte, "%g", x);
  return texte;
}

// Schema faults, decode errors and single-field refusals all pass through here, which gives
// clients one shape to read.
json faute_vers_json(const Faute& faute) {
  json entree = json::object();
  entree["loc"] = faute.chemin;
  entree["msg"] = faute.message;
  entree["type"] = faute.type;
  return entree;
}

// Accepts 3 and 3.0 but not 3.5 or the string "3". The bound lies just under 2^53, up to which a
// double holds every integer exactly.
bool est_entier(const json& v) {
  if (v.is_number_integer()) return true;
  if (v.is_number_float()) {
    double x = v.get<double>();
    return std::isfinite(x) && std::floor(x) == x && std::fabs(x) < 9.0e15;
  }
  return false;
}

// Integers of the API are numbers, pages, sizes: 32 bits hold them all, and a
// larger one (2^63) would wrap when read as a machine integer.
bool dans_32_bits(const json& v) {
  // Unsigned values are compared as 64-bit integers, with no conversion that could wrap. The
  // others go through double, which is exact over the 32-bit range: 2147483647 passes, 2147483648
  // does not.
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
  const double x = v.get<double>();
  return x >= static_cast<double>(INT32_MIN) && x <= static_cast<double>(INT32_MAX);
}

// The caller must have checked that the value is a string. The limit counts bytes, so an accented
// letter in UTF-8 weighs two or more. A fault is only recorded; the caller carries on.
void controler_texte(const json& texte, const json& chemin, Fautes& fautes) {
  if (texte.get_ref<const std::string&>().size() > TEXTE_MAX_OCTETS)
    fautes.ajouter(chemin,
                   "String should have at most " + std::to_string(TEXTE_MAX_OCTETS) + " bytes",
                   "string_too_long");
}

// False tells the caller to drop the list before walking it, so an oversized list costs one fault
// and not one per element.
bool controler_taille_liste(const json& liste, const json& chemin, Fautes& fautes) {
  if (liste.size() <= ELEMENTS_MAX) return true;
  fautes.ajouter(chemin,
                 "List should have at most " + std::to_string(ELEMENTS_MAX) + " items, not " +
                     std::to_string(liste.size()),
                 "too_long");
  return false;
}

// `chemin` is the location of `valeur`, extended while descending and restored
// after: it is copied only into a fault.
json controler_objet(const json& valeur, const Schema& schema, json& chemin, Fautes& fautes);

// Each call must be matched by a remonter before the path is used for a sibling, otherwise later
// faults would carry a wrong location.
void descendre(json& chemin, json partie) { chemin.push_back(std::move(partie)); }
void remonter(json& chemin) { chemin.erase(chemin.size() - 1); }

// Checks one present value; returns the value to keep (integers normalised).
json controler_valeur(const json& valeur, const Champ& champ, json& chemin, Fautes& fautes) {
  // Null is settled before the type, so a nullable field accepts it whatever its genre.
  if (valeur.is_null()) {
    if (champ.nullable) return nullptr;
    fautes.ajouter(chemin, "Input should not be null", "null_type");
    return nullptr;
  }
  switch (champ.genre) {
    case Genre::texte:
      if (valeur.is_string()) {
        controler_texte(valeur, chemin, fautes);
        return valeur;
      }
      fautes.ajouter(chemin, "Input should be a valid string", "string_type");
      return nullptr;
    case Genre::entier:
      if (!est_entier(valeur)) {
        fautes.ajouter(chemin, "Input should be a valid integer", "int_type");
        return nullptr;
      }
      // Must come after est_entier, because it reads the value as a number. It also keeps the cast
      // below within range.
      if (!dans_32_bits(valeur)) {
        fautes.ajouter(chemin, "Input should be a 32-bit integer", "int_range");
        return nullptr;
      }
      // A whole float is stored as an integer, so 3.0 becomes 3 and later is_number_integer tests
      // hold.
      return valeur.is_number_integer() ? valeur
                                        : json(static_cast<long long>(valeur.get<double>()));
    case Genre::nombre:
      if (valeur.is_number()) {
        const double x = valeur.get<double>();
        // An amplitude_max of 0 means no bound. Otherwise the range is symmetric and inclusive:
        // 100 accepts -100 to 100.
        if (!std::isfinite(x) ||
            (champ.amplitude_max > 0.0 && std::fabs(x) > champ.amplitude_max)) {
          fautes.ajouter(chemin,
                         champ.amplitude_max > 0.0 ? "Input should be finite and between -" +
                                                         nombre_court(champ.amplitude_max) +
                                                         " and " + nombre_court(champ.amplitude_max)
                                                   : std::string("Input should be a finite number"),
                         "finite_number");
          return nullptr;
        }
        return valeur;
      }
      fautes.ajouter(chemin, "Input should be a valid number", "float_type");
      return nullptr;
    case Genre::booleen:
      if (valeur.is_boolean()) return valeur;
      fautes.ajouter(chemin, "Input should be a valid boolean", "bool_type");
      return nullptr;
    case Genre::texte_ou_nombre:
      if (valeur.is_string()) controler_texte(valeur, chemin, fautes);
      if (valeur.is_string() || valeur.is_number()) return valeur;
      fautes.ajouter(chemin, "Input should be a valid string or number", "union_type");
      return nullptr;
    case Genre::nombres:
    case Genre::textes: {
      if (!valeur.is_array()) {
        fautes.ajouter(chemin, "Input should be a valid list", "list_type");
        return nullptr;
      }
      if (!controler_taille_liste(valeur, chemin, fautes)) return nullptr;
      // A longueur of 0 leaves the length free, up to the general limit checked just before.
      if (champ.longueur != 0 && valeur.size() != champ.longueur) {
        fautes.ajouter(chemin, "List should have " + std::to_string(champ.longueur) + " items",
                       "list_length");
        return nullptr;
      }
      bool nombres = champ.genre == Genre::nombres;
      // Each bad element gets its own fault with its index in the path, such as body, field, 2.
      // Valid numbers skip the path altogether, and the list is returned as received.
      for (size_t i = 0; i < valeur.size(); ++i) {
        const json& element = valeur[i];
        if (!nombres && element.is_string()) {
          descendre(chemin, i);
          controler_texte(element, chemin, fautes);
          remonter(chemin);
          continue;
        }
        if (nombres && element.is_number() && std::isfinite(element.get<double>())) continue;
        descendre(chemin, i);
        fautes.ajouter(
            chemin, nombres ? "Input should be a valid number" : "Input should be a valid string",
            nombres ? "float_type" : "string_type");
        remonter(chemin);
      }
      return valeur;
    }
    case Genre::objet:
      // This genre and `objets` need sous_champs set in the schema, since it is dereferenced
      // directly.
      return controler_objet(valeur, *champ.sous_champs, chemin, fautes);
    case Genre::objet_libre:
      if (valeur.is_object()) return valeur;
      fautes.ajouter(chemin, "Input should be a valid dictionary or object", "model_type");
      return nullptr;
    case Genre::objets: {
      if (!valeur.is_array()) {
        fautes.ajouter(chemin, "Input should be a valid list", "list_type");
        return nullptr;
      }
      if (!controler_taille_liste(valeur, chemin, fautes)) return nullptr;
      // The list is rebuilt because controler_objet returns normalised copies, whereas lists of
      // numbers or texts are kept as sent.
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

// Walks the schema and not the received object, so keys the schema does not name are dropped
// without a fault.
json controler_objet(const json& valeur, const Schema& schema, json& chemin, Fautes& fautes) {
  if (!valeur.is_object()) {
    fautes.ajouter(chemin, "Input should be a valid dictionary or object", "model_type");
    return nullptr;
  }
  json record = json::object();
  for (const Champ& champ : schema) {
    auto trouve = valeur.find(champ.nom);
    // The name joins the path before the presence test, so a missing field is located by its own
    // name.
    descendre(chemin, champ.nom);
    // A default is stored as the schema gives it, without passing through controler_valeur.
    if (trouve == valeur.end()) {
      if (champ.requis)
        fautes.ajouter(chemin, "Field required", "missing");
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

void Fautes::ajouter(const json& chemin, std::string message, std::string type) {
  // Counting goes on past the limit while storing stops, which bounds the answer yet keeps the
  // total right. The path is copied here because the caller goes on changing it.
  if (total_++ < FAUTES_LISTEES)
    premieres_.push_back({chemin, std::move(message), std::move(type)});
}

void Fautes::refuser_s_il_y_en_a() const {
  if (total_ == 0) return;
  json detail = json::array();
  for (const Faute& faute : premieres_) detail.push_back(faute_vers_json(faute));
  // One closing entry stands for the rest: three faults over the limit give "3 more faults not
  // listed".
  if (total_ > FAUTES_LISTEES)
    detail.push_back(faute_vers_json(
        {json::array({"body"}), std::to_string(total_ - FAUTES_LISTEES) + " more faults not listed",
         "too_many_errors"}));
  throw ErreurHttp(422, detail);
}

// The path starts at "body", the root of each reported location.
json valider(const json& corps, const Schema& schema) {
  Fautes fautes;
  json chemin = json::array({"body"});
  json record = controler_objet(corps, schema, chemin, fautes);
  fautes.refuser_s_il_y_en_a();
  return record;
}

// A discarded value is what the JSON library yields when parsing fails with exceptions turned off.
// The result refers to the argument itself, so the document must outlive its use.
const json& exiger_json(const json& document) {
  if (document.is_discarded()) {
    json detail = json::array();
    detail.push_back(faute_vers_json({json::array({"body"}), "JSON decode error", "json_invalid"}));
    throw ErreurHttp(422, detail);
  }
  return document;
}

// Case is ignored, but spaces are not trimmed: "On" gives true, " on" gives nullopt. The empty
// value is neither true nor false, so the caller decides what it means.
std::optional<bool> booleen_de_formulaire(const std::string& valeur) {
  std::string v;
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
  for (char c : valeur) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "true" || v == "1" || v == "yes" || v == "on" || v == "t" || v == "y") return true;
  if (v == "false" || v == "0" || v == "no" || v == "off" || v == "f" || v == "n") return false;
  return std::nullopt;
}

// Always throws, with a single fault. The path is used as given, so the caller supplies its root
// as well.
void refuser_champ(const std::vector<std::string>& chemin, const std::string& message,
                   const std::string& type) {
  json loc = json::array();
  for (const std::string& partie : chemin) loc.push_back(partie);
  json detail = json::array();
  detail.push_back(faute_vers_json({loc, message, type}));
  throw ErreurHttp(422, detail);
}

}  // namespace dorvane::serveur
