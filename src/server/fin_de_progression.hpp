#pragma once
// Ends the progress of a key on every way out of a long operation.

#include <string>
#include <utility>

#include "progression/progression.hpp"

namespace dorvane::serveur {

class FinDeProgression {
 public:
  explicit FinDeProgression(std::string cle) : cle_(std::move(cle)) {}
  ~FinDeProgression() { terminer(cle_); }
  FinDeProgression(const FinDeProgression&) = delete;
  FinDeProgression& operator=(const FinDeProgression&) = delete;

 private:
  std::string cle_;
};

}  // namespace dorvane::serveur
