#pragma once
// A service running in-process on a free port with private jobs and data folders,
// and a client to talk to it.

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "server/service.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"

namespace dorvane::test {

class ServiceDeTest {
 public:
  // `journal` receives the service log's lines (standard error when empty).
  // The interface files are those of the source tree unless `base_dir` is given.
  // The OCR engine is looked for with `ocr`; by default it is missing, so that
  // a fixture page with few native tokens keeps them.
  explicit ServiceDeTest(std::function<void(const std::string&)> journal = {},
                         const std::filesystem::path& base_dir = {},
                         std::optional<ocr::ParametresOcr> ocr = std::nullopt);
  std::filesystem::path jobs() const { return racine_.chemin() / "jobs"; }
  std::filesystem::path donnees() const { return racine_.chemin() / "donnees"; }
  httplib::Client& client() { return *client_; }
  int port() const { return service_->port(); }

  // POST "/api/load" of a PDF file's content under a client name.
  httplib::Result charger(const std::string& contenu, const std::string& nom = "plan.pdf",
                          const std::string& suivi = "", bool force_ocr = false);
  httplib::Result poster_json(const std::string& chemin, const nlohmann::json& corps);

 private:
  DossierTemporaire racine_;
  std::unique_ptr<serveur::ServiceLocal> service_;
  std::unique_ptr<httplib::Client> client_;
};

nlohmann::json corps_json(const httplib::Result& reponse);

}  // namespace dorvane::test
