#pragma once
// What differs between systems for the program's own files: the per-user data
// folder and its one-time take-over of the earlier versions' folder, the
// readable system name, and the version number. Nothing here fails: on any
// doubt a usable value is returned.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dorvane {

inline constexpr char NOM_APP[] = "DorvaneZureva";
// The one source of the program's version, dot-separated integers.
inline constexpr char VERSION[] = "1.5.0";

#if defined(_WIN32)
inline constexpr bool WINDOWS = true;
#else
inline constexpr bool WINDOWS = false;
#endif
#if defined(__APPLE__)
inline constexpr bool MAC = true;
#else
inline constexpr bool MAC = false;
#endif

enum class TypeSysteme { windows, mac, autre };

// What the data-folder rules read from the system. Tests build their own.
struct ReglagesSysteme {
  TypeSysteme systeme = TypeSysteme::autre;
  // The value of an environment variable, nothing when it is not set.
  std::function<std::optional<std::string>(const std::string&)> environnement;
  std::filesystem::path maison;  // the user's home folder
};

// The running system: its kind, the process environment and the home folder
// (HOME or USERPROFILE, else the account's folder, else the temporary folder).
ReglagesSysteme reglages_du_systeme();

// The data folder's path; touches nothing on disk.
//   Windows: LOCALAPPDATA/DorvaneZureva when LOCALAPPDATA is set and not empty,
//            else ~/.dorvane
//   macOS:   ~/Library/Application Support/DorvaneZureva
//   others:  XDG_DATA_HOME/DorvaneZureva when set and not empty,
//            else ~/.local/share/DorvaneZureva
std::filesystem::path dossier_donnees();
std::filesystem::path dossier_donnees(const ReglagesSysteme& reglages);

// The earlier versions' folder: LOCALAPPDATA/.dorvane when LOCALAPPDATA is set
// and not empty, else ~/.dorvane.
std::filesystem::path ancien_dossier(const ReglagesSysteme& reglages);

// The data folder after creating it (with its parents) and taking over the
// earlier folder's files; file-system failures are ignored and the path is
// returned all the same.
std::filesystem::path dossier_donnees_pret();
std::filesystem::path dossier_donnees_pret(const ReglagesSysteme& reglages);

// "Windows", "macOS", or the name the platform reports for itself ("Linux").
std::string nom_systeme();
std::string nom_systeme(TypeSysteme systeme);

// The file the installation puts beside the installed executables, and only
// there: a program started from a build or source tree has none beside it.
inline constexpr char MARQUE_INSTALLATION[] = "dorvane-installation";

// Whether `executable` (links followed) is the installed program: the
// installation's marker file stands beside it.
bool programme_installe(const std::filesystem::path& executable);

namespace systeme::detail {

// Name of the logo file, which the take-over leaves behind.
inline constexpr char FICHIER_LOGO[] = "logo.png";

// Copies the regular files directly inside the earlier folder into `cible`, with
// their content, times and permissions, except the logo, and only when `cible`
// can be listed and is empty and the earlier folder is another existing folder.
// A file that fails to copy is skipped; the earlier folder is left untouched.
void reprendre_ancien_dossier(const ReglagesSysteme& reglages, const std::filesystem::path& cible);

}  // namespace systeme::detail

}  // namespace dorvane
