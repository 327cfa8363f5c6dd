#pragma once
// File helpers.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace dorvane {

// The whole file; throws std::runtime_error when it cannot be read.
std::string lire_fichier(const std::filesystem::path& chemin);

// Writes the whole content to a temporary file beside `chemin`, then renames it
// over `chemin`: readers never see a partial file. Throws std::runtime_error.
void ecrire_fichier(const std::filesystem::path& chemin, const std::string& contenu);

// The JSON object stored in the file, or an empty object when the file is
// absent, unreadable or holds anything else: for state files that a failure
// must never stop (a damaged file reads as a fresh start).
nlohmann::json lire_objet_json(const std::filesystem::path& chemin);

// Creates an empty file (or leaves an existing one).
void toucher(const std::filesystem::path& chemin);

}  // namespace dorvane
