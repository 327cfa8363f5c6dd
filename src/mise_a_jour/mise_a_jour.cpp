/*
 * Looks for a newer version in a signed manifest and, on request, downloads its installer,
 * compares the SHA-256 digest and starts it. verifier() must come first: it stores the manifest
 * whose signature passed, and lancer_installation() works from that stored copy. The download then
 * runs in a detached thread that reports through the shared progress record, which progression()
 * copies out. Settings, progress and manifest share one mutex, and network transfers run on
 * copies, outside the lock.
 */
#include "mise_a_jour/mise_a_jour.hpp"

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "commun/client_http.hpp"
#include "commun/fichiers.hpp"
#include "mise_a_jour/lancement.hpp"
#include "systeme/systeme.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::mise_a_jour {

const char MANIFESTE_URL[] = DORVANE_MANIFESTE_URL;
const char PUBLIC_KEY_B64[] = DORVANE_PUBLIC_KEY_B64;

namespace {

constexpr char MESSAGE_INCOMPLET[] = "Manifeste de mise à jour incomplet.";
constexpr char MESSAGE_TELECHARGEMENT[] =
    "Le téléchargement a échoué. Vérifiez la connexion et réessayez.";
constexpr char MESSAGE_ALTERE[] =
    "Le fichier téléchargé est altéré (empreinte incorrecte). Installation annulée.";
constexpr char MESSAGE_LANCEMENT[] = "Impossible de lancer l'installation.";
constexpr char MESSAGE_DOSSIER[] = "Impossible de préparer le dossier de téléchargement.";
constexpr char MESSAGE_WINDOWS[] = "La mise à jour automatique n'est disponible que sous Windows.";
constexpr char MESSAGE_INSTALLEE[] =
    "La mise à jour automatique ne fonctionne que depuis l'application installée.";
constexpr char MESSAGE_AUCUNE[] = "Aucune mise à jour vérifiée à installer. Relancez la recherche.";
// A SHA-256 digest is 32 bytes, so 64 hexadecimal digits.
constexpr std::size_t TAILLE_EMPREINTE = 64;

// `etat` goes from "inactif" through "telechargement", "verification" and "lancement", or to
// "erreur" with its message in `detail`. lancer_installation() compares these texts, so renaming a
// state means changing both places.
struct Progression {
  std::string etat = "inactif";
  long long pct = 0;
  std::string detail;
};

// The process's shared records, all under `verrou` (the update lock). Never
// destroyed: a background download may still run while the process exits.
struct Partage {
  std::mutex verrou;
  // Empty until configurer() or the first reglages() call.
  std::optional<ReglagesMaj> reglages;
  Progression progression;
  // Set by verifier() when it answers "disponible"; without it no installation starts.
  std::optional<json> manifeste_verifie;
};

Partage& partage() {
  static Partage* const instance = new Partage;
  return *instance;
}

// The settings, completed with the data folder at first use.
ReglagesMaj reglages() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  if (!p.reglages) p.reglages = reglages_par_defaut();
  if (p.reglages->fichier_etat.empty())
    p.reglages->fichier_etat = dossier_donnees_pret() / FICHIER_ETAT;
  return *p.reglages;
}

// A text is used as it is, a number through its JSON form (2.5 gives "2.5"), and a missing version
// counts as "0".
std::string texte_version(const json& manifeste) {
  const auto version = manifeste.find("version");
  if (version == manifeste.end()) return "0";
  return version->is_string() ? version->get<std::string>() : version->dump();
}

// A value that counts as missing: null, false, zero, an empty text or container.
bool vide(const json& valeur) {
  if (valeur.is_null()) return true;
  if (valeur.is_boolean()) return !valeur.get<bool>();
  if (valeur.is_number()) return valeur.get<double>() == 0;
  // json::empty() is false for every string: its text is what counts.
  if (valeur.is_string()) return valeur.get_ref<const std::string&>().empty();
  if (valeur.is_array() || valeur.is_object()) return valeur.empty();
  return false;
}

// find() copes with a missing key, whereas operator[] on a const json requires the key to exist.
json valeur_ou_null(const json& manifeste, const char* cle) {
  const auto champ = manifeste.find(cle);
  return champ == manifeste.end() ? json(nullptr) : *champ;
}

// `changement` runs with the lock held: it must stay short and must not call anything that takes
// the lock again, such as reglages() or progression().
void modifier_progression(const std::function<void(Progression&)>& changement) {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  changement(p.progression);
}

