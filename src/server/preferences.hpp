#pragma once
// The workstation's own files in the data folder: the display preferences
// ("prefs.json") and the company logo ("logo.png", always PNG).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace dorvane::serveur {

inline constexpr char PREFS_FICHIER[] = "prefs.json";
inline constexpr char LOGO_FICHIER[] = "logo.png";
inline constexpr long long LOGO_MAX = 4194304;  // bytes, the largest logo upload

// The members of "prefs.json" that the interface may write.
inline constexpr const char* MEMBRES_PREFS[] = {"langue", "theme", "taille_num", "taille_note"};

// The object stored in "prefs.json" of `donnees`; {} when the file is missing,
// unreadable or holds anything but an object.
nlohmann::json lire_preferences(const std::filesystem::path& donnees);

// Copies the four members of MEMBRES_PREFS present in `corps` over the stored
// preferences (other members stay) and writes the file on one line, non-ASCII
// escaped, creating the folder. Throws std::runtime_error when it cannot write.
// REQUIRES: corps is an object.
void ecrire_preferences(const std::filesystem::path& donnees, const nlohmann::json& corps);

// True when `nom_client` ends in ".png", ".jpg", ".jpeg", ".gif" or ".bmp" (its
// part from the last "." on, in lower case).
bool extension_logo_acceptee(const std::string& nom_client);

struct LogoEnregistre {
  int largeur = 0;  // pixels; 0 for a PNG kept as it came
  int hauteur = 0;
};

// Stores the uploaded picture as "logo.png": decoded, converted to RGBA when it
// is neither RGB nor RGBA, saved as PNG. A picture that cannot be decoded (or
// is too large to decode) is stored unchanged when named ".png"; otherwise
// ErreurHttp 422 "Déposez une image PNG.".
// REQUIRES: extension_logo_acceptee(nom_client), octets.size() <= LOGO_MAX.
LogoEnregistre enregistrer_logo(const std::filesystem::path& donnees, const std::string& nom_client,
                                const std::string& octets);

}  // namespace dorvane::serveur
