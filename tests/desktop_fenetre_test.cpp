// The real window under Xvfb: start-up screen, service page, error screen,
// minimum size, languages and colour schemes, the bridge as a page calls it
// and the native Save-as dialog. Skipped when no X display can be started.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "desktop/api.hpp"
#include "desktop/ecrans.hpp"
#include "desktop/fenetre_gtk.hpp"
#include "desktop/lanceur.hpp"
#include "support/desktop/boucle_gtk.hpp"
#include "support/dossiers.hpp"
#include "support/ecran_virtuel.hpp"
#include "support/pdf_fixture.hpp"

namespace dorvane::bureau {
namespace {

namespace fs = std::filesystem;
using test::appeler_async;
using test::attendre_page;
using test::attendre_que;
using test::evaluer;

// Colours are written 0xRRGGBB and compared with pixels read from the window captures.
constexpr unsigned FOND_CLAIR = 0xf6f5f2;
constexpr unsigned FOND_SOMBRE = 0x161614;
constexpr unsigned ROUGE = 0xd6342b;

class FenetreReelle : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and the test body is then not run, so the tests can count on an
  // open display.
  void SetUp() override {
    test::EcranVirtuel& ecran = test::ecran_virtuel();
    if (!ecran.pret()) GTEST_SKIP() << ecran.raison();
    // GTK is initialised once per process, after the display is ready. The static keeps the
    // result, so later tests reuse it, a failure included.
    static const bool gtk = initialiser_gtk();
    if (!gtk) GTEST_SKIP() << "GTK cannot open " << ecran.display();
  }

  // The page's files come from the source tree, while everything the service writes goes under the
  // temporary folder. The jobs folder is created here, before the service starts.
  serveur::ReglagesService reglages_service() const {
    serveur::ReglagesService reglages;
    reglages.base_dir = fs::path(DORVANE_SOURCE_DIR) / "app";
    reglages.jobs = dossier().chemin() / "jobs";
    reglages.donnees = dossier().chemin() / "donnees";
    fs::create_directories(reglages.jobs);
    return reglages;
  }
  static test::DossierTemporaire& dossier() {
    static test::DossierTemporaire d;  // the services started outlive the test
    return d;
  }

  // Runs the window's loop with `tache` as the opening task; `verifier` then
  // runs on the main thread inside the loop, and the window closes after it.
  static void executer_puis(FenetreGtk& fenetre, std::function<void()> tache,
                            std::function<void()> verifier) {
    // Closing the window ends the loop, perhaps while the opening task is still finishing. Waiting
    // on this promise keeps the locals it captured by reference alive until it has.
    std::promise<void> fini;
    fenetre.executer([&] {
      tache();
      // Queued after `tache` has returned, so the checks see the window as the opening task left
      // it.
      sur_fil_principal([&] {
        verifier();
        fenetre.fermer();
      });
      fini.set_value();
    });
    fini.get_future().wait();
  }

