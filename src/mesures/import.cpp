// Headers, cell values and the import of measured values against a job's balloons.

#include "mesures/mesures.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "commun/nombres.hpp"
#include "commun/utf8.hpp"

namespace dorvane::mesures {

namespace {

// Lower case, without accents, keeping letters and digits only: "N° de bulle" -> "ndebulle".
std::string forme_simple(const std::string& texte) {
  utf8proc_uint8_t* sortie = nullptr;
  // Decomposing separates an accent from its letter, which is what lets STRIPMARK remove it.
  const auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD);
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(texte.data()),
                   static_cast<utf8proc_ssize_t>(texte.size()), &sortie, options);
  // On failure there is no buffer to free. The empty form equals no name and starts with no
  // prefix, so the header is simply not recognised.
  if (n < 0) return {};
  // utf8proc_map allocates the result with malloc and leaves it to the caller, hence std::free and
  // not delete. The result ends with a zero byte, so it can be read below as a C string.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> garde(sortie, &std::free);
  std::string simple;
  for (char32_t p : decoder_utf8(reinterpret_cast<const char*>(sortie)))
    if (est_lettre_ou_chiffre(p)) simple += encoder_utf8(p);
  return simple;
}

// Header names, in their simple form, in order of preference. A header names a
// column when it equals one of these, or starts with one of the `prefixes`.
const std::vector<std::string> NOMS_NUM = {
    "num",   "numero", "n",       "no",      "nr",   "nummer",  "repere",         "rep",
    "bulle", "ballon", "balloon", "item",    "char", "charno",  "characteristic", "caracteristique",
    "carac", "id",     "feature", "merkmal", "pos",  "position"};
// Short names such as "n", "no" or "id" count only as whole headers and are missing here: as a
// prefix, "no" would also claim "nominal".
const std::vector<std::string> PREFIXES_NUM = {"numero",
                                               "nde",
                                               "nbulle",
                                               "repere",
                                               "bulle",
                                               "balloon",
                                               "ballon",
                                               "item",
                                               "charno",
                                               "characteristicno",
                                               "caracteristiqueno",
                                               "idcarac"};
const std::vector<std::string> NOMS_MESURE = {
    "mesure",   "mesures",     "valeur",       "valeurmesuree", "mesuree",     "measure",
    "measured", "measurement", "actual",       "actualvalue",   "value",       "result",
    "resultat", "reel",        "valeurreelle", "messwert",      "istwert",     "ist",
    "valor",    "medida",      "valormedido",  "cote",          "mesurereelle"};
// "cote" and "valeur" are accepted only as whole headers, so that longer ones beginning with them
// are not taken for the measure.
const std::vector<std::string> PREFIXES_MESURE = {"mesure",   "valeurmes", "measured", "actual",
                                                  "messwert", "istwert",   "valormed", "medid"};

// All exact names are tried before any prefix, and list order outranks column order: with the
// headers "id" and "numero", the second column is chosen. Column `autre` is skipped; when it is
// absent, the comparison differs for each index and nothing is skipped.
std::optional<std::size_t> chercher(const std::vector<std::string>& simples,
                                    const std::vector<std::string>& noms,
                                    const std::vector<std::string>& prefixes,
                                    std::optional<std::size_t> autre) {
  for (const std::string& nom : noms)
    for (std::size_t i = 0; i < simples.size(); ++i)
      if (i != autre && simples[i] == nom) return i;
  for (const std::string& prefixe : prefixes)
    for (std::size_t i = 0; i < simples.size(); ++i)
      if (i != autre && simples[i].starts_with(prefixe)) return i;
  return std::nullopt;
}

// Text made of white space counts as empty, but a numeric 0 is a value.
bool vide(const Saisie& c) {
  if (std::holds_alternative<std::monostate>(c)) return true;
  const std::string* t = std::get_if<std::string>(&c);
  return t && sans_espaces_autour(*t).empty();
}

