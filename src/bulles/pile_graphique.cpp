#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bulles/plan_bulle.hpp"

namespace dorvane::bulles::detail {
namespace {

// The classes of the content-stream bytes, looked up once per byte: the scan
// runs over the whole decoded content of a page (a megabyte on a large sheet).
enum Classe : unsigned char { REGULIER = 0, BLANC = 1, DELIMITEUR = 2 };

constexpr std::array<unsigned char, 256> CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) classes[c] = BLANC;
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
    classes[c] = DELIMITEUR;
  return classes;
}();

unsigned char classe(char c) { return CLASSES[static_cast<unsigned char>(c)]; }
bool est_blanc(char c) { return classe(c) == BLANC; }
bool est_regulier(char c) { return classe(c) == REGULIER; }

// The bytes at which the scan has something to do: the first letters of the
// operators it counts (q Q BT ET BMC BDC EMC, and ID before inline image
// data), and the starts of comments, strings, dictionaries and names, inside
// which nothing counts. Every other byte is passed over.
constexpr std::array<bool, 256> REPERES = [] {
  std::array<bool, 256> reperes{};
  for (unsigned char c : {'q', 'Q', 'B', 'E', 'I', '%', '(', '<', '/'}) reperes[c] = true;
  return reperes;
}();

// The first byte at or after `i` that REPERES marks, or the end. Sixteen
// bytes are tested at once where the processor allows it: a drawing's content
// is mostly numbers and path operators, with a marked byte every few dozen.
size_t prochain_repere(std::string_view s, size_t i) {
  const size_t n = s.size();
#if defined(__SSE2__)
  const char* d = s.data();
  const __m128i q = _mm_set1_epi8('q'), bit_minuscule = _mm_set1_epi8(0x20);
  const __m128i b = _mm_set1_epi8('B'), e = _mm_set1_epi8('E'), im = _mm_set1_epi8('I');
  const __m128i pourcent = _mm_set1_epi8('%'), parenthese = _mm_set1_epi8('(');
  const __m128i chevron = _mm_set1_epi8('<'), barre = _mm_set1_epi8('/');
  for (; i + 16 <= n; i += 16) {
    const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // 'q' and 'Q' differ by the lower-case bit alone.
    __m128i vus = _mm_cmpeq_epi8(_mm_or_si128(octets, bit_minuscule), q);
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, b));
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, e));
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, im));
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, pourcent));
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, parenthese));
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, chevron));
    vus = _mm_or_si128(vus, _mm_cmpeq_epi8(octets, barre));
    const int masque = _mm_movemask_epi8(vus);
    if (masque != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(masque)));
  }
#endif
  while (i < n && !REPERES[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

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

BilanFlux bilan_flux(std::string_view s) {
  BilanFlux bilan;
  PileGraphique& pile = bilan.pile;
  const size_t n = s.size();
  size_t i = 0;
  while (true) {
    i = prochain_repere(s, i);
    if (i >= n) break;
    const char c = s[i];
    if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      // Literal strings nest balanced parentheses; a backslash escapes one byte.
      bool ferme = false;
      for (int profondeur = 0; i < n; ++i) {
        if (s[i] == '\\') {
          ++i;
        } else if (s[i] == '(') {
          ++profondeur;
        } else if (s[i] == ')' && --profondeur == 0) {
          ++i;
          ferme = true;
          break;
        }
      }
      if (!ferme) bilan.entier = false;
    } else if (c == '<' && i + 1 < n && s[i + 1] == '<') {
      i += 2;
    } else if (c == '<') {
      while (i < n && s[i] != '>') ++i;
      if (i < n)
        ++i;
      else
        bilan.entier = false;
    } else if (c == '/') {
      for (++i; i < n && est_regulier(s[i]); ++i) {
      }
    } else if (i > 0 && est_regulier(s[i - 1])) {
      // A letter inside a word (a number, another operator): the word is passed.
      while (i < n && est_regulier(s[i])) ++i;
    } else {
      const size_t debut = i;
      do ++i;
      while (i < n && est_regulier(s[i]));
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
        bilan.texte = true;
      } else if (mot == "ET") {
        pile.texte_ouvert = false;
        bilan.texte = false;
      } else if (mot == "BMC" || mot == "BDC") {
        ++pile.marques_ouvertes;
      } else if (mot == "EMC") {
        if (pile.marques_ouvertes > 0)
          --pile.marques_ouvertes;
        else
          ++bilan.fins_de_marque_seules;
      } else if (mot == "ID") {
        i = apres_image(s, i + 1);  // the data starts after one white space
        if (i == n) bilan.entier = false;
      }
    }
  }
  return bilan;
}

PileGraphique pile_graphique(std::string_view contenu) { return bilan_flux(contenu).pile; }

PileGraphique enchainer(const PileGraphique& avant, const BilanFlux& apres) {
  const PileGraphique& b = apres.pile;
  PileGraphique r;
  // The stream's restores without a save of its own first close what was open.
  r.orphelins = avant.orphelins + std::max(0LL, b.orphelins - avant.ouverts);
  r.ouverts = b.ouverts + std::max(0LL, avant.ouverts - b.orphelins);
  r.texte_ouvert = apres.texte.value_or(avant.texte_ouvert);
  r.marques_ouvertes =
      b.marques_ouvertes + std::max(0LL, avant.marques_ouvertes - apres.fins_de_marque_seules);
  return r;
}

}  // namespace dorvane::bulles::detail
