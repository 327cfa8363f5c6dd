#pragma once
// A value typed by the user or read from the drawing, as the tolerance rules and
// the workbook writers take it, and its JSON form.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace dorvane {

// Nothing, an integer, a real or a text.
using Saisie = std::variant<std::monostate, std::int64_t, double, std::string>;

// A JSON value as a Saisie: null is absent, a number a number (an integer keeps
// its kind), a string a text; anything else is its JSON text, which reads as no
// number.
Saisie saisie_depuis_json(const nlohmann::json& valeur);

// The JSON form of a Saisie: null, the number or the text.
nlohmann::json saisie_vers_json(const Saisie& valeur);

}  // namespace dorvane