// A measure as people and gauges write it: an optional sign (U+2212 too),
// digits and at most one decimal point or comma; no exponent, no grouping.
std::optional<double> lire_nombre(std::string texte) {
  texte = sans_espaces_autour(texte);
  // The sign takes three bytes in UTF-8, and the loop below would refuse them as non-digits.
  if (texte.starts_with("\xE2\x88\x92")) texte.replace(0, 3, "-");  // U+2212 MINUS SIGN
  const std::size_t debut = !texte.empty() && (texte[0] == '-' || texte[0] == '+') ? 1 : 0;
  std::size_t marques = 0;
  for (std::size_t i = debut; i < texte.size(); ++i) {
    const char c = texte[i];
    if (c == ',' || c == '.')
      ++marques;
    else if (c < '0' || c > '9')
      return std::nullopt;
  }
  // "1,234.5" has two marks and is refused, since one of them would be a grouping sign. A text
  // without digits can pass these checks, so lire_reel has the last word.
  if (marques > 1) return std::nullopt;
  return lire_reel(texte, FORME_SAISIE);
}

}  // namespace

std::string texte_de(const Saisie& cellule) {
  if (const auto* e = std::get_if<std::int64_t>(&cellule)) return std::to_string(*e);
  if (const auto* r = std::get_if<double>(&cellule)) {
    char tampon[32];
    // Gives the shortest text that reads back as the same double, whatever the locale: 0.1 stays
    // "0.1" and 12.0 becomes "12". The buffer is larger than the longest such text.
    const auto [fin, erreur] = std::to_chars(tampon, tampon + sizeof tampon, *r);
    return erreur == std::errc() ? std::string(tampon, fin) : std::string();
  }
  if (const auto* t = std::get_if<std::string>(&cellule)) return *t;
  return {};
}

// Empty cells are kept as empty names, so an index in the result is also a column index. A header
// row beyond the table gives no names.
std::vector<std::string> entetes(const Tableau& tableau) {
  std::vector<std::string> noms;
  if (tableau.entete >= tableau.lignes.size()) return noms;
  for (const Saisie& c : tableau.lignes[tableau.entete])
    noms.push_back(sans_espaces_autour(texte_de(c)));
  return noms;
}

Colonnes colonnes_proposees(const std::vector<std::string>& noms) {
  std::vector<std::string> simples;
  for (const std::string& nom : noms) {
    // "N°" keeps its meaning once the degree sign is gone.
    std::string simple = forme_simple(nom);
    simples.push_back(simple);
  }
  Colonnes colonnes;
  colonnes.num = chercher(simples, NOMS_NUM, PREFIXES_NUM, std::nullopt);
  // The number column is passed as the one to skip, so it has to be found first and the two
  // proposals never name the same column.
  colonnes.mesure = chercher(simples, NOMS_MESURE, PREFIXES_MESURE, colonnes.num);
  return colonnes;
}

std::optional<double> valeur_mesuree(const Saisie& cellule) {
  if (const auto* e = std::get_if<std::int64_t>(&cellule)) return static_cast<double>(*e);
  if (const auto* r = std::get_if<double>(&cellule))
    return std::isfinite(*r) ? std::optional(*r) : std::nullopt;
  if (const auto* t = std::get_if<std::string>(&cellule)) return lire_nombre(*t);
  return std::nullopt;
}

