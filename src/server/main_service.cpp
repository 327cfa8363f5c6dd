// dorvane-service [--port N]: the HTTP service alone, on 127.0.0.1.
// Prints one line "http://127.0.0.1:PORT/" once it accepts connections and
// serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <pthread.h>

#include "commun/nombres.hpp"
#include "server/service.hpp"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    // A port is digits within 0..65535 (0: any free one); anything else, which
    // atoi would have read as some other port, is refused.
    const std::optional<std::int64_t> valeur =
        std::strcmp(argv[i], "--port") == 0 && i + 1 < argc
            ? dorvane::lire_entier(argv[i + 1], {})
            : std::nullopt;
    if (valeur && *valeur >= 0 && *valeur <= 65535) {
      port = static_cast<int>(*valeur);
      ++i;
    } else {
      std::fprintf(stderr, "usage: dorvane-service [--port N]\n");
      return 2;
    }
  }

  // Signals are taken by sigwait below, not by whichever thread they hit.
  sigset_t signaux;
  sigemptyset(&signaux);
  sigaddset(&signaux, SIGINT);
  sigaddset(&signaux, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signaux, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    dorvane::serveur::ServiceLocal service(dorvane::serveur::reglages_par_defaut(argv[0]), port);
    std::printf("%s\n", service.adresse().c_str());
    std::fflush(stdout);
    int recu = 0;
    sigwait(&signaux, &recu);
    service.arreter();
  } catch (const std::exception& erreur) {
    std::fprintf(stderr, "dorvane-service: %s\n", erreur.what());
    return 1;
  }
  return 0;
}
