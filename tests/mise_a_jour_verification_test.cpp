// The update check against a manifest served on 127.0.0.1, and the user's
// choice to ignore a version.

#include <gtest/gtest.h>

#include "mise_a_jour/mise_a_jour.hpp"
#include "support/dossiers.hpp"
#include "support/mise_a_jour/cles.hpp"
#include "support/serveur_local.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::test {
namespace {

// Tests build a manifest with this helper, usually sign it with the fixture's key pair, and store
// its text where the local server's handler reads it at request time, so the answer can change
// between two checks without a restart. The update module is called through free functions and
// keeps its settings and the version it found between calls. SetUp therefore resets it before
// configuring it, and a test that edits the settings calls configurer again before the next check.
// Replies are compared whole, so an extra or missing key fails the test.
json manifeste_de(const std::string& version) {
  return {{"version", version},
          {"date", "2026-12-01"},
          {"taille", 4096},
          {"notes", {{"fr", "Corrections"}}},
          {"url", "https://editeur.example/setup.exe"},
          {"sha256", std::string(64, 'b')}};
}

class Verification : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module's state outlives the fixture object: without this reset, a version found by one
    // test would still be there for the next one in the same process.
    mise_a_jour::detail::remettre_a_zero();
    // The handler captures the fixture and reads statut and corps when a request arrives, so
    // setting them after SetUp is enough to change the reply.
    serveur.serveur().Get("/updates/latest.json",
                          [this](const httplib::Request& req, httplib::Response& res) {
                            agent = req.get_header_value("User-Agent");
                            cache = req.get_header_value("Cache-Control");
                            ++requetes;
                            res.status = statut;
                            res.set_content(corps, "application/json");
                          });
    serveur.demarrer();
    reglages.manifeste_url = serveur.url("/updates/latest.json");
    reglages.cle_publique_b64 = cles.publique_b64();
    // Only the path is set here. The file does not exist until a test or the module writes it.
    reglages.fichier_etat = dossier.chemin() / "mise_a_jour.json";
    mise_a_jour::configurer(reglages);
  }
  // Sends the value as given, signed or not: signing is left to the caller, which lets the forgery
  // test serve bad manifests.
  void servir(const json& manifeste) { corps = manifeste.dump(); }
  ordered_json verifier(bool forcer = false) { return mise_a_jour::verifier(forcer); }

  PaireDeCles cles;
  DossierTemporaire dossier;
  ServeurLocal serveur;
  mise_a_jour::ReglagesMaj reglages;
  std::string corps = "{}";
  int statut = 200;
  int requetes = 0;
  std::string agent, cache;
};

TEST_F(Verification, NoAddressMeansOffWithoutAnyRequest) {
  reglages.manifeste_url = "";
  mise_a_jour::configurer(reglages);
  // ordered_json compares its members in sequence, so this checks the order of the keys as well as
  // their values.
  EXPECT_EQ(verifier(), (ordered_json{{"version_actuelle", "1.5.0"}, {"statut", "desactive"}}));
  EXPECT_EQ(requetes, 0);
}

TEST_F(Verification, NewerVersionAvailableWithItsFields) {
  servir(cles.signe(manifeste_de("1.6.0")));
  const ordered_json reponse = verifier();
  // Comparing the dumped text pins the key order, and shows that url, sha256 and the signature are
  // not passed on to the caller.
  EXPECT_EQ(reponse.dump(),
            R"({"version_actuelle":"1.5.0","statut":"disponible","version":"1.6.0",)"
            R"("date":"2026-12-01","taille":4096,"notes":{"fr":"Corrections"}})");
  EXPECT_EQ(agent, "DorvaneZureva/1.5.0");
  EXPECT_EQ(cache, "no-cache");
  // A version has been found, yet installing is refused because the settings do not say windows;
  // the second member of the pair is the reason.
  EXPECT_EQ(mise_a_jour::installation_possible().second,
            "La mise à jour automatique n'est disponible que sous Windows.");
}

TEST_F(Verification, MissingFieldsAreNullAndEmptyNotesAnObject) {
  // Here notes is an empty string rather than an object, and date and taille are absent; the
  // version is echoed as "1.7", without a third part added.
  json m = {{"version", "1.7"}, {"notes", ""}};
  servir(cles.signe(m));
  EXPECT_EQ(verifier().dump(),
            R"({"version_actuelle":"1.5.0","statut":"disponible","version":"1.7",)"
            R"("date":null,"taille":null,"notes":{}})");
}

TEST_F(Verification, SameOrOlderVersionIsUpToDate) {
  // None of these counts as newer than 1.5.0: one lacks a part, one has no number at all, one is
  // padded with spaces. They give a_jour, not an error.
  for (const char* version : {"1.5.0", "1.5", "1.4.9", "abc", " 1.5.0 "}) {
    servir(cles.signe(manifeste_de(version)));
    EXPECT_EQ(verifier(), (ordered_json{{"version_actuelle", "1.5.0"}, {"statut", "a_jour"}}))
        << version;
  }
  json sans_version = manifeste_de("x");
  // The field is removed before signing, so the manifest is authentic and only the missing version
  // is being tested.
  sans_version.erase("version");
  servir(cles.signe(sans_version));
  EXPECT_EQ(verifier()["statut"], "a_jour");
}

TEST_F(Verification, HugeSubVersionIsNewer) {
  // The fourth part has 21 digits, more than a 64-bit integer can hold (at most 20), so a
  // comparison through plain integers would overflow or throw.
  servir(cles.signe(manifeste_de("1.5.0.999999999999999999999")));
  const ordered_json reponse = verifier();
  EXPECT_EQ(reponse["statut"], "disponible");
  EXPECT_EQ(reponse["version"], "1.5.0.999999999999999999999");
}

