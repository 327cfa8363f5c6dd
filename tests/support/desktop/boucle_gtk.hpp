#pragma once
// Driving a GTK window from a test: the loop turned until something happens,
// scripts evaluated in the web view, screenshots of what the X server shows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace dorvane::test {

// Turns the main loop until `condition` holds (true) or `secondes` pass (false).
bool attendre_que(const std::function<bool()>& condition, double secondes = 30);

// The value of a script's last expression, as JSON; a script that throws
// gives {"erreur": message}.
nlohmann::json evaluer(WebKitWebView* vue, const std::string& script);

// The value an async function body returns (it may `await`), as JSON.
nlohmann::json appeler_async(WebKitWebView* vue, const std::string& corps);

// Waits until the view shows `uri` (any when empty), fully loaded and painted
// at least once since.
bool attendre_page(WebKitWebView* vue, const std::string& uri = "", double secondes = 30);

// What the X server shows of the window's area, saved as PNG at `chemin`.
// Returns the image (to be released with g_object_unref), null on failure.
GdkPixbuf* capturer(GtkWindow* fenetre, const std::filesystem::path& chemin);

// The colour of one pixel of an RGB(A) image, as 0xRRGGBB.
unsigned pixel(GdkPixbuf* image, int x, int y);

// How many pixels are within `tolerance` of `couleur` on each channel.
long pixels_proches(GdkPixbuf* image, unsigned couleur, int tolerance);

// Where screenshots of the tests go: build/captures.
std::filesystem::path dossier_captures();

}  // namespace dorvane::test
