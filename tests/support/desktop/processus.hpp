#pragma once
// A program of the build started by a test: its own temporary and data
// folders, its standard output readable, ended (SIGTERM) with the object.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dossiers.hpp"

namespace dorvane::test {

class Processus {
 public:
  // `variables` ("NAME=value") are added to the test's environment, which
  // otherwise passes on (DISPLAY among it).
  Processus(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
            const std::vector<std::string>& variables = {});
  ~Processus();
  Processus(const Processus&) = delete;
  Processus& operator=(const Processus&) = delete;
  pid_t pid() const { return pid_; }
  FILE* sortie() const { return sortie_; }
  const std::filesystem::path& dossier() const { return dossier_.chemin(); }

 private:
  DossierTemporaire dossier_;
  pid_t pid_ = -1;
  FILE* sortie_ = nullptr;
};

// The TCP port on which process `pid` listens on 127.0.0.1, found from
// /proc; 0 when none appears within `secondes`.
int port_en_ecoute(pid_t pid, double secondes = 60);

}  // namespace dorvane::test
