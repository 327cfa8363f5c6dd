// Checks that reading the page raster in grey gives the tokens a colour raster
// gives, on the corpus's raster pages (or the pages named on the command line):
//
//   build/ocr_gris_bench [drawing]...
//
// Each page is read twice in three passes, once from the RGB rendering and
// once from its grey conversion, and the merged tokens are compared.

#include <cstdio>
#include <future>
#include <vector>

#include "imagerie/traitements.hpp"
#include "ocr/ocr_page.hpp"
#include "pdfdoc/plan.hpp"

namespace fs = std::filesystem;
using namespace dorvane;

namespace {

std::vector<Jeton> lire(const ocr::MoteurOcr& moteur, const Image& page) {
  std::vector<std::future<std::vector<ocr::LigneTsv>>> tables;
  for (int angle : ocr::ANGLES_OCR)
    tables.push_back(std::async(std::launch::async, [&, angle] {
      return moteur.table_mots(tourner(page, angle), ocr::OPTIONS_PAGE);
    }));
  std::vector<ocr::DetectionOcr> candidats;
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const int angle = ocr::ANGLES_OCR[k];
    for (ocr::DetectionOcr d : ocr::detail::detections_de_table(tables[k].get(), angle, page.largeur,
                                                                page.hauteur, ocr::ZOOM_OCR, ocr::MIN_CONF)) {
      d.angle = ocr::detail::sens_passe(angle);
      candidats.push_back(d);
    }
  }
  return ocr::detail::fusionner(candidats);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> dessins;
  for (int i = 1; i < argc; ++i) dessins.emplace_back(argv[i]);
  if (dessins.empty())
    for (const char* nom : {"hefeng-fpc-raster-rot270-2p.pdf", "nist-ftc09-raster-4p.pdf"})
      dessins.push_back(fs::path(DORVANE_CORPUS_DIR) / nom);
  const ocr::MoteurTesseract moteur = ocr::trouver_tesseract(ocr::parametres_ocr());
  int differentes = 0;
  for (const fs::path& dessin : dessins) {
    if (!fs::exists(dessin)) continue;
    Plan plan(dessin.string());
    for (int pno = 0; pno < plan.page_count(); ++pno) {
      const Image rgb = plan.image(pno, ocr::ZOOM_OCR);
      std::size_t non_gris = 0;
      for (std::size_t i = 0; i + 2 < rgb.pixels.size(); i += 3)
        non_gris += rgb.pixels[i] != rgb.pixels[i + 1] || rgb.pixels[i] != rgb.pixels[i + 2];
      const std::vector<Jeton> couleur = lire(moteur, rgb);
      const std::vector<Jeton> gris = lire(moteur, en_gris(rgb));
      const bool memes = couleur == gris;
      differentes += !memes;
      std::printf("%s page %d: %zu coloured pixels, %zu tokens from RGB, %zu from grey: %s\n",
                  dessin.filename().c_str(), pno + 1, non_gris, couleur.size(), gris.size(),
                  memes ? "identical" : "DIFFERENT");
    }
  }
  return differentes == 0 ? 0 : 1;
}
