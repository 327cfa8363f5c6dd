#pragma once
// Engine processes: one child process per run, started without a shell, in its
// own process group, bounded in number across the program and killed when its
// time runs out.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace dorvane::ocr::detail {

// How one child process ended.
struct FinProcessus {
  bool demarre = false;     // the executable could be started
  bool delai_depasse = false;
  int code = -1;            // exit status; -1 when killed by a signal or not started
  std::string erreur;       // why it could not start
};

// Runs `arguments` (arguments[0] is the program: a path, or a bare name looked
// up through PATH) with the process environment plus `environnement` entries
// ("NAME=value", replacing a variable of the same name), standard streams on
// /dev/null. Waits at most `delai`; past it the whole process group is killed.
// Whatever the outcome, no process of the group is left running on return.
// Blocks while places_moteur() processes already run.
FinProcessus executer(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environnement,
                      std::chrono::milliseconds delai);

}  // namespace dorvane::ocr::detail
