// The Save-as bridge with a fake dialog against a small HTTP server standing
// for the service: every answer of the operation, the filters, and what a
// page cannot make it do.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "desktop/api.hpp"
#include "desktop/lanceur.hpp"
#include "support/dossiers.hpp"

namespace dorvane::bureau {
namespace {

namespace fs = std::filesystem;

// The bytes include a zero and 0xff, so a download handled as a C string or as UTF-8 text would
// not compare equal at the end.
constexpr char CONTENU_PDF[] = "%PDF-1.7\n\x00\xff binaire\n";
// The explicit length keeps the inner zero byte, where a pointer alone would stop after the 9
// characters of the first line. The minus one drops the terminator that sizeof counts.
const std::string CORPS(CONTENU_PDF, sizeof CONTENU_PDF - 1);

// Serves "/api/download/abc/pdf"; any other path is a 404 as the service
// answers it. Counts requests and keeps the last user agent.
class ServeurDeTelechargement {
 public:
  ServeurDeTelechargement() {
    serveur_.Get("/api/download/abc/pdf",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   // Written on a server thread before the response goes out, so a test reads it
                   // only once its download has come back. Error answers leave it unchanged.
                   agent_ = req.get_header_value("User-Agent");
                   res.set_content(CORPS, "application/pdf");
                 });
    // Runs before the routes are looked up, so requests that end in a 404 count too. Unhandled
    // passes the request on to normal routing.
    serveur_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requetes_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // Fills in the body only; the status stays the 404 set by the routing.
    serveur_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"detail":"Not Found"})", "application/json");
    });
    // The system picks the port, and binding before the thread starts means port_ is set before
    // anyone can ask for it.
    port_ = serveur_.bind_to_any_port("127.0.0.1");
    fil_ = std::thread([this] { serveur_.listen_after_bind(); });
    while (!serveur_.is_running()) std::this_thread::yield();
  }
  // stop() makes listen_after_bind return, without which join() would wait forever. The join comes
  // before the members go, since the thread uses serveur_.
  ~ServeurDeTelechargement() {
    serveur_.stop();
    fil_.join();
  }
  int port() const { return port_; }
  int requetes() const { return requetes_; }
  std::string agent() const { return agent_; }

 private:
  httplib::Server serveur_;
  int port_ = 0;
  std::thread fil_;
  // Atomic because server threads increment it while the test thread reads it.
  std::atomic<int> requetes_ = 0;
  std::string agent_;
};

// The dialog as a test wants it: records what it was shown and answers
// `reponse`, or fails like a dialog that cannot open.
class DialogueFactice final : public Dialogue {
 public:
  // Left empty, it stands for a user who cancels.
  std::vector<std::string> reponse;
  bool en_panne = false;
  int appels = 0;
  std::string nom_vu;
  std::optional<FiltreFichier> filtre_vu;

  std::vector<std::string> enregistrer_sous(const std::string& nom_propose,
                                            const std::optional<FiltreFichier>& filtre) override {
    ++appels;
    nom_vu = nom_propose;
    filtre_vu = filtre;
    // Thrown after the recording, so a dialog that fails to open still counts in `appels`.
    if (en_panne) throw std::runtime_error("pas d'affichage");
    return reponse;
  }
};

// Each test gets a new fixture, so the counters start at zero and the folder starts empty.
class SaveFileAs : public ::testing::Test {
 protected:
  // A new Api is built for each call but the dialog is shared, so `appels` adds up over the calls
  // of one test.
  nlohmann::json enregistrer(const std::string& chemin, const std::string& nom) {
    return Api(service.port(), dialogue).save_file_as(chemin, nom);
  }
  fs::path cible(const std::string& nom) const { return dossier.chemin() / nom; }

  ServeurDeTelechargement service;
  DialogueFactice dialogue;
  test::DossierTemporaire dossier;
};

TEST_F(SaveFileAs, WritesTheDownloadWhereTheUserChoseReplacingAnyFile) {
  // The old content is longer than the 20 bytes downloaded: writing over it without truncating
  // would leave a tail and fail the comparison with CORPS.
  test::ecrire_tout(cible("plan_BULLE.pdf"), "ancien contenu plus long que le nouveau ........");
  dialogue.reponse = {cible("plan_BULLE.pdf").string(), cible("autre.pdf").string()};
  nlohmann::json reponse = enregistrer("/api/download/abc/pdf", "plan_BULLE.pdf");
  EXPECT_EQ(reponse, (nlohmann::json{{"ok", true}, {"path", cible("plan_BULLE.pdf").string()}}));
  EXPECT_EQ(test::lire_tout(cible("plan_BULLE.pdf")), CORPS);
  EXPECT_FALSE(fs::exists(cible("autre.pdf")));  // the first path of a list counts
  EXPECT_EQ(service.agent(), "DorvaneManuel/1.0");
  EXPECT_EQ(dialogue.nom_vu, "plan_BULLE.pdf");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dossier.chemin()), fs::directory_iterator()), 1);
}

