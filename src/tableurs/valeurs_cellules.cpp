/*
 * Turns entered values into what a cell or a text shows: the plain value, rich text whose
 * geometric symbols carry their own font, a usual written form, or a number recovered from typed
 * text.
 */
#include "tableurs/valeurs_cellules.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "commun/nombres.hpp"
#include "commun/utf8.hpp"

namespace dorvane {
namespace {

constexpr char32_t SIGNE_DIAMETRE = U'\u2300';

}  // namespace

xlsx::Valeur valeur_cellule(const Saisie& valeur) {
  return std::visit([](const auto& v) -> xlsx::Valeur { return v; }, valeur);
}

xlsx::Valeur texte_symboles(const Saisie& valeur, double taille, bool gras) {
  const auto* texte = std::get_if<std::string>(&valeur);
  if (texte == nullptr) return valeur_cellule(valeur);
  // Symbols take several bytes in UTF-8, so the text is tested and cut by code point, never inside
  // a character.
  const std::u32string points = decoder_utf8(*texte);
  if (std::none_of(points.begin(), points.end(), tableurs::detail::est_symbole_police))
    return *texte;
  xlsx::Police police;
  police.nom = std::string(POLICE_SYMBOLES);
  police.taille = taille;
  police.gras = gras;
  xlsx::TexteRiche riche;
  std::size_t debut = 0;
  // Cuts the text into runs that are all symbols or all other characters: "⌀12 H7" gives "⌀" in
  // the symbol font, then "12 H7" with no font of its own.
  while (debut < points.size()) {
    const bool symbole = tableurs::detail::est_symbole_police(points[debut]);
    std::size_t fin = debut + 1;
    while (fin < points.size() && tableurs::detail::est_symbole_police(points[fin]) == symbole)
      ++fin;
    xlsx::Fragment fragment;
    fragment.texte = encoder_utf8(std::u32string_view(points).substr(debut, fin - debut));
    if (symbole) fragment.police = police;
    riche.push_back(std::move(fragment));
    debut = fin;
  }
  return riche;
}

namespace tableurs::detail {

std::string texte_usuel(const Saisie& valeur) {
  if (const auto* texte = std::get_if<std::string>(&valeur)) return *texte;
  if (const auto* n = std::get_if<std::int64_t>(&valeur)) return std::to_string(*n);
  if (const auto* x = std::get_if<double>(&valeur)) {
    std::array<char, 64> tampon{};
    const auto fin = std::to_chars(tampon.data(), tampon.data() + tampon.size(), *x).ptr;
    std::string texte(tampon.data(), fin);
    // to_chars writes the shortest exact form, so 12.0 comes out as "12" and becomes "12.0", while
    // 0.5 and 1e+20 stay as they are. Infinities and NaN get no suffix.
    if (std::isfinite(*x) && texte.find_first_of(".e") == std::string::npos) texte += ".0";
    return texte;
  }
  return {};
}

bool est_symbole_police(char32_t point) {
  return point == SIGNE_DIAMETRE || SYMBOLES_GEOMETRIQUES.find(point) != std::u32string_view::npos;
}

Saisie gac_num(const Saisie& valeur) {
  const auto* texte = std::get_if<std::string>(&valeur);
  if (texte == nullptr) return valeur;
  const std::string nettoye = sans_espaces_autour(*texte);
  std::string s = nettoye;
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return std::monostate{};
  // The separator decides the type: "12" gives an integer, "12,0" a real. A text that does not
  // parse, such as "A3", is returned trimmed with its own commas.
  if (s.find('.') != std::string::npos) {
    if (const auto reel = lire_reel(s, FORME_GAC)) return *reel;
  } else if (const auto entier = lire_entier(s, FORME_GAC)) {
    return *entier;
  }
  return nettoye;
}

}  // namespace tableurs::detail
}  // namespace dorvane
