#pragma once
// An X display for window tests and benchmarks: a private Xvfb started on a
// free display number, ended with the process that started it.

#include <string>

namespace dorvane::test {

class EcranVirtuel {
 public:
  // Starts Xvfb (1920 x 1080, 24 bits) and sets DISPLAY, plus the variables
  // that keep GTK quiet without a desktop session. `pret()` is false when
  // Xvfb is missing or did not start; `raison()` then says why.
  EcranVirtuel();
  ~EcranVirtuel();
  EcranVirtuel(const EcranVirtuel&) = delete;
  EcranVirtuel& operator=(const EcranVirtuel&) = delete;
  bool pret() const { return pid_ > 0; }
  const std::string& raison() const { return raison_; }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
  std::string raison_;
};

// The one display of the test process, started on first use.
EcranVirtuel& ecran_virtuel();

}  // namespace dorvane::test
