#include "support/ecran_virtuel.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace dorvane::test {

namespace {

constexpr const char* XVFB = "/usr/bin/Xvfb";
constexpr int ATTENTE_XVFB_MS = 20000;

}  // namespace

EcranVirtuel::EcranVirtuel() {
  if (access(XVFB, X_OK) != 0) {
    raison_ = "Xvfb is not installed";
    return;
  }
  int tube[2];
  if (pipe(tube) != 0) {
    raison_ = "pipe";
    return;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Xvfb must not outlive the test process, even one that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(tube[0]);
    std::string fd = std::to_string(tube[1]);
    execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(tube[1]);
  if (pid < 0) {
    close(tube[0]);
    raison_ = "fork";
    return;
  }
  // Xvfb writes its display number once it accepts clients.
  std::string numero;
  pollfd attente{tube[0], POLLIN, 0};
  while (poll(&attente, 1, ATTENTE_XVFB_MS) == 1) {
    char c = 0;
    if (read(tube[0], &c, 1) != 1 || c == '\n') break;
    numero += c;
  }
  close(tube[0]);
  if (numero.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    raison_ = "Xvfb did not start";
    return;
  }
  pid_ = pid;
  display_ = ":" + numero;
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
}

EcranVirtuel::~EcranVirtuel() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

EcranVirtuel& ecran_virtuel() {
  // Never destroyed: the X connections of the process close with it, and
  // Xvfb follows through its parent-death signal.
  static EcranVirtuel* ecran = new EcranVirtuel();
  return *ecran;
}

}  // namespace dorvane::test