TEST_F(Verification, HigherMajorIsAnnouncedNeverRemembered) {
  servir(cles.signe(manifeste_de("2.0.0")));
  const ordered_json reponse = verifier();
  EXPECT_EQ(reponse["statut"], "majeure");
  EXPECT_EQ(reponse["version"], "2.0.0");
  // With both conditions for installing met, the refusal below can only come from having no
  // verified version to install.
  reglages.windows = true;
  reglages.application_installee = true;
  mise_a_jour::configurer(reglages);
  EXPECT_EQ(mise_a_jour::lancer_installation(),
            (ordered_json{
                {"ok", false},
                {"detail", "Aucune mise à jour vérifiée à installer. Relancez la recherche."}}));
  // An earlier check that found a 1.x version keeps it for the installation.
  servir(cles.signe(manifeste_de("1.6.0")));
  EXPECT_EQ(verifier()["statut"], "disponible");
  servir(cles.signe(manifeste_de("2.0.0")));
  EXPECT_EQ(verifier()["statut"], "majeure");
  EXPECT_EQ(mise_a_jour::installation_possible(), std::make_pair(true, std::string()));
}

TEST_F(Verification, IgnoredVersionShownAgainByManualSearchAndByANewerOne) {
  // The state file already holds an unrelated key, which has to survive when the ignored version
  // is written.
  ecrire_tout(reglages.fichier_etat, R"({"autre":[1,2]})");
  mise_a_jour::ignorer("1.6.0");
  EXPECT_EQ(json::parse(lire_tout(reglages.fichier_etat)),
            json::parse(R"({"autre":[1,2],"ignoree":"1.6.0"})"));
  servir(cles.signe(manifeste_de("1.6.0")));
  const ordered_json ignoree = verifier();
  EXPECT_EQ(ignoree["statut"], "ignoree");
  EXPECT_EQ(ignoree["version"], "1.6.0");
  EXPECT_EQ(mise_a_jour::installation_possible().second.find("Windows") != std::string::npos, true);
  // A forced check is the manual search: it offers 1.6.0 although the state file still lists it as
  // ignored.
  EXPECT_EQ(verifier(true)["statut"], "disponible");
  servir(cles.signe(manifeste_de("1.6.1")));
  EXPECT_EQ(verifier()["statut"], "disponible");
}

TEST_F(Verification, IgnoringWithAnUnreadableStateFileStartsAFreshOne) {
  // The text is cut off in the middle of an array, so it cannot be parsed; the old content is
  // replaced instead of making the call fail.
  ecrire_tout(reglages.fichier_etat, "[1,");
  mise_a_jour::ignorer("");
  EXPECT_EQ(json::parse(lire_tout(reglages.fichier_etat)), json::parse(R"({"ignoree":""})"));
}

TEST_F(Verification, AlteredOrForgedManifestIsNotAuthentic) {
  const ordered_json non_authentique = {
      {"version_actuelle", "1.5.0"},
      {"statut", "indisponible"},
      {"detail", "Manifeste de mise à jour non authentique : ignoré."}};
  // The url is changed after signing, so the signature no longer matches the content.
  json altere = cles.signe(manifeste_de("1.6.0"));
  altere["url"] = "https://pirate.example/setup.exe";
  // A second key pair gives a well-formed signature, but from a key other than the configured one.
  PaireDeCles autre;
  json signature_courte = cles.signe(manifeste_de("1.6.0"));
  signature_courte["signature"] = signature_courte["signature"].get<std::string>().substr(0, 40);
  // Besides the bad signatures, the list has an unsigned manifest and roots that are not objects,
  // which must give the same answer rather than a JSON type error.
  for (const json& m : {altere, autre.signe(manifeste_de("1.6.0")), manifeste_de("1.6.0"),
                        signature_courte, json::array({1, 2}), json("1.6.0"), json(nullptr)}) {
    servir(m);
    EXPECT_EQ(verifier(), non_authentique) << m.dump();
  }
  EXPECT_FALSE(mise_a_jour::installation_possible().first);
}

TEST_F(Verification, FailuresToReadAreUnavailable) {
  // There is no detail key here, which is how a failed read differs from a manifest rejected as
  // not authentic.
  const ordered_json indisponible = {{"version_actuelle", "1.5.0"}, {"statut", "indisponible"}};
  statut = 500;
  // The body is valid and signed, so the status 500 alone has to cause the failure.
  servir(cles.signe(manifeste_de("1.6.0")));
  EXPECT_EQ(verifier(), indisponible) << "error status";
  statut = 200;
  corps = "{\"version\": ";
  EXPECT_EQ(verifier(), indisponible) << "not JSON";
  corps = std::string(100 * 1024 * 1024, ' ');  // 100 MB
  EXPECT_EQ(verifier(), indisponible) << "far too long for a manifest";
  // clear keeps the capacity of the string, so shrink_to_fit is what asks for the 100 MB to be
  // given back.
  corps.clear();
  corps.shrink_to_fit();
  reglages.manifeste_url = serveur.url("/autre.json");
  mise_a_jour::configurer(reglages);
  EXPECT_EQ(verifier(), indisponible) << "404";
  reglages.manifeste_url = "http://127.0.0.1:1/updates/latest.json";
  mise_a_jour::configurer(reglages);
  EXPECT_EQ(verifier(), indisponible) << "nobody listening";
}

}  // namespace
}  // namespace dorvane::test
