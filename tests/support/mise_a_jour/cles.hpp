#pragma once
// Test helpers of the update tests: an Ed25519 key pair made for the test run,
// and signatures in the manifest's form.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dorvane::test {

// A fresh Ed25519 key pair; never written anywhere but the test's own folder.
class PaireDeCles {
 public:
  PaireDeCles();
  ~PaireDeCles();
  PaireDeCles(const PaireDeCles&) = delete;
  PaireDeCles& operator=(const PaireDeCles&) = delete;
  // The public key as the build setting holds it: 43 characters of URL-safe Base64.
  std::string publique_b64() const;
  // The signature of `contenu`, URL-safe Base64 without "=".
  std::string signer(const std::string& contenu) const;
  // `manifeste` with its "signature" over contenu_signe.
  nlohmann::json signe(nlohmann::json manifeste) const;
  // Writes the private key as PEM (for the publisher tool).
  void ecrire_privee_pem(const std::filesystem::path& chemin) const;

 private:
  struct Cle;
  std::unique_ptr<Cle> cle_;
};

std::string base64_url(const std::string& octets);

// An HTTPS server on 127.0.0.1 (a Python child process) serving the files of
// `dossier` with a certificate made for the test; requests are logged.
class ServeurHttps {
 public:
  explicit ServeurHttps(const std::filesystem::path& dossier);
  ~ServeurHttps();
  ServeurHttps(const ServeurHttps&) = delete;
  ServeurHttps& operator=(const ServeurHttps&) = delete;
  // "https://127.0.0.1:PORT/f/NAME", or ".../sans_longueur/NAME" without a length.
  std::string url(const std::string& nom, bool avec_longueur = true) const;
  std::filesystem::path certificat() const { return dossier_ / "cert.pem"; }
  // The request paths received so far.
  std::vector<std::string> requetes() const;

 private:
  std::filesystem::path dossier_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace dorvane::test
