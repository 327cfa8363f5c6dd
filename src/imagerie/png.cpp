#include "imagerie/png.hpp"

#include <spng.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace dorvane {

namespace {

// zlib level 1 without row filters: a page drawing is mostly white runs, which
// deflate finds unaided; measured on A3 drawings this is about six times faster
// than adaptive filtering and no larger.
constexpr int NIVEAU_ZLIB = 1;
constexpr int FILTRE = SPNG_FILTER_CHOICE_NONE;

struct LibereContexte {
  void operator()(spng_ctx* contexte) const { spng_ctx_free(contexte); }
};
struct LibereTampon {
  void operator()(void* tampon) const { std::free(tampon); }
};

std::uint8_t type_couleur(int canaux) {
  switch (canaux) {
    case 1:
      return SPNG_COLOR_TYPE_GRAYSCALE;
    case 3:
      return SPNG_COLOR_TYPE_TRUECOLOR;
    case 4:
      return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    default:
      throw std::invalid_argument("PNG: nombre de canaux non pris en charge");
  }
}

// True when every pixel of the RGB image has R = G = B. Each byte is compared
// with the next one where both belong to one pixel; sixteen pixels (48 bytes)
// at a time where the processor allows it, since a page raster is tens of
// megabytes and mostly grey.
bool rgb_tout_gris(const Image& image) {
  const std::uint8_t* p = image.pixels.data();
  const size_t n = image.pixels.size() / 3 * 3;
  size_t i = 0;
#if defined(__SSE2__)
  // 0xFF where byte j of a block of 48 and byte j + 1 are of one pixel.
  alignas(16) static constexpr std::array<std::uint8_t, 48> MEME_PIXEL = [] {
    std::array<std::uint8_t, 48> masque{};
    for (size_t j = 0; j < masque.size(); ++j) masque[j] = j % 3 == 2 ? 0 : 0xFF;
    return masque;
  }();
  const auto* masques = reinterpret_cast<const __m128i*>(MEME_PIXEL.data());
  const __m128i m0 = _mm_load_si128(masques), m1 = _mm_load_si128(masques + 1),
                m2 = _mm_load_si128(masques + 2);
  // The block's last byte is compared with nothing: it needs one byte after
  // the block, which the last block may not have.
  constexpr size_t BLOCS_PAR_TOUR = 64;  // the differences are looked at every 3 KiB
  while (i + 48 * BLOCS_PAR_TOUR + 1 <= n) {
    __m128i ecarts = _mm_setzero_si128();
    for (size_t b = 0; b < BLOCS_PAR_TOUR; ++b, i += 48) {
      for (int k = 0; k < 3; ++k) {
        const auto* q = p + i + 16 * static_cast<size_t>(k);
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
        const __m128i masque = k == 0 ? m0 : k == 1 ? m1 : m2;
        ecarts = _mm_or_si128(ecarts, _mm_and_si128(_mm_xor_si128(x, y), masque));
      }
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(ecarts, _mm_setzero_si128())) != 0xFFFF) return false;
  }
#endif
  for (; i < n; i += 3)
    if (p[i] != p[i + 1] || p[i] != p[i + 2]) return false;
  return true;
}

// gris[i] = rgb[3 i] for i < n: the grey of a grey RGB raster, one channel.
// gris may be rgb itself: each block is read whole before its grey is written,
// and the grey never catches up with what is still to read.
void extraire_gris_simple(const std::uint8_t* rgb, std::uint8_t* gris, size_t n) {
  for (size_t i = 0; i < n; ++i) gris[i] = rgb[3 * i];
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time: the first byte of each is gathered from the three
// 16-byte thirds of 48 bytes by one shuffle each.
__attribute__((target("ssse3"))) void extraire_gris_ssse3(const std::uint8_t* rgb,
                                                          std::uint8_t* gris, size_t n) {
  const __m128i de_a = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i de_b = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i de_c = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const auto* q = reinterpret_cast<const __m128i*>(rgb + 3 * i);
    const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2);
    const __m128i g = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, de_a), _mm_shuffle_epi8(b, de_b)),
                                   _mm_shuffle_epi8(c, de_c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gris + i), g);
  }
  extraire_gris_simple(rgb + 3 * i, gris + i, n - i);
}
#endif

