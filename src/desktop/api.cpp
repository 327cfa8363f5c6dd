/*
 * Serves a page's request to save a file: the path is turned into a checked loopback address, the
 * body is fetched into memory, the user picks a destination and the bytes are written there. The
 * helpers signal trouble with Echec or an empty optional; save_file_as, which runs the whole
 * sequence, turns both into a JSON answer. Between calls only libcurl's one-time set-up and the
 * port and dialog given at construction remain.
 */
#include "desktop/api.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace dorvane::bureau {

namespace {

constexpr char NOM_PAR_DEFAUT[] = "document";
constexpr char HOTE_SERVICE[] = "127.0.0.1";

struct LibererCurl {
  void operator()(CURL* poignee) const { curl_easy_cleanup(poignee); }
};
struct LibererUrl {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct LibererTexteCurl {
  void operator()(char* texte) const { curl_free(texte); }
};

// libcurl's write callback: returning anything but the size received would make the transfer fail.
size_t ajouter_au_corps(char* donnees, size_t taille, size_t nombre, void* corps) {
  static_cast<std::string*>(corps)->append(donnees, taille * nombre);
  return taille * nombre;
}

struct Echec : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole body of `url`; an error status is a failure as a broken
// connection is. Proxies are bypassed and redirects not followed, so that the
// request goes to the service and nowhere else.
std::string telecharger(const std::string& url) {
  // libcurl's global set-up is not safe to race with: done once, here.
  static const CURLcode initialisation = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialisation != CURLE_OK) throw Echec(curl_easy_strerror(initialisation));
  std::unique_ptr<CURL, LibererCurl> poignee(curl_easy_init());
  if (!poignee) throw Echec("libcurl indisponible");
  // This text and the error buffer are filled during curl_easy_perform, so both must live until it
  // returns.
  std::string corps;
  char message[CURL_ERROR_SIZE] = {};
  CURL* c = poignee.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, AGENT_BRIDGE);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, DELAI_TELECHARGEMENT_S);
  // Without signals for its timeouts, libcurl can run on a thread other than the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ajouter_au_corps);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corps);
  CURLcode code = curl_easy_perform(c);
  // The buffer stays empty when libcurl has no detail to give, hence the generic text.
  if (code != CURLE_OK) throw Echec(message[0] ? message : curl_easy_strerror(code));
  return corps;
}

// Written beside the target then renamed over it: a failed write never leaves
// the user's existing file truncated.
void ecrire_fichier(const std::filesystem::path& cible, const std::string& octets) {
  std::filesystem::path provisoire = cible;
  // Same folder as the target, so the rename stays within one file system; the process id keeps
  // two running programs apart.
  provisoire += ".dorvane-" + std::to_string(getpid()) + ".tmp";
  auto echouer = [&](int erreur) {
    std::error_code ignore;
    std::filesystem::remove(provisoire, ignore);
    throw Echec(std::strerror(erreur));
  };
  FILE* fichier = std::fopen(provisoire.c_str(), "wb");
  if (!fichier) throw Echec(std::strerror(errno));
  bool ecrit = std::fwrite(octets.data(), 1, octets.size(), fichier) == octets.size();
  // Saved at once, since fclose may change errno.
  int erreur = errno;
  // Buffered bytes may leave the process only here, so a full disk can show up at closing; an
  // earlier write error keeps its own code.
  if (std::fclose(fichier) != 0 && ecrit) {
    ecrit = false;
    erreur = errno;
  }
  if (!ecrit) echouer(erreur);
  if (std::rename(provisoire.c_str(), cible.c_str()) != 0) echouer(errno);
}

nlohmann::json echec(const std::string& raison) { return {{"ok", false}, {"reason", raison}}; }

}  // namespace

std::string extension_de(const std::string& nom) {
  // "plan.v2.PDF" gives "pdf" and "plan." gives an empty text.
  size_t point = nom.rfind('.');
  if (point == std::string::npos) return "";
  std::string extension = nom.substr(point + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

std::optional<FiltreFichier> filtre_pour(const std::string& extension) {
  if (extension == "pdf") return FiltreFichier{"Fichier PDF (*.pdf)", "*.pdf"};
  if (extension == "xlsx") return FiltreFichier{"Fichier Excel (*.xlsx)", "*.xlsx"};
  if (extension == "dorv") return FiltreFichier{"Travail Dorvane (*.dorv)", "*.dorv"};
  return std::nullopt;
}

std::string nom_de_fichier_simple(const std::string& suggere) {
  // "C:\plans\a.pdf" gives "a.pdf"; "plans/" leaves nothing and ends as the default name.
  size_t separateur = suggere.find_last_of("/\\");
  std::string_view dernier = separateur == std::string::npos
                                 ? std::string_view(suggere)
                                 : std::string_view(suggere).substr(separateur + 1);
  std::string nom;
  // The unsigned comparison keeps the bytes of accented letters, which are 0x80 and above.
  for (char c : dernier)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) nom += c;
  if (nom.empty() || nom == "." || nom == "..") return NOM_PAR_DEFAUT;
  return nom;
}

std::optional<std::string> url_du_service(int port, const std::string& chemin) {
  if (chemin.empty() || chemin[0] != '/' || (chemin.size() > 1 && chemin[1] == '/'))
    return std::nullopt;
  for (char c : chemin)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  std::string url = "http://" + std::string(HOTE_SERVICE) + ":" + std::to_string(port) + chemin;
  // Checked once more with libcurl's own parser: what it will connect to is
  // what counts.
  std::unique_ptr<CURLU, LibererUrl> analyse(curl_url());
  if (!analyse || curl_url_set(analyse.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* hote = nullptr;
  char* port_lu = nullptr;
  if (curl_url_get(analyse.get(), CURLUPART_HOST, &hote, 0) != CURLUE_OK) return std::nullopt;
  // Guarded before the next call, so that an early return frees it too.
  std::unique_ptr<char, LibererTexteCurl> garde_hote(hote);
  if (curl_url_get(analyse.get(), CURLUPART_PORT, &port_lu, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, LibererTexteCurl> garde_port(port_lu);
  // Host and port are compared as text: port 8080 must come back as "8080".
  if (std::string(hote) != HOTE_SERVICE || std::string(port_lu) != std::to_string(port))
    return std::nullopt;
  return url;
}

// The download comes first, so a refused path or a failed transfer never opens the dialog. Each
// stage has its own try block to give the reason its prefix; cancelling gives RAISON_ANNULE alone,
// which a caller can compare exactly.
nlohmann::json Api::save_file_as(const std::string& path, const std::string& suggested_name) const {
  std::string octets;
  try {
    std::optional<std::string> url = url_du_service(port_, path);
    if (!url) throw Echec("chemin hors du service : " + path);
    octets = telecharger(*url);
  } catch (const std::exception& e) {
    return echec(std::string("Téléchargement impossible : ") + e.what());
  }

  std::string nom = nom_de_fichier_simple(suggested_name);
  std::vector<std::string> choix;
  try {
    choix = dialogue_.enregistrer_sous(nom, filtre_pour(extension_de(nom)));
  } catch (const std::exception& e) {
    return echec(std::string("Boîte de dialogue indisponible : ") + e.what());
  }
  // Cancelling drops the bytes already downloaded; nothing has been written yet.
  if (choix.empty() || choix.front().empty()) return echec(RAISON_ANNULE);

  try {
    ecrire_fichier(choix.front(), octets);
  } catch (const std::exception& e) {
    return echec(std::string("Écriture impossible : ") + e.what());
  }
  return {{"ok", true}, {"path", choix.front()}};
}

}  // namespace dorvane::bureau
