/*
 * Gives tests their own scratch folders, finds corpus drawings, and moves whole files in and out
 * of strings as raw bytes. A missing corpus or drawing comes back as an empty result the caller
 * can test, while a failed read or write throws.
 */
#include "support/dossiers.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dorvane::test {

DossierTemporaire::DossierTemporaire() {
  std::random_device alea;
  for (int essai = 0; essai < 100; ++essai) {
    fs::path candidat = fs::temp_directory_path() / ("dorvane_test_" + std::to_string(alea()));
    // False means the name already exists, so a folder made by someone else is never adopted and
    // later deleted; another number is drawn instead.
    if (fs::create_directory(candidat)) {
      chemin_ = candidat;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

DossierTemporaire::~DossierTemporaire() {
  std::error_code ignore;
  // The error_code overload keeps a filesystem error from being thrown out of the destructor.
  fs::remove_all(chemin_, ignore);
}

std::vector<fs::path> dessins_du_corpus() {
  std::vector<fs::path> dessins;
  std::error_code erreur;
  fs::path dossier = DORVANE_CORPUS_DIR;
  if (!fs::is_directory(dossier, erreur)) return dessins;
  for (const auto& entree : fs::directory_iterator(dossier, erreur))
    if (entree.path().extension() == ".pdf") dessins.push_back(entree.path());
  // Directory iteration has no specified order, so sorting keeps runs comparable.
  std::sort(dessins.begin(), dessins.end());
  return dessins;
}

fs::path dessin_du_corpus(const std::string& nom) {
  fs::path chemin = fs::path(DORVANE_CORPUS_DIR) / nom;
  std::error_code erreur;
  return fs::is_regular_file(chemin, erreur) ? chemin : fs::path();
}

std::string lire_tout(const fs::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) throw std::runtime_error("cannot read " + chemin.string());
  std::ostringstream contenu;
  contenu << flux.rdbuf();
  return contenu.str();
}

void ecrire_tout(const fs::path& chemin, const std::string& contenu) {
  std::ofstream flux(chemin, std::ios::binary);
  flux << contenu;
  if (!flux) throw std::runtime_error("cannot write " + chemin.string());
}

std::filesystem::path dossier_application() {
  return std::filesystem::path(DORVANE_SOURCE_DIR) / "app";
}

}  // namespace dorvane::test
