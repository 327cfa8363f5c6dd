// The background download, digest check and start of the installer, against
// an HTTPS server on 127.0.0.1 with a certificate made for the test.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mise_a_jour/mise_a_jour.hpp"
#include "support/dossiers.hpp"
#include "support/mise_a_jour/cles.hpp"
#include "support/serveur_local.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::test {
namespace {

// Gives 64 lower-case hex digits, the high half of each byte first: 0xA3 becomes "a3".
std::string sha256_hex(const std::string& octets) {
  unsigned char empreinte[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(octets.data()), octets.size(), empreinte);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string texte;
  for (unsigned char o : empreinte) {
    texte += HEX[o >> 4];
    texte += HEX[o & 0xF];
  }
  return texte;
}

// Plays a whole update locally: one server hands out the signed manifest, an HTTPS server hands
// out the installer, and the hooks in reglages record the start and the exit instead of performing
// them. A test calls publier, then installer, then reads what was recorded.
class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The update state belongs to the module, not to the fixture, so it has to be cleared or a
    // test would start from the previous one's end.
    mise_a_jour::detail::remettre_a_zero();
    fs::create_directories(fichiers);
    // An installer of several download blocks, so that progress moves.
    for (int i = 0; installateur.size() < 3 * mise_a_jour::BLOC + 1000; ++i)
      installateur += std::to_string(i) + ",";
    ecrire_tout(fichiers / "setup.exe", installateur);
    https = std::make_unique<ServeurHttps>(fichiers);

    serveur.serveur().Get("/updates/latest.json",
                          [this](const httplib::Request&, httplib::Response& res) {
                            // The manifest is read when the request arrives, so a test can publish
                            // again without registering the route anew.
                            res.set_content(manifeste.dump(), "application/json");
                          });
    serveur.demarrer();
    reglages.manifeste_url = serveur.url("/updates/latest.json");
    reglages.cle_publique_b64 = cles.publique_b64();
    reglages.fichier_etat = dossier.chemin() / "mise_a_jour.json";
    reglages.dossier_telechargement = dossier.chemin() / "DorvaneZureva-maj";
    reglages.windows = true;
    reglages.application_installee = true;
    reglages.autorites_tls = https->certificat();
    reglages.attente_sortie = 0;
    // Keeps the path and the bytes as they were at the moment of the start, and answers with the
    // result the test has chosen.
    reglages.lancer_installeur = [this](const fs::path& chemin) {
      lance = chemin;
      contenu_lance = lire_tout(chemin);
      return lancement_reussi.load();
    };
    // Counts the exits; really quitting would end the test program.
    reglages.quitter = [this] { ++sorties; };
    mise_a_jour::configurer(reglages);
  }

  // Publishes a signed manifest for 1.6.0 with these members, then checks it.
  void publier(const json& membres) {
    manifeste = {{"version", "1.6.0"},
                 {"url", https->url("setup.exe")},
                 {"sha256", sha256_hex(installateur)}};
    // A null member removes the field and any other value replaces or adds it.
    for (const auto& [cle, valeur] : membres.items()) {
      if (valeur.is_null())
        manifeste.erase(cle);
      else
        manifeste[cle] = valeur;
    }
    // Signing comes after the changes, so the signature stays valid and a later failure can only
    // come from the member under test.
    manifeste = cles.signe(manifeste);
    // The check is also what makes an installation possible: without a verified update the start
    // is refused. It answers "disponible" even for the incomplete manifests used below.
    ASSERT_EQ(mise_a_jour::verifier()["statut"], "disponible");
  }

  // Starts the installation and follows its progress to its end; every
  // percentage seen while downloading is kept.
  ordered_json installer() {
    // The start only reports that the work was accepted; failures of the work itself show up
    // later, through progression.
    EXPECT_EQ(mise_a_jour::lancer_installation(), (ordered_json{{"ok", true}}));
    ordered_json etat;
    // At most 60,000 pauses of 1 ms, so a stuck installation ends in a failed comparison and not
    // in a hang.
    for (int attente = 0; attente < 60000; ++attente) {
      etat = mise_a_jour::progression();
      if (etat["etat"] == "telechargement") vus.push_back(etat["pct"]);
      // "lancement" can be visible before the exit hook has run. Waiting for sorties as well means
      // that lance and contenu_lance, written before it, are ready to read.
      if ((etat["etat"] == "lancement" && sorties > 0) || etat["etat"] == "erreur") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return etat;
  }

  // The local name is built from the version; the name in the address, setup.exe, is not reused.
  fs::path telecharge() const {
    return reglages.dossier_telechargement / "DorvaneZureva_Setup_1.6.0.exe";
  }

  PaireDeCles cles;
  DossierTemporaire dossier;
  // Built from dossier, which therefore has to be declared before it.
  fs::path fichiers = dossier.chemin() / "serveur";
  std::string installateur;
  std::unique_ptr<ServeurHttps> https;
  ServeurLocal serveur;
  json manifeste;
  mise_a_jour::ReglagesMaj reglages;
  fs::path lance;
  std::string contenu_lance;
  // These two are atomic because the test thread sets or polls them while the installation runs in
  // the background.
  std::atomic<bool> lancement_reussi{true};
  std::atomic<int> sorties{0};
  std::vector<long long> vus;
};

