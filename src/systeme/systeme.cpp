/*
 * Works out where the program keeps its per-user data, prepares that folder on disk, and names the
 * running system. The path rules see the system only through a ReglagesSysteme value; the
 * overloads without arguments pass in one built from the live process. Preparing creates the
 * folder first, then fills it from the earlier one while it is still empty. File-system errors
 * land in std::error_code objects, so a path comes back even when a step fails.
 */
#include "systeme/systeme.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dorvane {

namespace {

constexpr char ANCIEN_NOM[] = ".dorvane";

// A path built from char8_t text is read as UTF-8 on every platform; from a plain std::string,
// Windows would apply its own narrow encoding.
fs::path chemin_utf8(const std::string& texte) {
  return fs::path(std::u8string(texte.begin(), texte.end()));
}

// The variable's value when it is set and not empty.
std::optional<std::string> variable(const ReglagesSysteme& reglages, const std::string& nom) {
  // Calling an empty std::function throws, so settings without an environment act as if no
  // variable were set.
  if (!reglages.environnement) return std::nullopt;
  std::optional<std::string> valeur = reglages.environnement(nom);
  if (!valeur || valeur->empty()) return std::nullopt;
  return valeur;
}

std::optional<std::string> variable_du_processus(const std::string& nom) {
  const char* valeur = std::getenv(nom.c_str());
  if (valeur == nullptr) return std::nullopt;
  return std::string(valeur);
}

fs::path maison_du_processus() {
#if defined(_WIN32)
  if (auto profil = variable_du_processus("USERPROFILE"); profil && !profil->empty())
    return chemin_utf8(*profil);
#else
  if (auto home = variable_du_processus("HOME"); home && !home->empty()) return chemin_utf8(*home);
  long taille = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it knows no limit; the buffer then gets 16384 bytes.
  std::vector<char> tampon(taille > 0 ? static_cast<size_t>(taille) : 16384);
  passwd compte{};
  passwd* trouve = nullptr;
  // getpwuid_r also returns 0 for a user without an entry, leaving `trouve` null, hence both
  // tests. pw_dir points into `tampon`, so the path is built before the buffer goes away.
  if (getpwuid_r(getuid(), &compte, tampon.data(), tampon.size(), &trouve) == 0 && trouve &&
      trouve->pw_dir && *trouve->pw_dir)
    return fs::path(trouve->pw_dir);
#endif
  std::error_code erreur;
  fs::path temporaire = fs::temp_directory_path(erreur);
  return erreur ? fs::path(".") : temporaire;
}

bool meme_chemin(const fs::path& a, const fs::path& b) {
  // The comparison by text also works for paths that do not exist; fs::equivalent then catches
  // links to one folder, and gives false on error.
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code erreur;
  return fs::equivalent(a, b, erreur);
}

// Content, then permission bits and times, as far as the system allows.
void copier_fichier(const fs::path& source, const fs::path& destination) {
  std::error_code erreur;
  // With copy_options::none an existing destination is an error, so nothing is overwritten and its
  // permissions and times stay as they were.
  if (!fs::copy_file(source, destination, fs::copy_options::none, erreur)) return;
  fs::permissions(destination, fs::status(source, erreur).permissions(), erreur);
#if defined(_WIN32)
  auto instant = fs::last_write_time(source, erreur);
  if (!erreur) fs::last_write_time(destination, instant, erreur);
#else
  struct stat etat {};
  // Times are set after the content, since writing has just stamped the copy with the current
  // time.
  if (::stat(source.c_str(), &etat) == 0) {
    const timespec temps[2] = {etat.st_atim, etat.st_mtim};
    ::utimensat(AT_FDCWD, destination.c_str(), temps, 0);
  }
#endif
}

constexpr TypeSysteme SYSTEME_COURANT = WINDOWS ? TypeSysteme::windows
                                        : MAC   ? TypeSysteme::mac
                                                : TypeSysteme::autre;

}  // namespace

