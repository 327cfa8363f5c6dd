/*
 * Turns the default GLib main context by hand, so that a test can use asynchronous WebKit calls as
 * if they were synchronous, and reads pixels back from the screen. The two script functions start
 * a call, then spin in attendre_que until its callback has filled their local Attente.
 * attendre_page combines both means: it polls the view's state, then runs a script that ends after
 * painting. The image from capturer can be examined with pixel and pixels_proches.
 */
#include "support/desktop/boucle_gtk.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace dorvane::test {

namespace {

struct Attente {
  bool fini = false;
  nlohmann::json valeur;
};

// Takes over both arguments: the error is freed or the value unreferenced here, so callers must
// not use them afterwards. A null string from jsc_value_to_json becomes JSON null instead of
// reaching the parser.
nlohmann::json valeur_ou_erreur(JSCValue* valeur, GError* erreur) {
  if (!valeur) {
    nlohmann::json e = {{"erreur", erreur ? erreur->message : "?"}};
    if (erreur) g_error_free(erreur);
    return e;
  }
  char* json = jsc_value_to_json(valeur, 0);
  nlohmann::json resultat = json ? nlohmann::json::parse(json) : nlohmann::json();
  g_free(json);
  g_object_unref(valeur);
  return resultat;
}

}  // namespace

bool attendre_que(const std::function<bool()>& condition, double secondes) {
  auto fin = std::chrono::steady_clock::now() +
             std::chrono::milliseconds(static_cast<long>(secondes * 1000));
  // The condition is tested before the deadline, so one that already holds gives true even when
  // `secondes` is 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > fin) return false;
    // The iteration does not block, so the deadline is still checked when no event comes. The
    // sleep happens only when nothing was dispatched, which keeps an idle wait from occupying a
    // core.
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

nlohmann::json evaluer(WebKitWebView* vue, const std::string& script) {
  Attente attente;
  webkit_web_view_evaluate_javascript(
      vue, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* resultat, gpointer d) {
        GError* erreur = nullptr;
        JSCValue* valeur =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), resultat, &erreur);
        auto* a = static_cast<Attente*>(d);
        a->valeur = valeur_ou_erreur(valeur, erreur);
        a->fini = true;
      },
      &attente);
  attendre_que([&] { return attente.fini; });
  return attente.valeur;
}

nlohmann::json appeler_async(WebKitWebView* vue, const std::string& corps) {
  Attente attente;
  webkit_web_view_call_async_javascript_function(
      vue, corps.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* resultat, gpointer d) {
        GError* erreur = nullptr;
        JSCValue* valeur = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), resultat, &erreur);
        auto* a = static_cast<Attente*>(d);
        a->valeur = valeur_ou_erreur(valeur, erreur);
        a->fini = true;
      },
      &attente);
  attendre_que([&] { return attente.fini; }, 60);
  return attente.valeur;
}

bool attendre_page(WebKitWebView* vue, const std::string& uri, double secondes) {
  bool charge = attendre_que(
      [&] {
        const char* actuelle = webkit_web_view_get_uri(vue);
        // Being idle is not enough when a URI is given: the view could still be resting on the
        // previous page.
        return !webkit_web_view_is_loading(vue) && (uri.empty() || (actuelle && uri == actuelle));
      },
      secondes);
  if (!charge) return false;
  // Two animation frames: the second starts once the first has been painted.
  nlohmann::json peint = appeler_async(vue,
                                       "await new Promise(r => requestAnimationFrame(() => "
                                       "requestAnimationFrame(r))); return true;");
  // An error object, or the null left by a wait that ran out, differs from true, so both give
  // false.
  return peint == true;
}

GdkPixbuf* capturer(GtkWindow* fenetre, const std::filesystem::path& chemin) {
  GdkWindow* x = gtk_widget_get_window(GTK_WIDGET(fenetre));
  if (!x) return nullptr;
  // Waits until the X server has processed the requests already sent, so that the read below comes
  // after them.
  gdk_display_sync(gdk_display_get_default());
  int gauche = 0, haut = 0;
  gdk_window_get_origin(x, &gauche, &haut);
  // The area is read from the root window, in root coordinates, so anything covering the window
  // there is captured too.
  GdkPixbuf* image = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), gauche, haut,
                                                gdk_window_get_width(x), gdk_window_get_height(x));
  if (image) {
    std::filesystem::create_directories(chemin.parent_path());
    gdk_pixbuf_save(image, chemin.c_str(), "png", nullptr, nullptr);
  }
  return image;
}

unsigned pixel(GdkPixbuf* image, int x, int y) {
  // Rows can be padded, hence the rowstride: with 3 channels and a rowstride of 304, pixel (2, 1)
  // starts at byte 304 + 6 = 310. The coordinates must lie inside the image.
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
}

long pixels_proches(GdkPixbuf* image, unsigned couleur, int tolerance) {
  long nombre = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(image); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
      unsigned p = pixel(image, x, y);
      bool proche = true;
      for (int decalage : {16, 8, 0}) {
        // Signed values let the difference go below zero. With a tolerance of 8, 0xF8 against 0xFF
        // differs by 7 and passes; one channel beyond it rejects the pixel.
        int a = static_cast<int>((p >> decalage) & 0xff),
            b = static_cast<int>((couleur >> decalage) & 0xff);
        proche = proche && std::abs(a - b) <= tolerance;
      }
      nombre += proche;
    }
  return nombre;
}

std::filesystem::path dossier_captures() {
  return std::filesystem::path(DORVANE_BUILD_DIR) / "captures";
}

}  // namespace dorvane::test
