/*
 * Supplies the two ends of an update test: signed manifests and a local HTTPS server to fetch
 * files from. A key pair lives in memory and signs the content that the update module extracts
 * from a manifest, with keys and signatures passed around as unpadded URL-safe Base64. The server
 * object first makes its certificate, then starts a Python child and waits for the port the child
 * prints, so URLs can be built as soon as construction ends. The server's folder holds the
 * certificate, the TLS key and the request log as well as the served files.
 */
#include "support/mise_a_jour/cles.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "mise_a_jour/mise_a_jour.hpp"
#include "support/commande.hpp"

namespace dorvane::test {

// Defined here so that the header needs no OpenSSL include.
struct PaireDeCles::Cle {
  EVP_PKEY* cle = nullptr;
};

PaireDeCles::PaireDeCles() : cle_(std::make_unique<Cle>()) {
  cle_->cle = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!cle_->cle) throw std::runtime_error("no Ed25519 key");
}

PaireDeCles::~PaireDeCles() { EVP_PKEY_free(cle_->cle); }

std::string base64_url(const std::string& octets) {
  // Four characters per started group of three bytes, plus one for the terminating NUL that
  // EVP_EncodeBlock writes. A 32-byte key gives 44 characters, and 43 once its single "=" is
  // stripped.
  std::string texte(4 * ((octets.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(texte.data()),
                                reinterpret_cast<const unsigned char*>(octets.data()),
                                static_cast<int>(octets.size()));
  texte.resize(static_cast<size_t>(n));
  while (!texte.empty() && texte.back() == '=') texte.pop_back();
  for (char& c : texte) c = c == '+' ? '-' : (c == '/' ? '_' : c);
  return texte;
}

std::string PaireDeCles::publique_b64() const {
  std::string octets(32, '\0');
  size_t taille = octets.size();
  EVP_PKEY_get_raw_public_key(cle_->cle, reinterpret_cast<unsigned char*>(octets.data()), &taille);
  return base64_url(octets);
}

std::string PaireDeCles::signer(const std::string& contenu) const {
  EVP_MD_CTX* contexte = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  size_t taille = signature.size();
  // Ed25519 hashes internally, so no digest is named and the whole message goes through a single
  // EVP_DigestSign call.
  EVP_DigestSignInit(contexte, nullptr, nullptr, nullptr, cle_->cle);
  EVP_DigestSign(contexte, reinterpret_cast<unsigned char*>(signature.data()), &taille,
                 reinterpret_cast<const unsigned char*>(contenu.data()), contenu.size());
  EVP_MD_CTX_free(contexte);
  return base64_url(signature);
}

nlohmann::json PaireDeCles::signe(nlohmann::json manifeste) const {
  // The right-hand side is evaluated first, so contenu_signe sees the manifest as it was passed
  // in.
  manifeste["signature"] = signer(mise_a_jour::contenu_signe(manifeste));
  return manifeste;
}

void PaireDeCles::ecrire_privee_pem(const std::filesystem::path& chemin) const {
  FILE* fichier = std::fopen(chemin.c_str(), "w");
  if (!fichier) throw std::runtime_error("cannot write the key");
  PEM_write_PrivateKey(fichier, cle_->cle, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(fichier);
}

ServeurHttps::ServeurHttps(const std::filesystem::path& dossier) : dossier_(dossier) {
  const std::string cle = (dossier / "cle_tls.pem").string();
  const std::string commande =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      cle + "' -out '" + certificat().string() + "' 2>/dev/null";
  if (executer_commande(commande).statut != 0) throw std::runtime_error("openssl req failed");
  int tube[2];
  if (pipe(tube) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe, over which it reports its port.
  posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
  posix_spawn_file_actions_addclose(&actions, tube[0]);
  const std::string script =
      std::string(DORVANE_SOURCE_DIR) + "/tests/support/mise_a_jour/serveur_https.py";
  std::vector<std::string> arguments = {"/usr/bin/python3", script, certificat().string(), cle,
                                        dossier.string()};
  std::vector<char*> argv;
  // These pointers refer to the strings in `arguments`, which must stay unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int erreur = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without this the parent would hold a write end itself, and the read loop would never see the
  // end of the pipe if the child died early.
  close(tube[1]);
  if (erreur != 0) {
    close(tube[0]);
    throw std::runtime_error("cannot start the HTTPS server");
  }
  pid_ = pid;
  std::string ligne;
  char c = 0;
  while (read(tube[0], &c, 1) == 1 && c != '\n') ligne += c;
  close(tube[0]);
  // An empty or non-numeric line gives 0, which the next test rejects.
  port_ = std::atoi(ligne.c_str());
  if (port_ <= 0) throw std::runtime_error("the HTTPS server gave no port");
}

ServeurHttps::~ServeurHttps() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child so that no zombie remains.
    waitpid(pid_, nullptr, 0);
  }
}

std::string ServeurHttps::url(const std::string& nom, bool avec_longueur) const {
  return "https://127.0.0.1:" + std::to_string(port_) +
         (avec_longueur ? "/f/" : "/sans_longueur/") + nom;
}

std::vector<std::string> ServeurHttps::requetes() const {
  std::vector<std::string> lignes;
  // A log that does not exist yet simply yields an empty list.
  std::ifstream journal(dossier_ / "requetes.log");
  for (std::string ligne; std::getline(journal, ligne);) lignes.push_back(ligne);
  return lignes;
}

}  // namespace dorvane::test
