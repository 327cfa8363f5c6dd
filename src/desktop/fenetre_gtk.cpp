/*
 * Shows a web view in a GTK window and lets the service's pages ask for a file to be saved. An
 * injected script posts the request to sur_message, which starts a thread for Api; that thread
 * asks for the dialog through DialogueGtk and waits for its promise, then the JSON answer travels
 * back to the page. Widgets belong to the thread running gtk_main, and other threads reach them
 * through sur_fil_principal. The shared Etat lives for as long as such work holds it, and a null
 * vue tells that work that the window is closed.
 */
#include "desktop/fenetre_gtk.hpp"

#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/api.hpp"

namespace dorvane::bureau {

namespace {

// The same name is spelled out in SCRIPT_BRIDGE and in the signal detail connected by the
// constructor; the three must change together.
constexpr char CANAL_BRIDGE[] = "dorvane";
constexpr char TITRE_DIALOGUE[] = "Enregistrer sous";

// The bridge as the page sees it: an object that nobody can replace, whose
// operation hands the call to the window and returns the promise of the
// answer. WebKit's page patterns ignore ports: the script checks the origin.
constexpr char SCRIPT_BRIDGE[] = R"js((function () {
  if (location.origin !== ORIGINE) return;
  var canal = window.webkit.messageHandlers.dorvane;
  var texte = function (v) { return v === undefined || v === null ? "" : String(v); };
  Object.defineProperty(window, "dorvane", {
    value: Object.freeze({
      save_file_as: function (path, suggested_name) {
        return canal.postMessage({ operation: "save_file_as", path: texte(path),
                                   suggested_name: texte(suggested_name) });
      }
    }),
    writable: false, configurable: false
  });
})();)js";

constexpr char FEUILLE_SANS_SELECTION[] = "* { -webkit-user-select: none; user-select: none; }";

// Frees a C object at the end of the scope, doing nothing for null. Copying is disabled because
// two guards would free the same object twice.
template <typename T, void (*Liberer)(T*)>
struct Garde {
  T* objet;
  explicit Garde(T* o) : objet(o) {}
  ~Garde() {
    if (objet) Liberer(objet);
  }
  Garde(const Garde&) = delete;
  Garde& operator=(const Garde&) = delete;
};

void liberer_texte(char* texte) { g_free(texte); }

}  // namespace

// State shared by the window object, the signal handlers and the tasks in flight. Tasks hold it
// through a shared_ptr, the window and bridge signals through a raw pointer. dialogue is declared
// before api, which refers to it, so api is destroyed first.
struct FenetreGtk::Etat {
  GtkWidget* fenetre = nullptr;  // null once destroyed
  WebKitWebView* vue = nullptr;  // owned by the window
  std::unique_ptr<Dialogue> dialogue;
  std::unique_ptr<Api> api;
  std::string origine_service;  // "http://127.0.0.1:PORT/"
  std::weak_ptr<Etat> soi;      // for the bridge's calls, which may outlive the window
};

namespace {

// The native dialog, shown by the main thread for a caller on another
// thread, which waits for the answer while the loop keeps running.
class DialogueGtk final : public Dialogue {
 public:
  // A weak reference, because Etat owns the dialog and a strong one would form a cycle that never
  // frees either.
  explicit DialogueGtk(std::weak_ptr<FenetreGtk::Etat> etat) : etat_(std::move(etat)) {}

  std::vector<std::string> enregistrer_sous(const std::string& nom_propose,
                                            const std::optional<FiltreFichier>& filtre) override {
    if (g_main_context_is_owner(g_main_context_default()))
      throw std::logic_error(
          "Save-as asked from the main thread, which must keep the loop running");
    auto demande = std::make_shared<std::promise<std::vector<std::string>>>();
    std::future<std::vector<std::string>> resultat = demande->get_future();
    sur_fil_principal([demande, etat = etat_, nom_propose, filtre] {
      try {
        montrer(demande, etat.lock(), nom_propose, filtre);
      } catch (...) {
        // An exception must not cross GLib's C frames; stored in the promise, it is thrown again
        // by get() on the calling thread.
        demande->set_exception(std::current_exception());
      }
    });
    return resultat.get();
  }

 private:
  using Demande = std::shared_ptr<std::promise<std::vector<std::string>>>;

  static void montrer(const Demande& demande, const std::shared_ptr<FenetreGtk::Etat>& etat,
                      const std::string& nom_propose, const std::optional<FiltreFichier>& filtre) {
    if (!etat || !etat->vue) throw std::runtime_error("la fenêtre est fermée");
    GtkFileChooserNative* boite =
        gtk_file_chooser_native_new(TITRE_DIALOGUE, GTK_WINDOW(etat->fenetre),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Enregistrer", "_Annuler");
    if (!boite) throw std::runtime_error("GtkFileChooserNative");
    GtkFileChooser* choix = GTK_FILE_CHOOSER(boite);
    gtk_file_chooser_set_do_overwrite_confirmation(choix, TRUE);
    gtk_file_chooser_set_current_name(choix, nom_propose.c_str());
    if (filtre) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filtre->nom.c_str());
      gtk_file_filter_add_pattern(f, filtre->motif.c_str());
      gtk_file_chooser_add_filter(choix, f);  // takes the floating reference
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(boite), TRUE);
    // The heap copy of the shared pointer keeps the promise alive until the response; GLib deletes
    // it with the signal's closure.
    g_signal_connect_data(
        boite, "response", G_CALLBACK(sur_reponse), new Demande(demande),
        [](gpointer d, GClosure*) { delete static_cast<Demande*>(d); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(boite));
  }

