#include "imagerie/decodage.hpp"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace dorvane {
namespace {

struct LibererStb {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

const stbi_uc* octets_stb(std::string_view octets) {
  return reinterpret_cast<const stbi_uc*>(octets.data());
}

unsigned octet(std::string_view octets, std::size_t i) {
  return i < octets.size() ? static_cast<unsigned char>(octets[i]) : 0u;
}

// stb_image says how many channels a picture has, not whether they come from a
// palette: that is read from the format's own header.
bool en_palette(std::string_view octets) {
  if (octets.starts_with("\x89PNG")) return octet(octets, 25) == 3;
  if (octets.starts_with("GIF8")) return true;
  if (octets.starts_with("BM")) {
    const unsigned taille_entete = octet(octets, 14) | octet(octets, 15) << 8;
    const std::size_t position_bits = taille_entete == 12 ? 24 : 28;
    const unsigned bits = octet(octets, position_bits) | octet(octets, position_bits + 1) << 8;
    return bits <= 8;
  }
  return false;
}

}  // namespace

std::optional<FormatImage> lire_format_image(std::string_view octets) {
  if (octets.empty() || octets.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int largeur = 0;
  int hauteur = 0;
  int canaux = 0;
  if (stbi_info_from_memory(octets_stb(octets), static_cast<int>(octets.size()), &largeur, &hauteur,
                            &canaux) == 0 ||
      largeur <= 0 || hauteur <= 0) {
    return std::nullopt;
  }
  return FormatImage{largeur, hauteur, canaux, en_palette(octets)};
}

std::optional<Image> decoder_image(std::string_view octets, int canaux) {
  const auto format = lire_format_image(octets);
  if (!format || format->largeur > COTE_MAX_IMAGE || format->hauteur > COTE_MAX_IMAGE) {
    return std::nullopt;
  }
  int voulus = canaux;
  if (voulus == 0) voulus = format->canaux == 2 ? 4 : format->canaux;
  int largeur = 0;
  int hauteur = 0;
  int stockes = 0;
  std::unique_ptr<stbi_uc, LibererStb> pixels(stbi_load_from_memory(
      octets_stb(octets), static_cast<int>(octets.size()), &largeur, &hauteur, &stockes, voulus));
  if (!pixels) return std::nullopt;
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = voulus;
  const std::size_t taille = static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur) *
                             static_cast<std::size_t>(voulus);
  image.pixels.assign(pixels.get(), pixels.get() + taille);
  return image;
}

std::optional<Image> decoder_fichier_image(const std::filesystem::path& chemin, int canaux) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return std::nullopt;
  const std::string octets((std::istreambuf_iterator<char>(flux)),
                           std::istreambuf_iterator<char>());
  if (flux.bad()) return std::nullopt;
  return decoder_image(octets, canaux);
}

}  // namespace dorvane
