/*
 * Runs a real service over throwaway folders and wraps the HTTP calls that tests make to it. The
 * constructor fills the settings, creates both folders, starts the service, then points the client
 * at the port it reports; the posting methods all go through that client.
 */
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;

namespace dorvane::test {

ServiceDeTest::ServiceDeTest(std::function<void(const std::string&)> journal,
                             const fs::path& base_dir, std::optional<ocr::ParametresOcr> ocr) {
  serveur::ReglagesService reglages;
  reglages.journal = std::move(journal);
  reglages.base_dir = base_dir.empty() ? fs::path(DORVANE_SOURCE_DIR) / "app" : base_dir;
  reglages.ocr = ocr ? *ocr : sans_moteur();
  reglages.jobs = racine_.chemin() / "jobs";
  reglages.donnees = racine_.chemin() / "donnees";
  fs::create_directories(reglages.jobs);
  fs::create_directories(reglages.donnees);
  service_ = std::make_unique<serveur::ServiceLocal>(reglages, 0);
  // Port 0 was asked for, so the real number is known only once the service exists.
  client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
  client_->set_read_timeout(300, 0);
}

httplib::Result ServiceDeTest::charger(const std::string& contenu, const std::string& nom,
                                       const std::string& suivi, bool force_ocr) {
  httplib::MultipartFormDataItems champs = {{"file", contenu, nom, "application/pdf"}};
  if (!suivi.empty()) champs.push_back({"suivi", suivi, "", ""});
  if (force_ocr) champs.push_back({"force_ocr", "true", "", ""});
  return client_->Post("/api/load", champs);
}

httplib::Result ServiceDeTest::poster_json(const std::string& chemin, const nlohmann::json& corps) {
  return client_->Post(chemin.c_str(), corps.dump(), "application/json");
}

nlohmann::json corps_json(const httplib::Result& reponse) {
  if (!reponse) return nullptr;
  // The last argument turns exceptions off: a malformed body gives a discarded value, while a
  // request without a response gives null.
  return nlohmann::json::parse(reponse->body, nullptr, false);
}

}  // namespace dorvane::test
