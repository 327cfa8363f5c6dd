// Page preparation of corpus drawings in-process: the pages one after the
// other against the pages at once and against the slowest page alone, with the
// share of the time spent holding PDFium's lock.
//
//   build/preparation_bench [runs [drawing...]]
//
// For each drawing: the median time of the sequential preparation, of the
// preparation at once, of each page prepared alone (the slowest shown), and the
// share of the sequential time under the PDFium lock. The scanned drawing is
// read by the OCR engine when one is installed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "server/ouverture.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

struct Mesure {
  double secondes = 0;
  double sous_verrou = 0;  // seconds holding PDFium's lock
};

Mesure mesurer(const std::function<void()>& travail) {
  const auto verrou = dorvane::duree_sous_verrou_pdfium();
  const auto debut = Horloge::now();
  travail();
  const std::chrono::duration<double> duree = Horloge::now() - debut;
  const std::chrono::duration<double> tenu = dorvane::duree_sous_verrou_pdfium() - verrou;
  return {duree.count(), tenu.count()};
}

Mesure mediane(std::vector<Mesure> mesures) {
  std::sort(mesures.begin(), mesures.end(),
            [](const Mesure& a, const Mesure& b) { return a.secondes < b.secondes; });
  return mesures[mesures.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  struct Dessin {
    const char* nom;
    bool ocr;
  };
  const Dessin dessins[] = {{"fw-hinge-a3-grid-2p.pdf", false},
                            {"fw-display-a1-grid-3p.pdf", false},
                            {"hefeng-fpc-raster-rot270-2p.pdf", true}};
  std::printf("%-34s %10s %10s %10s %8s %8s %10s\n", "drawing", "one-by-one", "at once", "slowest",
              "ratio", "at/seq", "lock share");
  for (const Dessin& d : dessins) {
    if (argc > 2 && std::find(argv + 2, argv + argc, std::string(d.nom)) == argv + argc) continue;
    const fs::path chemin = dorvane::test::dessin_du_corpus(d.nom);
    if (chemin.empty()) {
      std::printf("%-34s absent\n", d.nom);
      continue;
    }
    dorvane::ocr::ParametresOcr ocr = dorvane::test::sans_moteur();
    if (d.ocr) {
      ocr = dorvane::ocr::parametres_ocr();
      try {
        dorvane::ocr::trouver_tesseract(ocr);
      } catch (const std::exception&) {
        std::printf("%-34s no OCR engine\n", d.nom);
        continue;
      }
    }
    const int n = d.ocr ? std::min(runs, 3) : runs;
    dorvane::Plan plan(chemin.string());
    dorvane::test::DossierTemporaire dossier;
    auto toutes = [&](int simultanees) {
      return [&, simultanees] {
        dorvane::serveur::preparer_pages(plan, dossier.chemin(), "bench", false, "", 8.0, ocr, {},
                                         simultanees);
      };
    };
    toutes(1)();  // warm-up
    std::vector<Mesure> une, ensemble;
    for (int i = 0; i < n; ++i) une.push_back(mesurer(toutes(1)));
    for (int i = 0; i < n; ++i)
      ensemble.push_back(mesurer(toutes(dorvane::serveur::pages_simultanees_par_defaut())));
    double lente = 0;
    for (int p = 0; p < plan.page_count(); ++p) {
      std::vector<Mesure> seule;
      for (int i = 0; i < n; ++i)
        seule.push_back(mesurer([&] {
          dorvane::serveur::preparer_page(plan, dossier.chemin(), "bench", p, false, std::nullopt,
                                          ocr);
        }));
      lente = std::max(lente, mediane(seule).secondes);
    }
    const Mesure s = mediane(une), e = mediane(ensemble);
    std::printf("%-34s %10.3f %10.3f %10.3f %8.2f %8.2f %9.0f%%\n", d.nom, s.secondes, e.secondes,
                lente, e.secondes / lente, e.secondes / s.secondes,
                100 * s.sous_verrou / s.secondes);
  }
  return 0;
}