TEST_F(SaveFileAs, AnErrorStatusIsAFailedDownloadAndNoDialogOpens) {
  // The dialog has a path ready, so the missing file below shows that the failure came before any
  // choice.
  dialogue.reponse = {cible("x.pdf").string()};
  nlohmann::json reponse = enregistrer("/api/download/inconnu/pdf", "x.pdf");
  EXPECT_EQ(reponse["ok"], false);
  // rfind with position 0 can match only at the start, which makes it a prefix test; the rest of
  // the message is left free.
  EXPECT_EQ(reponse["reason"].get<std::string>().rfind("Téléchargement impossible : ", 0), 0u)
      << reponse;
  EXPECT_NE(reponse["reason"].get<std::string>().find("404"), std::string::npos) << reponse;
  EXPECT_EQ(dialogue.appels, 0);
  EXPECT_FALSE(fs::exists(cible("x.pdf")));
}

TEST_F(SaveFileAs, AServiceThatDoesNotAnswerIsAFailedDownload) {
  // free_port releases the port it found, so nothing listens there and the connection fails. The
  // fixture's own server is still running but is not addressed.
  int ferme = free_port();
  DialogueFactice seul;
  nlohmann::json reponse = Api(ferme, seul).save_file_as("/api/download/abc/pdf", "x.pdf");
  EXPECT_EQ(reponse["ok"], false);
  EXPECT_EQ(reponse["reason"].get<std::string>().rfind("Téléchargement impossible : ", 0), 0u)
      << reponse;
  EXPECT_EQ(seul.appels, 0);
}

TEST_F(SaveFileAs, CancellingWritesNothing) {
  dialogue.reponse = {};
  EXPECT_EQ(enregistrer("/api/download/abc/pdf", "plan.pdf"),
            (nlohmann::json{{"ok", false}, {"reason", "annule"}}));
  // One call shows that the download had succeeded and that the user's answer is what stopped the
  // save.
  EXPECT_EQ(dialogue.appels, 1);
  EXPECT_TRUE(fs::is_empty(dossier.chemin()));
}

TEST_F(SaveFileAs, ADialogThatCannotOpenIsReported) {
  dialogue.en_panne = true;
  EXPECT_EQ(enregistrer("/api/download/abc/pdf", "plan.pdf"),
            (nlohmann::json{{"ok", false},
                            {"reason", "Boîte de dialogue indisponible : pas d'affichage"}}));
}

TEST_F(SaveFileAs, AFailedWriteIsReportedAndLeavesNothingBehind) {
  struct Cas {
    fs::path chemin;
    std::string raison;
  };
  fs::create_directory(cible("un_dossier"));
  // Two ways to fail: the parent folder does not exist, or the target is itself a directory. The
  // text after the colon is the system's message for the error.
  for (const Cas& cas :
       {Cas{cible("absent") / "plan.pdf", "Écriture impossible : No such file or directory"},
        Cas{cible("un_dossier"), "Écriture impossible : Is a directory"}}) {
    dialogue.reponse = {cas.chemin.string()};
    EXPECT_EQ(enregistrer("/api/download/abc/pdf", "plan.pdf"),
              (nlohmann::json{{"ok", false}, {"reason", cas.raison}}))
        << cas.chemin;
  }
  EXPECT_TRUE(fs::is_empty(cible("un_dossier")));
  // The one entry is `un_dossier`, created above; neither failure added a file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dossier.chemin()), fs::directory_iterator()), 1);
}

