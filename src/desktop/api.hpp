#pragma once
// The script bridge `Api`: what the page cannot do by itself, a download saved
// through the system's own Save-as dialog.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "desktop/fenetre.hpp"

namespace dorvane::bureau {

inline constexpr char AGENT_BRIDGE[] = "DorvaneManuel/1.0";
inline constexpr long DELAI_TELECHARGEMENT_S = 30;
inline constexpr char RAISON_ANNULE[] = "annule";

// The file-type filter for an extension given in lower case: "pdf", "xlsx" and
// "dorv" have one, anything else none.
std::optional<FiltreFichier> filtre_pour(const std::string& extension);

// The part of `nom` after its last ".", in lower case; empty without a ".".
std::string extension_de(const std::string& nom);

// The plain file name to propose for `suggere`: its last path component
// (either separator), without control characters; "document" when that is
// empty, "." or "..". A page never makes the dialog start in another folder.
std::string nom_de_fichier_simple(const std::string& suggere);

// The service's address for `chemin`, "http://127.0.0.1:PORT/...", or nothing
// when `chemin` is not a path on that service (no leading "/", "//host",
// a scheme, a backslash, spaces or control characters).
std::optional<std::string> url_du_service(int port, const std::string& chemin);

class Api {
 public:
  // `dialogue` outlives the object.
  Api(int port, Dialogue& dialogue) : port_(port), dialogue_(dialogue) {}

  // Downloads `path` from the service, asks where to save it (proposing
  // `suggested_name`) and writes it there. Never throws; answers
  // {"ok": true, "path": chosen path} or {"ok": false, "reason": why}, reason
  // "annule" when the user cancelled. Blocks its caller for the download and
  // while the dialog is open.
  nlohmann::json save_file_as(const std::string& path, const std::string& suggested_name) const;

  int port() const { return port_; }

 private:
  int port_;
  Dialogue& dialogue_;
};

}  // namespace dorvane::bureau
