// Start-up of the desktop program: from process start to the service's page
// painted in the window, against the same window layer showing the same page
// from disk with no service. Each round is a fresh process; the first round
// of each kind warms the caches and is not counted.
//
//   build/fenetre_bench [rounds]     (default 10; starts Xvfb without DISPLAY)

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/fenetre_gtk.hpp"
#include "desktop/lanceur.hpp"
#include "support/dossiers.hpp"
#include "support/ecran_virtuel.hpp"

extern char** environ;

namespace {

using namespace dorvane::bureau;
using Horloge = std::chrono::steady_clock;

constexpr char LIGNE_PEINT[] = "peint\n";

struct Attendu {
  std::string uri;
};

// Once `uri` has loaded, two animation frames: the second starts after the
// first was painted. Then the process says so and ends.
void sur_chargement(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer donnees) {
  const char* uri = webkit_web_view_get_uri(vue);
  if (evenement != WEBKIT_LOAD_FINISHED || !uri || static_cast<Attendu*>(donnees)->uri != uri) return;
  webkit_web_view_call_async_javascript_function(
      vue, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;", -1,
      nullptr, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer) {
        std::fputs(LIGNE_PEINT, stdout);
        std::fflush(stdout);
        _exit(0);
      },
      nullptr);
}

int enfant(const std::string& mode) {
  if (!initialiser_gtk()) return 3;
  if (mode == "service") {
    int port = free_port();
    demarrer_service(dorvane::serveur::reglages_par_defaut(resource_dir() / "dorvane"), port);
    static Attendu attendu{adresse_du_service(port)};
    FenetreGtk fenetre(reglages_fenetre_principale(port));
    g_signal_connect(fenetre.vue(), "load-changed", G_CALLBACK(sur_chargement), &attendu);
    fenetre.executer([&fenetre, port] { ouvrir(fenetre, port); });
  } else {
    static Attendu attendu{"file://" + std::string(DORVANE_SOURCE_DIR) + "/app/index.html"};
    FenetreGtk fenetre(reglages_fenetre_principale(0));
    g_signal_connect(fenetre.vue(), "load-changed", G_CALLBACK(sur_chargement), &attendu);
    fenetre.executer([&fenetre] { fenetre.charger_url(attendu.uri); });
  }
  return 1;
}

// Milliseconds from the spawn of a child in `mode` to its painted page.
double une_manche(const char* soi, const char* mode) {
  int tube[2];
  if (pipe(tube) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, tube[0]);
  char* argv[] = {const_cast<char*>(soi), const_cast<char*>("--enfant"), const_cast<char*>(mode), nullptr};
  Horloge::time_point debut = Horloge::now();
  pid_t pid = -1;
  int erreur = posix_spawn(&pid, soi, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(tube[1]);
  if (erreur != 0) return -1;
  char ligne[32] = {};
  ssize_t lus = read(tube[0], ligne, sizeof ligne - 1);
  double ms = std::chrono::duration<double, std::milli>(Horloge::now() - debut).count();
  close(tube[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return lus > 0 && std::strcmp(ligne, LIGNE_PEINT) == 0 ? ms : -1;
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--enfant") == 0) return enfant(argv[2]);
  int manches = argc > 1 ? std::atoi(argv[1]) : 10;
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    if (!dorvane::test::ecran_virtuel().pret()) {
      std::fprintf(stderr, "no display: %s\n", dorvane::test::ecran_virtuel().raison().c_str());
      return 1;
    }
  }
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  dorvane::test::DossierTemporaire dossier;  // the children's jobs and data
  setenv("TMPDIR", dossier.chemin().c_str(), 1);
  setenv("XDG_DATA_HOME", (dossier.chemin() / "donnees").c_str(), 1);
  std::string soi = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<double> service, statique;
  for (int manche = 0; manche <= manches; ++manche) {
    double a = une_manche(soi.c_str(), "service");
    double b = une_manche(soi.c_str(), "statique");
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a round failed\n");
      return 1;
    }
    if (manche == 0) continue;  // warm-up
    service.push_back(a);
    statique.push_back(b);
  }
  double ms = mediane(service), ref = mediane(statique);
  std::printf("start to painted page, median of %d warm rounds\n", manches);
  std::printf("  dorvane (service + window + service page): %7.1f ms (min %.1f, max %.1f)\n", ms,
              *std::min_element(service.begin(), service.end()), *std::max_element(service.begin(), service.end()));
  std::printf("  bare window, same page from disk:          %7.1f ms (min %.1f, max %.1f)\n", ref,
              *std::min_element(statique.begin(), statique.end()),
              *std::max_element(statique.begin(), statique.end()));
  std::printf("  ratio %.2f (target < 1.30)\n", ms / ref);
  return 0;
}
