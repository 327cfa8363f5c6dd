#include "telemetrie/telemetrie.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "commun/client_http.hpp"
#include "commun/fichiers.hpp"
#include "systeme/systeme.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::telemetrie {

const char COLLECTE_URL[] = DORVANE_COLLECTE_URL;

namespace {

// A collector answers with a few bytes; anything longer is not read further.
constexpr std::size_t REPONSE_MAX = 64 * 1024;
constexpr std::size_t CHIFFRES_IDENTIFIANT = 16;

// The process's statistics state, all under `verrou`. Never destroyed: a
// background send may still run while the process exits.
struct Partage {
  std::mutex verrou;
  std::condition_variable fin_d_envoi;
  std::optional<ReglagesStatistiques> reglages;
  bool envoi_en_cours = false;
  // How many events at the head of the queue the send under way carries; the
  // cut to FILE_MAX and a refusal lower it, since they drop those events first.
  std::size_t envoyes_en_tete = 0;
  int fils_actifs = 0;
};

Partage& partage() {
  static Partage* const instance = new Partage;
  return *instance;
}

// REQUIRES: partage().verrou held.
const ReglagesStatistiques& reglages(Partage& p) {
  if (!p.reglages) p.reglages = ReglagesStatistiques{};
  if (p.reglages->fichier.empty()) p.reglages->fichier = dossier_donnees_pret() / FICHIER;
  if (p.reglages->systeme.empty()) p.reglages->systeme = nom_systeme();
  return *p.reglages;
}

void ecrire_etat(const fs::path& chemin, const json& etat) {
  try {
    ecrire_fichier(chemin, etat.dump(-1, ' ', false, json::error_handler_t::replace));
  } catch (const std::exception&) {
    // A lost write only loses counters.
  }
}

json& file_de(json& etat) {
  json& file = etat["file"];
  if (!file.is_array()) file = json::array();
  return file;
}

bool active_selon(const ReglagesStatistiques& r, const json& etat) {
  const auto accepte = etat.find("accepte");
  return !r.collecte_url.empty() && accepte != etat.end() && accepte->is_boolean() &&
         accepte->get<bool>();
}

std::string date_locale() {
  const std::time_t maintenant = std::time(nullptr);
  std::tm local{};
  localtime_r(&maintenant, &local);
  char texte[16];
  std::strftime(texte, sizeof texte, "%Y-%m-%d", &local);
  return texte;
}

// The first 16 digits of a random (version 4) UUID: its 13th digit is 4.
std::string nouvel_identifiant() {
  unsigned char octets[16];
  if (RAND_bytes(octets, sizeof octets) != 1) throw std::runtime_error("no random bytes");
  octets[6] = static_cast<unsigned char>((octets[6] & 0x0F) | 0x40);
  octets[8] = static_cast<unsigned char>((octets[8] & 0x3F) | 0x80);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string texte;
  for (unsigned char octet : octets) {
    texte += HEX[octet >> 4];
    texte += HEX[octet & 0xF];
  }
  return texte.substr(0, CHIFFRES_IDENTIFIANT);
}

// REQUIRES: partage().verrou held; `etat` just read from `chemin`.
std::string installation_de(json& etat, const fs::path& chemin) {
  const auto present = etat.find("installation");
  if (present != etat.end() && present->is_string() && !present->get<std::string>().empty())
    return present->get<std::string>();
  std::string identifiant = nouvel_identifiant();
  etat["installation"] = identifiant;
  ecrire_etat(chemin, etat);
  return identifiant;
}

// One batch. True when it was received and the events recorded meanwhile
// already fill another batch: they were left to this send and go at once.
// REQUIRES: the caller reserved the send (envoi_en_cours set).
bool envoyer_lot() {
  Partage& p = partage();
  ReglagesStatistiques r;
  std::string lot;
  {
    std::lock_guard verrou(p.verrou);
    r = reglages(p);
    json etat = lire_objet_json(r.fichier);
    const json& file = file_de(etat);
    if (!active_selon(r, etat) || file.empty()) return false;
    ordered_json contenu;
    contenu["installation"] = installation_de(etat, r.fichier);
    contenu["version"] = VERSION;
    contenu["systeme"] = r.systeme;
    contenu["evenements"] = file;
    lot = contenu.dump(-1, ' ', false, json::error_handler_t::replace);
    p.envoyes_en_tete = file.size();
  }

  // The network exchange runs without the lock: recordings go on meanwhile.
  RequeteHttp requete;
  requete.url = r.collecte_url;
  requete.entetes = {"Content-Type: application/json", "User-Agent: DorvaneZureva"};
  requete.delai = TIMEOUT;
  requete.taille_max = REPONSE_MAX;
  const bool reussi = poster(requete, lot).reussie;

  std::lock_guard verrou(p.verrou);
  const std::size_t en_tete = std::exchange(p.envoyes_en_tete, 0);
  if (!reussi) return false;
  json etat = lire_objet_json(r.fichier);
  json& file = file_de(etat);
  const auto envoyes = static_cast<std::ptrdiff_t>(std::min(en_tete, file.size()));
  file.erase(file.begin(), file.begin() + envoyes);
  etat["dernier_envoi"] = static_cast<long long>(std::time(nullptr));
  ecrire_etat(r.fichier, etat);
  return file.size() >= LOT_MAX;
}

// The reserved send, which always ends the reservation.
void envoyer_reserve() noexcept {
  try {
    while (envoyer_lot()) {
    }
  } catch (...) {
    // Statistics never disturb the program; the queue waits for the next send.
  }
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  p.envoyes_en_tete = 0;
  p.envoi_en_cours = false;
}

}  // namespace

