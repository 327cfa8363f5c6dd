/*
 * Reads and writes two files of the data folder: a JSON object of preferences and a logo picture.
 * Saving preferences starts from the stored object, so reading and writing share one path. The
 * logo is re-encoded as PNG when it decodes, and the extension of the client's name decides what
 * happens when it doesn't.
 */
#include "server/preferences.hpp"

#include <algorithm>
#include <cctype>

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "imagerie/decodage.hpp"
#include "imagerie/png.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::serveur {
namespace {

constexpr const char* EXTENSIONS_LOGO[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp"};

// The dot is kept and only the last one counts: "Logo.v2.PNG" gives ".png", "logo" gives "". The
// cast to unsigned char is needed because std::tolower is undefined for negative values.
std::string extension_de(const std::string& nom) {
  const std::size_t point = nom.rfind('.');
  if (point == std::string::npos) return "";
  std::string extension = nom.substr(point);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

json lire_preferences(const fs::path& donnees) {
  try {
    json prefs = json::parse(lire_fichier(donnees / PREFS_FICHIER));
    if (prefs.is_object()) return prefs;
  } catch (const std::exception&) {
  }
  return json::object();
}

void ecrire_preferences(const fs::path& donnees, const json& corps) {
  json prefs = lire_preferences(donnees);
  for (const char* membre : MEMBRES_PREFS)
    if (auto valeur = corps.find(membre); valeur != corps.end()) prefs[membre] = *valeur;
  fs::create_directories(donnees);
  // With the replace handler, invalid UTF-8 in a value becomes U+FFFD; the default handler would
  // throw.
  ecrire_fichier(donnees / PREFS_FICHIER,
                 prefs.dump(-1, ' ', true, json::error_handler_t::replace));
}

bool extension_logo_acceptee(const std::string& nom_client) {
  const std::string extension = extension_de(nom_client);
  return std::any_of(std::begin(EXTENSIONS_LOGO), std::end(EXTENSIONS_LOGO),
                     [&](const char* acceptee) { return extension == acceptee; });
}

LogoEnregistre enregistrer_logo(const fs::path& donnees, const std::string& nom_client,
                                const std::string& octets) {
  fs::create_directories(donnees);
  const fs::path chemin = donnees / LOGO_FICHIER;
  try {
    // The header first: its size is checked before any pixel memory is taken.
    const auto format = lire_format_image(octets);
    if (!format) throw std::runtime_error("not a picture");
    // CMYK also has four channels, so the channel count alone can't tell it from RGBA.
    const bool couleurs_directes =
        !format->palette && !format->cmjn && (format->canaux == 3 || format->canaux == 4);
    const auto image = decoder_image(octets, couleurs_directes ? 0 : 4);
    if (!image) throw std::runtime_error("undecodable picture");
    ecrire_fichier(chemin, [&] {
      const std::vector<std::uint8_t> png = encoder_png(*image);
      return std::string(png.begin(), png.end());
    }());
    return {image->largeur, image->hauteur};
  } catch (const std::exception&) {
    // Failures of encoding and writing land here too, not only those of decoding.
    if (extension_de(nom_client) != ".png") throw ErreurHttp(422, "Déposez une image PNG.");
    ecrire_fichier(chemin, octets);
    return {0, 0};
  }
}

}  // namespace dorvane::serveur
