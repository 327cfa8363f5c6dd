#pragma once
// OCR settings under which no engine can be found: no packaged engine, an
// empty search path and unreachable usual paths.

#include "ocr/moteur.hpp"

namespace dorvane::test {

inline ocr::ParametresOcr sans_moteur() {
  ocr::ParametresOcr parametres = ocr::parametres_ocr();
  parametres.dossiers_application.clear();
  parametres.path = "";
  parametres.chemins_usuels = std::vector<std::filesystem::path>{"/nonexistent/tesseract"};
  return parametres;
}

}  // namespace dorvane::test
