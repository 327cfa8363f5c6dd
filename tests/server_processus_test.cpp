// build/dorvane-service as a process: one line with its address on standard
// output once it accepts connections, served until SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <re2/re2.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

extern char** environ;

namespace dorvane::test {
namespace {

struct Service {
  pid_t pid = -1;
  FILE* sortie = nullptr;
};

DossierTemporaire& dossier_prive() {
  static DossierTemporaire dossier;
  return dossier;
}

// Started with `temporaire` as its temporary folder and a data folder inside
// it; its standard error goes to `erreurs` when given.
Service demarrer_dans(const std::filesystem::path& temporaire,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& erreurs = {}) {
  std::vector<std::string> variables = {"TMPDIR=" + temporaire.string(),
                                        "XDG_DATA_HOME=" + (temporaire / "donnees").string()};
  for (char** v = environ; *v; ++v) {
    std::string variable = *v;
    if (variable.rfind("TMPDIR=", 0) != 0 && variable.rfind("XDG_DATA_HOME=", 0) != 0) variables.push_back(variable);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  int tube[2];
  EXPECT_EQ(pipe(tube), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, tube[0]);
  if (!erreurs.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, erreurs.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {DORVANE_SERVICE_EXE};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Service service;
  EXPECT_EQ(posix_spawn(&service.pid, DORVANE_SERVICE_EXE, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(tube[1]);
  service.sortie = fdopen(tube[0], "r");
  return service;
}

// Started with private temporary and data folders.
Service demarrer(const std::vector<std::string>& arguments) {
  return demarrer_dans(dossier_prive().chemin(), arguments);
}

int attendre(const Service& service) {
  int statut = 0;
  waitpid(service.pid, &statut, 0);
  fclose(service.sortie);
  return statut;
}

// The port of the address line the service prints first; 0, with the failure
// reported, when there is no such line.
int port_annonce(const Service& service) {
  char ligne[256] = {};
  if (fgets(ligne, sizeof ligne, service.sortie) == nullptr) {
    ADD_FAILURE() << "no address line";
    return 0;
  }
  int port = 0;
  if (!RE2::FullMatch(ligne, R"(http://127\.0\.0\.1:(\d+)/\n)", &port)) {
    ADD_FAILURE() << "not the address line: " << ligne;
    return 0;
  }
  return port;
}

TEST(ProcessusDuService, PrintsItsAddressServesAndStopsOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    Service service = demarrer({});
    const int port = port_annonce(service);
    ASSERT_NE(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto reponse = client.Get("/api/progression/abcd1234");
    ASSERT_TRUE(reponse) << "the service accepts connections once it printed its address";
    EXPECT_EQ(reponse->status, 200);
    kill(service.pid, signal);
    char reste[16];
    EXPECT_EQ(fgets(reste, sizeof reste, service.sortie), nullptr) << "exactly one line";
    int statut = attendre(service);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "signal " << signal;
    EXPECT_TRUE(std::filesystem::is_directory(dossier_prive().chemin() / "dorvane_manuel_jobs"))
        << "the jobs folder is made at start";
    EXPECT_TRUE(std::filesystem::is_directory(dossier_prive().chemin() / "donnees" / "DorvaneZureva"))
        << "the data folder is made ready at start";
  }
}

// A jobs folder that another user could have put in the shared temporary
// folder, here a link to a folder of theirs: the service says why on standard
// error and does not start.
TEST(ProcessusDuService, DoesNotStartOnAJobsFolderThatIsALink) {
  DossierTemporaire temporaire;
  const std::filesystem::path ailleurs = temporaire.chemin() / "ailleurs";
  std::filesystem::create_directory(ailleurs);
  std::filesystem::create_directory_symlink(ailleurs, temporaire.chemin() / "dorvane_manuel_jobs");
  const std::filesystem::path erreurs = temporaire.chemin() / "erreurs.txt";
  Service service = demarrer_dans(temporaire.chemin(), {}, erreurs);
  char ligne[256] = {};
  EXPECT_EQ(fgets(ligne, sizeof ligne, service.sortie), nullptr) << "announced " << ligne;
  const int statut = attendre(service);
  ASSERT_TRUE(WIFEXITED(statut));
  EXPECT_EQ(WEXITSTATUS(statut), 1);
  EXPECT_NE(lire_tout(erreurs).find("is a symbolic link"), std::string::npos) << lire_tout(erreurs);
  EXPECT_TRUE(std::filesystem::is_empty(ailleurs)) << "nothing written through the link";
}

TEST(ProcessusDuService, UsesTheGivenPort) {
  // A free port: bind one, release it, give it to the service.
  const int sonde = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t taille = sizeof adresse;
  ASSERT_EQ(::bind(sonde, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ASSERT_EQ(::getsockname(sonde, reinterpret_cast<sockaddr*>(&adresse), &taille), 0);
  const int port = ntohs(adresse.sin_port);
  ::close(sonde);
  Service service = demarrer({"--port", std::to_string(port)});
  char ligne[256] = {};
  ASSERT_NE(fgets(ligne, sizeof ligne, service.sortie), nullptr);
  EXPECT_EQ(std::string(ligne), "http://127.0.0.1:" + std::to_string(port) + "/\n");
  kill(service.pid, SIGTERM);
  attendre(service);
}

// A port that is not a number within 0..65535 is refused with the usage line,
// before anything listens.
TEST(ProcessusDuService, RefusesAPortThatIsNoPort) {
  for (const char* port : {"abc", "80x", "-1", "65536", "99999999999999999999", ""}) {
    const auto erreurs = dossier_prive().chemin() / "usage.txt";
    Service service = demarrer_dans(dossier_prive().chemin(), {"--port", port}, erreurs);
    char ligne[256] = {};
    EXPECT_EQ(fgets(ligne, sizeof ligne, service.sortie), nullptr) << port << ": " << ligne;
    const int statut = attendre(service);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 2) << port;
    std::ifstream lu(erreurs);
    std::string usage;
    std::getline(lu, usage);
    EXPECT_EQ(usage, "usage: dorvane-service [--port N]") << port;
  }
  const int statut = attendre(demarrer({"--port"}));
  EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 2) << "no value";
}

// The peak resident size of a running process, from /proc (kB).
long pic_memoire_ko(pid_t pid) {
  std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
  for (std::string ligne; std::getline(statut, ligne);)
    if (ligne.rfind("VmHWM:", 0) == 0) return std::stol(ligne.substr(6));
  return -1;
}

// Uploads `pdf` under the client name `nom` to the service on `port`.
httplib::Result charger(int port, const std::string& pdf, const std::string& nom,
                        bool force_ocr = false) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(300, 0);
  httplib::MultipartFormDataItems champs{{"file", pdf, nom, "application/pdf"}};
  if (force_ocr) champs.push_back({"force_ocr", "true", "", ""});
  return client.Post("/api/load", champs);
}

// A tiny file naming one huge page: its raster is bounded, and so is the
// memory of opening it, its OCR render included.
TEST(ProcessusDuService, AHugePageOpensInBoundedMemory) {
  PdfFixture fixture;
  fixture.page(14400, 14400);
  for (int i = 0; i < 9; ++i) fixture.texte(100, 14000 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  const std::string pdf = fixture.pdf();
  ASSERT_LT(pdf.size(), 2048u) << "a small file";
  Service service = demarrer({});
  const int port = port_annonce(service);
  ASSERT_GT(port, 0);
  auto reponse = charger(port, pdf, "grand.pdf");
  ASSERT_TRUE(reponse);
  EXPECT_EQ(reponse->status, 200) << reponse->body.substr(0, 300);
  const auto corps = nlohmann::json::parse(reponse->body, nullptr, false);
  ASSERT_TRUE(corps.is_object());
  EXPECT_LT(corps["pages"][0]["zoom"].get<double>(), 2.2) << "rendered at a smaller zoom";
  auto lu = charger(port, pdf, "grand.pdf", true);
  ASSERT_TRUE(lu);
  EXPECT_EQ(lu->status, 200) << lu->body.substr(0, 300);
  const long pic = pic_memoire_ko(service.pid);
  EXPECT_GT(pic, 0);
  EXPECT_LT(pic, 600L * 1024) << "peak resident size in kB";
  kill(service.pid, SIGTERM);
  attendre(service);
}

// Every drawing of the corpus opened one after the other by one service, the
// scans read by OCR: the peak resident size stays under the same bound.
TEST(ProcessusDuService, EveryCorpusDrawingOpensInBoundedMemory) {
  const auto dessins = dessins_du_corpus();
  if (dessins.empty()) GTEST_SKIP() << "corpus absent";
  Service service = demarrer({});
  const int port = port_annonce(service);
  ASSERT_GT(port, 0);
  for (const auto& dessin : dessins) {
    auto reponse = charger(port, lire_tout(dessin), dessin.filename().string());
    ASSERT_TRUE(reponse) << dessin.filename();
    EXPECT_EQ(reponse->status, 200) << dessin.filename() << " " << reponse->body.substr(0, 300);
  }
  const long pic = pic_memoire_ko(service.pid);
  EXPECT_GT(pic, 0);
  EXPECT_LT(pic, 600L * 1024) << "peak resident size in kB over " << dessins.size() << " drawings";
  kill(service.pid, SIGTERM);
  attendre(service);
}

}  // namespace
}  // namespace dorvane::test
