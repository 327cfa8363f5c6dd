#include "server/emplois.hpp"

#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "commun/utf8.hpp"
#include "lecture/jetons.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {

namespace {
constexpr mode_t MODE_DOSSIER = 0700;
// Files 0600 and folders 0700, whoever creates them.
constexpr mode_t MASQUE_PRIVE = 077;
}  // namespace

fs::path dossier_jobs_par_defaut() { return fs::temp_directory_path() / NOM_DOSSIER_JOBS; }

void preparer_dossier_jobs(const fs::path& jobs) {
  const std::string nom = jobs.string();
  if (::mkdir(nom.c_str(), MODE_DOSSIER) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create the jobs folder " + nom + ": " + std::strerror(errno));
  struct stat etat {};
  if (::lstat(nom.c_str(), &etat) != 0)
    throw std::runtime_error("cannot read the jobs folder " + nom + ": " + std::strerror(errno));
  if (S_ISLNK(etat.st_mode))
    throw std::runtime_error(
        "the jobs folder " + nom +
        " is a symbolic link; remove it so that the service can create its own");
  if (!S_ISDIR(etat.st_mode))
    throw std::runtime_error("the jobs folder " + nom + " is not a folder; remove it");
  if (etat.st_uid != ::geteuid())
    throw std::runtime_error(
        "the jobs folder " + nom +
        " belongs to another user; remove it or set TMPDIR to a folder of your own");
  if ((etat.st_mode & 07777) != MODE_DOSSIER && ::chmod(nom.c_str(), MODE_DOSSIER) != 0)
    throw std::runtime_error("cannot restrict the jobs folder " + nom + ": " +
                             std::strerror(errno));
}

void fichiers_prives_au_processus() { ::umask(MASQUE_PRIVE); }

std::string nouvel_id_job() {
  unsigned char octets[16];
  if (RAND_bytes(octets, sizeof octets) != 1) throw std::runtime_error("random source failed");
  octets[6] = static_cast<unsigned char>((octets[6] & 0x0F) | 0x40);  // version 4
  octets[8] = static_cast<unsigned char>((octets[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char HEX[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char o : octets) {
    hex += HEX[o >> 4];
    hex += HEX[o & 0x0F];
  }
  return hex.substr(0, 12);
}

bool id_job_valide(const std::string& job_id) {
  if (job_id.empty()) return false;
  for (char32_t point : decoder_utf8(job_id))
    if (!est_lettre_ou_chiffre(point)) return false;
  return true;
}

fs::path dossier_du_job(const fs::path& jobs, const std::string& job_id) {
  std::error_code erreur;
  if (!id_job_valide(job_id) || !fs::is_directory(jobs / job_id, erreur))
    throw ErreurHttp(404, "Session introuvable.");
  return jobs / job_id;
}

fs::path creer_dossier_job(const fs::path& jobs, const std::string& job_id) {
  fs::path dossier = jobs / job_id;
  if (::mkdir(dossier.c_str(), MODE_DOSSIER) != 0)
    throw fs::filesystem_error("cannot create the job folder", dossier,
                               std::error_code(errno, std::generic_category()));
  return dossier;
}

fs::path chemin_mots(const fs::path& dossier_job, long long pno) {
  return dossier_job / ("mots_" + std::to_string(pno) + ".json");
}

fs::path chemin_traits(const fs::path& dossier_job, long long pno) {
  return dossier_job / ("traits_" + std::to_string(pno) + ".bin");
}

void ecrire_traits(const fs::path& dossier_job, long long pno,
                   const std::vector<std::array<double, 4>>& traits) {
  std::vector<float> valeurs;
  valeurs.reserve(traits.size() * 4);
  for (const std::array<double, 4>& t : traits)
    for (double v : t) valeurs.push_back(static_cast<float>(v));
  ecrire_fichier(
      chemin_traits(dossier_job, pno),
      std::string(reinterpret_cast<const char*>(valeurs.data()), valeurs.size() * sizeof(float)));
}

std::optional<std::vector<std::array<double, 4>>> lire_traits(const fs::path& dossier_job,
                                                              long long pno) {
  constexpr std::size_t TAILLE_BOITE = 4 * sizeof(float);
  std::string octets;
  try {
    octets = lire_fichier(chemin_traits(dossier_job, pno));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (octets.size() % TAILLE_BOITE != 0) return std::nullopt;
  std::vector<std::array<double, 4>> traits(octets.size() / TAILLE_BOITE);
  for (std::size_t i = 0; i < traits.size(); ++i) {
    float boite[4];
    std::memcpy(boite, octets.data() + i * TAILLE_BOITE, TAILLE_BOITE);
    traits[i] = {boite[0], boite[1], boite[2], boite[3]};
  }
  return traits;
}

fs::path chemin_image(const fs::path& dossier_job, long long pno) {
  return dossier_job / ("page_" + std::to_string(pno) + ".png");
}

MotsDePage lire_mots(const fs::path& dossier_job, long long pno) {
  const nlohmann::json document =
      nlohmann::json::parse(lire_fichier(chemin_mots(dossier_job, pno)));
  MotsDePage page;
  page.ocr = document.value("ocr", false);
  for (const nlohmann::json& mot : document.at("mots")) page.jetons.push_back(completer(mot));
  return page;
}

std::string lire_stem(const fs::path& dossier_job) {
  std::string stem;
  try {
    stem = sans_espaces_autour(lire_fichier(dossier_job / FICHIER_STEM));
  } catch (const std::exception&) {
    stem.clear();
  }
  return stem_de_travail(stem);
}

std::string stem_du_nom(const std::string& nom_client) {
  size_t separateur = nom_client.find_last_of("/\\");
  std::string nom =
      separateur == std::string::npos ? nom_client : nom_client.substr(separateur + 1);
  size_t point = nom.rfind('.');
  if (point != std::string::npos && point > 0) nom = nom.substr(0, point);
  return stem_de_travail(nom);
}

std::string stem_de_travail(const std::string& stem) {
  // Checked before trimming, which would replace the bytes that are not UTF-8.
  if (encoder_utf8(decoder_utf8(stem)) != stem) return "plan";
  const size_t separateur = stem.find_last_of("/\\");
  std::string nom =
      sans_espaces_autour(separateur == std::string::npos ? stem : stem.substr(separateur + 1));
  nom = sans_espaces_autour(tronquer_utf8(nom, STEM_MAX_OCTETS));
  if (nom.find_first_not_of('.') == std::string::npos) return "plan";
  constexpr std::string_view INTERDITS = "<>:\"|?*";
  for (char c : nom) {
    auto octet = static_cast<unsigned char>(c);
    if (octet < 0x20 || octet == 0x7F || INTERDITS.find(c) != std::string_view::npos) return "plan";
  }
  return nom;
}

}  // namespace dorvane::serveur