TEST_F(SaveFileAs, TheFilterFollowsTheExtensionInLowerCase) {
  struct Cas {
    std::string nom;
    std::optional<FiltreFichier> filtre;
  };
  const FiltreFichier pdf{"Fichier PDF (*.pdf)", "*.pdf"};
  const FiltreFichier excel{"Fichier Excel (*.xlsx)", "*.xlsx"};
  const FiltreFichier dorv{"Travail Dorvane (*.dorv)", "*.dorv"};
  // The last dot decides: "archive.v2.dorv" gets the .dorv filter, while "plan.pdf.zip" ends in
  // .zip and gets none.
  for (const Cas& cas :
       {Cas{"plan_BULLE.pdf", pdf}, Cas{"plan_FORM3.xlsx", excel}, Cas{"plan_travail.dorv", dorv},
        Cas{"PLAN_BULLE.PDF", pdf}, Cas{"Plan.XlSx", excel}, Cas{"archive.v2.dorv", dorv},
        Cas{"notes.txt", std::nullopt}, Cas{"sans_point", std::nullopt},
        Cas{"fin_en_point.", std::nullopt}, Cas{"plan.pdf.zip", std::nullopt}}) {
    // Cancelling is enough here, as the fake records the name and filter before it answers.
    dialogue.reponse = {};
    enregistrer("/api/download/abc/pdf", cas.nom);
    EXPECT_EQ(dialogue.nom_vu, cas.nom);
    EXPECT_EQ(dialogue.filtre_vu, cas.filtre) << cas.nom;
  }
}

TEST_F(SaveFileAs, TheDialogOnlyEverProposesAPlainFileName) {
  struct Cas {
    std::string suggere;
    std::string propose;
  };
  // Both kinds of slash cut the name, and control characters are dropped. What is left becomes
  // "document" if it is empty, "." or "..": "a/.." is cut to ".." and so replaced, while
  // "..plan.pdf" is kept.
  for (const Cas& cas :
       {Cas{"../../etc/passwd", "passwd"}, Cas{"/tmp/plan_BULLE.pdf", "plan_BULLE.pdf"},
        Cas{"dossier\\plan.xlsx", "plan.xlsx"}, Cas{"", "document"}, Cas{"..", "document"},
        Cas{".", "document"}, Cas{"a/..", "document"}, Cas{"dossier/", "document"},
        Cas{"pla\nn\t.pdf", "plan.pdf"}, Cas{"..plan.pdf", "..plan.pdf"}}) {
    dialogue.reponse = {};
    enregistrer("/api/download/abc/pdf", cas.suggere);
    EXPECT_EQ(dialogue.nom_vu, cas.propose) << cas.suggere;
  }
  // The filter comes from the name proposed.
  enregistrer("/api/download/abc/pdf", "a/b.c/plan");
  EXPECT_EQ(dialogue.nom_vu, "plan");
  EXPECT_EQ(dialogue.filtre_vu, std::nullopt);
}

TEST_F(SaveFileAs, TheDownloadOnlyEverGoesToTheServicePort) {
  // A second server with the same download: a request diverted to it would succeed and be counted
  // there.
  ServeurDeTelechargement ailleurs;
  const std::string p = std::to_string(ailleurs.port());
  // None of these is a plain path with a single leading slash: they carry a host, start otherwise,
  // or contain a space or a line break.
  for (const std::string& chemin :
       {"http://127.0.0.1:" + p + "/api/download/abc/pdf",
        "//127.0.0.1:" + p + "/api/download/abc/pdf", "127.0.0.1:" + p + "/api/download/abc/pdf",
        "@127.0.0.1:" + p + "/api/download/abc/pdf", std::string("api/download/abc/pdf"),
        std::string(""), "/api/download/abc/pdf http://127.0.0.1:" + p,
        std::string("/api/download/abc/pdf\r\nHost: ailleurs"), std::string("\\\\127.0.0.1\\x")}) {
    dialogue.reponse = {cible("x.pdf").string()};
    nlohmann::json reponse = enregistrer(chemin, "x.pdf");
    EXPECT_EQ(reponse["ok"], false) << chemin;
    EXPECT_EQ(reponse["reason"].get<std::string>().rfind("Téléchargement impossible : ", 0), 0u)
        << chemin;
  }
  EXPECT_EQ(ailleurs.requetes(), 0);
  // Zero here as well: the paths are refused before any connection, even those that begin like the
  // valid one.
  EXPECT_EQ(service.requetes(), 0);
  EXPECT_EQ(dialogue.appels, 0);
  // Proxy variables of the environment do not divert it either.
  setenv("http_proxy", ("http://127.0.0.1:" + p).c_str(), 1);
  setenv("ALL_PROXY", ("http://127.0.0.1:" + p).c_str(), 1);
  dialogue.reponse = {cible("x.pdf").string()};
  EXPECT_EQ(enregistrer("/api/download/abc/pdf", "x.pdf")["ok"], true);
  // The environment belongs to the whole process, so the variables are removed before other tests
  // run.
  unsetenv("http_proxy");
  unsetenv("ALL_PROXY");
  EXPECT_EQ(ailleurs.requetes(), 0);
  EXPECT_EQ(service.requetes(), 1);
}

}  // namespace
}  // namespace dorvane::bureau
