#pragma once
// A small HTTP(S) client over libcurl for the program's own background
// requests (update manifest, installer download, statistics). Every request is
// bounded in time and in size; redirects are not followed.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dorvane {

struct RequeteHttp {
  std::string url;
  std::vector<std::string> entetes;  // "Name: value"
  double delai = 10.0;               // seconds for the whole exchange
  // Seconds without a byte (or to connect) after which the exchange stops; 0
  // leaves only `delai`. Long downloads are bounded this way plus a wide `delai`.
  double inactivite_max = 0;
  std::size_t taille_max = 0;             // the largest body accepted; 0 for no bound
  std::string protocoles = "http,https";  // schemes curl may use, comma-separated
  std::string autorites_tls;              // a CA bundle file; empty: the system's
};

struct ReponseHttp {
  bool reussie = false;              // an answer with a 2xx status came whole, within the bounds
  long status = 0;                   // 0 when no answer came
  std::string corps;                 // the body, unless streamed to a reader
  long long longueur_annoncee = -1;  // Content-Length, -1 when not announced
};

// GET `requete.url`; the body is kept in the answer.
ReponseHttp obtenir(const RequeteHttp& requete);

// POST `corps` to `requete.url`; the answer's body is kept.
ReponseHttp poster(const RequeteHttp& requete, const std::string& corps);

// GET `requete.url`, handing the body to `lecteur` in the pieces libcurl reads.
// `debut` is called once the headers arrived, with the announced length (-1 when
// none). A reader returning false stops the transfer, which then fails.
ReponseHttp telecharger(const RequeteHttp& requete, const std::function<void(long long)>& debut,
                        const std::function<bool(const char*, std::size_t)>& lecteur);

}  // namespace dorvane
