#pragma once
// Reading a dimension: POST "/api/lire" and POST "/api/parse" as functions of
// their validated request records, so that they can be measured without HTTP.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "server/champs.hpp"

namespace dorvane::serveur {

extern const Schema SCHEMA_LIRE_IN;
extern const Schema SCHEMA_PARSE_IN;

// The answer of POST "/api/lire" for a validated `LireIn` on the jobs folder.
// Throws ErreurHttp: 404 "Session introuvable.", 400 "Indiquez un point ou un rectangle.".
nlohmann::ordered_json lire_cote(const std::filesystem::path& jobs, const nlohmann::json& requete);

// The answer of POST "/api/parse" for a validated `ParseIn`.
nlohmann::ordered_json interpreter_textes(const nlohmann::json& requete);

}  // namespace dorvane::serveur
