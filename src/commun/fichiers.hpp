#pragma once
// File helpers.

#include <filesystem>
#include <string>

namespace dorvane {

// The whole file; throws std::runtime_error when it cannot be read.
std::string lire_fichier(const std::filesystem::path& chemin);

// Writes the whole content to a temporary file beside `chemin`, then renames it
// over `chemin`: readers never see a partial file. Throws std::runtime_error.
void ecrire_fichier(const std::filesystem::path& chemin, const std::string& contenu);

// Creates an empty file (or leaves an existing one).
void toucher(const std::filesystem::path& chemin);

}  // namespace dorvane
