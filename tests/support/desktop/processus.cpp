/*
 * Starts a program with its own folder and a pipe on its standard output, and finds the port a
 * process listens on by reading /proc. The constructor builds the environment and arguments,
 * spawns the child and keeps the pipe's read end; the destructor ends the child and then closes
 * that stream. port_en_ecoute needs only a pid, and matches the sockets the process holds with the
 * lines of its TCP table.
 */
#include "support/desktop/processus.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace dorvane::test {

Processus::Processus(const std::filesystem::path& executable,
                     const std::vector<std::string>& arguments,
                     const std::vector<std::string>& variables) {
  std::vector<std::string> env = {"TMPDIR=" + dossier_.chemin().string(),
                                  "XDG_DATA_HOME=" + (dossier_.chemin() / "donnees").string()};
  env.insert(env.end(), variables.begin(), variables.end());
  for (char** v = environ; *v; ++v) {
    std::string variable = *v;
    std::string nom = variable.substr(0, variable.find('='));
    bool remplace = false;
    // Entries already in env win over inherited ones. The "=" in the prefix keeps an inherited TMP
    // from being mistaken for TMPDIR.
    for (const std::string& e : env) remplace = remplace || e.rfind(nom + "=", 0) == 0;
    if (!remplace) env.push_back(variable);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must stay unchanged until the spawn.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {executable.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int tube[2];
  if (pipe(tube) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, tube[0]);
  if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, reading sortie_ would never reach end of file, even
  // after the child exits.
  close(tube[1]);
  sortie_ = fdopen(tube[0], "r");
}

Processus::~Processus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Blocks until the child has ended, so dossier_, destroyed after this body, outlives it.
    waitpid(pid_, nullptr, 0);
  }
  if (sortie_) fclose(sortie_);
}

namespace {

// The inodes of the sockets that process `pid` holds open.
std::set<std::string> sockets_de(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code erreur;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", erreur)) {
    std::string cible = std::filesystem::read_symlink(fd.path(), erreur).string();
    // For "socket:[12345]", 14 characters long, this skips the first 8 and keeps 14 - 9 = 5,
    // giving "12345".
    if (!erreur && cible.rfind("socket:[", 0) == 0)
      inodes.insert(cible.substr(8, cible.size() - 9));
  }
  return inodes;
}

}  // namespace

int port_en_ecoute(pid_t pid, double secondes) {
  constexpr char ECOUTE[] = "0A";
  constexpr char BOUCLE_LOCALE[] = "0100007F";
  auto fin = std::chrono::steady_clock::now() +
             std::chrono::milliseconds(static_cast<long>(secondes * 1000));
  while (std::chrono::steady_clock::now() < fin) {
    // Read again on each round, since the process may open its socket later.
    std::set<std::string> inodes = sockets_de(pid);
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string ligne;
    std::getline(table, ligne);  // the header
    while (std::getline(table, ligne)) {
      std::istringstream champs(ligne);
      std::string rang, locale, distante, etat, files, minuterie, retransmis, uid, delai, inode;
      champs >> rang >> locale >> distante >> etat >> files >> minuterie >> retransmis >> uid >>
          delai >> inode;
      // The table covers the whole network namespace, so the inode ties a line to this process.
      // The port follows the colon in hexadecimal: "0100007F:1F90" gives 8080.
      if (etat == ECOUTE && locale.rfind(BOUCLE_LOCALE, 0) == 0 && inodes.count(inode))
        return std::stoi(locale.substr(locale.find(':') + 1), nullptr, 16);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

}  // namespace dorvane::test
