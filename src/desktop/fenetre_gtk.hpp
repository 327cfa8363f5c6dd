#pragma once
// The Linux window: GTK 3 with a WebKitGTK 4.1 web view, the bridge `Api`
// exposed to the service's pages, and the Save-as dialog GtkFileChooserNative.
//
// The page calls the bridge as
//   window.dorvane.save_file_as(path, suggested_name)  -> Promise<answer>
// (a user script injected at document start into the service's pages only,
// over WebKit's script message with reply on the channel "dorvane").

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/fenetre.hpp"

namespace dorvane::bureau {

// Initialises GTK on the calling thread, which becomes the main thread.
// False when there is no display to open.
bool initialiser_gtk();

// Queues `travail` for the main loop, from any thread (run at once when
// called on the main thread inside the loop).
void sur_fil_principal(std::function<void()> travail);

class FenetreGtk final : public Fenetre {
 public:
  // The window, hidden until `executer`. Without `dialogue`, the native
  // Save-as dialog of the window serves. Main thread only.
  explicit FenetreGtk(const ReglagesFenetre& reglages,
                      std::unique_ptr<Dialogue> dialogue = nullptr);
  ~FenetreGtk() override;
  FenetreGtk(const FenetreGtk&) = delete;
  FenetreGtk& operator=(const FenetreGtk&) = delete;

  void charger_url(const std::string& url) override;
  void charger_html(const std::string& html) override;
  void executer(std::function<void()> tache) override;
  Dialogue& dialogue() override;

  // Closes the window, which ends `executer`. Any thread.
  void fermer();

  // The toolkit's objects, for the main thread (tests and benchmarks look
  // into them).
  GtkWindow* fenetre_gtk() const;
  WebKitWebView* vue() const;

  struct Etat;

 private:
  std::shared_ptr<Etat> etat_;
};

}  // namespace dorvane::bureau