// Accepts 12, 12.0 as a numeric cell, "12" and "# 12", but not the text "12.0": in text, only
// digits may follow the optional "#".
std::optional<std::int64_t> numero_de_bulle(const Saisie& cellule) {
  std::optional<double> n;
  if (const auto* e = std::get_if<std::int64_t>(&cellule)) n = static_cast<double>(*e);
  if (const auto* r = std::get_if<double>(&cellule)) n = *r;
  if (const auto* t = std::get_if<std::string>(&cellule)) {
    std::string texte = sans_espaces_autour(*t);
    if (texte.starts_with("#")) texte = sans_espaces_autour(texte.substr(1));
    if (texte.empty() ||
        !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    n = lire_nombre(texte);
  }
  // NaN passes the two range comparisons but differs from its own floor, so it is refused here
  // too. The range has to be checked before the cast, which is undefined for a double that does
  // not fit.
  if (!n || *n < 1 || *n > 2147483647.0 || std::floor(*n) != *n) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

// Without a default case, the compiler can warn when a new Raison is not handled; the last return
// serves only a value outside the enumeration.
const char* nom_raison(Raison raison) {
  switch (raison) {
    case Raison::sans_numero:
      return "sans_numero";
    case Raison::numero_illisible:
      return "numero_illisible";
    case Raison::sans_valeur:
      return "sans_valeur";
    case Raison::valeur_texte:
      return "valeur_texte";
    case Raison::doublon:
      return "doublon";
  }
  return "sans_valeur";
}

// Works in two passes: the first reads each row or sets it aside with a reason, the second
// compares the rows that share a balloon. The second cannot be merged into the first, because a
// later row may contradict an earlier one.
Import importer(const Tableau& tableau, std::size_t colonne_num, std::size_t colonne_mesure,
                const std::set<std::int64_t>& bulles) {
  Import import;
  // Rows can be shorter than the chosen column; the missing cell then counts as empty.
  const auto cellule = [](const std::vector<Saisie>& ligne, std::size_t c) -> Saisie {
    return c < ligne.size() ? ligne[c] : Saisie{};
  };
  // The rows that give a value, by balloon, in file order.
  std::vector<Mesure> lues;
  // `numeros` is read with the same index as `lignes`, so it needs an entry for each row.
  for (std::size_t k = tableau.entete + 1; k < tableau.lignes.size(); ++k) {
    const std::vector<Saisie>& ligne = tableau.lignes[k];
    const std::size_t numero = tableau.numeros[k];
    const Saisie num = cellule(ligne, colonne_num);
    const Saisie valeur = cellule(ligne, colonne_mesure);
    if (vide(num)) {
      // A row of other columns only (a comment, a subtotal) says nothing.
      if (!vide(valeur))
        import.ecartees.push_back({numero, std::nullopt, texte_de(valeur), Raison::sans_numero});
      continue;
    }
    const std::optional<std::int64_t> n = numero_de_bulle(num);
    if (!n) {
      import.ecartees.push_back({numero, std::nullopt, texte_de(num), Raison::numero_illisible});
      continue;
    }
    // Checked after the number, so that the rejected row can name its balloon.
    if (vide(valeur)) {
      import.ecartees.push_back({numero, n, "", Raison::sans_valeur});
      continue;
    }
    const std::optional<double> v = valeur_mesuree(valeur);
    if (!v) {
      import.ecartees.push_back({numero, n, texte_de(valeur), Raison::valeur_texte});
      continue;
    }
    lues.push_back({*n, *v, numero});
  }

  std::map<std::int64_t, std::vector<const Mesure*>> par_bulle;
  // The map points into `lues`, which must not grow from here on, or the pointers would dangle.
  for (const Mesure& m : lues) par_bulle[m.num].push_back(&m);
  std::vector<LigneEcartee> doublons;
  std::set<std::int64_t> remplies;
  for (const Mesure& m : lues) {
    const auto& memes = par_bulle[m.num];
    // When values differ, each row of that balloon is rejected, the first included: 12.5 and 12.6
    // leave it without a measure. The comparison is exact, so 12.5 and 12.50 agree.
    const bool accord = std::all_of(memes.begin(), memes.end(),
                                    [&](const Mesure* autre) { return autre->valeur == m.valeur; });
    if (!accord) {
      doublons.push_back({m.ligne, m.num, texte_de(m.valeur), Raison::doublon});
      continue;
    }
    if (memes.front() != &m) continue;  // agreeing repeats fill once
    // A number the job does not know is reported apart instead of being dropped.
    if (bulles.count(m.num)) {
      import.mesures.push_back(m);
      remplies.insert(m.num);
    } else {
      import.sans_bulle.push_back(m);
    }
  }
  import.ecartees.insert(import.ecartees.end(), doublons.begin(), doublons.end());
  // The duplicates come from the second pass and were added at the end; sorting puts them back
  // among the other rejected rows by row number.
  std::stable_sort(import.ecartees.begin(), import.ecartees.end(),
                   [](const LigneEcartee& a, const LigneEcartee& b) { return a.ligne < b.ligne; });
  // Also lists balloons whose rows were all rejected, not just those the table never mentions. The
  // set gives them in increasing order.
  for (std::int64_t b : bulles)
    if (!remplies.count(b)) import.sans_mesure.push_back(b);
  return import;
}

}  // namespace dorvane::mesures
