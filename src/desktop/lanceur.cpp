/*
 * Runs the local service in a detached thread and moves one window from its start-up screen to the
 * service's page. A caller picks a port with `free_port`, passes it to `demarrer_service` and to
 * the window's settings, then has `ouvrir` poll that same port. The port is the only link between
 * the two sides: a service that fails to start is noticed just by its silence there.
 */
#include "desktop/lanceur.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "desktop/ecrans.hpp"

namespace dorvane::bureau {

namespace {

using Horloge = std::chrono::steady_clock;

// Owns one TCP socket and closes it on every way out of a scope, thrown errors included. Copying
// is deleted because two owners would close the same descriptor twice.
class Prise {
 public:
  Prise() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  }
  ~Prise() { ::close(fd_); }
  Prise(const Prise&) = delete;
  Prise& operator=(const Prise&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in boucle_locale(int port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}

// One attempt: a non-blocking connect completed within `delai`.
bool se_connecter(int port, std::chrono::milliseconds delai) {
  Prise prise;
  int drapeaux = ::fcntl(prise.fd(), F_GETFL, 0);
  ::fcntl(prise.fd(), F_SETFL, drapeaux | O_NONBLOCK);
  sockaddr_in adresse = boucle_locale(port);
  if (::connect(prise.fd(), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0)
    return true;
  // EINPROGRESS means the handshake is still running, which is normal for a non-blocking socket.
  if (errno != EINPROGRESS) return false;  // refused at once: nothing listens
  pollfd attente{prise.fd(), POLLOUT, 0};
  if (::poll(&attente, 1, static_cast<int>(delai.count())) != 1) return false;
  // The socket also turns writable when the connection fails, so poll alone proves nothing;
  // SO_ERROR holds the outcome, 0 for success.
  int erreur = 0;
  socklen_t taille = sizeof erreur;
  ::getsockopt(prise.fd(), SOL_SOCKET, SO_ERROR, &erreur, &taille);
  return erreur == 0;
}

// Drops any fraction of a millisecond: 0.4 gives 400 ms, 0.0015 gives 1 ms.
std::chrono::milliseconds en_ms(double secondes) {
  return std::chrono::milliseconds(static_cast<long long>(secondes * 1000));
}

}  // namespace

int free_port() {
  Prise prise;
  sockaddr_in adresse = boucle_locale(0);
  if (::bind(prise.fd(), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0)
    throw std::system_error(errno, std::generic_category(), "bind 127.0.0.1:0");
  // After the bind, getsockname overwrites the requested port 0 with the one the system assigned,
  // in network byte order.
  socklen_t taille = sizeof adresse;
  if (::getsockname(prise.fd(), reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
    throw std::system_error(errno, std::generic_category(), "getsockname");
  return ntohs(adresse.sin_port);
}

// The deadline is tested only before an attempt, so a zero timeout tries nothing, and an attempt
// begun just before the end may overrun by 0.4 s plus the 0.15 s pause.
bool wait_until_up(int port, double timeout) {
  const Horloge::time_point echeance = Horloge::now() + en_ms(timeout);
  while (Horloge::now() < echeance) {
    if (se_connecter(port, en_ms(DELAI_CONNEXION_S))) return true;
    std::this_thread::sleep_for(en_ms(PAUSE_CONNEXION_S));
  }
  return false;
}

std::filesystem::path resource_dir() {
  std::error_code erreur;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", erreur);
  // An unreadable link falls back to the working directory instead of throwing.
  if (erreur) return std::filesystem::current_path(erreur);
  return executable.parent_path();
}

void demarrer_service(const serveur::ReglagesService& reglages, int port) {
  // Captured by copy, since the thread outlives this call and the caller's settings may be a
  // temporary.
  std::thread([reglages, port] {
    try {
      serveur::ServiceLocal service(reglages, port);
      // The service serves on its own threads; this one keeps it alive until
      // the program ends, which abandons it rather than stopping it.
      std::mutex verrou;
      std::condition_variable jamais;
      std::unique_lock<std::mutex> garde(verrou);
      // The predicate stays false, so a spurious wake-up goes back to waiting.
      jamais.wait(garde, [] { return false; });
    } catch (const std::exception&) {
      // Nothing listens: the window's wait runs out and shows the error screen.
    }
  }).detach();
}

ReglagesFenetre reglages_fenetre_principale(int port) {
  ReglagesFenetre reglages;
  reglages.titre = APP_NAME;
  reglages.html = ECRAN_DEMARRAGE;
  reglages.largeur = LARGEUR_FENETRE;
  reglages.hauteur = HAUTEUR_FENETRE;
  reglages.largeur_min = LARGEUR_MIN;
  reglages.hauteur_min = HAUTEUR_MIN;
  reglages.selection_texte = true;
  reglages.port_api = port;
  return reglages;
}

std::string adresse_du_service(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Blocks its caller for the whole wait.
void ouvrir(Fenetre& fenetre, int port, double attente) {
  if (wait_until_up(port, attente))
    fenetre.charger_url(adresse_du_service(port));
  else
    fenetre.charger_html(ECRAN_ERREUR);
}

}  // namespace dorvane::bureau