  // The dialog's one answer; the dialog is released with it.
  static void sur_reponse(GtkNativeDialog* boite, gint reponse, gpointer donnees) {
    std::vector<std::string> chemins;
    if (reponse == GTK_RESPONSE_ACCEPT) {
      Garde<char, liberer_texte> chemin(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(boite)));
      if (chemin.objet) chemins.emplace_back(chemin.objet);
    }
    (*static_cast<Demande*>(donnees))->set_value(std::move(chemins));
    g_object_unref(boite);
  }

  std::weak_ptr<FenetreGtk::Etat> etat_;
};

nlohmann::json refus_de_page() {
  return {{"ok", false}, {"reason", "Téléchargement impossible : page hors du service"}};
}

void repondre(WebKitScriptMessageReply* reponse, JSCValue* message, const nlohmann::json& valeur) {
  // A path in another encoding than UTF-8 must not stop the answer.
  std::string json = valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  JSCValue* objet = jsc_value_new_from_json(jsc_value_get_context(message), json.c_str());
  webkit_script_message_reply_return_value(reponse, objet);
  g_object_unref(objet);
}

// A call of the bridge, on the main thread. The download and the dialog run
// on a thread of their own so that the window keeps drawing and the page's
// other requests keep flowing; the answer comes back on the main thread.
gboolean sur_message(WebKitUserContentManager*, JSCValue* message,
                     WebKitScriptMessageReply* reponse, gpointer donnees) {
  auto* etat = static_cast<FenetreGtk::Etat*>(donnees);
  // The prefix compared below ends with a slash, so that port 80 does not match an address on port
  // 8080.
  const char* uri = etat->vue ? webkit_web_view_get_uri(etat->vue) : nullptr;
  // Only the service's own pages may write files through the bridge.
  if (!uri || std::string(uri).rfind(etat->origine_service, 0) != 0) {
    repondre(reponse, message, refus_de_page());
    return TRUE;
  }
  Garde<char, liberer_texte> json(jsc_value_to_json(message, 0));
  // Parsing without exceptions gives a discarded value on bad JSON; it is no object, so the test
  // below rejects the call.
  nlohmann::json appel = nlohmann::json::parse(json.objet ? json.objet : "null", nullptr, false);
  // A member that is absent or not a string reads as empty; an empty path is then refused by
  // url_du_service.
  auto texte = [&](const char* membre) {
    return appel.is_object() && appel.contains(membre) && appel[membre].is_string()
               ? appel[membre].get<std::string>()
               : std::string();
  };
  if (!appel.is_object() || texte("operation") != "save_file_as") {
    // Rejects the page's promise, whereas a refusal or a failed save resolves it with ok set to
    // false.
    webkit_script_message_reply_return_error_message(reponse, "opération inconnue");
    return TRUE;
  }
  // Both objects are used after this handler returns, so each gets a reference, given back once
  // the reply is sent.
  webkit_script_message_reply_ref(reponse);
  g_object_ref(message);
  // garde keeps Etat, and with it api and the dialog, alive until the answer is delivered, even if
  // the window object is destroyed meanwhile.
  std::thread([garde = etat->soi.lock(), reponse, message, path = texte("path"),
               nom = texte("suggested_name")] {
    nlohmann::json resultat = garde->api->save_file_as(path, nom);
    sur_fil_principal([garde, reponse, message, resultat] {
      repondre(reponse, message, resultat);
      webkit_script_message_reply_unref(reponse);
      g_object_unref(message);
    });
  }).detach();
  return TRUE;
}

// The user closed the window: the loop ends, and with it the program.
void sur_fermeture(GtkWidget*, gpointer donnees) {
  // Clearing vue makes later tasks skip the destroyed widgets. fenetre keeps its value, as the
  // constructor's reference is released only by the destructor.
  static_cast<FenetreGtk::Etat*>(donnees)->vue = nullptr;
  gtk_main_quit();
}

}  // namespace

// Gives false instead of ending the program when no display can be opened; GTK must be initialised
// before a window is built.
bool initialiser_gtk() { return gtk_init_check(nullptr, nullptr); }

// Hands the work to the default main context. While gtk_main runs, work from another thread is
// queued for the loop; a caller that already owns the context runs it before this returns. The
// heap copy is deleted by the notifier after the single run.
void sur_fil_principal(std::function<void()> travail) {
  auto* copie = new std::function<void()>(std::move(travail));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer donnees) -> gboolean {
        (*static_cast<std::function<void()>*>(donnees))();
        return G_SOURCE_REMOVE;
      },
      copie, [](gpointer donnees) { delete static_cast<std::function<void()>*>(donnees); });
}

