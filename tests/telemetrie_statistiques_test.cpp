// Usage statistics against a collection server on 127.0.0.1.

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "support/dossiers.hpp"
#include "support/serveur_local.hpp"
#include "telemetrie/telemetrie.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::test {
namespace {

// The collector runs in the test process and stores what it receives in lots and entetes. Tests
// record events through telemetrie, then compare the batches received with the state file on disk.
// Sends run in the background, so a test has to wait for them, through recus() or
// attendre_envois(), before it judges either side.
class Statistiques : public ::testing::Test {
 protected:
  void SetUp() override {
    serveur.serveur().Post("/collecte",
                           [this](const httplib::Request& req, httplib::Response& res) {
                             // Requests are handled on a server thread, hence the lock. The batch
                             // is stored before the status is set, so refused sends are counted in
                             // lots as well.
                             std::lock_guard verrou(mutex);
                             lots.push_back(ordered_json::parse(req.body));
                             entetes.push_back(req.get_header_value("Content-Type") + " | " +
                                               req.get_header_value("User-Agent"));
                             res.status = statut;
                             res.set_content("{}", "application/json");
                           });
    serveur.demarrer();
    reglages.collecte_url = serveur.url("/collecte");
    reglages.fichier = dossier.chemin() / "stats.json";
    reglages.systeme = "Linux";
    // Tests that change reglages afterwards call configurer again for the change to apply.
    telemetrie::configurer(reglages);
  }
  // A send still under way would reach the handler, which uses the mutex and vectors of this
  // fixture, so it has to end before they are destroyed.
  void TearDown() override { telemetrie::attendre_envois(); }

  // Read from disk at each call. It throws when the file is absent or is not JSON, so call it only
  // once a state has been written.
  json etat() const { return json::parse(lire_tout(reglages.fichier)); }
  // A state without a "file" key counts as an empty queue.
  json file() const { return etat().value("file", json::array()); }
  // Waits first, so an empty result means that nothing was sent and not that a send is late. The
  // copy taken under the lock can be read freely afterwards.
  std::vector<ordered_json> recus() {
    telemetrie::attendre_envois();
    std::lock_guard verrou(mutex);
    return lots;
  }
  // The values run from premier upwards without gaps, so enregistrer(1, 39) adds the fortieth
  // event after enregistrer(39). They let a test see which events were kept, and in what order.
  void enregistrer(int combien, int premier = 0) {
    for (int i = 0; i < combien; ++i) telemetrie::evenement("repere_pose", premier + i);
  }

  DossierTemporaire dossier;
  ServeurLocal serveur;
  telemetrie::ReglagesStatistiques reglages;
  std::mutex mutex;
  std::vector<ordered_json> lots;
  std::vector<std::string> entetes;
  // Answer of the collector. Change it before recording events, or after recus() has waited, so
  // that a running send does not see the change.
  int statut = 200;
};

TEST_F(Statistiques, WithoutAnAddressNothingIsRecordedWhateverTheConsent) {
  reglages.collecte_url = "";
  telemetrie::configurer(reglages);
  EXPECT_FALSE(telemetrie::accord_demande());
  telemetrie::definir_accord(true);
  EXPECT_TRUE(telemetrie::accord_demande());
  EXPECT_FALSE(telemetrie::active());
  EXPECT_FALSE(telemetrie::proposee());
  enregistrer(50);
  // The answer is the whole state: fifty events leave neither a queue nor an installation
  // identifier.
  EXPECT_EQ(etat(), json::parse(R"({"accepte":true})"));
  EXPECT_TRUE(recus().empty());
}

TEST_F(Statistiques, OffUntilTheUserSaysYesAndOnlyForListedNames) {
  EXPECT_TRUE(telemetrie::proposee());
  EXPECT_FALSE(telemetrie::active());
  enregistrer(3);
  EXPECT_FALSE(std::filesystem::exists(reglages.fichier)) << "no answer yet: nothing written";
  telemetrie::definir_accord(false);
  enregistrer(3);
  EXPECT_TRUE(file().empty());
  telemetrie::definir_accord(true);
  EXPECT_TRUE(telemetrie::active());
  // This name is not on the list of known events, so the queue below holds two entries and not
  // three.
  telemetrie::evenement("nom_du_client", 1);
  // Without a value the event is stored with 1.
  telemetrie::evenement("plan_ouvert");
  telemetrie::evenement("repere_pose", 17);
  const json queue = file();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]["e"], "plan_ouvert");
  EXPECT_EQ(queue[0]["v"], 1);
  EXPECT_EQ(queue[1]["v"], 17);
  // The day alone, without a time: ten characters with dashes at positions 4 and 7, as in
  // 2024-03-01.
  const std::string jour = queue[0]["j"];
  EXPECT_EQ(jour.size(), 10u);
  EXPECT_EQ(jour[4], '-');
  EXPECT_EQ(jour[7], '-');
}

