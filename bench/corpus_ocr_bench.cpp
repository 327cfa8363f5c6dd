// Opens the corpus's raster and stroke-text drawings as the service does, with
// the real engine, and reports per page what the opening found: OCR used, the
// tokens by reading angle and the zone grid. The job folders stay in the given
// folder (page images and "mots_{pno}.json") for inspection:
//
//   build/corpus_ocr_bench <output folder> [--force] [drawing]...
//
// --force asks for OCR on every page, as the interface's "force OCR" does.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "commun/fichiers.hpp"
#include "ocr/moteur.hpp"
#include "server/emplois.hpp"
#include "server/ouverture.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [drawing]...\n", argv[0]);
    return 2;
  }
  const fs::path sortie = argv[1];
  std::vector<fs::path> dessins;
  bool force = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--force") {
      force = true;
    } else {
      dessins.emplace_back(argv[i]);
    }
  }
  if (dessins.empty())
    for (const char* nom : {"hefeng-fpc-raster-rot270-2p.pdf", "nist-ftc09-raster-4p.pdf", "rpi-hat-a4-strokes.pdf",
                            "aces-wafer-conn-rot270-strokes.pdf", "lotes-usbc-rot270-a3-grid-4p.pdf",
                            "nist-ftc06-rot270-strokes-3p.pdf"})
      dessins.push_back(fs::path(DORVANE_CORPUS_DIR) / nom);
  for (const fs::path& dessin : dessins) {
    if (!fs::exists(dessin)) continue;
    const fs::path dossier = sortie / dessin.stem();
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    fs::copy_file(dessin, dossier / "source.pdf");
    const auto debut = std::chrono::steady_clock::now();
    const json reponse = dorvane::serveur::ouvrir_plan(dossier, "corpus", dossier / "source.pdf",
                                                       dessin.filename().string(), force, "",
                                                       dorvane::ocr::parametres_ocr());
    const double duree = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    std::printf("%s: %.1f s, ocr_used %d, ocr_failed %d\n", dessin.filename().c_str(), duree,
                reponse["ocr_used"].get<bool>(), reponse["ocr_failed"].get<bool>());
    for (const json& page : reponse["pages"]) {
      const json mots = json::parse(dorvane::lire_fichier(dorvane::serveur::chemin_mots(dossier, page["index"])));
      std::map<double, int> par_angle;
      for (const json& m : mots["mots"]) ++par_angle[m["a"].get<double>()];
      std::string angles;
      for (const auto& [a, n] : par_angle) angles += " " + std::to_string(static_cast<int>(a)) + ":" + std::to_string(n);
      const json& g = page["grid"];
      std::string cols, rows;
      for (const json& c : g["cols"]) cols += c["label"].get<std::string>() + " ";
      for (const json& r : g["rows"]) rows += r["label"].get<std::string>() + " ";
      std::printf("  page %d: ocr %d, %zu tokens (angle:count%s), grid %s%s cols [%s] rows [%s]\n",
                  page["index"].get<int>() + 1, page["ocr"].get<bool>(), mots["mots"].size(), angles.c_str(),
                  g["source"].get<std::string>().c_str(),
                  g.contains("lecture") ? (" (" + g["lecture"].get<std::string>() + ")").c_str() : "",
                  cols.c_str(), rows.c_str());
    }
  }
  return 0;
}
