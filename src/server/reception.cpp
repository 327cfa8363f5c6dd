/*
 * Receives multipart uploads through two callbacks, one called at each part's header and one for
 * its content, which share the state of the current part. A callback that refuses stores the error
 * and returns false; the error is thrown only after the reading has returned. One function streams
 * the file to disk in a job folder that is deleted unless the whole reception succeeds, the other
 * gathers it in memory. Both then check in the same order: refusal, incomplete form, absent file.
 */
#include "server/reception.hpp"

#include <fstream>
#include <optional>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/service.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {
namespace {

constexpr size_t PIECE = 1024 * 1024;
// The other form fields are short texts (a boolean, a progress key).
constexpr size_t CHAMP_MAX = 64 * 1024;

nlohmann::json champ_trop_long(const std::string& nom) {
  return nlohmann::json::array(
      {{{"loc", {"body", nom}}, {"msg", "Value is too long"}, {"type", "string_too_long"}}});
}

std::string message_trop_gros() {
  return "Fichier trop volumineux (max " + std::to_string(MAX_MB) + " Mo).";
}

// The file being received; the job folder goes with it unless `garder` is called.
class FichierRecu {
 public:
  FichierRecu(const fs::path& jobs, const std::string& nom_stocke) {
    job_id_ = nouvel_id_job();
    dossier_ = creer_dossier_job(jobs, job_id_);
    flux_.open(dossier_ / nom_stocke, std::ios::binary | std::ios::trunc);
    if (!flux_) throw std::runtime_error("cannot create the upload file");
    tampon_.reserve(PIECE);
  }
  // The stream is closed before the folder is removed, since some systems refuse to delete an open
  // file. The error code keeps remove_all from throwing out of the destructor.
  ~FichierRecu() {
    if (garde_) return;
    flux_.close();
    std::error_code ignore;
    fs::remove_all(dossier_, ignore);
  }
  FichierRecu(const FichierRecu&) = delete;
  FichierRecu& operator=(const FichierRecu&) = delete;

  // False once the size limit is passed.
  bool ajouter(const char* donnees, size_t taille) {
    // Counted before storing, so the piece that passes the limit is never buffered; a file of
    // exactly MAX_OCTETS is accepted.
    total_ += static_cast<long long>(taille);
    if (total_ > MAX_OCTETS) return false;
    tampon_.append(donnees, taille);
    // The whole buffer goes out, not just PIECE bytes: 1,048,000 bytes held plus 16,384 received
    // are written as one block of 1,064,384.
    if (tampon_.size() >= PIECE) vider();
    return true;
  }
  void finir() {
    vider();
    flux_.close();
    // The one check of the writes: a stream that failed in an earlier vider stays failed, so the
    // error shows here, as does one from the last flush or the close.
    if (!flux_) throw std::runtime_error("cannot write the upload file");
  }
  void garder() { garde_ = true; }
  bool trop_gros() const { return total_ > MAX_OCTETS; }
  const fs::path& dossier() const { return dossier_; }
  const std::string& job_id() const { return job_id_; }

 private:
  void vider() {
    if (tampon_.empty()) return;
    flux_.write(tampon_.data(), static_cast<std::streamsize>(tampon_.size()));
    tampon_.clear();
  }
  std::string job_id_;
  fs::path dossier_;
  std::ofstream flux_;
  std::string tampon_;
  long long total_ = 0;
  bool garde_ = false;
};

}  // namespace

