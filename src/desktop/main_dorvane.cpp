// dorvane: the desktop program. Starts the service on a free loopback port,
// opens the window on the start-up screen, then shows the service's page.

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "desktop/fenetre_gtk.hpp"
#include "desktop/lanceur.hpp"

namespace {
// scripts/run.sh then starts the service alone.
constexpr int SANS_AFFICHAGE = 3;
}  // namespace

int main() {
  using namespace dorvane::bureau;
  std::signal(SIGPIPE, SIG_IGN);
  if (!initialiser_gtk()) {
    std::fprintf(stderr, "dorvane: cannot open the display (build/dorvane-service serves without one)\n");
    return SANS_AFFICHAGE;
  }
  try {
    int port = free_port();
    demarrer_service(dorvane::serveur::reglages_par_defaut(resource_dir() / "dorvane"), port);
    FenetreGtk fenetre(reglages_fenetre_principale(port));
    fenetre.executer([&fenetre, port] { ouvrir(fenetre, port); });
    // Reached as the window closes. The service and the opening task are
    // abandoned, not stopped: no destructor may run under their threads, the
    // window's included (the task may still hold it).
    std::fflush(stdout);
    _exit(0);
  } catch (const std::exception& erreur) {
    std::fprintf(stderr, "dorvane: %s\n", erreur.what());
    _exit(1);
  }
}