// `pct` keeps the value it had when the step failed. The state "erreur" lets lancer_installation()
// start again.
void echec(const std::string& message) {
  modifier_progression([&](Progression& progression) {
    progression.etat = "erreur";
    progression.detail = message;
  });
}

// Lets unique_ptr free the digest context on every return path of recevoir_installateur.
struct LibererContexte {
  void operator()(EVP_MD_CTX* contexte) const { EVP_MD_CTX_free(contexte); }
};

// High half first: the byte 0xAF gives "af". The digits are lower case to match the expected
// digest, which goes through en_minuscules.
std::string hexadecimal(const unsigned char* octets, unsigned taille) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string texte;
  for (unsigned i = 0; i < taille; ++i) {
    texte += HEX[octets[i] >> 4];
    texte += HEX[octets[i] & 0xF];
  }
  return texte;
}

std::string en_minuscules(std::string texte) {
  for (char& c : texte)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return texte;
}

// Receives the installer into `chemin` while digesting it; the digest in
// lower-case hexadecimal, nothing when the download failed.
std::optional<std::string> recevoir_installateur(const std::string& url, const fs::path& chemin,
                                                 long long taille_manifeste,
                                                 const ReglagesMaj& reglages) {
  // Truncates, so what an earlier attempt left under the same name is replaced.
  std::ofstream fichier(chemin, std::ios::binary | std::ios::trunc);
  std::unique_ptr<EVP_MD_CTX, LibererContexte> empreinte(EVP_MD_CTX_new());
  if (!fichier || !empreinte || EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) != 1)
    return std::nullopt;

  RequeteHttp requete;
  requete.url = url;
  requete.entetes = {std::string("User-Agent: DorvaneZureva/") + VERSION};
  requete.protocoles = "https";
  requete.delai = DUREE_MAX_TELECHARGEMENT;
  requete.inactivite_max = DELAI_TELECHARGEMENT;
  requete.taille_max = static_cast<std::size_t>(INSTALLATEUR_MAX);
  requete.autorites_tls = reglages.autorites_tls.string();

  long long total = 0;
  long long recus = 0;
  std::string bloc;
  bloc.reserve(BLOC);
  bool ecrit = true;
  // Blocks of BLOC bytes go to the file and the digest; progress after each.
  auto vider = [&] {
    if (bloc.empty()) return;
    fichier.write(bloc.data(), static_cast<std::streamsize>(bloc.size()));
    EVP_DigestUpdate(empreinte.get(), bloc.data(), bloc.size());
    recus += static_cast<long long>(bloc.size());
    bloc.clear();
    // The data callback returns this flag, so a failed write is reported to the transfer, and the
    // result is refused below.
    ecrit = static_cast<bool>(fichier);
    if (total > 0) {
      // Held at 99 because 100 is set once the whole file is received: 2000 bytes of 8000 show 25.
      // The cap also covers a total that was too small. With no known total, the percentage stays
      // at 0.
      const long long pct = std::min<long long>(99, recus * 100 / total);
      modifier_progression([&](Progression& progression) { progression.pct = pct; });
    }
  };
  const ReponseHttp reponse = telecharger(
      requete,
      [&](long long annoncee) {
        // The announced size wins over the manifest's; a negative manifest size counts as unknown.
        total = annoncee > 0 ? annoncee : std::max(0LL, taille_manifeste);
      },
      [&](const char* donnees, std::size_t taille) {
        while (taille > 0) {
          // Takes no more than the block has room for. With 10 bytes of room and 25 received, 10
          // fill the block, it is flushed, and 15 start the next.
          const std::size_t part = std::min(taille, BLOC - bloc.size());
          bloc.append(donnees, part);
          donnees += part;
          taille -= part;
          if (bloc.size() == BLOC) vider();
        }
        return ecrit;
      });
  // The last block is usually partial and would otherwise be missing from both the file and the
  // digest.
  if (reponse.reussie) vider();
  // Closed before the stream is tested, since the final flush can fail too, on a full disk for
  // instance.
  fichier.close();
  if (!reponse.reussie || !ecrit || !fichier) return std::nullopt;
  unsigned char octets[EVP_MAX_MD_SIZE];
  unsigned taille = 0;
  if (EVP_DigestFinal_ex(empreinte.get(), octets, &taille) != 1) return std::nullopt;
  return hexadecimal(octets, taille);
}

}  // namespace

