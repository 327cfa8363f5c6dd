#pragma once
// The desktop window behind one small interface, so that the launcher and the
// Save-as bridge run unchanged on every system and tests put a fake there.
// The Linux window is GTK 3 + WebKitGTK (fenetre_gtk.hpp); the Windows and
// macOS layers implement the same two classes (README.md beside this file).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::bureau {

// One file-type filter of the Save-as dialog: "Fichier PDF (*.pdf)" shows the
// files matching "*.pdf".
struct FiltreFichier {
  std::string nom;    // as shown, e.g. "Fichier PDF (*.pdf)"
  std::string motif;  // e.g. "*.pdf"
  bool operator==(const FiltreFichier&) const = default;
};

// The native Save-as dialog of a window.
class Dialogue {
 public:
  virtual ~Dialogue() = default;
  // Shows the modal dialog with `nom_propose` in the name field and `filtre`
  // (no filter when absent); the system asks before replacing an existing
  // file. Returns the chosen paths, empty when the user cancelled. Throws
  // std::exception when the dialog cannot be shown. May be called from any
  // thread; blocks its caller until the dialog closes.
  virtual std::vector<std::string> enregistrer_sous(const std::string& nom_propose,
                                                    const std::optional<FiltreFichier>& filtre) = 0;
};

// What a window is made with.
struct ReglagesFenetre {
  std::string titre;
  std::string html;  // the content at opening
  int largeur = 0;   // pixels at opening
  int hauteur = 0;
  int largeur_min = 0;  // the window is never smaller
  int hauteur_min = 0;
  bool selection_texte = true;
  int port_api = 0;  // the service whose pages may call the bridge `Api`
  // The web view's languages (BCP 47 tags), the system's when empty.
  std::vector<std::string> langues;
};

// One desktop window with a web view.
class Fenetre {
 public:
  virtual ~Fenetre() = default;
  // Replace the content by the page at `url`, or by an HTML text. Any thread.
  virtual void charger_url(const std::string& url) = 0;
  virtual void charger_html(const std::string& html) = 0;
  // Runs the window system's loop on the calling thread (the main one) until
  // the window is closed; `tache` starts on its own thread once the loop runs.
  // The task is not waited for when the window closes.
  virtual void executer(std::function<void()> tache) = 0;
  virtual Dialogue& dialogue() = 0;
};

}  // namespace dorvane::bureau
