#pragma once
// Software updates: the signed manifest check, the user's choice to ignore a
// version, and the background download, digest check and start of the
// installer. The check never fails: every failure is a status.
//
// Shared state of the process (guarded by one lock, readers get copies): the
// installation's progress and the last manifest found "disponible".

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dorvane::mise_a_jour {

// Build settings: the manifest's address (empty turns the check off) and the
// publisher's Ed25519 public key, 32 bytes in URL-safe Base64.
extern const char MANIFESTE_URL[];
extern const char PUBLIC_KEY_B64[];

inline constexpr long long MAJOR = 1;  // the first number of VERSION
inline constexpr double DELAI = 6.0;   // seconds, the manifest request
inline constexpr double DELAI_TELECHARGEMENT =
    30.0;                                      // seconds without data, the installer download
inline constexpr std::size_t BLOC = 262144;    // bytes, the download loop's read size
inline constexpr double ATTENTE_SORTIE = 1.5;  // seconds between the installer's start and the exit
// A manifest is a few hundred bytes: anything past this is not one.
inline constexpr std::size_t MANIFESTE_MAX = 1024 * 1024;
// The installer download is refused past this size, announced or received.
inline constexpr long long INSTALLATEUR_MAX = 2LL * 1024 * 1024 * 1024;
// Its whole transfer, however steady, ends after this many seconds.
inline constexpr double DUREE_MAX_TELECHARGEMENT = 3600.0;

inline constexpr char FICHIER_ETAT[] = "mise_a_jour.json";
inline constexpr char DOSSIER_TELECHARGEMENT[] = "DorvaneZureva-maj";
inline constexpr char MESSAGE_NON_AUTHENTIQUE[] =
    "Manifeste de mise à jour non authentique : ignoré.";

// The installer's command-line switches, in this order.
inline const std::vector<std::string> OPTIONS_INSTALLEUR = {"/SILENT", "/SUPPRESSMSGBOXES",
                                                            "/NORESTART", "/CLOSEAPPLICATIONS"};
// Variables the program keeps for its own run, which a newly started
// application must not inherit, and the flag asking it to start clean.
inline const std::vector<std::string> VARIABLES_DU_LANCEUR = {"DORVANE_BASE_DIR"};
inline constexpr char DRAPEAU_ENVIRONNEMENT_PROPRE[] = "DORVANE_ENVIRONNEMENT_PROPRE";

struct ReglagesMaj {
  std::string manifeste_url = MANIFESTE_URL;
  std::string cle_publique_b64 = PUBLIC_KEY_B64;
  // "mise_a_jour.json"; empty: in the data folder, taken at first use.
  std::filesystem::path fichier_etat;
  // Where the installer is written; empty: "DorvaneZureva-maj" in the system's
  // temporary folder.
  std::filesystem::path dossier_telechargement;
  bool windows = false;                // automatic installation exists on Windows only
  bool application_installee = false;  // running as the installed, packaged program
  // Certificate authorities for the installer's HTTPS download; empty: the system's.
  std::filesystem::path autorites_tls;
  // Starts the installer detached with OPTIONS_INSTALLEUR; false when it cannot
  // be started. Empty: the platform's own start (Windows only).
  std::function<bool(const std::filesystem::path&)> lancer_installeur;
  // Ends the process at once; empty: exit code 0 without clean-up.
  std::function<void()> quitter;
  double attente_sortie = ATTENTE_SORTIE;
};

// The settings of the running system: the build settings, Windows when built
// for it, not installed (the program that knows it is sets the flag).
ReglagesMaj reglages_par_defaut();

// Replaces the settings of the process (the service at start, tests).
void configurer(const ReglagesMaj& reglages);

// The check answer: {version_actuelle, statut[, detail][, version, date, taille, notes]}.
// `statut` is "desactive", "indisponible", "a_jour", "disponible", "ignoree" or "majeure".
nlohmann::ordered_json verifier(bool forcer = false);

// Records `version` as ignored in the state file (other keys kept); a write
// failure is ignored.
void ignorer(const std::string& version);

// (possible, reason): not on Windows, not installed, no remembered manifest, in
// this order; (true, "") otherwise.
std::pair<bool, std::string> installation_possible();

// {"ok": true} once the download runs (or already ran), {"ok": false, "detail"}
// when not possible. Two quick starts start one download.
nlohmann::ordered_json lancer_installation();

// A copy of the installation's progress: {etat, pct, detail}.
nlohmann::ordered_json progression();

// The bytes the publisher signs: the manifest without "signature", keys of
// every object sorted by code point, no white space, non-ASCII written as
// itself, only '"', '\\' and control characters escaped.
// REQUIRES: nothing; a non-object is written as it is.
std::string contenu_signe(const nlohmann::json& manifeste);

namespace detail {

// True when the manifest's "signature" verifies over contenu_signe with `cle_b64`.
bool signature_valide(const nlohmann::json& manifeste, const std::string& cle_b64);

// URL-safe (or standard) Base64, padding optional; nothing when undecodable.
std::optional<std::string> decoder_base64(const std::string& texte);

// A version's numbers, each as decimal digits without leading zeros and with
// its sign; ("0") when any part is not an integer. Any size of number.
struct NombreVersion {
  bool negatif = false;
  std::string chiffres;  // "0" for zero
  bool operator==(const NombreVersion&) const = default;
};
std::vector<NombreVersion> version_tuple(const std::string& version);

// -1, 0 or 1: part by part from the left; a prefix is the smaller.
int comparer_versions(const std::vector<NombreVersion>& a, const std::vector<NombreVersion>& b);

// The download, digest check and start of the installer for manifest `m`,
// ending in PROGRESSION "lancement" (then the exit) or "erreur".
void telecharger_et_installer(const ReglagesMaj& reglages, const nlohmann::json& m);

// The installer's environment: `variables` ("NAME=value") less the launcher's
// own, plus the clean-start flag set to "1".
std::vector<std::string> environnement_installeur(const std::vector<std::string>& variables);

// The state of a process that has just started (tests that run many cases).
void remettre_a_zero();

}  // namespace detail

}  // namespace dorvane::mise_a_jour