void configurer(const ReglagesStatistiques& nouveaux) {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  p.reglages = nouveaux;
}

bool proposee() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  return !reglages(p).collecte_url.empty();
}

bool active() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  const ReglagesStatistiques& r = reglages(p);
  return active_selon(r, lire_objet_json(r.fichier));
}

void definir_accord(bool accepte) {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  const ReglagesStatistiques& r = reglages(p);
  json etat = lire_objet_json(r.fichier);
  etat["accepte"] = accepte;
  if (!accepte) {
    etat["file"] = json::array();
    p.envoyes_en_tete = 0;
  }
  ecrire_etat(r.fichier, etat);
}

bool accord_demande() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  return lire_objet_json(reglages(p).fichier).contains("accepte");
}

void evenement(const std::string& nom, long long valeur) noexcept {
  try {
    if (std::find(EVENEMENTS.begin(), EVENEMENTS.end(), nom) == EVENEMENTS.end()) return;
    Partage& p = partage();
    std::lock_guard verrou(p.verrou);
    const ReglagesStatistiques& r = reglages(p);
    json etat = lire_objet_json(r.fichier);
    if (!active_selon(r, etat)) return;
    json& file = file_de(etat);
    file.push_back({{"e", nom}, {"v", valeur}, {"j", date_locale()}});
    const std::size_t longueur = file.size();
    if (longueur > FILE_MAX) {
      const std::size_t coupes = longueur - FILE_MAX;
      file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(coupes));
      p.envoyes_en_tete -= std::min(coupes, p.envoyes_en_tete);
    }
    ecrire_etat(r.fichier, etat);
    if (longueur < LOT_MAX || p.envoi_en_cours) return;
    p.envoi_en_cours = true;
    ++p.fils_actifs;
    try {
      // Detached: a send must not keep the program from closing.
      std::thread([] {
        envoyer_reserve();
        Partage& q = partage();
        std::lock_guard fin(q.verrou);
        --q.fils_actifs;
        q.fin_d_envoi.notify_all();
      }).detach();
    } catch (const std::exception&) {
      --p.fils_actifs;
      p.envoi_en_cours = false;
    }
  } catch (...) {
    // Statistics never disturb the program.
  }
}

void envoyer() noexcept {
  Partage& p = partage();
  {
    std::lock_guard verrou(p.verrou);
    if (p.envoi_en_cours) return;
    p.envoi_en_cours = true;
  }
  envoyer_reserve();
}

void attendre_envois() {
  Partage& p = partage();
  std::unique_lock verrou(p.verrou);
  p.fin_d_envoi.wait(verrou, [&] { return p.fils_actifs == 0; });
}

namespace detail {

std::string installation() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  const ReglagesStatistiques& r = reglages(p);
  json etat = lire_objet_json(r.fichier);
  return installation_de(etat, r.fichier);
}

}  // namespace detail

}  // namespace dorvane::telemetrie
