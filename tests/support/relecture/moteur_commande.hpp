#pragma once
// The Tesseract executable behind the re-reading's engine interface, run as a
// plain command for tests: the board written as a PNG file, its TSV table read.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "relecture/relecture.hpp"

namespace dorvane::test {

// True when a `tesseract` executable is on the PATH.
bool tesseract_present();

class MoteurCommande final : public LecteurOcr {
 public:
  explicit MoteurCommande(std::filesystem::path dossier) : dossier_(std::move(dossier)) {}
  std::vector<MotLu> table_mots(const Image& image, const std::string& options) const override;

 private:
  std::filesystem::path dossier_;
};

}  // namespace dorvane::test
