#include "server/journal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "commun/utf8.hpp"
#include "server/emplois.hpp"

namespace dorvane::serveur {
namespace {

// Long enough for every path of the service and any exception message it
// raises; a client's made-up path cannot flood the log.
constexpr std::size_t LONGUEUR_MAX_CHEMIN = 200;
constexpr std::size_t LONGUEUR_MAX_MESSAGE = 300;
constexpr std::size_t LONGUEUR_MAX_JOB = 64;

// One line per request, whatever the text holds: control characters (line
// feeds above all) would let a path or a message forge further lines.
std::string sur_une_ligne(std::string_view texte, std::size_t longueur_max) {
  std::string ligne = tronquer_utf8(std::string(texte), longueur_max);
  for (char& c : ligne)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return ligne;
}

std::string horodatage(std::time_t instant) {
  std::tm utc{};
  gmtime_r(&instant, &utc);
  char tampon[32];
  std::strftime(tampon, sizeof tampon, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return tampon;
}

}  // namespace

void ecrire_sur_stderr(const std::string& ligne) {
  const std::string avec_fin = ligne + "\n";
  std::fwrite(avec_fin.data(), 1, avec_fin.size(), stderr);
  std::fflush(stderr);
}

bool journal_detaille() {
  const char* niveau = std::getenv("DORVANE_LOG");
  return niveau != nullptr && std::string_view(niveau) == "debug";
}

std::optional<std::string> ligne_journal(const Requete& requete, const Reponse& reponse,
                                         std::time_t instant, bool detaille) {
  if (reponse.status < 400 && !detaille) return std::nullopt;
  std::string ligne = horodatage(instant) + " " + sur_une_ligne(requete.methode, 16) + " " +
                      sur_une_ligne(requete.chemin, LONGUEUR_MAX_CHEMIN) + " " +
                      std::to_string(reponse.status);
  if (id_job_valide(requete.job_id))
    ligne += " job=" + sur_une_ligne(requete.job_id, LONGUEUR_MAX_JOB);
  if (reponse.status >= 500 && !reponse.message.empty())
    ligne += " " + sur_une_ligne(reponse.message, LONGUEUR_MAX_MESSAGE);
  return ligne;
}

Reponse servir(const Gestionnaire& gestionnaire, Requete& requete, const SortieJournal& sortie,
               bool detaille) {
  Reponse reponse = traiter(gestionnaire, requete);
  if (const auto ligne = ligne_journal(requete, reponse, std::time(nullptr), detaille))
    sortie(*ligne);
  return reponse;
}

}  // namespace dorvane::serveur
