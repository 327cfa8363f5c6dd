/*
 * Reads and writes whole files in binary, so bytes pass unchanged. Failures throw, except in
 * lire_objet_json, which builds on lire_fichier and turns its errors, like invalid JSON, into an
 * empty object.
 */
#include "commun/fichiers.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dorvane {

nlohmann::json lire_objet_json(const fs::path& chemin) {
  try {
    nlohmann::json objet = nlohmann::json::parse(lire_fichier(chemin));
    if (objet.is_object()) return objet;
  } catch (const std::exception&) {
    // absent, unreadable or not JSON: an empty object, as documented
  }
  return nlohmann::json::object();
}

std::string lire_fichier(const fs::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) throw std::runtime_error("cannot read " + chemin.string());
  std::ostringstream contenu;
  // An empty file sets the fail bit on contenu, not on flux, so it reads as an empty string.
  contenu << flux.rdbuf();
  if (flux.bad()) throw std::runtime_error("cannot read " + chemin.string());
  return contenu.str();
}

void ecrire_fichier(const fs::path& chemin, const std::string& contenu) {
  static std::atomic<unsigned> compteur{0};
  fs::path provisoire = chemin;
  // The process id separates processes and the counter separates calls within one, so concurrent
  // writers get distinct temporary files.
  provisoire += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(compteur++);
  {
    std::ofstream flux(provisoire, std::ios::binary | std::ios::trunc);
    flux.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
    // Closing flushes the buffer, so a late write error shows in the check below.
    flux.close();
    if (!flux) {
      std::error_code ignore;
      fs::remove(provisoire, ignore);
      throw std::runtime_error("cannot write " + chemin.string());
    }
  }
  std::error_code erreur;
  fs::rename(provisoire, chemin, erreur);
  if (erreur) {
    fs::remove(provisoire, erreur);
    throw std::runtime_error("cannot write " + chemin.string());
  }
}

// Append mode creates a missing file without truncating an existing one.
void toucher(const fs::path& chemin) {
  std::ofstream flux(chemin, std::ios::binary | std::ios::app);
  if (!flux) throw std::runtime_error("cannot create " + chemin.string());
}

}  // namespace dorvane
