/*
 * Turns JSON values into Saisie and back; a round trip gives text for arrays, objects and
 * booleans.
 */
#include "commun/saisie.hpp"

#include <type_traits>

namespace dorvane {

Saisie saisie_depuis_json(const nlohmann::json& valeur) {
  if (valeur.is_null()) return std::monostate{};
  // Tested before is_number, which accepts integers too: 3 stays an integer, 3.0 is a double.
  if (valeur.is_number_integer()) return valeur.get<std::int64_t>();
  if (valeur.is_number()) return valeur.get<double>();
  if (valeur.is_string()) return valeur.get<std::string>();
  return valeur.dump();
}

nlohmann::json saisie_vers_json(const Saisie& valeur) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
          return nullptr;
        } else {
          return v;
        }
      },
      valeur);
}

}  // namespace dorvane
