#pragma once
// The HTTP transport of the service: an event loop on one thread accepts,
// reads and writes every connection (Boost.Beast over Asio), and a pool of
// worker threads runs the routes. A slow or idle connection costs a socket and
// a few kilobytes, never a worker.
//
// Per connection: the request head must arrive within DELAI_ENTETE and fit in
// ENTETE_MAX_OCTETS; a body must arrive within a time sized from its length; a
// keep-alive connection idle for DELAI_INACTIF is closed, and past
// CONNEXIONS_MAX open connections the one waiting the longest for a request is
// closed first. Only requests addressed to this service (Host) from its own
// pages (Origin, when sent) are served: 403 MESSAGE_ORIGINE_REFUSEE otherwise.
// Corps::en_json routes require the media type application/json: 415
// MESSAGE_TYPE_REFUSE otherwise. A body over CORPS_JSON_MAX_OCTETS is refused
// with 413 before it is read; an upload is received on the event loop into a
// private temporary file, refused with 413 as soon as it passes its limit and
// with 400 MESSAGE_ENVOI_INCOMPLET when it ends before its announced length,
// and only then handed to a worker, which reads it back in pieces.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "server/http.hpp"
#include "server/journal.hpp"

namespace dorvane::serveur {

inline constexpr std::chrono::seconds DELAI_ENTETE{10};
inline constexpr std::chrono::seconds DELAI_INACTIF{30};
inline constexpr std::size_t ENTETE_MAX_OCTETS = 16 * 1024;
inline constexpr std::size_t CONNEXIONS_MAX = 256;
inline constexpr std::size_t OUVRIERS = 16;
// Uploads (openings, reopenings, logos) run on a pool of their own, so that
// long page preparations never hold the workers that clicks and polls need.
inline constexpr std::size_t OUVRIERS_ENVOIS = 8;
inline constexpr const char* MESSAGE_ORIGINE_REFUSEE = "Origine refusée.";
inline constexpr const char* MESSAGE_TYPE_REFUSE =
    "Type de contenu refusé (application/json attendu).";
inline constexpr const char* MESSAGE_ENTETES_TROP_GROS = "En-têtes trop volumineux.";
inline constexpr const char* MESSAGE_REQUETE_INVALIDE = "Requête invalide.";

class ServeurHttp {
 public:
  // Binds 127.0.0.1:`port` (a free port when 0); throws std::runtime_error.
  ServeurHttp(std::vector<Route> routes, SortieJournal journal, bool detaille, int port);
  ~ServeurHttp();
  ServeurHttp(const ServeurHttp&) = delete;
  ServeurHttp& operator=(const ServeurHttp&) = delete;

  int port() const;
  // Serves on its own thread until `arreter`.
  void demarrer();
  // Stops accepting, closes every connection and waits for the running routes.
  void arreter();

  struct Etat;

 private:
  std::unique_ptr<Etat> etat_;
};

}  // namespace dorvane::serveur