ReglagesMaj reglages_par_defaut() {
  ReglagesMaj defaut;
  defaut.windows = WINDOWS;
  return defaut;
}

// Replaces the settings as a whole. A download already running keeps the copy it started with.
void configurer(const ReglagesMaj& nouveaux) {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  p.reglages = nouveaux;
}

// Answers with a `statut` and, once a newer version is found, its details. `forcer` bypasses only
// the user's choice to ignore a version; the signature, newer-version and major-version tests
// still apply.
ordered_json verifier(bool forcer) {
  const ReglagesMaj r = reglages();
  ordered_json reponse;
  reponse["version_actuelle"] = VERSION;
  if (r.manifeste_url.empty()) {
    reponse["statut"] = "desactive";
    return reponse;
  }
  RequeteHttp requete;
  requete.url = r.manifeste_url;
  requete.entetes = {std::string("User-Agent: DorvaneZureva/") + VERSION,
                     "Cache-Control: no-cache"};
  requete.delai = DELAI;
  requete.taille_max = MANIFESTE_MAX;
  const ReponseHttp lu = obtenir(requete);
  // Parsing with exceptions off gives a discarded value for malformed text. A failed request is
  // given the same value, so both end as "indisponible".
  const json manifeste =
      lu.reussie ? json::parse(lu.corps, nullptr, false) : json(json::value_t::discarded);
  if (manifeste.is_discarded()) {
    reponse["statut"] = "indisponible";
    return reponse;
  }
  // Must stay ahead of any use of the manifest's fields: nothing in it is believed until the
  // signature matches.
  if (!detail::signature_valide(manifeste, r.cle_publique_b64)) {
    reponse["statut"] = "indisponible";
    reponse["detail"] = MESSAGE_NON_AUTHENTIQUE;
    return reponse;
  }
  const std::string version = texte_version(manifeste);
  const auto offerte = detail::version_tuple(version);
  if (detail::comparer_versions(offerte, detail::version_tuple(VERSION)) <= 0) {
    reponse["statut"] = "a_jour";
    return reponse;
  }
  ordered_json champs;
  champs["version"] = version;
  champs["date"] = valeur_ou_null(manifeste, "date");
  champs["taille"] = valeur_ou_null(manifeste, "taille");
  const json notes = valeur_ou_null(manifeste, "notes");
  // Null, "", [] and the like all become {}, so the reader gets one form for "no notes".
  champs["notes"] = vide(notes) ? json::object() : notes;

  const auto majeur = detail::version_tuple(std::to_string(MAJOR));
  // Compares the first number alone: with MAJOR at 2, an offered 3.1 gives {3} against {2} and so
  // "majeure". Such a version is shown but not stored, so it cannot be installed from here.
  // front() needs at least one part in the tuple.
  if (detail::comparer_versions({offerte.front()}, majeur) > 0) {
    // A state file without "ignoree" gives null, which equals no version text. An ignored version
    // is not stored either.
    reponse["statut"] = "majeure";
  } else if (!forcer && lire_objet_json(r.fichier_etat).value("ignoree", json()) == json(version)) {
    reponse["statut"] = "ignoree";
  } else {
    Partage& p = partage();
    {
      std::lock_guard verrou(p.verrou);
      p.manifeste_verifie = manifeste;
    }
    reponse["statut"] = "disponible";
  }
  for (auto& [cle, valeur] : champs.items()) reponse[cle] = valeur;
  return reponse;
}

void ignorer(const std::string& version) {
  const ReglagesMaj r = reglages();
  // The whole object is read and written back, so its other keys survive. One version is
  // remembered at a time.
  json etat = lire_objet_json(r.fichier_etat);
  etat["ignoree"] = version;
  try {
    ecrire_fichier(r.fichier_etat, etat.dump(-1, ' ', false, json::error_handler_t::replace));
  } catch (const std::exception&) {
    // The choice is only lost: the version will be offered again.
  }
}

std::pair<bool, std::string> installation_possible() {
  // Called before the lock below is taken, because reglages() locks the same mutex.
  const ReglagesMaj r = reglages();
  if (!r.windows) return {false, MESSAGE_WINDOWS};
  if (!r.application_installee) return {false, MESSAGE_INSTALLEE};
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  if (!p.manifeste_verifie) return {false, MESSAGE_AUCUNE};
  return {true, ""};
}