// Each step adds an obstacle without removing the earlier ones, so the message shows which reason
// takes precedence: not Windows, then not installed, then no verified update.
TEST_F(Installation, ReasonsInOrderBeforeAnyCheck) {
  EXPECT_EQ(mise_a_jour::progression(),
            (ordered_json{{"etat", "inactif"}, {"pct", 0}, {"detail", ""}}));
  EXPECT_EQ(mise_a_jour::installation_possible().second,
            "Aucune mise à jour vérifiée à installer. Relancez la recherche.");
  reglages.application_installee = false;
  mise_a_jour::configurer(reglages);
  EXPECT_EQ(mise_a_jour::installation_possible().second,
            "La mise à jour automatique ne fonctionne que depuis l'application installée.");
  reglages.windows = false;
  mise_a_jour::configurer(reglages);
  EXPECT_EQ(
      mise_a_jour::lancer_installation(),
      (ordered_json{{"ok", false},
                    {"detail", "La mise à jour automatique n'est disponible que sous Windows."}}));
  // This system's own settings: never Windows.
  EXPECT_FALSE(mise_a_jour::reglages_par_defaut().windows);
}

TEST_F(Installation, DownloadsChecksStartsAndExits) {
  // The digest is published in upper case: the comparison must not depend on the case of the hex
  // digits.
  publier({{"sha256", [&] {
              std::string haut = sha256_hex(installateur);
              for (char& c : haut)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              return haut;
            }()}});
  const ordered_json fin = installer();
  EXPECT_EQ(fin, (ordered_json{{"etat", "lancement"}, {"pct", 100}, {"detail", ""}}));
  EXPECT_EQ(lance, telecharge());
  EXPECT_EQ(contenu_lance, installateur);
  EXPECT_EQ(sorties, 1);
  // Polling sees only some of the percentages, so their order is checked and not their exact
  // values.
  for (size_t i = 1; i < vus.size(); ++i) EXPECT_LE(vus[i - 1], vus[i]);
  // 100 is kept for the states after the download, hence a ceiling of 99 here.
  for (long long pct : vus) EXPECT_LE(pct, 99);
}

TEST_F(Installation, WithoutAnyLengthProgressStaysAtZeroUntilVerification) {
  // The address asks the server to leave out the length, and the manifest built by publier has no
  // size member either, so no percentage can be worked out.
  publier({{"url", https->url("setup.exe", false)}});
  EXPECT_EQ(installer()["etat"], "lancement");
  EXPECT_EQ(mise_a_jour::progression()["pct"], 100);
  for (long long pct : vus) EXPECT_EQ(pct, 0);
  EXPECT_EQ(contenu_lance, installateur);
}

