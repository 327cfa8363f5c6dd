#include "xlsx/textes.hpp"

#include <charconv>

#include "commun/utf8.hpp"

namespace dorvane::xlsx::detail {
namespace {

// A carriage return is legal XML but readers turn it into a line feed: it is
// escaped like the characters XML 1.0 forbids.
bool hors_xml(char32_t p) {
  return (p < 0x20 && p != U'\t' && p != U'\n') || p == 0xFFFE || p == 0xFFFF;
}

bool est_hexa(char32_t p) {
  return (p >= U'0' && p <= U'9') || (p >= U'a' && p <= U'f') || (p >= U'A' && p <= U'F');
}

// "_xHHHH_" starting at `i`.
bool echappement_a(std::u32string_view points, std::size_t i) {
  if (i + 7 > points.size() || points[i] != U'_' || points[i + 1] != U'x' || points[i + 6] != U'_')
    return false;
  for (std::size_t k = 2; k < 6; ++k)
    if (!est_hexa(points[i + k])) return false;
  return true;
}

std::string echappement(char32_t p) {
  static constexpr char HEXA[] = "0123456789ABCDEF";
  std::string s = "_x";
  for (int decalage = 12; decalage >= 0; decalage -= 4) s += HEXA[(p >> decalage) & 0xF];
  s += '_';
  return s;
}

}  // namespace

std::string texte_de_cellule(std::string_view texte, std::size_t* reste) {
  std::u32string points = decoder_utf8(texte);
  std::string sortie;
  sortie.reserve(texte.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t p = points[i];
    std::size_t unites = p > 0xFFFF ? 2 : 1;
    if (unites > *reste) break;
    *reste -= unites;
    if (hors_xml(p)) {
      sortie += echappement(p);
    } else {
      // A text that already reads as an escape would be decoded by readers:
      // its underscore is written as an escape of its own.
      if (echappement_a(points, i)) sortie += "_x005F";
      sortie += encoder_utf8(p);
    }
  }
  return sortie;
}

std::string texte_sans_controles(std::string_view texte) {
  std::u32string points = decoder_utf8(texte);
  std::string sortie;
  for (char32_t p : points)
    if (!hors_xml(p)) sortie += encoder_utf8(p);
  return sortie;
}

std::string decoder_echappements(std::string_view texte) {
  if (texte.find("_x") == std::string_view::npos) return std::string(texte);
  std::u32string points = decoder_utf8(texte);
  std::u32string sortie;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (echappement_a(points, i)) {
      char hexa[4];
      for (std::size_t k = 0; k < 4; ++k) hexa[k] = static_cast<char>(points[i + 2 + k]);
      unsigned valeur = 0;
      std::from_chars(hexa, hexa + 4, valeur, 16);
      sortie += static_cast<char32_t>(valeur);
      i += 6;
    } else {
      sortie += points[i];
    }
  }
  return encoder_utf8(sortie);
}

}  // namespace dorvane::xlsx::detail
