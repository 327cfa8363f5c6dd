// Clicks on the corpus's scanned pages as the service answers them, with the
// real engine, beside the plain assembly of the stored tokens: for each page
// read by OCR of the job folders that corpus_ocr_bench left, a click at the
// centre of each token holding a digit. One line per click on standard output
// (JSON), and a picture of the page around both frames for checking by eye:
//
//   build/corpus_relecture_bench <folder of job folders> <pictures folder> [clicks per page]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "imagerie/png.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/lecture_cote.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double ZOOM_IMAGE = 4.0;   // pixels per point of the pictures
constexpr double MARGE_IMAGE = 8.0;  // points around the frames

bool tient_un_chiffre(const std::string& texte) {
  return std::any_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

json reponse(const fs::path& jobs, const std::string& job, int page, double x, double y,
             const dorvane::serveur::VerificationMoteur& moteur) {
  const json requete = dorvane::serveur::valider(
      {{"job_id", job}, {"page", page}, {"x", x}, {"y", y}}, dorvane::serveur::SCHEMA_LIRE_IN);
  return dorvane::serveur::lire_cote(jobs, requete, moteur);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder of job folders> <pictures folder> [clicks per page]\n",
                 argv[0]);
    return 2;
  }
  const fs::path jobs = argv[1];
  const fs::path images = argv[2];
  const long par_page = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1000000;
  fs::create_directories(images);
  const auto reel = dorvane::serveur::verification_moteur(dorvane::ocr::parametres_ocr());
  const dorvane::serveur::VerificationMoteur aucun =
      []() -> std::shared_ptr<const dorvane::ocr::MoteurOcr> {
    throw dorvane::ErreurOcr("tesseract: left out for the plain assembly");
  };
  std::vector<fs::path> dossiers;
  for (const auto& e : fs::directory_iterator(jobs))
    if (e.is_directory()) dossiers.push_back(e.path());
  std::sort(dossiers.begin(), dossiers.end());
  // The job folders are named after their drawings; the service reads jobs by
  // their 12-digit ids, given here as links.
  const fs::path liens = images / "jobs";
  fs::remove_all(liens);
  fs::create_directories(liens);
  for (std::size_t i = 0; i < dossiers.size(); ++i) {
    const fs::path& dossier = dossiers[i];
    char id[13];
    std::snprintf(id, sizeof id, "%012zx", i);
    const std::string job = id;
    fs::create_directory_symlink(fs::absolute(dossier), liens / job);
    const dorvane::Plan plan((dossier / dorvane::serveur::FICHIER_SOURCE).string());
    for (int page = 0; fs::exists(dorvane::serveur::chemin_mots(dossier, page)); ++page) {
      const json mots =
          json::parse(dorvane::lire_fichier(dorvane::serveur::chemin_mots(dossier, page)));
      if (!mots["ocr"].get<bool>()) continue;
      const auto [W, H] = plan.taille(page);
      long n = 0;
      for (const json& mot : mots["mots"]) {
        const std::string texte = mot["text"];
        if (!tient_un_chiffre(texte) || n >= par_page) continue;
        const double x = mot["c"][0], y = mot["c"][1];
        const json simple = reponse(liens, job, page, x, y, aucun);
        const auto debut = std::chrono::steady_clock::now();
        const json relu = reponse(liens, job, page, x, y, reel);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut)
                .count();
        std::array<double, 4> cadre = mot["bbox"];
        for (const json* r : {&simple, &relu})
          if (r->contains("bbox"))
            for (int k = 0; k < 4; ++k)
              cadre[static_cast<std::size_t>(k)] =
                  k < 2
                      ? std::min(cadre[static_cast<std::size_t>(k)], (*r)["bbox"][k].get<double>())
                      : std::max(cadre[static_cast<std::size_t>(k)], (*r)["bbox"][k].get<double>());
        const std::array<double, 4> region = {
            std::max(0.0, cadre[0] - MARGE_IMAGE), std::max(0.0, cadre[1] - MARGE_IMAGE),
            std::min(W, cadre[2] + MARGE_IMAGE), std::min(H, cadre[3] + MARGE_IMAGE)};
        const std::string nom =
            job + "_p" + std::to_string(page) + "_" + std::to_string(n) + ".png";
        if (region[2] > region[0] && region[3] > region[1])
          dorvane::ecrire_png(plan.image_zone(page, ZOOM_IMAGE, region), (images / nom).string());
        json ligne = {{"image", nom},     {"dessin", dossier.filename().string()},
                      {"page", page},     {"jeton", texte},
                      {"a", mot["a"]},    {"region", region},
                      {"simple", simple}, {"relu", relu},
                      {"ms", ms}};
        std::printf("%s\n", ligne.dump().c_str());
        std::fflush(stdout);
        ++n;
      }
    }
  }
  return 0;
}