ordered_json lancer_installation() {
  const auto [possible, raison] = installation_possible();
  if (!possible) return {{"ok", false}, {"detail", raison}};
  const ReglagesMaj r = reglages();
  json copie;
  {
    Partage& p = partage();
    std::lock_guard verrou(p.verrou);
    const std::string& etat = p.progression.etat;
    // An installation is already under way: the answer is still ok, but no second thread starts.
    if (etat == "telechargement" || etat == "verification" || etat == "lancement")
      return {{"ok", true}};
    // Tested again because the lock was released after installation_possible(), and the manifest
    // may have been cleared since.
    if (!p.manifeste_verifie) return {{"ok", false}, {"detail", MESSAGE_AUCUNE}};
    // Set under the same lock as the test above, so two calls at once cannot both start a
    // download.
    p.progression = Progression{"telechargement", 0, ""};
    copie = *p.manifeste_verifie;
  }
  // Detached: the download must not keep the program from closing.
  std::thread([r, copie] { detail::telecharger_et_installer(r, copie); }).detach();
  return {{"ok", true}};
}

ordered_json progression() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  ordered_json copie;
  copie["etat"] = p.progression.etat;
  copie["pct"] = p.progression.pct;
  copie["detail"] = p.progression.detail;
  return copie;
}

namespace detail {

// Body of the background thread, working on its own copies. Each failure ends in echec(), since no
// caller is there to receive a result.
void telecharger_et_installer(const ReglagesMaj& r, const json& m) {
  const json url = valeur_ou_null(m, "url");
  const json empreinte = valeur_ou_null(m, "sha256");
  // A missing or non-text digest becomes "", which the length test below rejects.
  const std::string attendue =
      empreinte.is_string() ? en_minuscules(empreinte.get<std::string>()) : "";
  const std::string version = texte_version(m);
  // rfind with position 0 tests the start of the text alone. The scheme may be in capitals; the
  // download uses the URL as written.
  if (!url.is_string() || en_minuscules(url.get<std::string>()).rfind("https://", 0) != 0 ||
      attendue.size() != TAILLE_EMPREINTE) {
    echec(MESSAGE_INCOMPLET);
    return;
  }
  fs::path dossier = r.dossier_telechargement;
  std::error_code erreur;
  if (dossier.empty()) dossier = fs::temp_directory_path(erreur) / DOSSIER_TELECHARGEMENT;
  fs::create_directories(dossier, erreur);
  if (erreur) {
    echec(MESSAGE_DOSSIER);
    return;
  }
  // A version that got this far is newer than VERSION, so it holds only
  // digits, signs, dots and spaces: it cannot leave the folder.
  const fs::path installateur = dossier / ("DorvaneZureva_Setup_" + version + ".exe");
  const json taille = valeur_ou_null(m, "taille");
  // Serves the percentage alone, so a missing or odd size does no more than 0.
  const long long taille_manifeste = taille.is_number_integer() ? taille.get<long long>() : 0;

  const auto obtenue =
      recevoir_installateur(url.get<std::string>(), installateur, taille_manifeste, r);
  if (!obtenue) {
    echec(MESSAGE_TELECHARGEMENT);
    return;
  }
  modifier_progression([](Progression& progression) {
    progression.etat = "verification";
    progression.pct = 100;
  });
  // The digest was computed on the bytes as they were received. A file that does not match is
  // deleted and never started.
  if (*obtenue != attendue) {
    fs::remove(installateur, erreur);
    echec(MESSAGE_ALTERE);
    return;
  }
  modifier_progression([](Progression& progression) { progression.etat = "lancement"; });
  // A launcher given in the settings replaces the system one.
  const bool lance = r.lancer_installeur ? r.lancer_installeur(installateur)
                                         : lancer_installeur_systeme(installateur);
  if (!lance) {
    echec(MESSAGE_LANCEMENT);
    return;
  }
  // The state remains "lancement" during this wait, so progression() can still report it and
  // another request starts nothing.
  std::this_thread::sleep_for(std::chrono::duration<double>(r.attente_sortie));
  if (r.quitter) {
    r.quitter();
  } else {
    std::_Exit(0);  // at once: the installer replaces the program's files
  }
}

// Back to the state before first use. A running download is not stopped: it has its own copies and
// may still write its progress.
void remettre_a_zero() {
  Partage& p = partage();
  std::lock_guard verrou(p.verrou);
  p.reglages.reset();
  p.progression = Progression{};
  p.manifeste_verifie.reset();
}

}  // namespace detail

}  // namespace dorvane::mise_a_jour
