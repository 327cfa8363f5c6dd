#pragma once
// Request records of the HTTP API and their validation.
//
// Every route declares its record as a list of fields; `valider` checks a JSON
// body against it before the route runs and returns the record with every field
// present (defaults filled in, in declaration order, unknown members dropped).
// A body that does not fit is refused with 422 and a `detail` list that names
// each faulty field: [{"loc": ["body", field, ...], "msg": ..., "type": ...}],
// at most FAUTES_LISTEES of them, then one entry that counts the others.
//
// Budgets every record obeys: integers fit in 32 bits, numbers are finite,
// texts hold at most TEXTE_MAX_OCTETS bytes, lists at most ELEMENTS_MAX items.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::serveur {

using json = nlohmann::json;

inline constexpr size_t FAUTES_LISTEES = 50;
inline constexpr size_t TEXTE_MAX_OCTETS = 64 * 1024;
inline constexpr size_t ELEMENTS_MAX = 10'000;
// A JSON body is refused (413) past this size, before it is parsed: the longest
// real one, a finalisation of some hundred balloons, is far below.
inline constexpr size_t CORPS_JSON_MAX_OCTETS = 16 * 1024 * 1024;
inline constexpr const char* MESSAGE_REQUETE_TROP_GROSSE = "Requête trop volumineuse.";
// A frame's rotation, in degrees: an assembly gives at most a half turn either way.
inline constexpr double ROT_MAX = 360.0;

enum class Genre {
  texte,            // a JSON string
  entier,           // an integer (a real with no fractional part is accepted)
  nombre,           // an integer or a real
  booleen,          // true or false
  texte_ou_nombre,  // a string or a number
  nombres,          // an array of numbers
  textes,           // an array of strings
  objet,            // an object checked against `sous_champs`
  objets,           // an array of objects checked against `sous_champs`
  objet_libre,      // an object of any members, kept as it came
};

struct Champ {
  std::string nom;
  Genre genre;
  bool requis = false;
  json defaut = nullptr;  // used when the member is absent (and not required)
  bool nullable = false;  // null is accepted and kept
  const std::vector<Champ>* sous_champs = nullptr;
  size_t longueur = 0;         // for nombres and textes: the exact length required; 0 for any
  double amplitude_max = 0.0;  // for nombre: the largest magnitude accepted; 0 for any finite
};
using Schema = std::vector<Champ>;

// One faulty field: where, what, and the fault's kind.
struct Faute {
  json chemin;  // ["body", field, ...]
  std::string message;
  std::string type;
};

// Faults of one request: the first FAUTES_LISTEES kept, the others counted (a
// body of a million wrong elements must not cost a million paths).
class Fautes {
 public:
  void ajouter(const json& chemin, std::string message, std::string type);
  // Throws ErreurHttp(422, detail list) when there is any fault.
  void refuser_s_il_y_en_a() const;

 private:
  std::vector<Faute> premieres_;
  size_t total_ = 0;
};

// REQUIRES: nothing of `corps`; anything that is not an object is refused.
// Throws ErreurHttp(422, detail list) when the body does not fit.
json valider(const json& corps, const Schema& schema);

// The document itself, or 422 when parsing it failed (a discarded value).
const json& exiger_json(const json& document);

// Boolean form fields, read as a form framework reads them: true/false, 1/0,
// yes/no, on/off, t/f, y/n, in any case. Anything else: nullopt.
std::optional<bool> booleen_de_formulaire(const std::string& valeur);

// The 422 refusal for one faulty field of a form.
[[noreturn]] void refuser_champ(const std::vector<std::string>& chemin, const std::string& message,
                                const std::string& type);

}  // namespace dorvane::serveur