TEST_F(Installation, DigestMismatchDeletesTheFile) {
  // The manifest is correctly signed but carries the digest of other bytes, so only the comparison
  // after the download can refuse the file.
  publier({{"sha256", sha256_hex("autre chose")}});
  // pct is 100 because the file arrived in full before its digest was checked.
  EXPECT_EQ(
      installer(),
      (ordered_json{
          {"etat", "erreur"},
          {"pct", 100},
          {"detail",
           "Le fichier téléchargé est altéré (empreinte incorrecte). Installation annulée."}}));
  EXPECT_FALSE(fs::exists(telecharge()));
  EXPECT_TRUE(lance.empty());
  EXPECT_EQ(sorties, 0);
  // From "erreur" a new start goes back to downloading.
  manifeste.clear();
  publier({});
  // installer stops at the first "erreur" it sees, so the start must already have left that state
  // when it returns.
  EXPECT_EQ(installer()["etat"], "lancement");
}

TEST_F(Installation, IncompleteManifestFailsWithoutAnyDownload) {
  const std::string incomplet = "Manifeste de mise à jour incomplet.";
  // Each of these manifests is validly signed and passes the check; the fault is reported only
  // once the installation starts.
  for (const json& membres :
       {json{{"sha256", sha256_hex(installateur).substr(1)}},  // 63 characters
        json{{"sha256", nullptr}},
        json{{"url", "http://127.0.0.1/setup.exe"}},  // the installer needs HTTPS
        json{{"url", nullptr}}}) {
    publier(membres);
    EXPECT_EQ(installer()["detail"], incomplet) << membres.dump();
  }
  // The members are examined before any connection: the HTTPS server saw no request.
  EXPECT_TRUE(https->requetes().empty());
}

TEST_F(Installation, DownloadFailuresAndAnInstallerThatCannotStart) {
  publier({{"url", https->url("absent.exe")}});
  EXPECT_EQ(installer()["detail"],
            "Le téléchargement a échoué. Vérifiez la connexion et réessayez.");
  // The same server without the test's certificate authority: refused.
  reglages.autorites_tls.clear();
  mise_a_jour::configurer(reglages);
  publier({});
  EXPECT_EQ(installer()["detail"],
            "Le téléchargement a échoué. Vérifiez la connexion et réessayez.");
  // The authority is restored so that the download succeeds and only the start of the installer
  // fails.
  reglages.autorites_tls = https->certificat();
  mise_a_jour::configurer(reglages);
  lancement_reussi = false;
  publier({});
  EXPECT_EQ(installer(), (ordered_json{{"etat", "erreur"},
                                       {"pct", 100},
                                       {"detail", "Impossible de lancer l'installation."}}));
  // After a failed start the program must not quit, or the user would be left with neither version
  // running.
  EXPECT_EQ(sorties, 0);
}

TEST_F(Installation, TwoQuickStartsDownloadOnce) {
  publier({});
  // This start and the one inside installer both answer ok, but the second joins the work under
  // way: one request and one exit.
  EXPECT_EQ(mise_a_jour::lancer_installation(), (ordered_json{{"ok", true}}));
  EXPECT_EQ(installer()["etat"], "lancement");
  EXPECT_EQ(https->requetes(), std::vector<std::string>{"/f/setup.exe"});
  EXPECT_EQ(sorties, 1);
}

TEST(EnvironnementInstalleur, LauncherVariablesLeftOutAndCleanStartAsked) {
  // The old value 0 is removed rather than kept beside the new one, so the variable appears once,
  // at the end; unrelated variables keep their order.
  EXPECT_EQ(
      mise_a_jour::detail::environnement_installeur(
          {"PATH=/usr/bin", "DORVANE_BASE_DIR=/ancien/app", "DORVANE_ENVIRONNEMENT_PROPRE=0",
           "LANG=fr_FR"}),
      (std::vector<std::string>{"PATH=/usr/bin", "LANG=fr_FR", "DORVANE_ENVIRONNEMENT_PROPRE=1"}));
}

}  // namespace
}  // namespace dorvane::test
