#pragma once
// The service log: one line on standard error per failed request (a 500: time,
// method, path, status, the failure's message, the job id when there is one),
// one shorter line per refused request (4xx: the same without the message), and
// nothing for a success unless DORVANE_LOG=debug. No body, no file content and
// no path of the user's files beyond the job id ever reaches it.

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "server/http.hpp"

namespace dorvane::serveur {

// Where the lines go; each line comes without its line feed.
using SortieJournal = std::function<void(const std::string& ligne)>;

// Standard error, one write per line.
void ecrire_sur_stderr(const std::string& ligne);

// True when DORVANE_LOG is "debug": successes are logged too.
bool journal_detaille();

// The line for `reponse` to `requete` at `instant` (UTC), or nothing:
//   "2026-12-21T04:10:00Z POST /api/finalize 500 job=3f2a9c01b2d4 Page inconnue."
//   "2026-12-21T04:10:00Z POST /api/lire 422 job=3f2a9c01b2d4"
// A status below 400 gives a line only when `detaille`. The job id is written
// only when it passes the job check; control characters of the path and the
// message become spaces, and both are cut to a bounded length.
std::optional<std::string> ligne_journal(const Requete& requete, const Reponse& reponse,
                                         std::time_t instant, bool detaille);

// Runs a route (`traiter`) and gives its line, if any, to `sortie`.
Reponse servir(const Gestionnaire& gestionnaire, Requete& requete, const SortieJournal& sortie,
               bool detaille);

}  // namespace dorvane::serveur