FenetreGtk::FenetreGtk(const ReglagesFenetre& reglages, std::unique_ptr<Dialogue> dialogue)
    : etat_(std::make_shared<Etat>()) {
  Etat& etat = *etat_;
  etat.soi = etat_;
  etat.dialogue = dialogue ? std::move(dialogue) : std::make_unique<DialogueGtk>(etat_);
  etat.api = std::make_unique<Api>(reglages.port_api, *etat.dialogue);
  etat.origine_service = "http://127.0.0.1:" + std::to_string(reglages.port_api) + "/";

  if (!reglages.langues.empty()) {
    std::vector<const char*> langues;
    for (const std::string& l : reglages.langues) langues.push_back(l.c_str());
    langues.push_back(nullptr);
    webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), langues.data());
  }

  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(contenu, CANAL_BRIDGE,
                                                                         nullptr);
  g_signal_connect(contenu, "script-message-with-reply-received::dorvane", G_CALLBACK(sur_message),
                   &etat);
  const char* pages[] = {"http://127.0.0.1/*", nullptr};
  // location.origin has no trailing slash, so the script compares with the text less its last
  // character.
  std::string origine = etat.origine_service.substr(0, etat.origine_service.size() - 1);
  // dump() quotes and escapes the origin as a string literal; the function wrapped around it next
  // keeps ORIGINE out of the page's globals.
  std::string source = "var ORIGINE = " + nlohmann::json(origine).dump() + ";\n" + SCRIPT_BRIDGE;
  source = "(function () {\n" + source + "\n})();";
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  webkit_user_script_unref(script);
  if (!reglages.selection_texte) {
    WebKitUserStyleSheet* feuille =
        webkit_user_style_sheet_new(FEUILLE_SANS_SELECTION, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(contenu, feuille);
    webkit_user_style_sheet_unref(feuille);
  }

  etat.vue = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(contenu));
  g_object_unref(contenu);  // the view holds it

  etat.fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(etat.fenetre);  // kept until the destructor, whatever the user does
  GtkWindow* fenetre = GTK_WINDOW(etat.fenetre);
  gtk_window_set_title(fenetre, reglages.titre.c_str());
  gtk_window_set_default_size(fenetre, reglages.largeur, reglages.hauteur);
  GdkGeometry limites{};
  limites.min_width = reglages.largeur_min;
  limites.min_height = reglages.hauteur_min;
  gtk_window_set_geometry_hints(fenetre, nullptr, &limites, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(etat.vue));
  g_signal_connect(fenetre, "destroy", G_CALLBACK(sur_fermeture), &etat);
  // With no base address the opening page is about:blank, so sur_message refuses bridge calls from
  // it.
  webkit_web_view_load_html(etat.vue, reglages.html.c_str(), nullptr);
}

FenetreGtk::~FenetreGtk() {
  if (etat_->fenetre) {
    GtkWidget* fenetre = etat_->fenetre;
    // Disconnected first, so that this destruction does not call gtk_main_quit. When vue is
    // already null, closing has destroyed the widget and only the reference remains to release.
    if (etat_->vue) {
      g_signal_handlers_disconnect_matched(fenetre, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                           etat_.get());
      gtk_widget_destroy(fenetre);
    }
    etat_->vue = nullptr;
    etat_->fenetre = nullptr;
    g_object_unref(fenetre);
  }
}

void FenetreGtk::charger_url(const std::string& url) {
  // Capturing etat by value lets the task run even after the window object is gone; it then finds
  // vue null and does nothing.
  sur_fil_principal([etat = etat_, url] {
    if (etat->vue) webkit_web_view_load_uri(etat->vue, url.c_str());
  });
}

void FenetreGtk::charger_html(const std::string& html) {
  sur_fil_principal([etat = etat_, html] {
    if (etat->vue) webkit_web_view_load_html(etat->vue, html.c_str(), nullptr);
  });
}

void FenetreGtk::executer(std::function<void()> tache) {
  // For a window already closed this returns at once, and tache never runs.
  if (!etat_->vue) return;
  gtk_widget_show_all(etat_->fenetre);
  // Started from the loop itself, so that the task runs once the loop does.
  sur_fil_principal(
      [tache = std::move(tache)]() mutable { std::thread(std::move(tache)).detach(); });
  gtk_main();
}

Dialogue& FenetreGtk::dialogue() { return *etat_->dialogue; }

void FenetreGtk::fermer() {
  sur_fil_principal([etat = etat_] {
    // Destroying the widget emits "destroy", so sur_fermeture clears vue and ends the loop; a
    // second call then does nothing.
    if (etat->vue) gtk_widget_destroy(etat->fenetre);
  });
}

GtkWindow* FenetreGtk::fenetre_gtk() const { return GTK_WINDOW(etat_->fenetre); }
WebKitWebView* FenetreGtk::vue() const { return etat_->vue; }

}  // namespace dorvane::bureau
