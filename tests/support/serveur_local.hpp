#pragma once
// A small HTTP server on 127.0.0.1 that a test fills with its own routes: the
// update manifest, a statistics collector.

#include <httplib.h>

#include <string>
#include <thread>

namespace dorvane::test {

// An HTTP server on 127.0.0.1 serving fixed answers, on its own thread.
class ServeurLocal {
 public:
  ServeurLocal();
  ~ServeurLocal();
  httplib::Server& serveur() { return serveur_; }
  void demarrer();  // after the routes are set
  std::string url(const std::string& chemin) const;

 private:
  httplib::Server serveur_;
  int port_ = 0;
  std::thread fil_;
};

}  // namespace dorvane::test
