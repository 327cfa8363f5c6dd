#include "lecture/interpretation.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "commun/arrondi.hpp"
#include "commun/nombres.hpp"
#include "commun/utf8.hpp"
#include "lecture/iso286.hpp"

namespace dorvane {
namespace {

// ---- Notation of the rules ------------------------------------------------
// Every pattern covers the whole text unless it is used with `commence`.

// NUM: digits with an optional decimal point or comma and more digits.
const std::string NUM = "[0-9]+(?:[.,][0-9]+)?";
// COUNT: a repeat count such as "2x" (after "X" has become "x").
const std::string COUNT = "[0-9]{1,3}x";
// The prefixes of the main form, in the order they are tried.
const std::string PREFIXES = "Ø|□|SØ|SR|R|r|Ch|CH|ch";
// The prefixes a dimension with stacked deviations may carry.
const std::string PREFIXES_EMPILES = "Ø|R|SR|□";
// Thread series written before their size.
const std::string SERIES_FILETAGE = "G|Rp|Rc|Tr|NPT|UNC|UNF";
// A deviation of the main form: a sign and NUM, or a lone "0".
const std::string ECART = "[+-]" + NUM + "|0";
// A symbol character of a geometric tolerance: the letters OCR reads for some
// symbols, or anything that is not a digit, a letter, "Ø" or punctuation.
const std::string SYMBOLE = R"((?:[Ili]|[^0-9A-Za-z\p{Nd}Ø(*+\-±'"`´.,:;~^_!?]))";
// A datum letter, after an optional "/", "\" or "|".
const std::string DATUM = R"([/\\|]?[A-Z])";

// Stacked deviations: [COUNT] [prefix] NUM ["°"].
const std::string MOTIF_EMPILE = "(" + COUNT + ")?(" + PREFIXES_EMPILES + ")?(" + NUM + ")(°)?";
// One of three numbers: an optional sign and NUM.
const std::string MOTIF_NOMBRE_SIGNE = "([+-]?)(" + NUM + ")";
// Leading zero: starts with [COUNT] "0" and a digit.
const std::string MOTIF_ZERO_EN_TETE = "(?:" + COUNT + ")?0[0-9]";
// In parentheses: "(" ["Ø" | "R"] NUM ["°"] ")".
const std::string MOTIF_PARENTHESES = R"(\((?:Ø|R)?)" + NUM + R"(°?\))";
// Roughness: symbols (no digit, no ASCII letter), Ra / Rz / Rt / Rq in any case, NUM.
const std::string MOTIF_RUGOSITE = R"([^0-9A-Za-z\p{Nd}]*([Rr][AaZzTtQq])()" + NUM + ")";
// Thread: starts with [COUNT] then "M" NUM, or a thread series and a digit.
const std::string MOTIF_FILETAGE =
    "(?:" + COUNT + ")?(?:M" + NUM + "|(?:" + SERIES_FILETAGE + ")[0-9])";
// Chamfer: [COUNT] NUM "x" NUM "°".
const std::string MOTIF_CHANFREIN = "(" + COUNT + ")?(" + NUM + ")x(" + NUM + ")°";
// Angle: [COUNT] NUM "°" ["±" NUM ["°"]].
const std::string MOTIF_ANGLE = "(" + COUNT + ")?(" + NUM + ")°(?:±(" + NUM + ")°?)?";
// Main form: [COUNT] [prefix] NUM rest.
const std::string MOTIF_FORME = "(?s)(" + COUNT + ")?(" + PREFIXES + ")?(" + NUM + ")(.*)";
// Main form, a rest ending with a repeat count in parentheses, "(4x)" or "(x4)".
const std::string MOTIF_COMPTE_FINAL = R"((?s)(.*)\((?:[0-9]{1,3}x|x[0-9]{1,3})\))";
// Symmetric deviation: "±" NUM.
const std::string MOTIF_PLUS_MOINS = "±(" + NUM + ")";
// Two deviations: ["("] D1 ["/" | ";"] D2 [")"].
const std::string MOTIF_DEUX_ECARTS = R"(\(?()" + ECART + ")[/;]?(" + ECART + R"()\)?)";
// Fit: "JS", "js" or one letter, a grade of 1 or 2 digits, optionally
// "(" D1 ["/" | ";"] D2 ")" with signed or unsigned NUMs.
const std::string MOTIF_AJUSTEMENT =
    "(JS|js|[A-Za-z])([0-9]{1,2})(?:\\(([+-]?" + NUM + ")[/;]?([+-]?" + NUM + ")\\))?";
// Lone deviation: "±", "+" or "-" then NUM.
const std::string MOTIF_ECART_SEUL = "[±+-]" + NUM;
// Geometric tolerance: 1 to 3 symbols, ["Ø"], NUM, 0 to 3 datums.
const std::string MOTIF_GEOMETRIQUE =
    "(" + SYMBOLE + "{1,3})(Ø)?(" + NUM + ")((?:" + DATUM + "){0,3})";

constexpr double ANGLES_DE_CHANFREIN[] = {30.0, 45.0, 60.0};
constexpr size_t MAX_GROUPES = 6;

using Groupes = std::array<std::string_view, MAX_GROUPES>;

// A compiled pattern; groups that did not take part in the match have a null data().
class Motif {
 public:
  explicit Motif(const std::string& motif) : re_(motif, options()) {}

  bool couvre(std::string_view texte, Groupes& groupes) const {
    return chercher(texte, RE2::ANCHOR_BOTH, groupes);
  }
  bool couvre(std::string_view texte) const {
    Groupes groupes;
    return chercher(texte, RE2::ANCHOR_BOTH, groupes);
  }
  bool commence(std::string_view texte) const {
    Groupes groupes;
    return chercher(texte, RE2::ANCHOR_START, groupes);
  }

 private:
  static RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    return o;
  }
  bool chercher(std::string_view texte, RE2::Anchor ancre, Groupes& groupes) const {
    const int n = std::min(re_.NumberOfCapturingGroups() + 1, static_cast<int>(MAX_GROUPES));
    std::array<re2::StringPiece, MAX_GROUPES> pieces;
    if (!re_.Match(re2::StringPiece(texte.data(), texte.size()), 0, texte.size(), ancre,
                   pieces.data(), n))
      return false;
    for (size_t i = 0; i < MAX_GROUPES; ++i)
      groupes[i] = pieces[i].data() ? std::string_view(pieces[i].data(), pieces[i].size())
                                    : std::string_view();
    return true;
  }
  RE2 re_;
};

struct Motifs {
  Motif empile{MOTIF_EMPILE};
  Motif nombre_signe{MOTIF_NOMBRE_SIGNE};
  Motif zero_en_tete{MOTIF_ZERO_EN_TETE};
  Motif parentheses{MOTIF_PARENTHESES};
  Motif rugosite{MOTIF_RUGOSITE};
  Motif filetage{MOTIF_FILETAGE};
  Motif chanfrein{MOTIF_CHANFREIN};
  Motif angle{MOTIF_ANGLE};
  Motif forme{MOTIF_FORME};
  Motif compte_final{MOTIF_COMPTE_FINAL};
  Motif plus_moins{MOTIF_PLUS_MOINS};
  Motif deux_ecarts{MOTIF_DEUX_ECARTS};
  Motif ajustement{MOTIF_AJUSTEMENT};
  Motif ecart_seul{MOTIF_ECART_SEUL};
  Motif geometrique{MOTIF_GEOMETRIQUE};
};

const Motifs& motifs() {
  static const Motifs m;
  return m;
}

// ---- Normalisation ----------------------------------------------------------

struct Remplacement {
  std::u32string_view de;
  std::u32string_view vers;
};

// Applied in this order; "+/-" comes last so that "+/−" also becomes "±".
constexpr Remplacement REMPLACE[] = {
    {U"%%c", U"\u00D8"},    {U"%%C", U"\u00D8"},    {U"%%p", U"\u00B1"},    {U"%%P", U"\u00B1"},
    {U"%%d", U"\u00B0"},    {U"%%D", U"\u00B0"},    {U"\u2205", U"\u00D8"}, {U"\u2300", U"\u00D8"},
    {U"\u03A6", U"\u00D8"}, {U"\u03C6", U"\u00D8"}, {U"\u03D5", U"\u00D8"}, {U"\u00F8", U"\u00D8"},
    {U"\u2212", U"-"},      {U"\u2013", U"-"},      {U"\u2014", U"-"},      {U"\u00D7", U"x"},
    {U"\u00BA", U"\u00B0"}, {U"\u02DA", U"\u00B0"}, {U"\u00A0", U" "},      {U"\u2009", U" "},
    {U"\u202F", U" "},      {U"+/-", U"\u00B1"},
};

void remplacer_tout(std::u32string& texte, std::u32string_view de, std::u32string_view vers) {
  size_t position = texte.find(de);
  if (position == std::u32string::npos) return;
  std::u32string resultat;
  resultat.reserve(texte.size());
  size_t debut = 0;
  while (position != std::u32string::npos) {
    resultat.append(texte, debut, position - debut);
    resultat.append(vers);
    debut = position + de.size();
    position = texte.find(de, debut);
  }
  resultat.append(texte, debut, std::u32string::npos);
  texte = std::move(resultat);
}

// ---- Small text helpers -------------------------------------------------------

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

std::string sans_espaces(std::string_view texte) {
  std::string resultat;
  resultat.reserve(texte.size());
  for (char c : texte)
    if (c != ' ') resultat += c;
  return resultat;
}

std::string retirer_tout(std::string_view texte, std::string_view motif) {
  std::string resultat;
  size_t debut = 0;
  for (size_t p = texte.find(motif); p != std::string_view::npos; p = texte.find(motif, debut)) {
    resultat.append(texte.substr(debut, p - debut));
    debut = p + motif.size();
  }
  resultat.append(texte.substr(debut));
  return resultat;
}

// Every "X" between a digit and a digit, "Ø", "R", "(" or the end becomes "x",
// so that "4X Ø6" counts like "4xØ6".
void compte_en_minuscule(std::string& compact) {
  constexpr std::string_view DIAMETRE = "\u00D8";
  for (size_t i = 1; i < compact.size(); ++i) {
    if (compact[i] != 'X' || !est_chiffre(compact[i - 1])) continue;
    const size_t j = i + 1;
    if (j == compact.size() || est_chiffre(compact[j]) || compact[j] == 'R' || compact[j] == '(' ||
        std::string_view(compact).substr(j, DIAMETRE.size()) == DIAMETRE)
      compact[i] = 'x';
  }
}

bool commence_par_chiffre(std::string_view texte) {
  std::u32string points = decoder_utf8(texte.substr(0, 4));
  return !points.empty() && est_chiffre_decimal(points.front());
}

bool finit_par_chiffre(std::string_view texte) {
  // The last code point holds at most 4 bytes; decoding from a continuation byte
  // gives U+FFFD, never a digit, so the last decoded point is the right one.
  std::u32string points =
      decoder_utf8(texte.substr(texte.size() - std::min<size_t>(texte.size(), 4)));
  return !points.empty() && est_chiffre_decimal(points.back());
}

Proposition vide() { return {"", std::string(), std::string(), std::string(), false, {}}; }

// ---- The interpretation of one dimension ------------------------------------

class Interpretation {
 public:
  Interpretation(const std::vector<std::string>& textes, const std::optional<EcartsEmpiles>& ecarts,
                 const BornesGenerales& bornes)
      : ecarts_(ecarts), bornes_(bornes) {
    for (const std::string& t : textes) {
      std::string n = normaliser(t);
      if (!n.empty()) morceaux_.push_back(std::move(n));
    }
    for (const std::string& m : morceaux_) {
      if (!joint_.empty()) joint_ += ' ';
      joint_ += m;
    }
    compact_ = lecture::detail::compacter(joint_);
  }

  Proposition resultat() const {
    if (compact_.empty()) return vide();
    if (ecarts_) return empile();
    if (auto p = trois_nombres()) return *p;
    if (m_.zero_en_tete.commence(compact_)) return inconnu();
    if (cote_a_cote()) return inconnu();
    if (m_.parentheses.couvre(compact_)) return inconnu();
    if (auto p = rugosite()) return *p;
    if (m_.filetage.commence(compact_)) return {joint_, joint_, "-", "-", false, {}};
    if (auto p = chanfrein()) return *p;
    if (auto p = angle()) return *p;
    if (auto p = forme_principale()) return *p;
    if (m_.ecart_seul.couvre(compact_)) return inconnu();
    if (auto p = tolerance_geometrique()) return *p;
    return inconnu();
  }

 private:
  Proposition inconnu(const std::string& label = {}) const {
    const std::string& l = label.empty() ? joint_ : label;
    return {l, l, std::string(), std::string(), false, {}};
  }

  // The general tolerance of v; a negative lower limit is proposed only for an angle.
  Proposition general(double v, std::string_view genre, const std::string& label,
                      Valeur nominal) const {
    std::optional<std::pair<double, double>> b;
    if (bornes_) b = bornes_(v, genre);
    if (!b || (genre != "angle" && b->first < 0.0))
      return {label, std::move(nominal), std::string(), std::string(), false, {}};
    return {label, std::move(nominal), b->first, b->second, true, {}};
  }

  // Rule of the stacked deviations: the pair must be signed numbers (a zero may go
  // unsigned) and the dimension a plain, diametral, radial or square number.
  Proposition empile() const {
    const std::string haut = normaliser(ecarts_->first);
    const std::string bas = normaliser(ecarts_->second);
    const std::string label = joint_ + " " + haut + "/" + bas;
    const std::optional<double> e1 = lecture::detail::signe(ecarts_->first);
    const std::optional<double> e2 = lecture::detail::signe(ecarts_->second);
    auto recevable = [](const std::string& n, const std::optional<double>& e) {
      return e && (*e == 0.0 || n.front() == '+' || n.front() == '-');
    };
    Groupes g;
    if (!recevable(haut, e1) || !recevable(bas, e2) || !m_.empile.couvre(compact_, g))
      return inconnu(label);
    const std::optional<double> v = lecture::detail::f(g[3]);
    if (!v) return inconnu(label);
    const bool nu = g[1].empty() && g[2].empty() && g[4].empty();
    return {label,
            nu ? Valeur(*v) : Valeur(joint_),
            arrondi(*v + std::min(*e1, *e2), 4),
            arrondi(*v + std::max(*e1, *e2), 4),
            false,
            {}};
  }

  // A nominal and two deviations written as three texts ("25", "+0.1", "-0.2").
  std::optional<Proposition> trois_nombres() const {
    if (morceaux_.size() != 3) return std::nullopt;
    std::array<std::string, 3> t;
    std::array<double, 3> valeur{};
    std::array<bool, 3> signe{};
    for (size_t i = 0; i < 3; ++i) {
      t[i] = sans_espaces(morceaux_[i]);
      Groupes g;
      if (!m_.nombre_signe.couvre(t[i], g)) return std::nullopt;
      const std::optional<double> x = lecture::detail::f(t[i]);
      if (!x) return std::nullopt;
      valeur[i] = *x;
      signe[i] = !g[1].empty();
    }
    if (signe[0] || !(signe[1] || signe[2])) return std::nullopt;
    for (size_t i = 1; i < 3; ++i)
      if (!signe[i] && valeur[i] != 0.0) return std::nullopt;
    const double v = valeur[0];
    return Proposition{t[0] + " " + t[1] + "/" + t[2],
                       v,
                       arrondi(v + std::min(valeur[1], valeur[2]), 4),
                       arrondi(v + std::max(valeur[1], valeur[2]), 4),
                       false,
                       {}};
  }

  // Two numbers in neighbouring texts ("50", "35") are two dimensions, not one.
  bool cote_a_cote() const {
    for (size_t i = 0; i + 1 < morceaux_.size(); ++i)
      if (finit_par_chiffre(morceaux_[i]) && commence_par_chiffre(morceaux_[i + 1])) return true;
    return false;
  }

  std::optional<Proposition> rugosite() const {
    Groupes g;
    if (!m_.rugosite.couvre(compact_, g)) return std::nullopt;
    const std::optional<double> v = lecture::detail::f(g[2]);
    if (!v) return inconnu();
    const char seconde = static_cast<char>(g[1][1] | 0x20);  // ASCII lower case
    const std::string label = std::string("R") + seconde + " " + std::string(g[2]);
    return Proposition{label, label, 0LL, *v, false, {}};
  }

  std::optional<Proposition> chanfrein() const {
    Groupes g;
    if (!m_.chanfrein.couvre(compact_, g)) return std::nullopt;
    const std::optional<double> longueur = lecture::detail::f(g[2]);
    const std::optional<double> angle = lecture::detail::f(g[3]);
    if (!longueur || !angle) return inconnu();
    if (std::find(std::begin(ANGLES_DE_CHANFREIN), std::end(ANGLES_DE_CHANFREIN), *angle) ==
        std::end(ANGLES_DE_CHANFREIN))
      return std::nullopt;  // a count of angles: read by the angle rule
    return general(*longueur, "radius", joint_, joint_);
  }

  std::optional<Proposition> angle() const {
    Groupes g;
    if (!m_.angle.couvre(compact_, g)) return std::nullopt;
    const std::optional<double> v = lecture::detail::f(g[2]);
    if (!v) return inconnu();
    const std::string degres = std::string(g[2]) + "\u00B0";
    const bool tolerance = g[3].data() != nullptr;
    const std::string label = (!g[1].empty() || tolerance) ? joint_ : degres;
    if (!tolerance) return general(*v, "angle", label, label);
    const std::optional<double> t = lecture::detail::f(g[3]);
    if (!t) return inconnu();
    return Proposition{label, degres, arrondi(*v - *t, 4), arrondi(*v + *t, 4), false, {}};
  }

  std::optional<Proposition> forme_principale() const {
    Groupes g;
    if (!m_.forme.couvre(compact_, g)) return std::nullopt;
    const std::string_view compte = g[1], prefixe = g[2], num = g[3];
    std::string_view suite = g[4];
    const std::optional<double> v = lecture::detail::f(num);
    if (!v) return inconnu();
    bool nu = compte.empty() && prefixe.empty();
    const bool rayon = prefixe == "R" || prefixe == "r" || prefixe == "SR" || prefixe == "Ch" ||
                       prefixe == "CH" || prefixe == "ch";
    const std::string_view genre = rayon ? "radius" : "linear";
    Groupes gc;
    if (m_.compte_final.couvre(suite, gc)) {
      suite = gc[1];
      nu = false;
    }

    // Explicit limits: the nominal is the number for a bare dimension, else the
    // dimension's text without its tolerance.
    auto rendu = [&](double mini, double maxi, const std::string& sans) {
      Valeur nominal = *v;
      if (!nu) {
        std::string texte;
        if (!sans.empty() && joint_.find(sans) != std::string::npos) {
          texte = sans_espaces_autour(retirer_tout(joint_, sans));
        } else {
          if (!compte.empty()) texte = std::string(compte) + " ";
          texte += std::string(prefixe) + std::string(num);
        }
        nominal = texte.empty() ? joint_ : texte;
      }
      return Proposition{joint_, nominal, arrondi(mini, 4), arrondi(maxi, 4), false, {}};
    };

    Groupes r;
    if (suite.empty()) {
      if (nu) return general(*v, "linear", std::string(num), *v);
      return general(*v, genre, joint_, joint_);
    }
    if (m_.plus_moins.couvre(suite, r)) {
      const std::optional<double> t = lecture::detail::f(r[1]);
      if (!t) return inconnu();
      return rendu(*v - *t, *v + *t, "\u00B1" + std::string(r[1]));
    }
    if (m_.deux_ecarts.couvre(suite, r) && !(r[1] == "0" && r[2] == "0")) {
      const std::optional<double> d1 = lecture::detail::f(r[1]), d2 = lecture::detail::f(r[2]);
      if (!d1 || !d2) return inconnu();
      return rendu(*v + std::min(*d1, *d2), *v + std::max(*d1, *d2), {});
    }
    if (m_.ajustement.couvre(suite, r)) return ajustement(*v, r);
    return std::nullopt;
  }

  Proposition ajustement(double v, const Groupes& r) const {
    std::optional<std::pair<double, double>> e;
    if (r[3].data() != nullptr) {
      const std::optional<double> d1 = lecture::detail::f(r[3]), d2 = lecture::detail::f(r[4]);
      if (d1 && d2) e = std::minmax(*d1, *d2);
    } else {
      // One or two digits, as the pattern took them.
      const int degre = static_cast<int>(lire_entier(r[2], {}).value_or(0));
      e = ecarts_iso286(v, r[1], degre);
    }
    if (!e) return inconnu();
    return {joint_, joint_, arrondi(v + e->first, 4), arrondi(v + e->second, 4), false, {}};
  }

  std::optional<Proposition> tolerance_geometrique() const {
    Groupes g;
    if (!m_.geometrique.couvre(compact_, g)) return std::nullopt;
    const std::optional<double> v = lecture::detail::f(g[3]);
    if (!v) return inconnu();
    const std::string valeur = std::string(g[2]) + std::string(g[3]);
    std::string datum;
    for (char c : g[4]) {
      if (c < 'A' || c > 'Z') continue;
      if (!datum.empty()) datum += ' ';
      datum += c;
    }
    std::string label;
    if (longueur_utf8(g[1]) == 1) {
      label = std::string(g[1]) + " " + valeur + (datum.empty() ? "" : " " + datum);
    } else {
      label = "Tolérance géométrique " + valeur + (datum.empty() ? "" : " " + datum) +
              " (symbole à vérifier)";
    }
    return Proposition{label, label, 0LL, *v, false, {}};
  }

  const Motifs& m_ = motifs();
  const std::optional<EcartsEmpiles>& ecarts_;
  const BornesGenerales& bornes_;
  std::vector<std::string> morceaux_;
  std::string joint_;
  std::string compact_;
};

nlohmann::ordered_json valeur_vers_json(const Valeur& valeur) {
  return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, valeur);
}

}  // namespace

std::string normaliser(std::string_view texte) {
  std::u32string points = decoder_utf8(texte);
  for (const Remplacement& r : REMPLACE) remplacer_tout(points, r.de, r.vers);
  std::u32string resultat;
  resultat.reserve(points.size());
  bool espace = false;
  for (char32_t p : points) {
    if (est_espace(p)) {
      espace = true;
      continue;
    }
    if (espace && !resultat.empty()) resultat += U' ';
    espace = false;
    resultat += p;
  }
  return encoder_utf8(resultat);
}

Proposition interpreter(const std::vector<std::string>& textes,
                        const std::optional<EcartsEmpiles>& ecarts,
                        const BornesGenerales& bornes_generales) {
  return Interpretation(textes, ecarts, bornes_generales).resultat();
}

nlohmann::ordered_json proposition_vers_json(const Proposition& p) {
  nlohmann::ordered_json j;
  j["label"] = p.label;
  j["nominal"] = valeur_vers_json(p.nominal);
  j["mini"] = valeur_vers_json(p.mini);
  j["maxi"] = valeur_vers_json(p.maxi);
  if (p.from_general) j["from_general"] = true;
  if (p.avertissement) j["avertissement"] = *p.avertissement;
  return j;
}

bool est_une_tolerance(std::string_view texte) {
  const std::string compact = lecture::detail::compacter(normaliser(texte));
  const Motifs& m = motifs();
  Groupes r;
  if (m.deux_ecarts.couvre(compact, r)) return !(r[1] == "0" && r[2] == "0");
  return m.plus_moins.couvre(compact) || m.ajustement.couvre(compact) || m.ecart_seul.couvre(compact);
}

namespace lecture::detail {

std::string compacter(std::string_view joint) {
  std::string compact = sans_espaces(joint);
  compte_en_minuscule(compact);
  return compact;
}

std::optional<double> f(std::string_view texte) {
  std::string s;
  s.reserve(texte.size());
  for (char c : texte) {
    if (c == ',')
      s += '.';
    else if (c != ' ')
      s += c;
  }
  return lire_reel(s, FORME_COTE);
}

std::optional<double> signe(std::string_view texte) {
  constexpr std::string_view PLUS_MOINS = "\u00B1";
  std::string s = sans_espaces(normaliser(texte));
  std::string_view reste = s;
  while (reste.substr(0, PLUS_MOINS.size()) == PLUS_MOINS) reste.remove_prefix(PLUS_MOINS.size());
  return f(reste);
}

}  // namespace lecture::detail

}  // namespace dorvane
