// The page OCR of one raster page against three bare engine runs in sequence,
// and the margin graduation reading of one page. One run, side by side:
//
//   build/ocr_bench [--ours-only] [drawing page]...   (default: the dense A4 scan and an A3 page)
//   build/ocr_bench --a1-colour
//
// --ours-only skips the reference runs (for a memory check on a large sheet).
// --a1-colour measures our page OCR alone on a colour A1 scan: the corpus's
// colour raster slide (FTC-09 page 1) stretched over an A1 sheet, which is
// read in RGB at the largest raster allowed (50 Mpx).
//
// For each page: the three turned rasters are prepared beforehand as files,
// then `tesseract <file> <out> --psm 11 tsv` runs on each in turn (the
// reference); our extract_words_ocr_detail reads the page from the PDF,
// rendering included. Peak memory of our page OCR is the process's resident
// peak, reset before it starts. Then ocr_marges on the same page.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "grille/marges.hpp"
#include "imagerie/traitements.hpp"
#include "ocr/ocr_page.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace fs = std::filesystem;
using horloge = std::chrono::steady_clock;

namespace {

double secondes(horloge::time_point debut) {
  return std::chrono::duration<double>(horloge::now() - debut).count();
}

// Forgets the resident peak so far (Linux: "5" into clear_refs).
void oublier_pic() { std::ofstream("/proc/self/clear_refs") << "5"; }

double pic_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string ligne; std::getline(status, ligne);)
    if (ligne.starts_with("VmHWM:")) return std::stod(ligne.substr(6)) / 1024.0;
  return 0.0;
}

void ecrire_pgm(const dorvane::Image& gris, const fs::path& chemin) {
  std::ofstream f(chemin, std::ios::binary);
  f << "P5\n" << gris.largeur << ' ' << gris.hauteur << "\n255\n";
  f.write(reinterpret_cast<const char*>(gris.pixels.data()), static_cast<std::streamsize>(gris.pixels.size()));
}

void mesurer(const fs::path& dessin, int pno, bool reference_aussi) {
  using namespace dorvane;
  Plan plan(dessin.string());
  test::DossierTemporaire dossier;
  std::printf("%s page %d\n", dessin.filename().c_str(), pno + 1);

  std::vector<fs::path> fichiers;
  if (reference_aussi) {
    const auto [largeur, hauteur] = plan.taille(pno);
    const Image page = en_gris(plan.image(pno, zoom_borne(largeur, hauteur, ocr::ZOOM_OCR)));
    std::printf("  raster %d x %d px (%.1f Mpx)\n", page.largeur, page.hauteur,
                page.largeur * static_cast<double>(page.hauteur) / 1e6);
    for (int angle : ocr::ANGLES_OCR) {
      fichiers.push_back(dossier.chemin() / ("passe_" + std::to_string(angle) + ".pgm"));
      ecrire_pgm(tourner(page, angle), fichiers.back());
    }
  }

  ocr::ParametresOcr parametres = ocr::parametres_ocr();
  parametres.dossier_temporaire = dossier.chemin();
  oublier_pic();
  const double pic_avant = pic_mib();
  auto debut = horloge::now();
  const std::vector<Jeton> jetons = extract_words_ocr_detail(plan, pno, {}, parametres);
  const double nous = secondes(debut);
  const double pic = pic_mib();

  std::printf("  page OCR: %.2f s, %zu tokens, peak resident %.0f MiB (%.0f MiB before)\n", nous,
              jetons.size(), pic, pic_avant);
  if (!reference_aussi) return;
  // The bare runs as a user would type them, then with one thread each as our
  // engines run (several engines share the cores).
  for (const char* prefixe : {"", "OMP_THREAD_LIMIT=1 "}) {
    double reference = 0.0, plus_lente = 0.0;
    std::string par_passe;
    for (const fs::path& f : fichiers) {
      const std::string commande = std::string(prefixe) + "tesseract '" + f.string() + "' '" +
                                   (dossier.chemin() / "sortie").string() + "' --psm 11 tsv >/dev/null 2>&1";
      debut = horloge::now();
      if (std::system(commande.c_str()) != 0) std::printf("  tesseract failed on %s\n", f.c_str());
      const double une = secondes(debut);
      reference += une;
      plus_lente = std::max(plus_lente, une);
      char texte[32];
      std::snprintf(texte, sizeof texte, "%s%.2f", par_passe.empty() ? "" : " + ", une);
      par_passe += texte;
    }
    // The slowest pass bounds what running the passes at once can give.
    std::printf(
        "  3 bare %stesseract --psm 11 tsv in sequence: %.2f s (%s), ours / bare %.2f, "
        "slowest / bare %.2f\n",
        prefixe, reference, par_passe.c_str(), nous / reference, plus_lente / reference);
  }

  const ocr::MoteurTesseract moteur = ocr::trouver_tesseract(parametres);
  debut = horloge::now();
  const std::vector<MotSimple> marques = ocr_marges(plan, pno, moteur);
  std::printf("  margin reading: %.2f s, %zu marks read (target < 1.5 s)\n", secondes(debut),
              marques.size());
  debut = horloge::now();
  const std::vector<MotSimple> fines = ocr_marges(plan, pno, moteur, SEG_PPP_FIN);
  std::printf("  finer margin reading (%.0f ppi, when the first finds no grid): %.2f s, %zu marks read\n",
              SEG_PPP_FIN, secondes(debut), fines.size());
}

}  // namespace

// An image-only A1 sheet (2384 x 1684 pt) holding a colour page of the corpus.
fs::path scan_a1_couleur(const fs::path& dossier) {
  using namespace dorvane;
  const Plan diapositive((fs::path(DORVANE_CORPUS_DIR) / "nist-ftc09-raster-4p.pdf").string());
  const Image page = diapositive.image(0, 1277.0 / 720.0);  // the slide's own image, 1277 px wide
  test::PdfFixture pdf;
  pdf.page(2384, 1684).image(0, 0, 2384, 1684, page);
  return pdf.ecrire(dossier / "scan_a1_couleur.pdf");
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  std::vector<std::pair<fs::path, int>> pages;
  if (argc > 1 && std::string(argv[1]) == "--a1-colour") {
    if (!fs::exists(fs::path(DORVANE_CORPUS_DIR) / "nist-ftc09-raster-4p.pdf")) {
      std::printf("corpus absent, skipped\n");
      return 0;
    }
    dorvane::test::DossierTemporaire dossier;
    mesurer(scan_a1_couleur(dossier.chemin()), 0, false);
    return 0;
  }
  int premier = 1;
  const bool reference_aussi = !(argc > 1 && std::string(argv[1]) == "--ours-only");
  if (!reference_aussi) premier = 2;
  for (int i = premier; i + 1 < argc; i += 2) pages.emplace_back(argv[i], std::atoi(argv[i + 1]) - 1);
  if (pages.empty()) {
    const fs::path corpus = DORVANE_CORPUS_DIR;
    pages = {{corpus / "hefeng-fpc-raster-rot270-2p.pdf", 0}, {corpus / "lotes-usbc-rot270-a3-grid-4p.pdf", 0}};
  }
  for (const auto& [dessin, pno] : pages) {
    if (!fs::exists(dessin)) {
      std::printf("%s: absent, skipped\n", dessin.c_str());
      continue;
    }
    mesurer(dessin, pno, reference_aussi);
  }
  return 0;
}