ReglagesSysteme reglages_du_systeme() {
  return {SYSTEME_COURANT, variable_du_processus, maison_du_processus()};
}

fs::path dossier_donnees(const ReglagesSysteme& reglages) {
  switch (reglages.systeme) {
    case TypeSysteme::windows:
      if (auto local = variable(reglages, "LOCALAPPDATA")) return chemin_utf8(*local) / NOM_APP;
      return reglages.maison / ANCIEN_NOM;
    case TypeSysteme::mac:
      return reglages.maison / "Library" / "Application Support" / NOM_APP;
    case TypeSysteme::autre:
      break;
  }
  if (auto xdg = variable(reglages, "XDG_DATA_HOME")) return chemin_utf8(*xdg) / NOM_APP;
  return reglages.maison / ".local" / "share" / NOM_APP;
}

fs::path dossier_donnees() { return dossier_donnees(reglages_du_systeme()); }

fs::path ancien_dossier(const ReglagesSysteme& reglages) {
  if (auto local = variable(reglages, "LOCALAPPDATA")) return chemin_utf8(*local) / ANCIEN_NOM;
  return reglages.maison / ANCIEN_NOM;
}

namespace systeme::detail {

void reprendre_ancien_dossier(const ReglagesSysteme& reglages, const fs::path& cible) {
  std::error_code erreur;
  const fs::path ancien = ancien_dossier(reglages);
  // On Windows without LOCALAPPDATA both rules give ~/.dorvane, so source and target are then one
  // folder.
  if (!fs::is_directory(ancien, erreur) || meme_chemin(ancien, cible)) return;

  // Once the target holds anything the take-over is over for good.
  fs::directory_iterator contenu(cible, erreur);
  // An iterator equal to the default one is at its end, meaning an empty folder. A target that is
  // missing or cannot be listed sets `erreur` and stops here too.
  if (erreur || contenu != fs::directory_iterator()) return;

  fs::directory_iterator entree(ancien, erreur);
  for (; !erreur && entree != fs::directory_iterator(); entree.increment(erreur)) {
    const fs::path nom = entree->path().filename();
    if (nom == FICHIER_LOGO) continue;
    // A separate error object, so that one unreadable entry is skipped without ending the loop,
    // which tests `erreur`.
    std::error_code etat;
    if (!entree->is_regular_file(etat)) continue;
    copier_fichier(entree->path(), cible / nom);
  }
}

}  // namespace systeme::detail

fs::path dossier_donnees_pret(const ReglagesSysteme& reglages) {
  const fs::path dossier = dossier_donnees(reglages);
  try {
    std::error_code erreur;
    // The result is not tested: if creation failed, the take-over cannot list the folder and gives
    // up by itself.
    fs::create_directories(dossier, erreur);
    systeme::detail::reprendre_ancien_dossier(reglages, dossier);
  } catch (const std::exception&) {
    // A data folder that cannot be made ready is still the data folder: the
    // writers meet the failure themselves.
  }
  return dossier;
}

fs::path dossier_donnees_pret() { return dossier_donnees_pret(reglages_du_systeme()); }

std::string nom_systeme(TypeSysteme systeme) {
  switch (systeme) {
    case TypeSysteme::windows:
      return "Windows";
    case TypeSysteme::mac:
      return "macOS";
    case TypeSysteme::autre:
      break;
  }
#if !defined(_WIN32)
  utsname nom{};
  if (::uname(&nom) == 0 && nom.sysname[0] != '\0') return nom.sysname;
#endif
  return "Unix";
}

std::string nom_systeme() { return nom_systeme(SYSTEME_COURANT); }

bool programme_installe(const fs::path& executable) {
  std::error_code erreur;
  // canonical follows links and needs an existing file, so a link placed elsewhere leads back to
  // the real folder, where the marker is looked for.
  const fs::path reel = fs::canonical(executable, erreur);
  if (erreur) return false;
  return fs::is_regular_file(reel.parent_path() / MARQUE_INSTALLATION, erreur);
}

}  // namespace dorvane