Reception recevoir_envoi(const Requete& requete, const fs::path& jobs,
                         const FormulaireEnvoi& formulaire) {
  // Owned by this frame, so every exception thrown before garder deletes the folder.
  std::optional<FichierRecu> fichier;
  std::optional<ErreurHttp> refus;
  Reception reception;
  std::string champ_courant;
  bool dans_fichier = false;
  bool fichier_vu = false;

  bool complet = true;
  if (requete.multipart) {
    complet = requete.lire_parties(
        [&](const EntetePartie& entete) {
          dans_fichier = false;
          champ_courant = entete.nom;
          if (entete.nom != "file") {
            // Creates the entry at once, so a field without content is still present, as an empty
            // string. A repeated name goes on filling the same value.
            reception.champs[entete.nom];
            return true;
          }
          if (fichier_vu) {  // a second file field is ignored
            // An empty name makes the content callback drop what follows.
            champ_courant.clear();
            return true;
          }
          fichier_vu = true;
          reception.nom_client = entete.nom_fichier;
          // Checked before the emplace below, which is what creates the job folder.
          if (!finit_par(entete.nom_fichier, formulaire.extension)) {
            refus.emplace(400, formulaire.message_extension);
            return false;
          }
          fichier.emplace(jobs, formulaire.nom_stocke);
          dans_fichier = true;
          return true;
        },
        [&](const char* donnees, size_t taille) {
          if (dans_fichier) {
            if (fichier->ajouter(donnees, taille)) return true;
            refus.emplace(413, message_trop_gros());
            return false;
          }
          if (champ_courant.empty()) return true;
          std::string& valeur = reception.champs[champ_courant];
          // The limit applies to the accumulated value, not to one piece: 65,000 bytes held plus
          // 536 make 65,536 and pass, one more is refused.
          if (valeur.size() + taille > CHAMP_MAX) {
            refus.emplace(422, champ_trop_long(champ_courant));
            return false;
          }
          valeur.append(donnees, taille);
          return true;
        });
  } else {
    // A body that isn't multipart is read and discarded; fichier_vu stays false, so the request
    // ends in the "Field required" refusal.
    requete.lire_corps([](const char*, size_t) { return true; });
  }

  // Tested before `complet`, so that the precise refusal wins whatever the interrupted reading
  // returned.
  if (refus) throw *refus;
  // A form cut off before its closing boundary: what came is not the file, and
  // is never opened as one (its folder goes with `fichier`).
  if (!complet) throw ErreurHttp(400, MESSAGE_ENVOI_INCOMPLET);
  // Must not return: without a file part `fichier` is empty, and the next line dereferences it.
  if (!fichier_vu) refuser_champ({"body", "file"}, "Field required", "missing");
  // finir comes before garder: if the last write fails, the folder is still deleted.
  fichier->finir();
  fichier->garder();
  reception.dossier = fichier->dossier();
  reception.job_id = fichier->job_id();
  return reception;
}

EnvoiEnMemoire recevoir_en_memoire(const Requete& requete, const FormulaireEnMemoire& formulaire) {
  EnvoiEnMemoire envoi;
  std::optional<ErreurHttp> refus;
  bool dans_fichier = false;
  bool fichier_vu = false;
  bool complet = true;
  std::string champ_courant;
  if (requete.multipart) {
    complet = requete.lire_parties(
        [&](const EntetePartie& entete) {
          // Only the first file field is read; a second one is ignored.
          dans_fichier = entete.nom == "file" && !fichier_vu;
          // Left empty for every "file" part, so the content of a second one matches neither
          // destination and is dropped.
          champ_courant = entete.nom == "file" ? "" : entete.nom;
          if (!champ_courant.empty()) envoi.champs[champ_courant];
          if (!dans_fichier) return true;
          fichier_vu = true;
          envoi.nom_client = entete.nom_fichier;
          if (formulaire.accepte(entete.nom_fichier)) return true;
          refus.emplace(422, formulaire.message_extension);
          return false;
        },
        [&](const char* donnees, size_t taille) {
          if (!dans_fichier) {
            if (champ_courant.empty()) return true;
            std::string& valeur = envoi.champs[champ_courant];
            if (valeur.size() + taille > CHAMP_MAX) {
              refus.emplace(422, champ_trop_long(champ_courant));
              return false;
            }
            valeur.append(donnees, taille);
            return true;
          }
          // Tested before the append, so `octets` never grows beyond taille_max.
          if (static_cast<long long>(envoi.octets.size() + taille) > formulaire.taille_max) {
            refus.emplace(422, formulaire.message_taille);
            return false;
          }
          envoi.octets.append(donnees, taille);
          return true;
        });
  } else {
    requete.lire_corps([](const char*, size_t) { return true; });
  }
  if (refus) throw *refus;
  if (!complet) throw ErreurHttp(400, MESSAGE_ENVOI_INCOMPLET);
  if (!fichier_vu) refuser_champ({"body", "file"}, "Field required", "missing");
  return envoi;
}

}  // namespace dorvane::serveur
