// The service log: a line per failure and per refusal, none for a success.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "server/journal.hpp"
#include "support/dossiers.hpp"
#include "support/server/service_test.hpp"

namespace dorvane::serveur {
namespace {

// Passed to ligne_journal in place of the current time, so the expected lines can be compared in
// full.
constexpr std::time_t INSTANT = 1797827400;  // 2026-12-21T04:30:00Z

Requete requete(std::string methode, std::string chemin, std::string job_id = "") {
  Requete r;
  r.methode = std::move(methode);
  r.chemin = std::move(chemin);
  r.job_id = std::move(job_id);
  return r;
}

Reponse reponse(int status, std::string message = "") {
  Reponse r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

TEST(LigneJournal, WhatEachAnswerWrites) {
  // `attendu` holds the exact line, or nullopt when the answer must write none.
  struct Cas {
    Requete requete;
    Reponse reponse;
    bool detaille;
    std::optional<std::string> attendu;
    const char* raison;
  };
  // A line is made of the time, the method, the path and the status, then the job and the message
  // where they apply. Each control character becomes one space, so "\r\n" leaves two and the entry
  // stays on a single line.
  const Cas cas[] = {
      {requete("POST", "/api/finalize", "3f2a9c01b2d4"), reponse(500, "Page inconnue."), false,
       "2026-12-21T04:30:00Z POST /api/finalize 500 job=3f2a9c01b2d4 Page inconnue.",
       "a failure: its message and its job"},
      {requete("POST", "/api/lire", "3f2a9c01b2d4"), reponse(422, "ignored"), false,
       "2026-12-21T04:30:00Z POST /api/lire 422 job=3f2a9c01b2d4", "a refusal: no message"},
      {requete("GET", "/nulle/part"), reponse(404), false,
       "2026-12-21T04:30:00Z GET /nulle/part 404", "no job: none named"},
      {requete("POST", "/api/parse"), reponse(200), false, std::nullopt, "a success is not logged"},
      {requete("POST", "/api/parse"), reponse(200), true,
       "2026-12-21T04:30:00Z POST /api/parse 200", "unless the log is detailed"},
      {requete("POST", "/api/lire", "../../etc"), reponse(500, "boom"), false,
       "2026-12-21T04:30:00Z POST /api/lire 500 boom", "a job id that fails the check is left out"},
      {requete("GET", "/a\nFAUX 200"), reponse(500, "ligne\r\nforgée"), false,
       "2026-12-21T04:30:00Z GET /a FAUX 200 500 ligne  forgée",
       "control characters never end the line"},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(ligne_journal(c.requete, c.reponse, INSTANT, c.detaille), c.attendu) << c.raison;

  // The path and the message are 5,000 characters each, so both have to be shortened to stay under
  // 600 for the whole line.
  const auto longue = ligne_journal(requete("GET", "/" + std::string(5000, 'x')),
                                    reponse(500, std::string(5000, 'y')), INSTANT, false);
  ASSERT_TRUE(longue.has_value());
  EXPECT_LT(longue->size(), 600u) << "a made-up path or a long message cannot flood the log";
}

// A service whose log lines are kept.
class JournalDuService : public ::testing::Test {
 protected:
  // Returns a copy taken under the lock, since the callback may add a line from another thread
  // while the test reads.
  std::vector<std::string> lignes() {
    std::lock_guard verrou(verrou_);
    return lignes_;
  }
  std::mutex verrou_;
  std::vector<std::string> lignes_;
  // Declared last, so it is built after the mutex and the list that its callback uses, and
  // destroyed before them.
  test::ServiceDeTest service_{[this](const std::string& ligne) {
    std::lock_guard verrou(verrou_);
    lignes_.push_back(ligne);
  }};
};

TEST_F(JournalDuService, AFailureARefusalAndASuccess) {
  // A job whose token file is damaged: reading a dimension there fails.
  const std::string job = "0a1b2c3d4e5f";
  // The folder is made by hand, without an upload, so that its token file can hold text that is
  // not JSON.
  std::filesystem::create_directories(service_.jobs() / job);
  test::ecrire_tout(service_.jobs() / job / "mots_0.json", "{pas du json");

  auto echec = service_.poster_json("/api/lire", {{"job_id", job}, {"x", 10}, {"y", 10}});
  ASSERT_TRUE(echec);
  EXPECT_EQ(echec->status, 500);
  EXPECT_EQ(test::corps_json(echec), nlohmann::json({{"detail", "Erreur interne du serveur."}}))
      << "the message stays in the log, never in the answer";

  // The required `texts` is left out, which makes this a refusal and not a failure.
  auto refus = service_.poster_json("/api/parse", {{"cls", "m"}});
  ASSERT_TRUE(refus);
  EXPECT_EQ(refus->status, 422);

  auto succes = service_.poster_json("/api/parse", {{"texts", {"12"}}});
  ASSERT_TRUE(succes);
  EXPECT_EQ(succes->status, 200);

  auto inconnue = service_.client().Get("/api/inconnue");
  ASSERT_TRUE(inconnue);
  EXPECT_EQ(inconnue->status, 404);

  // Taken after the four answers, so the lines are in the order of the requests and the success
  // leaves no gap.
  const std::vector<std::string> vues = lignes();
  ASSERT_EQ(vues.size(), 3u) << "one line per failure or refusal, none for the success";
  const std::string debut_echec = " POST /api/lire 500 job=" + job + " ";
  EXPECT_NE(vues[0].find(debut_echec), std::string::npos) << vues[0];
  // Something must follow the job id, whatever the wording of the message.
  EXPECT_GT(vues[0].size(), vues[0].find(debut_echec) + debut_echec.size())
      << "the failure's message";
  // "{p" is how the damaged file begins, so finding it would mean that the parser's message quoted
  // the content.
  EXPECT_EQ(vues[0].find("{p"), std::string::npos) << "no file content in the log: " << vues[0];
  EXPECT_TRUE(vues[1].ends_with(" POST /api/parse 422")) << vues[1];
  EXPECT_TRUE(vues[2].ends_with(" GET /api/inconnue 404")) << vues[2];
  // The real time varies but its form has a fixed width, so comparing lengths checks the format
  // without knowing the value.
  EXPECT_EQ(vues[1].size(), std::string("2026-12-21T04:30:00Z POST /api/parse 422").size())
      << "the time comes first, in UTC";
}

}  // namespace
}  // namespace dorvane::serveur