TEST_F(Statistiques, FortiethEventSendsTheBatch) {
  telemetrie::definir_accord(true);
  enregistrer(39);
  EXPECT_TRUE(recus().empty());
  enregistrer(1, 39);
  const auto lots_recus = recus();
  ASSERT_EQ(lots_recus.size(), 1u);
  const ordered_json& lot = lots_recus[0];
  std::vector<std::string> cles;
  for (auto it = lot.begin(); it != lot.end(); ++it) cles.push_back(it.key());
  // Compares the order of the keys too, which is why the batches are parsed as ordered_json.
  EXPECT_EQ(cles, (std::vector<std::string>{"installation", "version", "systeme", "evenements"}));
  EXPECT_EQ(lot["version"], "1.0");
  EXPECT_EQ(lot["systeme"], "Linux");
  ASSERT_EQ(lot["evenements"].size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(lot["evenements"][i]["v"], i) << "oldest first";
  EXPECT_EQ(entetes[0], "application/json | DorvaneZureva");
  EXPECT_TRUE(file().empty());
  EXPECT_TRUE(etat()["dernier_envoi"].is_number_integer());
  const std::string identifiant = lot["installation"];
  ASSERT_EQ(identifiant.size(), 16u);
  EXPECT_EQ(identifiant.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Once the dashes are removed from a UUID, its version digit is the 13th hexadecimal digit, at
  // index 12, and the 16 characters kept include it.
  EXPECT_EQ(identifiant[12], '4') << "from a version 4 UUID";
}

TEST_F(Statistiques, TwoSendsCarryTheSameIdentifier) {
  telemetrie::definir_accord(true);
  enregistrer(40);
  // This also waits for the first send to finish, so the next forty events start from an empty
  // queue and the second batch begins at 40.
  ASSERT_EQ(recus().size(), 1u);
  enregistrer(40, 40);
  const auto lots_recus = recus();
  ASSERT_EQ(lots_recus.size(), 2u);
  EXPECT_EQ(lots_recus[0]["installation"], lots_recus[1]["installation"]);
  EXPECT_EQ(lots_recus[1]["evenements"][0]["v"], 40);
  EXPECT_EQ(etat()["installation"], lots_recus[0]["installation"]);
}

// A failed send removes nothing, so the queue stays at or above the threshold and the next event
// triggers a send at once: 40 events give one request, the 41st a second, and the 42nd a third
// that succeeds with all 42.
TEST_F(Statistiques, FailedSendKeepsTheQueueAndEveryLaterEventTriesAgain) {
  telemetrie::definir_accord(true);
  statut = 503;
  enregistrer(40);
  EXPECT_EQ(recus().size(), 1u);
  EXPECT_EQ(file().size(), 40u);
  EXPECT_FALSE(etat().contains("dernier_envoi"));
  enregistrer(1, 40);
  EXPECT_EQ(recus().size(), 2u) << "41 queued: another send";
  statut = 200;
  enregistrer(1, 41);
  const auto lots_recus = recus();
  ASSERT_EQ(lots_recus.size(), 3u);
  EXPECT_EQ(lots_recus[2]["evenements"].size(), 42u);
  EXPECT_TRUE(file().empty());
}

TEST_F(Statistiques, UnreachableCollectorKeepsTheQueue) {
  reglages.collecte_url = "http://127.0.0.1:1/collecte";
  telemetrie::configurer(reglages);
  telemetrie::definir_accord(true);
  enregistrer(45);
  // Sends run in the background, so the state is final only after this wait.
  telemetrie::attendre_envois();
  EXPECT_EQ(file().size(), 45u);
  EXPECT_FALSE(etat().contains("dernier_envoi"));
}

TEST_F(Statistiques, SixHundredEventsKeepTheNewestFiveHundred) {
  telemetrie::definir_accord(true);
  // With a failing collector no send empties the queue, so the limit on its length is what shows:
  // of the values 0 to 599, the oldest hundred go and 100 to 599 stay.
  statut = 500;
  enregistrer(600);
  telemetrie::attendre_envois();
  const json queue = file();
  ASSERT_EQ(queue.size(), 500u);
  EXPECT_EQ(queue.front()["v"], 100);
  EXPECT_EQ(queue.back()["v"], 599);
}

TEST_F(Statistiques, RefusalEmptiesTheQueue) {
  telemetrie::definir_accord(true);
  // Ten events are below the threshold, so they are still queued when consent is withdrawn.
  enregistrer(10);
  telemetrie::definir_accord(false);
  EXPECT_EQ(etat()["accepte"], false);
  EXPECT_TRUE(file().empty());
  EXPECT_FALSE(telemetrie::active());
  EXPECT_TRUE(telemetrie::accord_demande());
  // Even an explicit send must do nothing after a refusal.
  telemetrie::envoyer();
  EXPECT_TRUE(recus().empty());
}

TEST_F(Statistiques, UnreadableStateCountsAsEmptyAndOtherKeysStay) {
  // Cut-off JSON must read as an empty state, with no answer given yet, and must not raise an
  // error.
  ecrire_tout(reglages.fichier, "[1, 2");
  EXPECT_FALSE(telemetrie::accord_demande());
  ecrire_tout(reglages.fichier, R"({"accepte": "oui", "file": 5})");
  EXPECT_FALSE(telemetrie::active()) << "consent must be exactly true";
  telemetrie::definir_accord(true);
  telemetrie::evenement("plan_ocr");
  EXPECT_EQ(file().size(), 1u) << "a queue that is not a list starts again";
  // Replaces the state behind the module's back. The identifier must be taken from the file rather
  // than made anew, and an unknown key must survive the next write.
  ecrire_tout(reglages.fichier,
              R"({"accepte": true, "autre": "garde", "installation": "0123456789abcdef"})");
  EXPECT_EQ(telemetrie::detail::installation(), "0123456789abcdef");
  telemetrie::evenement("plan_ocr");
  EXPECT_EQ(etat()["autre"], "garde");
}

TEST_F(Statistiques, FiftyThreadsRecordingAtOnceLoseNothingAndSendNothingTwice) {
  telemetrie::definir_accord(true);
  std::vector<std::thread> fils;
  // Thread f records the values 9f to 9f + 8, so the fifty threads cover 0 to 449 once each.
  for (int f = 0; f < 50; ++f) fils.emplace_back([this, f] { enregistrer(9, f * 9); });
  for (std::thread& fil : fils) fil.join();
  telemetrie::attendre_envois();
  // A multiset, so an event sent twice, or both sent and still queued, counts as 2 instead of
  // vanishing among the others.
  std::multiset<long long> valeurs;
  for (const ordered_json& lot : recus())
    for (const auto& e : lot["evenements"]) valeurs.insert(e["v"].get<long long>());
  for (const auto& e : file()) valeurs.insert(e["v"].get<long long>());
  ASSERT_EQ(valeurs.size(), 450u);
  for (long long v = 0; v < 450; ++v) EXPECT_EQ(valeurs.count(v), 1u) << v;
  EXPECT_FALSE(recus().empty());
  // Events recorded while a send was under way went with the next batch.
  EXPECT_LT(file().size(), telemetrie::LOT_MAX);
}

}  // namespace
}  // namespace dorvane::test
