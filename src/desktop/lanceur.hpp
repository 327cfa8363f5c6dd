#pragma once
// The launcher: the service on a free loopback port in a background thread,
// one window on the start-up screen, then the service's page or the error
// screen.

#include <filesystem>
#include <string>

#include "desktop/fenetre.hpp"
#include "server/service.hpp"

namespace dorvane::bureau {

inline constexpr char APP_NAME[] = "Dorvane ZUREVA";
inline constexpr int LARGEUR_FENETRE = 1450;
inline constexpr int HAUTEUR_FENETRE = 920;
inline constexpr int LARGEUR_MIN = 1000;
inline constexpr int HAUTEUR_MIN = 650;
inline constexpr double ATTENTE_SERVICE_S = 60;    // at start
inline constexpr double ATTENTE_DEFAUT_S = 25;     // wait_until_up's own default
inline constexpr double DELAI_CONNEXION_S = 0.4;   // one connection attempt
inline constexpr double PAUSE_CONNEXION_S = 0.15;  // between two attempts

// A free TCP port on 127.0.0.1, as the system picks it for a socket bound to
// port 0 (released before returning). Throws std::system_error.
int free_port();

// True as soon as a TCP connection to 127.0.0.1:port succeeds (closed at
// once), false once `timeout` seconds have passed.
bool wait_until_up(int port, double timeout = ATTENTE_DEFAUT_S);

// The folder of the running launcher, symbolic links resolved: the build
// folder in a development run, the installed program's folder otherwise
// (which holds "app" beside the executables).
std::filesystem::path resource_dir();

// Starts the service on 127.0.0.1:port in a background thread that the
// program does not wait for. A service that cannot start (the port taken)
// leaves the thread without a trace: the window's wait then runs out.
void demarrer_service(const serveur::ReglagesService& reglages, int port);

// The main window's settings: APP_NAME, the start-up screen, 1450 x 920,
// at least 1000 x 650, text selection, the bridge for the service at `port`.
ReglagesFenetre reglages_fenetre_principale(int port);

// The opening task: waits for the service (`attente` seconds), then shows its
// page "/" over plain HTTP, or the error screen, on which the window stays.
void ouvrir(Fenetre& fenetre, int port, double attente = ATTENTE_SERVICE_S);

// "http://127.0.0.1:PORT/"
std::string adresse_du_service(int port);

}  // namespace dorvane::bureau
