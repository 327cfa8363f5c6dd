#include "tableurs/decimales_ecrites.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commun/arrondi.hpp"
#include "commun/nombres.hpp"

namespace dorvane {
namespace {

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

std::string_view sans_blancs(std::string_view s) {
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// One number written in a label: its value and its decimals.
struct NombreEcrit {
  double valeur = 0;
  int decimales = 0;
};

// Digits, then at most one decimal separator followed by digits. A comma or
// point not followed by a digit ends the number ("1,2,3" reads 1,2 then 3).
std::vector<NombreEcrit> nombres_du_label(std::string_view label) {
  std::vector<NombreEcrit> nombres;
  std::size_t i = 0;
  while (i < label.size()) {
    if (!est_chiffre(label[i])) {
      ++i;
      continue;
    }
    const std::size_t debut = i;
    while (i < label.size() && est_chiffre(label[i])) ++i;
    std::string texte(label.substr(debut, i - debut));
    int decimales = 0;
    if (i + 1 < label.size() && (label[i] == ',' || label[i] == '.') && est_chiffre(label[i + 1])) {
      texte += '.';
      ++i;
      while (i < label.size() && est_chiffre(label[i])) {
        texte += label[i];
        ++decimales;
        ++i;
      }
    }
    // Digits past the range of a double are infinite: no nominal equals them.
    nombres.push_back(
        {lire_reel(texte, FORME_COTE).value_or(std::numeric_limits<double>::infinity()),
         decimales});
  }
  return nombres;
}

// The value of a number, or of a text that is a plain decimal number.
std::optional<double> valeur_de(const Saisie& valeur) {
  if (const auto* n = std::get_if<std::int64_t>(&valeur)) return static_cast<double>(*n);
  if (const auto* x = std::get_if<double>(&valeur)) return *x;
  const auto* texte = std::get_if<std::string>(&valeur);
  if (texte == nullptr || !decimales_du_texte(*texte)) return std::nullopt;
  return lire_reel(sans_blancs(*texte), FORME_SAISIE);
}

}  // namespace

std::optional<int> decimales_du_texte(std::string_view texte) {
  std::string_view s = sans_blancs(texte);
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  std::size_t i = 0;
  while (i < s.size() && est_chiffre(s[i])) ++i;
  const std::size_t entiers = i;
  if (i == s.size()) return entiers > 0 ? std::optional<int>(0) : std::nullopt;
  if (s[i] != ',' && s[i] != '.') return std::nullopt;
  ++i;
  const std::size_t debut_decimales = i;
  while (i < s.size() && est_chiffre(s[i])) ++i;
  if (i != s.size() || (entiers == 0 && i == debut_decimales)) return std::nullopt;
  return static_cast<int>(i - debut_decimales);
}

std::optional<int> decimales_de(const Saisie& valeur) {
  if (std::holds_alternative<std::int64_t>(valeur)) return 0;
  if (const auto* texte = std::get_if<std::string>(&valeur)) return decimales_du_texte(*texte);
  const auto* x = std::get_if<double>(&valeur);
  if (x == nullptr || !std::isfinite(*x)) return std::nullopt;
  // The shortest form of the rounded value: 6.7 - 0.1 is 6.6000000000000005
  // in binary and shows 6.6.
  const double arrondie = arrondi(*x, DECIMALES_MAX);
  std::array<char, 64> tampon{};
  const auto fin = std::to_chars(tampon.data(), tampon.data() + tampon.size(), arrondie,
                                 std::chars_format::fixed)
                       .ptr;
  const std::string_view forme(tampon.data(), static_cast<std::size_t>(fin - tampon.data()));
  const std::size_t point = forme.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(forme.size() - point - 1);
}

std::string format_decimales(int decimales) {
  const int n = std::clamp(decimales, 0, DECIMALES_MAX);
  return n == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(n), '0');
}

int decimales_du_format(std::string_view code) {
  const std::size_t point = code.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(code.size() - point - 1);
}

FormatsEcrits formats_ecrits(std::string_view label, const Saisie& nominal, const Saisie& mini,
                             const Saisie& maxi) {
  const std::vector<NombreEcrit> nombres = nombres_du_label(label);
  // The nominal's place among the label's numbers, found by value, so that
  // its own digits do not count as a deviation.
  std::optional<int> du_nominal = decimales_de(nominal);
  std::optional<std::size_t> place_nominal;
  if (const auto x = valeur_de(nominal)) {
    for (std::size_t k = 0; k < nombres.size() && !place_nominal; ++k) {
      if (nombres[k].valeur == *x) place_nominal = k;
    }
  }
  // A number carries no written zeros of its own: the label's digits give them.
  if (place_nominal && !std::holds_alternative<std::string>(nominal))
    du_nominal = nombres[*place_nominal].decimales;

  std::optional<int> des_limites = du_nominal;
  const auto au_moins = [&des_limites](int n) {
    des_limites = std::max(des_limites.value_or(0), n);
  };
  for (std::size_t k = 0; k < nombres.size(); ++k) {
    if (place_nominal && k == *place_nominal) continue;
    au_moins(nombres[k].decimales);
  }
  for (const Saisie* limite : {&mini, &maxi}) {
    if (const auto n = decimales_de(*limite)) au_moins(*n);
  }
  FormatsEcrits formats;
  if (du_nominal) formats.nominal = format_decimales(*du_nominal);
  if (des_limites) formats.limites = format_decimales(*des_limites);
  return formats;
}

bool prend_format(const Saisie& valeur, std::string_view code) {
  return !code.empty() &&
         (std::holds_alternative<std::int64_t>(valeur) || std::holds_alternative<double>(valeur));
}

}  // namespace dorvane
