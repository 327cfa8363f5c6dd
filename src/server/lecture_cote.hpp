#pragma once
// Reading a dimension: POST "/api/lire" and POST "/api/parse" as functions of
// their validated request records, so that they can be measured without HTTP.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "ocr/moteur.hpp"
#include "relecture/relecture.hpp"
#include "server/champs.hpp"

namespace dorvane::serveur {

extern const Schema SCHEMA_LIRE_IN;
extern const Schema SCHEMA_PARSE_IN;

// The engine check of the re-reading: the ready engine, or a throw when there is none.
using VerificationMoteur = std::function<std::shared_ptr<const ocr::MoteurOcr>()>;
// The service's check: the whole engine search under `parametres` at each call
// (a Tesseract installed or removed while the service runs is seen at the next
// click); throws ErreurOcr when no engine is found.
VerificationMoteur verification_moteur(ocr::ParametresOcr parametres);

// The answer of POST "/api/lire" for a validated `LireIn` on the jobs folder. On
// pages read by OCR the magnified re-reading comes first, with the engine that
// `moteur` gives; any failure on that path falls back to the plain assembly.
// Throws ErreurHttp: 404 "Session introuvable.", 400 "Indiquez un point ou un rectangle.".
nlohmann::ordered_json lire_cote(const std::filesystem::path& jobs, const nlohmann::json& requete,
                                 const VerificationMoteur& moteur);

// The answer of POST "/api/parse" for a validated `ParseIn`.
nlohmann::ordered_json interpreter_textes(const nlohmann::json& requete);

}  // namespace dorvane::serveur
