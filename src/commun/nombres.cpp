#include "commun/nombres.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "commun/utf8.hpp"

namespace dorvane {
namespace {

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

// An ASCII byte that is not white space: nothing to trim on that side. Any
// other byte may start a Unicode space, which only decoding tells.
bool bord_net(char c) {
  return static_cast<unsigned char>(c) < 0x80 && !est_espace(static_cast<char32_t>(c));
}

// `texte` as the form reads it: trimmed and with points for commas when the
// form says so. `tampon` holds the text when it had to change.
std::string_view preparer(std::string_view texte, const FormeNombre& forme, std::string& tampon) {
  if (forme.espaces_autour && !texte.empty() &&
      !(bord_net(texte.front()) && bord_net(texte.back()))) {
    tampon = sans_espaces_autour(texte);
    texte = tampon;
  }
  if (forme.virgule && texte.find(',') != std::string_view::npos) {
    if (texte.data() != tampon.data()) tampon.assign(texte);
    std::replace(tampon.begin(), tampon.end(), ',', '.');
    texte = tampon;
  }
  return texte;
}

// Where std::from_chars starts reading `s` (a "-" is left to it), or nothing
// when the signs do not fit the form or no body follows them.
std::optional<std::size_t> debut_du_corps(std::string_view s, const FormeNombre& forme,
                                          bool non_finis) {
  std::size_t i = 0;
  if (forme.plus && i < s.size() && s[i] == '+') {
    ++i;
    if (!forme.plus_moins && i < s.size() && s[i] == '-') return std::nullopt;
  }
  const std::size_t debut = i;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return std::nullopt;
  // from_chars itself would take a second sign, and "inf" or "nan".
  const char c = s[i];
  const bool corps = non_finis ? c != '+' && c != '-' : est_chiffre(c) || c == '.';
  if (!corps) return std::nullopt;
  return debut;
}

}  // namespace

std::optional<double> lire_reel(std::string_view texte, const FormeNombre& forme) {
  std::string tampon;
  const std::string_view s = preparer(texte, forme, tampon);
  const std::optional<std::size_t> debut = debut_du_corps(s, forme, forme.non_finis);
  if (!debut) return std::nullopt;
  double valeur = 0;
  const char* fin = s.data() + s.size();
  const auto [arret, erreur] =
      std::from_chars(s.data() + *debut, fin, valeur, std::chars_format::general);
  if (erreur != std::errc() || arret != fin) return std::nullopt;
  return valeur;
}

std::optional<std::int64_t> lire_entier(std::string_view texte, const FormeNombre& forme) {
  FormeNombre sans_virgule = forme;
  sans_virgule.virgule = false;
  std::string tampon;
  const std::string_view s = preparer(texte, sans_virgule, tampon);
  const std::optional<std::size_t> debut = debut_du_corps(s, forme, false);
  if (!debut) return std::nullopt;
  std::int64_t valeur = 0;
  const char* fin = s.data() + s.size();
  const auto [arret, erreur] = std::from_chars(s.data() + *debut, fin, valeur);
  if (erreur != std::errc() || arret != fin) return std::nullopt;
  return valeur;
}

}  // namespace dorvane
