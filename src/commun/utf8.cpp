/*
 * Wraps utf8proc for whole strings. The operations that classify, count or change characters work
 * on decoded code points and encode the result again when it is text; the cut and the suffix test
 * work on the bytes directly. No state is kept between calls, and malformed input turns into
 * U+FFFD instead of an error.
 */
#include "commun/utf8.hpp"

#include <cctype>

#include <utf8proc.h>

namespace dorvane {

std::u32string decoder_utf8(std::string_view texte) {
  std::u32string points;
  // An upper bound, as a code point takes at least one byte.
  points.reserve(texte.size());
  const auto* octets = reinterpret_cast<const utf8proc_uint8_t*>(texte.data());
  utf8proc_ssize_t reste = static_cast<utf8proc_ssize_t>(texte.size());
  while (reste > 0) {
    utf8proc_int32_t point = 0;
    utf8proc_ssize_t lu = utf8proc_iterate(octets, reste, &point);
    // One byte is consumed on failure, so the loop always advances: FF 41 gives U+FFFD, then A.
    if (lu <= 0) {
      points.push_back(U'\uFFFD');
      lu = 1;
    } else {
      points.push_back(static_cast<char32_t>(point));
    }
    octets += lu;
    reste -= lu;
  }
  return points;
}

std::string encoder_utf8(char32_t point) {
  utf8proc_uint8_t tampon[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(point), tampon);
  // utf8proc writes nothing for a value beyond U+10FFFF; these bytes are U+FFFD.
  if (n <= 0) return "\xEF\xBF\xBD";
  return std::string(reinterpret_cast<char*>(tampon), static_cast<size_t>(n));
}

std::string encoder_utf8(std::u32string_view points) {
  std::string texte;
  texte.reserve(points.size());
  for (char32_t p : points) texte += encoder_utf8(p);
  return texte;
}

bool est_lettre(char32_t point) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(point))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool est_chiffre_decimal(char32_t point) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(point)) == UTF8PROC_CATEGORY_ND;
}

bool est_espace(char32_t p) {
  // Apart from the space, these are control characters, category Cc, which the separator test
  // below would miss.
  if (p == U' ' || (p >= U'\t' && p <= U'\r') || p == 0x1C || p == 0x1D || p == 0x1E ||
      p == 0x1F || p == 0x85)
    return true;
  auto categorie = utf8proc_category(static_cast<utf8proc_int32_t>(p));
  return categorie == UTF8PROC_CATEGORY_ZS || categorie == UTF8PROC_CATEGORY_ZL ||
         categorie == UTF8PROC_CATEGORY_ZP;
}

std::string majuscules(std::string_view texte) {
  std::u32string points = decoder_utf8(texte);
  for (char32_t& p : points)
    p = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(p)));
  return encoder_utf8(points);
}

std::string sans_espaces_autour(std::string_view texte) {
  std::u32string points = decoder_utf8(texte);
  size_t debut = 0, fin = points.size();
  while (debut < fin && est_espace(points[debut])) ++debut;
  while (fin > debut && est_espace(points[fin - 1])) --fin;
  // For blank text both indexes meet and the result is empty.
  return encoder_utf8(std::u32string_view(points).substr(debut, fin - debut));
}

size_t longueur_utf8(std::string_view texte) { return decoder_utf8(texte).size(); }

std::string tronquer_utf8(const std::string& texte, size_t octets) {
  if (texte.size() <= octets) return texte;
  // Steps back over continuation bytes: "aé" is 61 C3 A9, so a limit of 2 moves from A9 to C3 and
  // keeps "a".
  size_t coupe = octets;
  while (coupe > 0 && (static_cast<unsigned char>(texte[coupe]) & 0xC0) == 0x80) --coupe;
  return texte.substr(0, coupe);
}

bool finit_par(const std::string& nom, const std::string& extension) {
  // Keeps the unsigned subtraction below from wrapping.
  if (nom.size() < extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    // tolower is undefined for negative char values, hence the cast.
    char a = static_cast<char>(std::tolower(static_cast<unsigned char>(nom[nom.size() - extension.size() + i])));
    char b = static_cast<char>(std::tolower(static_cast<unsigned char>(extension[i])));
    if (a != b) return false;
  }
  return true;
}

}  // namespace dorvane
