#pragma once
// Opt-in usage statistics: a closed list of event names with integer values,
// queued in "stats.json" of the data folder and sent in batches to the
// collection address. Off unless an address is configured and the user said
// yes. Nothing here ever fails to its caller or waits on the network, except
// `envoyer` itself, which is the send.
//
// Every read-modify-write of the state file is serialised within the process,
// and one send runs at a time: a send removes from the queue only the events it
// carried, so no event is lost or sent twice.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace dorvane::telemetrie {

// Build setting: the collection address (HTTP POST); empty turns collection off.
extern const char COLLECTE_URL[];

inline constexpr char VERSION[] = "1.0";      // the batch format's version, not the program's
inline constexpr double TIMEOUT = 4.0;        // seconds, a send
inline constexpr std::size_t LOT_MAX = 40;    // queue length that starts a send
inline constexpr std::size_t FILE_MAX = 500;  // the queue keeps the newest events only
inline constexpr char FICHIER[] = "stats.json";

inline const std::vector<std::string> EVENEMENTS = {
    "plan_ouvert",      "plan_ocr",   "grille_detectee", "grille_repli",
    "export_form3",     "export_gac", "repere_pose",     "controle_ouvert",
    "controle_rapport", "demarrage",  "erreur"};

struct ReglagesStatistiques {
  std::string collecte_url = COLLECTE_URL;
  std::filesystem::path fichier;  // empty: "stats.json" in the data folder, taken at first use
  std::string systeme;            // the batch's `systeme`; empty: nom_systeme()
};

// Replaces the settings of the process (the service at start, tests).
void configurer(const ReglagesStatistiques& reglages);

// True when a collection address is configured.
bool proposee();
// True when an address is configured and the recorded consent is exactly true.
bool active();
// Records the user's answer; a refusal also empties the queue.
void definir_accord(bool accepte);
// True once the user has answered.
bool accord_demande();

// Queues {e: nom, v: valeur, j: today's local date} when `nom` is one of
// EVENEMENTS and collection is active; keeps the newest FILE_MAX events; from
// LOT_MAX queued events on, starts a send in a background thread (unless one
// is already under way). Never fails, never waits on the network.
void evenement(const std::string& nom, long long valeur = 1) noexcept;

// Sends the queue when active and not empty: {installation, version, systeme,
// evenements}. On success the sent events leave the queue and `dernier_envoi`
// is set; on any failure the queue stays. Returns at once when a send is already
// under way. Never throws.
void envoyer() noexcept;

// Waits until the background sends started so far have ended.
void attendre_envois();

namespace detail {

// The installation identifier (16 lower-case hexadecimal digits), created and
// saved when missing.
std::string installation();

}  // namespace detail

}  // namespace dorvane::telemetrie
