#include "ocr/processus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ocr/moteur.hpp"

extern char** environ;

namespace dorvane::ocr {

int places_moteur() {
  static const int places = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return places;
}

namespace detail {

namespace {

// The program-wide bound on running engine processes.
class Places {
 public:
  void prendre() {
    std::unique_lock verrou(verrou_);
    libre_.wait(verrou, [&] { return occupees_ < places_moteur(); });
    ++occupees_;
  }
  void rendre() {
    {
      std::lock_guard verrou(verrou_);
      --occupees_;
    }
    libre_.notify_one();
  }

 private:
  std::mutex verrou_;
  std::condition_variable libre_;
  int occupees_ = 0;
};

Places& places() {
  static Places p;
  return p;
}

class Place {
 public:
  Place() { places().prendre(); }
  ~Place() { places().rendre(); }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
};

struct ActionsFichiers {
  posix_spawn_file_actions_t actions;
  ActionsFichiers() { posix_spawn_file_actions_init(&actions); }
  ~ActionsFichiers() { posix_spawn_file_actions_destroy(&actions); }
  ActionsFichiers(const ActionsFichiers&) = delete;
  ActionsFichiers& operator=(const ActionsFichiers&) = delete;
};

struct Attributs {
  posix_spawnattr_t attributs;
  Attributs() { posix_spawnattr_init(&attributs); }
  ~Attributs() { posix_spawnattr_destroy(&attributs); }
  Attributs(const Attributs&) = delete;
  Attributs& operator=(const Attributs&) = delete;
};

// A started child, leader of its own process group. Reaping it is the owner's
// job; the destructor kills and reaps whatever is still running, so that no
// exit path (an exception included) leaves an engine behind.
class Enfant {
 public:
  explicit Enfant(pid_t pid) : pid_(pid) {}
  ~Enfant() {
    if (pid_ <= 0) return;
    tuer_groupe();
    if (!reaped_) {
      int statut = 0;
      while (waitpid(pid_, &statut, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Enfant(const Enfant&) = delete;
  Enfant& operator=(const Enfant&) = delete;

  // Waits for the child until `limite`; its wait status, or nothing past the limit.
  std::optional<int> attendre(std::chrono::steady_clock::time_point limite) {
    // Polling with a short growing pause: a run lasts from a tenth of a second
    // to minutes, and this works on every POSIX system.
    auto pause = std::chrono::microseconds(500);
    for (;;) {
      int statut = 0;
      const pid_t r = waitpid(pid_, &statut, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        // Anything the engine left behind in its group goes with it.
        tuer_groupe();
        return statut;
      }
      if (r < 0 && errno != EINTR) {
        // Reaped elsewhere: the outcome is unknown, so it counts as a failure.
        reaped_ = true;
        return -1;
      }
      if (std::chrono::steady_clock::now() >= limite) return std::nullopt;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
  }

  void tuer_groupe() const { kill(-pid_, SIGKILL); }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

bool meme_nom(const char* entree, const std::string& variable) {
  const auto egal = variable.find('=');
  const std::string nom = variable.substr(0, egal + 1);
  return std::strncmp(entree, nom.c_str(), nom.size()) == 0;
}

}  // namespace

FinProcessus executer(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environnement,
                      std::chrono::milliseconds delai) {
  FinProcessus fin;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    const bool remplacee = std::any_of(environnement.begin(), environnement.end(),
                                       [&](const std::string& v) { return meme_nom(*e, v); });
    if (!remplacee) envp.push_back(*e);
  }
  for (const std::string& v : environnement) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);

  ActionsFichiers actions;
  posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions.actions, 2, "/dev/null", O_WRONLY, 0);
  Attributs attributs;
  // Its own process group, so that a time-out kills whatever it started too.
  posix_spawnattr_setpgroup(&attributs.attributs, 0);
  sigset_t defaut;
  sigemptyset(&defaut);
  sigaddset(&defaut, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributs.attributs, &defaut);
  sigset_t aucun;
  sigemptyset(&aucun);
  posix_spawnattr_setsigmask(&attributs.attributs, &aucun);
  posix_spawnattr_setflags(&attributs.attributs, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK);

  Place place;
  const bool chemin = arguments.at(0).find('/') != std::string::npos;
  pid_t pid = 0;
  const int erreur = chemin ? posix_spawn(&pid, argv[0], &actions.actions, &attributs.attributs,
                                          argv.data(), envp.data())
                            : posix_spawnp(&pid, argv[0], &actions.actions, &attributs.attributs,
                                           argv.data(), envp.data());
  if (erreur != 0) {
    fin.erreur = std::strerror(erreur);
    return fin;
  }
  fin.demarre = true;
  Enfant enfant(pid);
  const std::optional<int> statut = enfant.attendre(std::chrono::steady_clock::now() + delai);
  if (!statut) {
    fin.delai_depasse = true;
    return fin;  // the child's destructor kills and reaps the group
  }
  if (WIFEXITED(*statut)) fin.code = WEXITSTATUS(*statut);
  return fin;
}

}  // namespace detail
}  // namespace dorvane::ocr