  // The selector is pasted between single quotes, so it must not contain one. A result that is not
  // a string is returned as JSON text, which makes a failed comparison readable.
  static std::string texte(WebKitWebView* vue, const std::string& selecteur) {
    nlohmann::json t = evaluer(vue, "document.querySelector('" + selecteur + "').textContent");
    return t.is_string() ? t.get<std::string>() : t.dump();
  }
};

std::pair<int, int> taille(FenetreGtk& fenetre) {
  int l = 0, h = 0;
  gtk_window_get_size(fenetre.fenetre_gtk(), &l, &h);
  return {l, h};
}

TEST_F(FenetreReelle, OpensOnTheStartUpScreenThenShowsTheServicePage) {
  int port = free_port();
  ReglagesFenetre reglages = reglages_fenetre_principale(port);
  // Fixes the language so that the French text expected below does not depend on the machine's
  // locale.
  reglages.langues = {"fr-FR"};
  FenetreGtk fenetre(reglages);
  WebKitWebView* vue = fenetre.vue();
  // Holds the opening task back until the checks of the start-up screen are done; otherwise the
  // service page could replace it while they run.
  std::promise<void> demarrage_vu;
  executer_puis(
      fenetre,
      [&] {
        // The start-up screen is looked at before the service exists.
        sur_fil_principal([&] {
          ASSERT_TRUE(attendre_page(vue));
          EXPECT_STREQ(gtk_window_get_title(fenetre.fenetre_gtk()), "Dorvane ZUREVA");
          EXPECT_EQ(taille(fenetre), std::make_pair(1450, 920));
          // GTK's own idea of the size is checked above; this asks the underlying GDK window for
          // the size it really has.
          GdkWindow* x = gtk_widget_get_window(GTK_WIDGET(fenetre.fenetre_gtk()));
          EXPECT_EQ(gdk_window_get_width(x), 1450);
          EXPECT_EQ(gdk_window_get_height(x), 920);
          EXPECT_EQ(texte(vue, "h1"), "Dorvane ZUREVA");
          EXPECT_EQ(texte(vue, "#etat"), "Démarrage…");
          GdkPixbuf* image =
              test::capturer(fenetre.fenetre_gtk(), test::dossier_captures() / "demarrage.png");
          ASSERT_NE(image, nullptr);
          // Two opposite corners: in a window of 1450 by 920, the point (1440, 910) is ten pixels
          // from the bottom right, so the background must reach both ends.
          EXPECT_EQ(test::pixel(image, 5, 5), FOND_CLAIR);
          EXPECT_EQ(test::pixel(image, 1440, 910), FOND_CLAIR);
          // The red word and the slider, near the centre only.
          EXPECT_GT(test::pixels_proches(image, ROUGE, 40), 150);
          g_object_unref(image);
          demarrage_vu.set_value();
        });
        demarrage_vu.get_future().wait();
        // The service is started first; ouvrir then waits for it to answer before loading its
        // page.
        demarrer_service(reglages_service(), port);
        ouvrir(fenetre, port);
      },
      [&] {
        // The address is given so that the start-up screen, already loaded, does not pass for the
        // service page.
        ASSERT_TRUE(attendre_page(vue, adresse_du_service(port)));
        EXPECT_EQ(evaluer(vue, "document.title"), "Dorvane ZUREVA");
        EXPECT_EQ(evaluer(vue, "typeof window.dorvane.save_file_as"), "function");
        // Going from one page to the other must not resize the window.
        EXPECT_EQ(taille(fenetre), std::make_pair(1450, 920));
        GdkPixbuf* image =
            test::capturer(fenetre.fenetre_gtk(), test::dossier_captures() / "interface.png");
        ASSERT_NE(image, nullptr);
        g_object_unref(image);
      });
}

TEST_F(FenetreReelle, ShowsTheErrorScreenWhenTheServiceCannotStart) {
  int port = free_port();
  // The port is taken before the service binds it, as another program could.
  int occupant = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is bound but never listens, so connections to the port are refused and ouvrir's
  // wait runs to its end.
  ASSERT_EQ(bind(occupant, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  FenetreGtk fenetre(reglages_fenetre_principale(port));
  WebKitWebView* vue = fenetre.vue();
  executer_puis(
      fenetre,
      [&] {
        // The service cannot take the port, yet the task goes on to ouvrir, whose wait expires
        // after one second and brings up the error screen.
        demarrer_service(reglages_service(), port);
        ouvrir(fenetre, port, 1.0);  // the test's short wait in place of 60 s
      },
      [&] {
        // Polled because the screen changes some time after the request. The conditional makes the
        // script give an empty text, not an error, while the page has no h2.
        ASSERT_TRUE(attendre_que([&] {
          return evaluer(vue,
                         "document.querySelector('h2') ? document.querySelector('h2').textContent "
                         ": ''") == "Le moteur n'a pas démarré.";
        }));
        // The heading can be found before the page has finished loading; the styles are read only
        // after that.
        ASSERT_TRUE(attendre_page(vue));
        EXPECT_EQ(
            texte(vue, "p"),
            "Fermez l'application et relancez-la. Si le problème persiste, contactez le support.");
        EXPECT_EQ(evaluer(vue, "getComputedStyle(document.querySelector('h2')).margin"), "24px");
        // Paragraphs have no side margins by default, so 24px on both sides shows that the
        // screen's own style applies.
        nlohmann::json p = evaluer(vue,
                                   "(s => [s.marginLeft, s.marginRight])("
                                   "getComputedStyle(document.querySelector('p')))");
        EXPECT_EQ(p, nlohmann::json::array({"24px", "24px"}));
        EXPECT_STREQ(gtk_window_get_title(fenetre.fenetre_gtk()), "Dorvane ZUREVA");
        GdkPixbuf* image =
            test::capturer(fenetre.fenetre_gtk(), test::dossier_captures() / "erreur.png");
        ASSERT_NE(image, nullptr);
        g_object_unref(image);
      });
  // Closed only after the window has gone, so the port stays taken during the whole attempt.
  close(occupant);
}

TEST_F(FenetreReelle, NeverSmallerThanItsMinimum) {
  // No service is started: the opening task is empty and the start-up screen stays in place.
  FenetreGtk fenetre(reglages_fenetre_principale(free_port()));
  executer_puis(
      fenetre, [] {},
      [&] {
        // Below the minimum in both directions: 700 must be held at 1000 and 400 at 650.
        gtk_window_resize(fenetre.fenetre_gtk(), 700, 400);
        // The condition is never true, so this just lets the loop run for half a second. The
        // resize is handled later by the loop, and reading the size at once could show the old
        // one.
        attendre_que([] { return false; }, 0.5);
        auto [l, h] = taille(fenetre);
        EXPECT_EQ(l, 1000);
        EXPECT_EQ(h, 650);
        // Above the minimum the request is honoured exactly, so the limit is not a fixed size.
        // Here there is a value to wait for, for up to five seconds.
        gtk_window_resize(fenetre.fenetre_gtk(), 1200, 700);
        EXPECT_TRUE(attendre_que([&] { return taille(fenetre) == std::make_pair(1200, 700); }, 5));
      });
}

TEST_F(FenetreReelle, StartUpTextFollowsTheWebViewLanguage) {
  struct Cas {
    std::string langue;
    std::string texte;
  };
  // The language part decides, whatever the region: "de-CH" gives German and "es-MX" Spanish.
  // Portuguese and Italian have no text of their own and fall back to French.
  for (const Cas& cas :
       {Cas{"de-CH", "Wird gestartet…"}, Cas{"pt-BR", "Démarrage…"}, Cas{"en-US", "Starting…"},
        Cas{"es-MX", "Iniciando…"}, Cas{"fr-CA", "Démarrage…"}, Cas{"it", "Démarrage…"}}) {
    // Port 0 will do, as this test never loads the service page.
    ReglagesFenetre reglages = reglages_fenetre_principale(0);
    reglages.langues = {cas.langue};
    FenetreGtk fenetre(reglages);
    gtk_widget_show_all(GTK_WIDGET(fenetre.fenetre_gtk()));
    ASSERT_TRUE(attendre_page(fenetre.vue()));
    // Checks that the web view took the language asked for, so that a wrong text below points to
    // the choice of text. Only the two letters before the region are compared.
    EXPECT_EQ(evaluer(fenetre.vue(), "navigator.language").get<std::string>().substr(0, 2),
              cas.langue.substr(0, 2));
    EXPECT_EQ(texte(fenetre.vue(), "#etat"), cas.texte) << cas.langue;
  }
}

TEST_F(FenetreReelle, StartUpScreenFollowsTheDarkScheme) {
  GtkSettings* reglages_gtk = gtk_settings_get_default();
  // This setting is shared by the whole process and is made before the window exists, so its first
  // page is already drawn dark.
  g_object_set(reglages_gtk, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  {
    // The inner block destroys the window before the setting is put back.
    FenetreGtk fenetre(reglages_fenetre_principale(0));
    executer_puis(
        fenetre, [] {},
        [&] {
          ASSERT_TRUE(attendre_page(fenetre.vue()));
          // Three levels are checked in turn: the page sees the dark preference, its style uses
          // the light text colour, and the captured pixel has the dark background.
          EXPECT_EQ(evaluer(fenetre.vue(), "matchMedia('(prefers-color-scheme: dark)').matches"),
                    true);
          EXPECT_EQ(evaluer(fenetre.vue(), "getComputedStyle(document.body).color"),
                    "rgb(242, 241, 236)");
          GdkPixbuf* image = test::capturer(fenetre.fenetre_gtk(),
                                            test::dossier_captures() / "demarrage_sombre.png");
          ASSERT_NE(image, nullptr);
          EXPECT_EQ(test::pixel(image, 5, 5), FOND_SOMBRE);
          EXPECT_GT(test::pixels_proches(image, ROUGE, 40), 150);
          g_object_unref(image);
        });
  }
  // Put back for the tests that follow, which expect the light background.
  g_object_set(reglages_gtk, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

TEST_F(FenetreReelle, TextSelectionIsAllowedUnlessTurnedOff) {
  // The option is part of the settings given to the constructor, so each value needs its own
  // window.
  for (bool selection : {true, false}) {
    ReglagesFenetre reglages = reglages_fenetre_principale(0);
    reglages.selection_texte = selection;
    FenetreGtk fenetre(reglages);
    gtk_widget_show_all(GTK_WIDGET(fenetre.fenetre_gtk()));
    ASSERT_TRUE(attendre_page(fenetre.vue()));
    EXPECT_EQ(
        evaluer(fenetre.vue(), "getComputedStyle(document.querySelector('h1')).webkitUserSelect"),
        selection ? "text" : "none");
  }
}

// A stand-in for the service: one page and one download.
class PetitService {
 public:
  PetitService() {
    serveur_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!DOCTYPE html><title>page</title><p>page du service</p>", "text/html");
    });
    serveur_.Get("/api/download/abc/pdf", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("%PDF-1.7 contenu", "application/pdf");
    });
    // Binding comes first, so the port is known before the listening thread starts.
    port_ = serveur_.bind_to_any_port("127.0.0.1");
    fil_ = std::thread([this] { serveur_.listen_after_bind(); });
    while (!serveur_.is_running()) std::this_thread::yield();
  }
  // The listening call returns only after stop(), so the join must follow it, and must come before
  // serveur_ is destroyed.
  ~PetitService() {
    serveur_.stop();
    fil_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server serveur_;
  int port_ = 0;
  std::thread fil_;
};

// Gives the same answer each time and records nothing: these tests look at the file and at what
// the page receives.
class DialogueFactice final : public Dialogue {
 public:
  explicit DialogueFactice(std::vector<std::string> reponse) : reponse_(std::move(reponse)) {}
  std::vector<std::string> enregistrer_sous(const std::string&,
                                            const std::optional<FiltreFichier>&) override {
    return reponse_;
  }

 private:
  std::vector<std::string> reponse_;
};

TEST_F(FenetreReelle, ThePageCallsTheBridgeAndAwaitsItsAnswer) {
  // Declared before the window and so destroyed after it: the page never outlives its server.
  PetitService service;
  test::DossierTemporaire dossier;
  fs::path cible = dossier.chemin() / "plan_BULLE.pdf";
  ReglagesFenetre reglages = reglages_fenetre_principale(service.port());
  // The window takes ownership of the dialog, which is why the answer is fixed at construction. No
  // native dialog opens in this test.
  FenetreGtk fenetre(reglages,
                     std::make_unique<DialogueFactice>(std::vector<std::string>{cible.string()}));
  WebKitWebView* vue = fenetre.vue();
  gtk_widget_show_all(GTK_WIDGET(fenetre.fenetre_gtk()));
  fenetre.charger_url(adresse_du_service(service.port()));
  ASSERT_TRUE(attendre_page(vue, adresse_du_service(service.port())));

  // The script is the body of an asynchronous function: the bridge returns a promise, and its
  // resolved value comes back here as JSON.
  EXPECT_EQ(
      appeler_async(
          vue,
          "return await window.dorvane.save_file_as('/api/download/abc/pdf', 'plan_BULLE.pdf');"),
      (nlohmann::json{{"ok", true}, {"path", cible.string()}}));
  // The file must be complete by the time the promise resolves, so it is read without any wait.
  EXPECT_EQ(test::lire_tout(cible), "%PDF-1.7 contenu");
  // This path is unknown to the server, so the download fails before the dialog's ready answer can
  // be used.
  nlohmann::json echec = appeler_async(
      vue, "return await window.dorvane.save_file_as('/api/download/zzz/pdf', 'plan.pdf');");
  EXPECT_EQ(echec["ok"], false);
  EXPECT_EQ(echec["reason"].get<std::string>().rfind("Téléchargement impossible : ", 0), 0u)
      << echec;
  // The object cannot be replaced by the page's own scripts.
  EXPECT_EQ(evaluer(vue, "window.dorvane = null; typeof window.dorvane"), "object");

  // A page that is not the service's gets no bridge, and the channel refuses it.
  fenetre.charger_html("<p>ailleurs</p>");
  // Loading is asynchronous and the body may not exist yet, hence the polling and the empty text
  // meanwhile.
  ASSERT_TRUE(attendre_que([&] {
    return evaluer(vue, "document.body ? document.body.textContent : ''") == "ailleurs";
  }));
  EXPECT_EQ(evaluer(vue, "typeof window.dorvane"), "undefined");
  // Posts straight to the message channel, which exists even without the bridge object. The
  // request itself is valid, so the refusal can only come from the page that sends it.
  nlohmann::json refus = appeler_async(
      vue,
      "return await window.webkit.messageHandlers.dorvane.postMessage("
      "{operation: 'save_file_as', path: '/api/download/abc/pdf', suggested_name: 'x.pdf'});");
  EXPECT_EQ(refus["ok"], false);
  EXPECT_EQ(refus["reason"], "Téléchargement impossible : page hors du service");
}

// The page the window shows calls its service as the interface does: a JSON
// call, a drawing's upload and a save from the page's own origin are served,
// and the bridge downloads the saved work file from the service itself.
TEST_F(FenetreReelle, ThePageCallsItsServiceFromItsOwnOrigin) {
  test::PdfFixture fixture;
  fixture.page(595, 842);
  // Nine short texts, W0 to W8, each 20 units below the one before: y goes from 700 down to 540.
  for (int i = 0; i < 9; ++i) fixture.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  std::string octets;
  // The PDF is passed to the page as a list of numbers from 0 to 255, since its bytes could not
  // stand as text in a script. JavaScript accepts the comma left at the end of the list.
  for (const unsigned char c : fixture.pdf()) octets += std::to_string(c) + ",";
  const std::string plan_js = "const plan = new Uint8Array([" + octets + "]);";
  test::DossierTemporaire dossier_cible;
  const fs::path cible = dossier_cible.chemin() / "plan_travail.dorv";
  const int port = free_port();
  FenetreGtk fenetre(reglages_fenetre_principale(port),
                     std::make_unique<DialogueFactice>(std::vector<std::string>{cible.string()}));
  WebKitWebView* vue = fenetre.vue();
  executer_puis(
      fenetre,
      [&] {
        demarrer_service(reglages_service(), port);
        ouvrir(fenetre, port);
      },
      [&] {
        ASSERT_TRUE(attendre_page(vue, adresse_du_service(port)));
        // The relative address makes the request come from the page's own origin. The text '10'
        // must be read as a nominal of 10.
        const nlohmann::json lu = appeler_async(vue, R"(
          const r = await fetch('/api/parse', {method: 'POST',
            headers: {'Content-Type': 'application/json'}, body: JSON.stringify({texts: ['10']})});
          return {status: r.status, corps: await r.json()};)");
        EXPECT_EQ(lu["status"], 200) << lu;
        EXPECT_EQ(lu["corps"]["nominal"], 10.0) << lu;
        // The bytes are declared at the head of the same function body, so `plan` is in scope. No
        // content type is set: the browser writes the multipart one itself, with its boundary.
        const nlohmann::json ouvert = appeler_async(vue, plan_js + R"(
          const f = new FormData();
          f.append('file', new Blob([plan]), 'plan.pdf');
          const r = await fetch('/api/load', {method: 'POST', body: f});
          return {status: r.status, corps: await r.json()};)");
        EXPECT_EQ(ouvert["status"], 200) << ouvert.dump().substr(0, 300);
        EXPECT_EQ(ouvert["corps"]["n_pages"], 1) << ouvert.dump().substr(0, 300);
        // The identifier links the three steps, as the save and the download both name this job.
        // If it is missing, the text is empty and the checks below fail.
        const std::string job = ouvert["corps"].value("job_id", "");
        // The raw string is closed and reopened around the identifier. An empty list of items is
        // enough to produce a work file.
        const nlohmann::json sauve = appeler_async(vue, R"(
          const r = await fetch('/api/save', {method: 'POST',
            headers: {'Content-Type': 'application/json'},
            body: JSON.stringify({job_id: ')" + job + R"(', items: []})});
          return r.status;)");
        EXPECT_EQ(sauve, 200);
        // Comes after the save, which writes the file this path serves.
        EXPECT_EQ(appeler_async(vue, "return await window.dorvane.save_file_as('/api/download/" +
                                         job + "/dorv', 'plan_travail.dorv');"),
                  (nlohmann::json{{"ok", true}, {"path", cible.string()}}));
        EXPECT_EQ(test::lire_tout(cible).substr(0, 2), "PK") << "a ZIP archive";
      });
}

TEST_F(FenetreReelle, TheNativeDialogProposesTheNameAndTheFilter) {
  PetitService service;
  test::DossierTemporaire dossier;
  FenetreGtk fenetre(reglages_fenetre_principale(service.port()));
  executer_puis(
      fenetre, [] {},
      [&] {
        Api api(service.port(), fenetre.dialogue());
        // This code runs on the main thread, which must stay free to run the dialog's loop, so the
        // call that waits for the user's answer is made on another thread.
        std::future<nlohmann::json> reponse = std::async(std::launch::async, [&] {
          return api.save_file_as("/api/download/abc/pdf", "PLAN_BULLE.PDF");
        });
        GtkFileChooser* boite = nullptr;
        // The test has no handle on the dialog, so it looks through the windows of the process for
        // a visible file chooser. Freeing the list leaves the windows themselves untouched.
        ASSERT_TRUE(attendre_que([&] {
          GList* fenetres = gtk_window_list_toplevels();
          for (GList* f = fenetres; f; f = f->next)
            if (GTK_IS_FILE_CHOOSER(f->data) && gtk_widget_get_visible(GTK_WIDGET(f->data)))
              boite = GTK_FILE_CHOOSER(f->data);
          g_list_free(fenetres);
          return boite != nullptr;
        }));
        // GTK returns a new copy of the name, which must be freed, whereas the filter read next
        // still belongs to the dialog.
        gchar* nom = gtk_file_chooser_get_current_name(boite);
        EXPECT_STREQ(nom, "PLAN_BULLE.PDF");
        g_free(nom);
        GtkFileFilter* filtre = gtk_file_chooser_get_filter(boite);
        ASSERT_NE(filtre, nullptr);
        EXPECT_STREQ(gtk_file_filter_get_name(filtre), "Fichier PDF (*.pdf)");
        // save_file_as replaces an existing file, so the question to the user has to come from the
        // dialog.
        EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(boite));
        // Half a second of loop time lets the dialog be drawn before it is captured.
        attendre_que([] { return false; }, 0.5);
        GdkPixbuf* image =
            test::capturer(GTK_WINDOW(boite), test::dossier_captures() / "dialogue.png");
        // This capture is only kept for viewing: unlike the others, a null image does not fail the
        // test.
        if (image) g_object_unref(image);
        // Only the folder changes; the proposed name stays, and the two together make the path
        // expected below.
        gtk_file_chooser_set_current_folder(boite, dossier.chemin().c_str());
        // Stands for the user pressing the save button.
        gtk_dialog_response(GTK_DIALOG(boite), GTK_RESPONSE_ACCEPT);
        // Polls with a zero timeout so the loop keeps running. Calling get() at once would block
        // the main thread, which still has to handle the dialog's response.
        ASSERT_TRUE(attendre_que([&] {
          return reponse.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        fs::path cible = dossier.chemin() / "PLAN_BULLE.PDF";
        EXPECT_EQ(reponse.get(), (nlohmann::json{{"ok", true}, {"path", cible.string()}}));
        EXPECT_EQ(test::lire_tout(cible), "%PDF-1.7 contenu");
      });
}

}  // namespace
}  // namespace dorvane::bureau
