// The launcher's pieces without a window: the free port, the wait for the
// service, the service thread and the resource folder.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/ecrans.hpp"
#include "desktop/lanceur.hpp"
#include "support/dossiers.hpp"

namespace dorvane::bureau {
namespace {

// A socket on 127.0.0.1:port, listening or only bound.
class PriseLocale {
 public:
  PriseLocale(int port, bool ecoute) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    lie_ = bind(fd_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
    if (lie_ && ecoute) lie_ = listen(fd_, 4) == 0;
  }
  ~PriseLocale() { close(fd_); }
  bool lie() const { return lie_; }

 private:
  int fd_;
  bool lie_ = false;
};

TEST(FreePort, GivesALoopbackPortNobodyHoldsAndReleasesIt) {
  int port = free_port();
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
  // Released: the service can bind it right away.
  PriseLocale service(port, true);
  EXPECT_TRUE(service.lie());
  // Another call does not hand out a port that is in use.
  EXPECT_NE(free_port(), port);
}

TEST(WaitUntilUp, AnswersOnTheFirstAttemptWhenTheServiceListens) {
  int port = free_port();
  PriseLocale service(port, true);
  ASSERT_TRUE(service.lie());
  // A deadline of one millisecond leaves room for one attempt only.
  EXPECT_TRUE(wait_until_up(port, 0.001));
}

TEST(WaitUntilUp, FalseOnceTheTimeIsUpWhenNothingListens) {
  int port = free_port();
  // Bound but not listening: connections are refused, as while the service
  // has not started.
  PriseLocale occupe(port, false);
  ASSERT_TRUE(occupe.lie());
  EXPECT_FALSE(wait_until_up(port, 0.5));
  EXPECT_FALSE(wait_until_up(port, 0));
}

TEST(WaitUntilUp, SeesAServiceThatStartsDuringTheWait) {
  int port = free_port();
  static test::DossierTemporaire dossier;  // the service outlives the test
  serveur::ReglagesService reglages;
  reglages.base_dir = std::filesystem::path(DORVANE_SOURCE_DIR) / "app";
  reglages.jobs = dossier.chemin() / "jobs";
  reglages.donnees = dossier.chemin() / "donnees";
  std::filesystem::create_directories(reglages.jobs);
  demarrer_service(reglages, port);
  EXPECT_TRUE(wait_until_up(port, 30));
}

// Records what the opening task loads into it.
class FenetreFactice final : public Fenetre {
 public:
  std::vector<std::string> urls, htmls;
  void charger_url(const std::string& url) override { urls.push_back(url); }
  void charger_html(const std::string& html) override { htmls.push_back(html); }
  void executer(std::function<void()> tache) override { tache(); }
  Dialogue& dialogue() override { throw std::logic_error("no dialog in this test"); }
};

TEST(Ouvrir, LoadsTheServicePageOnceTheServiceAnswers) {
  int port = free_port();
  PriseLocale service(port, true);
  ASSERT_TRUE(service.lie());
  FenetreFactice fenetre;
  fenetre.executer([&] { ouvrir(fenetre, port, 5); });
  EXPECT_EQ(fenetre.urls, std::vector<std::string>{"http://127.0.0.1:" + std::to_string(port) + "/"});
  EXPECT_TRUE(fenetre.htmls.empty());
}

TEST(Ouvrir, ShowsTheErrorScreenWhenTheServiceNeverAnswers) {
  int port = free_port();
  PriseLocale occupe(port, false);
  FenetreFactice fenetre;
  ouvrir(fenetre, port, 0.5);
  EXPECT_TRUE(fenetre.urls.empty());
  EXPECT_EQ(fenetre.htmls, std::vector<std::string>{ECRAN_ERREUR});
}

TEST(ResourceDir, IsTheFolderOfTheRunningExecutable) {
  std::filesystem::path dossier = resource_dir();
  EXPECT_TRUE(std::filesystem::is_regular_file(dossier / "tests_desktop")) << dossier;
}

}  // namespace
}  // namespace dorvane::bureau
