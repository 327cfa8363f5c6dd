/*
 * Runs an external OCR command on one image at a time and turns its tab-separated output into word
 * records. Each call writes its own numbered picture, runs the command, deletes the picture, then
 * checks the exit status and parses.
 */
#include "support/relecture/moteur_commande.hpp"

#include <atomic>
#include <sstream>
#include <stdexcept>

#include "imagerie/png.hpp"
#include "support/commande.hpp"

namespace dorvane::test {

bool tesseract_present() {
  return executer_commande("command -v tesseract >/dev/null 2>&1").statut == 0;
}

std::vector<MotLu> MoteurCommande::table_mots(const Image& image,
                                              const std::string& options) const {
  // Atomic and shared by all instances, so that concurrent calls in one process get different file
  // names.
  static std::atomic<int> compteur{0};
  const auto fichier = dossier_ / ("planche_" + std::to_string(compteur++) + ".png");
  ecrire_png(image, fichier.string());
  SortieCommande sortie = executer_commande("tesseract '" + fichier.string() + "' stdout " +
                                            options + " tsv 2>/dev/null");
  // Removed before the status is tested, so that a failed run leaves no picture behind.
  std::filesystem::remove(fichier);
  if (sortie.statut != 0) throw std::runtime_error("tesseract failed");
  std::vector<MotLu> mots;
  std::istringstream flux(sortie.sortie);
  std::string ligne;
  std::getline(flux, ligne);  // header
  while (std::getline(flux, ligne)) {
    std::vector<std::string> champs;
    std::istringstream morceaux(ligne);
    for (std::string champ; std::getline(morceaux, champ, '\t');) champs.push_back(champ);
    if (champs.size() < 11) continue;
    MotLu mot;
    mot.left = std::stoi(champs[6]);
    mot.top = std::stoi(champs[7]);
    mot.width = std::stoi(champs[8]);
    mot.height = std::stoi(champs[9]);
    mot.conf = static_cast<int>(std::stod(champs[10]));
    // getline yields no field after a trailing tab, so a row with an empty text has 11 fields, not
    // 12.
    mot.text = champs.size() > 11 ? champs[11] : "";
    mots.push_back(mot);
  }
  return mots;
}

}  // namespace dorvane::test
