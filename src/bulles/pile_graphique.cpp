#include "bulles/plan_bulle.hpp"

#include <array>

namespace dorvane::bulles::detail {
namespace {

// The classes of the content-stream bytes, looked up once per byte: the scan
// runs over the whole decoded content of a page (a megabyte on a large sheet).
enum Classe : unsigned char { REGULIER = 0, BLANC = 1, DELIMITEUR = 2 };

constexpr std::array<unsigned char, 256> CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) classes[c] = BLANC;
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[c] = DELIMITEUR;
  return classes;
}();

unsigned char classe(char c) { return CLASSES[static_cast<unsigned char>(c)]; }
bool est_blanc(char c) { return classe(c) == BLANC; }
bool est_delimiteur(char c) { return classe(c) == DELIMITEUR; }
bool est_regulier(char c) { return classe(c) == REGULIER; }

// Inline image data has no length: it ends at the first "EI" standing alone,
// white space before it and no regular character after it.
size_t apres_image(std::string_view s, size_t debut) {
  for (size_t j = debut; j + 1 < s.size(); ++j)
    if (s[j] == 'E' && s[j + 1] == 'I' && (j == debut || est_blanc(s[j - 1])) &&
        (j + 2 == s.size() || !est_regulier(s[j + 2])))
      return j + 2;
  return s.size();
}

}  // namespace

PileGraphique pile_graphique(std::string_view s) {
  PileGraphique pile;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (est_blanc(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      // Literal strings nest balanced parentheses; a backslash escapes one byte.
      for (int profondeur = 0; i < n; ++i) {
        if (s[i] == '\\') {
          ++i;
        } else if (s[i] == '(') {
          ++profondeur;
        } else if (s[i] == ')' && --profondeur == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '<' && i + 1 < n && s[i + 1] == '<') {
      i += 2;
    } else if (c == '<') {
      while (i < n && s[i] != '>') ++i;
      if (i < n) ++i;
    } else if (c == '/') {
      for (++i; i < n && est_regulier(s[i]); ++i) {
      }
    } else if (est_delimiteur(c)) {
      ++i;
    } else {
      const size_t debut = i;
      while (i < n && est_regulier(s[i])) ++i;
      const std::string_view mot = s.substr(debut, i - debut);
      if (mot == "q") {
        ++pile.ouverts;
      } else if (mot == "Q") {
        if (pile.ouverts > 0)
          --pile.ouverts;
        else
          ++pile.orphelins;
      } else if (mot == "BT") {
        pile.texte_ouvert = true;
      } else if (mot == "ET") {
        pile.texte_ouvert = false;
      } else if (mot == "BMC" || mot == "BDC") {
        ++pile.marques_ouvertes;
      } else if (mot == "EMC") {
        if (pile.marques_ouvertes > 0) --pile.marques_ouvertes;
      } else if (mot == "ID") {
        i = apres_image(s, i + 1);  // the data starts after one white space
      }
    }
  }
  return pile;
}

}  // namespace dorvane::bulles::detail