void extraire_gris(const std::uint8_t* rgb, std::uint8_t* gris, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return extraire_gris_ssse3(rgb, gris, n);
#endif
  extraire_gris_simple(rgb, gris, n);
}

void verifier(int code) {
  if (code != 0) throw std::runtime_error(std::string("PNG: ") + spng_strerror(code));
}

}  // namespace

std::vector<std::uint8_t> encoder_png(const Image& image) {
  std::uint8_t couleur = type_couleur(image.canaux);
  if (image.largeur <= 0 || image.hauteur <= 0) throw std::invalid_argument("PNG: image vide");
  size_t attendu = static_cast<size_t>(image.largeur) * static_cast<size_t>(image.hauteur) *
                   static_cast<size_t>(image.canaux);
  if (image.pixels.size() != attendu)
    throw std::invalid_argument("PNG: taille des pixels incohérente");

  std::unique_ptr<spng_ctx, LibereContexte> contexte(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!contexte) throw std::runtime_error("PNG: mémoire insuffisante");
  verifier(spng_set_option(contexte.get(), SPNG_ENCODE_TO_BUFFER, 1));
  verifier(spng_set_option(contexte.get(), SPNG_IMG_COMPRESSION_LEVEL, NIVEAU_ZLIB));
  verifier(spng_set_option(contexte.get(), SPNG_FILTER_CHOICE, FILTRE));
  // A drawing rendered in black and white is stored as one grey channel: the
  // same pixels for a third of the data, which halves the encoding time. Its
  // rows are made grey one at a time as they are encoded, never as a second
  // raster.
  const bool gris = image.canaux == 3 && rgb_tout_gris(image);
  spng_ihdr entete{};
  entete.width = static_cast<std::uint32_t>(image.largeur);
  entete.height = static_cast<std::uint32_t>(image.hauteur);
  entete.bit_depth = 8;
  entete.color_type = gris ? std::uint8_t{SPNG_COLOR_TYPE_GRAYSCALE} : couleur;
  verifier(spng_set_ihdr(contexte.get(), &entete));
  if (!gris) {
    verifier(spng_encode_image(contexte.get(), image.pixels.data(), image.pixels.size(),
                               SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  } else {
    verifier(spng_encode_image(contexte.get(), nullptr, 0, SPNG_FMT_PNG,
                               SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    const auto largeur = static_cast<size_t>(image.largeur);
    std::vector<std::uint8_t> ligne(largeur);
    for (int y = 0; y < image.hauteur; ++y) {
      const std::uint8_t* rgb = image.pixels.data() + static_cast<size_t>(y) * largeur * 3;
      extraire_gris(rgb, ligne.data(), largeur);
      const int code = spng_encode_row(contexte.get(), ligne.data(), ligne.size());
      if (code != SPNG_EOI) verifier(code);
    }
  }
  size_t longueur = 0;
  int erreur = 0;
  std::unique_ptr<void, LibereTampon> tampon(
      spng_get_png_buffer(contexte.get(), &longueur, &erreur));
  verifier(erreur);
  if (!tampon) throw std::runtime_error("PNG: encodage vide");
  const auto* octets = static_cast<const std::uint8_t*>(tampon.get());
  return std::vector<std::uint8_t>(octets, octets + longueur);
}

bool griser_si_gris(Image& image) {
  if (image.canaux != 3 || !rgb_tout_gris(image)) return false;
  const size_t n = image.pixels.size() / 3;
  extraire_gris(image.pixels.data(), image.pixels.data(), n);
  image.pixels.resize(n);
  image.canaux = 1;
  return true;
}

void ecrire_png(const Image& image, const std::string& chemin) {
  std::vector<std::uint8_t> png = encoder_png(image);
  std::ofstream sortie(chemin, std::ios::binary | std::ios::trunc);
  sortie.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!sortie.flush()) throw std::runtime_error("Écriture impossible: " + chemin);
}

}  // namespace dorvane
