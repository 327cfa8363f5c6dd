#pragma once
// The local HTTP service: settings, routes, start and stop.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ocr/moteur.hpp"

namespace dorvane::serveur {

inline constexpr double ZOOM = 2.2;
inline constexpr int MAX_MB = 25;
inline constexpr long long MAX_OCTETS = static_cast<long long>(MAX_MB) * 1024 * 1024;
inline constexpr int NATIVE_WORDS_MIN = 8;

struct ReglagesService {
  std::filesystem::path base_dir;  // the interface files (read only)
  std::filesystem::path jobs;      // the jobs folder
  std::filesystem::path donnees;   // the per-user data folder
  // Receives the lines of the service log; standard error when empty.
  std::function<void(const std::string& ligne)> journal;
  ocr::ParametresOcr ocr = ocr::parametres_ocr();  // where the OCR engine is looked for
  bool installe = false;  // the installed program (software updates may install)
};

// BASE_DIR: $DORVANE_BASE_DIR, else the "app" folder beside the executable or
// one level above it (installed layout), else the source tree's "app".
std::filesystem::path base_dir_par_defaut(const std::filesystem::path& executable);

// The default settings of a running service; creates the jobs folder (not the
// temporary folder itself; see preparer_dossier_jobs, whose refusal it throws)
// and makes the data folder ready.
ReglagesService reglages_par_defaut(const std::filesystem::path& executable);

struct Route;
class ServeurHttp;

// The whole API of the service: one line per method and path. The process's
// statistics and update check keep their files in the service's data folder.
std::vector<Route> routes_du_service(const ReglagesService& reglages);

// A running service on 127.0.0.1 for tests and the desktop program: binds the
// port (a free one when 0), serves on its own thread, stops when destroyed.
// From its start the process creates its files private to its user
// (fichiers_prives_au_processus).
class ServiceLocal {
 public:
  ServiceLocal(const ReglagesService& reglages, int port);
  ~ServiceLocal();
  ServiceLocal(const ServiceLocal&) = delete;
  ServiceLocal& operator=(const ServiceLocal&) = delete;
  int port() const { return port_; }
  std::string adresse() const;  // "http://127.0.0.1:PORT/"
  void arreter();

 private:
  std::unique_ptr<ServeurHttp> serveur_;
  int port_ = 0;
};

}  // namespace dorvane::serveur
