#pragma once
// Test helpers for folders: private temporary folders and the shared corpus.

#include <filesystem>
#include <string>
#include <vector>

namespace dorvane::test {

// A fresh folder under the system temporary folder, removed with everything in it
// when the object goes.
class DossierTemporaire {
 public:
  DossierTemporaire();
  ~DossierTemporaire();
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;
  const std::filesystem::path& chemin() const { return chemin_; }

 private:
  std::filesystem::path chemin_;
};

// The corpus drawings (*.pdf of ../shared/corpus/drawings), sorted by name;
// empty when the corpus is absent. Tests that need it call GTEST_SKIP() then.
std::vector<std::filesystem::path> dessins_du_corpus();
std::filesystem::path dessin_du_corpus(const std::string& nom);  // empty path if absent

// The delivered templates and default logo of the source tree ("app").
std::filesystem::path dossier_application();

std::string lire_tout(const std::filesystem::path& chemin);
void ecrire_tout(const std::filesystem::path& chemin, const std::string& contenu);

}  // namespace dorvane::test
