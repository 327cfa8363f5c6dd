#pragma once
// UTF-8 helpers: strings stay UTF-8 everywhere and are decoded only where
// characters are counted or classified.

#include <string>
#include <string_view>

namespace dorvane {

// Decodes UTF-8; an invalid byte becomes U+FFFD, so any input decodes.
std::u32string decoder_utf8(std::string_view texte);
std::string encoder_utf8(std::u32string_view points);
std::string encoder_utf8(char32_t point);

// Classification of one code point, valid for any script.
bool est_lettre(char32_t point);
bool est_chiffre_decimal(char32_t point);  // Unicode category Nd
bool est_espace(char32_t point);           // white space as Unicode defines it
inline bool est_lettre_ou_chiffre(char32_t point) {
  return est_lettre(point) || est_chiffre_decimal(point);
}

// Upper case of every character, accents kept ("é" -> "É").
std::string majuscules(std::string_view texte);

// The text without white space at either end (Unicode white space).
std::string sans_espaces_autour(std::string_view texte);

// Number of code points.
size_t longueur_utf8(std::string_view texte);

// The text cut to at most `octets` bytes, at a character boundary.
std::string tronquer_utf8(const std::string& texte, size_t octets);

// True when `nom` ends with `extension` (ASCII, compared without regard to case).
bool finit_par(const std::string& nom, const std::string& extension);

}  // namespace dorvane
