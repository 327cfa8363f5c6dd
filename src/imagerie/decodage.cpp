#include "imagerie/decodage.hpp"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
#include <jpeglib.h>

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

// A JPEG whose frame has four components: CMYK, or YCCK which decodes to CMYK.
// The frame header is the first SOFn segment after SOI.
bool jpeg_quatre_composantes(std::string_view octets) {
  if (!octets.starts_with("\xFF\xD8")) return false;
  std::size_t i = 2;
  while (i + 4 <= octets.size()) {
    if (octet(octets, i) != 0xFF) return false;
    const unsigned marqueur = octet(octets, i + 1);
    if (marqueur == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    const std::size_t longueur = octet(octets, i + 2) << 8 | octet(octets, i + 3);
    const bool trame = marqueur >= 0xC0 && marqueur <= 0xCF && marqueur != 0xC4 &&
                       marqueur != 0xC8 && marqueur != 0xCC;
    if (trame) return octet(octets, i + 9) == 4;
    if (marqueur == 0xDA || longueur < 2) return false;  // scan data before any frame
    i += 2 + longueur;
  }
  return false;
}

// libjpeg reports a damaged file through error_exit, which must not return.
struct ErreurJpeg {
  jpeg_error_mgr base;
  std::jmp_buf retour;
};

void sortir_sur_erreur(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErreurJpeg*>(info->err)->retour, 1);
}

void taire(j_common_ptr) {}

struct DecompressionJpeg {
  jpeg_decompress_struct info{};
  ~DecompressionJpeg() { jpeg_destroy_decompress(&info); }
};

// One ink of a CMYK pixel, as light left on the paper (0 to 255).
std::uint8_t lumiere(unsigned encre, unsigned noir) {
  return static_cast<std::uint8_t>(((255u - encre) * (255u - noir) + 127u) / 255u);
}

// stb_image reads CMYK only with Adobe's marker and ignores the black of a
// plain CMYK file: libjpeg gives the four inks, converted here. `canaux` 3 or 4.
std::optional<Image> decoder_cmjn(std::string_view octets, int canaux) {
  std::vector<JSAMPLE> ligne;
  Image image;
  DecompressionJpeg jpeg;
  ErreurJpeg erreur{};
  jpeg.info.err = jpeg_std_error(&erreur.base);
  erreur.base.error_exit = sortir_sur_erreur;
  erreur.base.output_message = taire;
  // Nothing with a destructor is created between here and the last libjpeg call.
  if (setjmp(erreur.retour)) return std::nullopt;
  jpeg_create_decompress(&jpeg.info);
  jpeg_mem_src(&jpeg.info, reinterpret_cast<const unsigned char*>(octets.data()),
               static_cast<unsigned long>(octets.size()));
  if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK || jpeg.info.num_components != 4)
    return std::nullopt;
  jpeg.info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&jpeg.info);
  const auto largeur = static_cast<std::size_t>(jpeg.info.output_width);
  const auto hauteur = static_cast<std::size_t>(jpeg.info.output_height);
  const auto pas = static_cast<std::size_t>(canaux);
  ligne.resize(largeur * 4);
  image.largeur = static_cast<int>(largeur);
  image.hauteur = static_cast<int>(hauteur);
  image.canaux = canaux;
  image.pixels.resize(largeur * hauteur * pas);
  // Adobe's programs store each ink inverted (255 is no ink) and say so by their marker.
  const bool inverse = jpeg.info.saw_Adobe_marker;
  while (jpeg.info.output_scanline < jpeg.info.output_height) {
    JSAMPROW rangee = ligne.data();
    const std::size_t y = jpeg.info.output_scanline;
    if (jpeg_read_scanlines(&jpeg.info, &rangee, 1) != 1) return std::nullopt;
    for (std::size_t x = 0; x < largeur; ++x) {
      const JSAMPLE* cmjn = &ligne[x * 4];
      const auto encre = [&](int k) {
        const unsigned v = cmjn[k];
        return inverse ? 255u - v : v;
      };
      std::uint8_t* sortie = &image.pixels[(y * largeur + x) * pas];
      for (int k = 0; k < 3; ++k) sortie[k] = lumiere(encre(k), encre(3));
      if (pas == 4) sortie[3] = 255;
    }
  }
  jpeg_finish_decompress(&jpeg.info);
  return image;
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
  return FormatImage{largeur, hauteur, canaux, en_palette(octets), jpeg_quatre_composantes(octets)};
}

std::optional<Image> decoder_image(std::string_view octets, int canaux) {
  const auto format = lire_format_image(octets);
  if (!format || format->largeur > COTE_MAX_IMAGE || format->hauteur > COTE_MAX_IMAGE) {
    return std::nullopt;
  }
  int voulus = canaux;
  if (voulus == 0) voulus = format->canaux == 2 ? 4 : format->canaux;
  if (format->cmjn && voulus >= 3) return decoder_cmjn(octets, voulus);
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
