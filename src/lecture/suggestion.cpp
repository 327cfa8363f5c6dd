#include "lecture/suggestion.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cmath>

#include "commun/arrondi.hpp"
#include "commun/nombres.hpp"
#include "commun/utf8.hpp"
#include "lecture/iso286.hpp"

namespace dorvane {
namespace {

const std::string NUM = "[0-9]+(?:[.,][0-9]+)?";
const std::string COUNT = "[0-9]{1,3}x";
const std::string PREFIXES = "Ø|□|SØ|SR|R|r|Ch|CH|ch";
const std::string ECART = "[+-]" + NUM + "|0";

// A written deviation agrees with a computed one when they differ by at most half a
// unit of the last decimal written; this margin only absorbs binary rounding.
constexpr double MARGE_BINAIRE = 1e-9;
constexpr int PROFONDEUR_MAX = 2;

struct Motifs {
  // [COUNT] [prefix] NUM fit, then the rest (deviations written inline).
  RE2 ajustement{"(" + COUNT + ")?(" + PREFIXES + ")?(" + NUM +
                 ")(JS|js|[A-Za-z])([0-9]{1,2})(.*)"};
  RE2 ecart_seul{"\\(?([+-]" + NUM + ")\\)?"};
  RE2 deux_ecarts{"\\(?(" + ECART + ")[/;]?(" + ECART + ")\\)?"};
  // A count with a hyphen directly after it: "2- Ø1.30 ±0.05".
  RE2 compte_tiret{"([0-9]{1,3})-\\s*(.+)"};
  RE2 prefixe{"(?:" + PREFIXES + "|M)[0-9].*"};
  // A count in brackets before or after the dimension: "(2X)", "(x2)".
  RE2 compte_entre_parentheses_avant{
      "(\\(\\s*(?:[0-9]{1,3}\\s*[xX]|[xX]\\s*[0-9]{1,3})\\s*\\))\\s*(.+)"};
  RE2 compte_entre_parentheses_apres{
      "(.+?)\\s*(\\(\\s*(?:[0-9]{1,3}\\s*[xX]|[xX]\\s*[0-9]{1,3})\\s*\\))"};
  // A count word: "4 PLCS", "2 TROUS", "3 FORI".
  RE2 compte_mot_avant{
      "(?i)(\\(?[0-9]{1,3}\\s*(?:PLCS|PLC|PLACES|HOLES|TROUS|FORI|BOHRUNGEN|AGUJEROS)\\.?\\)?)\\s+("
      ".+)"};
  RE2 compte_mot_apres{
      "(?i)(.+?)\\s+(\\(?[0-9]{1,3}\\s*(?:PLCS|PLC|PLACES|HOLES|TROUS|FORI|BOHRUNGEN|AGUJEROS)\\.?"
      "\\)?)"};
  // Marks written before a dimension: circled letters and digits, key-characteristic signs.
  RE2 marque{"((?:[\\x{24B6}-\\x{24E9}\\x{2460}-\\x{2473}◇◆△▲▽▼☆★⬦⬥]\\s*){1,2})(.+)"};
  // A square box before an angle is a mark: a square's side is no angle.
  RE2 boite_angle{"(□)\\s*(" + NUM + "\\s*°.*)"};
  RE2 nombre{"(" + NUM + ")"};
  // Both limits written with a tilde between them: "1.29~1.34", "Ø1.67~1.7".
  RE2 plage{"(" + COUNT + ")?(" + PREFIXES + ")?(" + NUM + ")~(" + NUM + ")"};
};

const Motifs& motifs() {
  static const Motifs m;
  return m;
}

std::string_view vue(const re2::StringPiece& p) { return {p.data(), p.size()}; }

bool vides(const Valeur& mini, const Valeur& maxi) {
  return mini == Valeur(std::string()) && maxi == Valeur(std::string());
}

bool limites_vides(const Proposition& p) { return vides(p.mini, p.maxi); }

bool limites_numeriques(const Valeur& mini, const Valeur& maxi) {
  return !std::holds_alternative<std::string>(mini) && !std::holds_alternative<std::string>(maxi);
}

std::string joindre(const std::vector<std::string>& textes) {
  std::string joint;
  for (const std::string& t : textes) {
    const std::string n = normaliser(t);
    if (n.empty()) continue;
    if (!joint.empty()) joint += ' ';
    joint += n;
  }
  return joint;
}

int decimales_ecrites(std::string_view texte) {
  const size_t p = texte.find_first_of(".,");
  if (p == std::string_view::npos) return 0;
  int n = 0;
  for (size_t i = p + 1; i < texte.size() && texte[i] >= '0' && texte[i] <= '9'; ++i) ++n;
  return n;
}

// A deviation in millimetres as the reasons show it: "0", "+0.015", "-0.0065".
std::string ecart_texte(double e) {
  if (e == 0.0) return "0";
  char tampon[32];
  auto [fin, ec] =
      std::to_chars(tampon, tampon + sizeof tampon, std::fabs(e), std::chars_format::fixed, 4);
  std::string s(tampon, fin);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return (e > 0 ? "+" : "-") + s;
}

// A written deviation agrees with ISO 286's to the precision it is written with; a
// written zero must be an exact zero (a zero is written without decimals).
bool concorde(double ecrit, std::string_view texte, double calcule) {
  if (ecrit == 0.0) return std::fabs(calcule) < MARGE_BINAIRE;
  const int k = decimales_ecrites(texte);
  return std::fabs(ecrit - calcule) <= 0.5 * std::pow(10.0, -k) + MARGE_BINAIRE;
}

Raison raison(std::string fr, std::string en, std::string de, std::string es) {
  return {std::move(fr), std::move(en), std::move(de), std::move(es)};
}

// The nominal as text: the proposal's text, or the number as written.
std::string nominal_texte(const Valeur& nominal, std::string_view reste) {
  if (const std::string* s = std::get_if<std::string>(&nominal)) return *s;
  re2::StringPiece n;
  if (RE2::PartialMatch(re2::StringPiece(reste.data(), reste.size()), motifs().nombre, &n))
    return std::string(vue(n));
  return std::string(reste);
}

struct Ecrit {
  double valeur;
  std::string texte;
};

// Rule of the fit written with its deviations ("13,50 h7" over "0" / "-0,018",
// "25 js6 +0,007/-0,007", "Ø10 H7 +0,018"): the written limits when ISO 286
// gives the same deviations to the written precision, a warning when it does not.
std::optional<Suggestion> ajustement_ecrit(const std::string& joint,
                                           const std::optional<EcartsEmpiles>& ecarts,
                                           const std::string& label) {
  const std::string compact = lecture::detail::compacter(joint);
  re2::StringPiece compte, prefixe, num, lettre, degre, reste;
  if (!RE2::FullMatch(compact, motifs().ajustement, &compte, &prefixe, &num, &lettre, &degre,
                      &reste))
    return std::nullopt;
  std::vector<Ecrit> ecrits;
  auto lire = [&ecrits](std::string_view texte) {
    std::optional<double> e = lecture::detail::signe(texte);
    const std::string n = normaliser(texte);
    // An unsigned non-zero deviation is not a deviation (same rule as stacked ones).
    if (!e || (*e != 0.0 && n.front() != '+' && n.front() != '-')) return false;
    ecrits.push_back({*e, n});
    return true;
  };
  re2::StringPiece d1, d2;
  if (ecarts) {
    if (!reste.empty() || !lire(ecarts->first) || !lire(ecarts->second)) return std::nullopt;
  } else if (RE2::FullMatch(reste, motifs().ecart_seul, &d1)) {
    // One written deviation: the other one, zero, goes unwritten.
    lire(vue(d1));
    ecrits.push_back({0.0, "0"});
  } else if (RE2::FullMatch(reste, motifs().deux_ecarts, &d1, &d2) && !(d1 == "0" && d2 == "0")) {
    lire(vue(d1));
    lire(vue(d2));
  } else {
    return std::nullopt;
  }
  if (ecrits.size() != 2) return std::nullopt;
  const std::optional<double> v = lecture::detail::f(vue(num));
  // One or two digits, as the pattern took them.
  const int grade = static_cast<int>(lire_entier(degre, {}).value_or(0));
  if (!v) return std::nullopt;
  const std::optional<std::pair<double, double>> iso = ecarts_iso286(*v, vue(lettre), grade);
  if (!iso) return std::nullopt;  // a fit ISO 286 does not give here cannot be checked

  const Ecrit& bas = ecrits[0].valeur <= ecrits[1].valeur ? ecrits[0] : ecrits[1];
  const Ecrit& haut = ecrits[0].valeur <= ecrits[1].valeur ? ecrits[1] : ecrits[0];
  const std::string ajustement = std::string(vue(lettre)) + std::string(vue(degre));
  std::string nominal = compte.empty() ? "" : std::string(vue(compte)) + " ";
  nominal += std::string(vue(prefixe)) + std::string(vue(num)) + " " + ajustement;
  const std::string ecrit = haut.texte + "/" + bas.texte;
  const std::string norme = ecart_texte(iso->second) + "/" + ecart_texte(iso->first);
  const std::string taille(vue(num));

  if (concorde(bas.valeur, bas.texte, iso->first) && concorde(haut.valeur, haut.texte, iso->second))
    return Suggestion{
        label,
        nominal,
        arrondi(*v + bas.valeur, 4),
        arrondi(*v + haut.valeur, 4),
        false,
        REGLE_AJUSTEMENT_ECARTS,
        raison(
            "Ajustement " + ajustement + " avec ses écarts écrits " + ecrit + " : ISO 286 donne " +
                norme + " pour " + taille + ", concordant ; limites écrites proposées.",
            "Fit " + ajustement + " with its written deviations " + ecrit + ": ISO 286 gives " +
                norme + " for " + taille + ", in agreement; the written limits are proposed.",
            "Passung " + ajustement + " mit den angegebenen Abmaßen " + ecrit +
                ": ISO 286 ergibt " + norme + " für " + taille +
                ", übereinstimmend; die angegebenen Grenzmaße werden vorgeschlagen.",
            "Ajuste " + ajustement + " con sus desviaciones escritas " + ecrit + ": ISO 286 da " +
                norme + " para " + taille + ", coinciden; se proponen los límites escritos.")};
  return Suggestion{
      label,
      nominal,
      std::string(),
      std::string(),
      false,
      REGLE_ECARTS_CONTREDITS,
      raison("Écarts écrits " + ecrit + " en désaccord avec l'ajustement " + ajustement +
                 " : ISO 286 donne " + norme + " pour " + taille +
                 ". Erreur probable du dessin : aucune limite proposée, à vérifier.",
             "Written deviations " + ecrit + " disagree with the fit " + ajustement +
                 ": ISO 286 gives " + norme + " for " + taille +
                 ". Probably a drawing error: no limits proposed, check the drawing.",
             "Angegebene Abmaße " + ecrit + " widersprechen der Passung " + ajustement +
                 ": ISO 286 ergibt " + norme + " für " + taille +
                 ". Vermutlich ein Zeichnungsfehler: keine Grenzmaße vorgeschlagen, bitte prüfen.",
             "Las desviaciones escritas " + ecrit + " no coinciden con el ajuste " + ajustement +
                 ": ISO 286 da " + norme + " para " + taille +
                 ". Probable error del plano: no se proponen límites, hay que verificarlo.")};
}

// Rule of the limits written as a range, "1.29 ~1.34": the lower then the upper.
std::optional<Suggestion> plage_ecrite(const std::string& joint, const std::string& label) {
  re2::StringPiece compte, prefixe, bas, haut;
  if (!RE2::FullMatch(lecture::detail::compacter(joint), motifs().plage, &compte, &prefixe, &bas,
                      &haut))
    return std::nullopt;
  const std::optional<double> mini = lecture::detail::f(vue(bas)),
                              maxi = lecture::detail::f(vue(haut));
  // A range written upside down says nothing sure about which limit is which.
  if (!mini || !maxi || *mini >= *maxi) return std::nullopt;
  const std::string texte = std::string(vue(bas)) + " ~ " + std::string(vue(haut));
  return Suggestion{
      label,
      joint,
      *mini,
      *maxi,
      false,
      REGLE_PLAGE,
      raison(
          "Limites écrites en plage " + texte +
              " : la plus petite en mini, la plus grande en maxi.",
          "Limits written as the range " + texte + ": the smaller as lower, the larger as upper.",
          "Grenzmaße als Bereich " + texte + " angegeben: das kleinere unten, das größere oben.",
          "Límites escritos como intervalo " + texte +
              ": el menor como mínimo, el mayor como máximo.")};
}

// The title block's table applied where the rules take the general tolerance:
// the interpretation's own call for a general tolerance says which value and kind.
std::optional<Suggestion> par_table(const std::vector<std::string>& textes,
                                    const std::optional<EcartsEmpiles>& ecarts,
                                    const Proposition& proposition,
                                    const std::optional<ToleranceLue>& tolerance) {
  if (!tolerance || (tolerance->genre != "plages" && tolerance->genre != "decimales"))
    return std::nullopt;
  std::optional<std::pair<double, std::string>> appel;
  const BornesGenerales sonde = [&appel](double v, std::string_view genre) {
    appel = std::pair(v, std::string(genre));
    return std::optional<std::pair<double, double>>();
  };
  interpreter(textes, ecarts, sonde);
  if (!appel) return std::nullopt;
  const auto& [v, genre] = *appel;
  // The decimals of the number the rules read: the first number of that value.
  int decimales = 0;
  const std::string joint = joindre(textes);
  re2::StringPiece entree(joint), n;
  while (RE2::FindAndConsume(&entree, motifs().nombre, &n))
    if (lecture::detail::f(vue(n)) == v) {
      decimales = decimales_ecrites(vue(n));
      break;
    }
  const std::optional<LigneTolerance> ligne = ligne_lue(*tolerance, v, genre, decimales);
  const std::optional<std::pair<double, double>> b = bornes_lues(*tolerance, v, genre, decimales);
  if (!ligne || !b || (genre != "angle" && b->first < 0.0)) return std::nullopt;
  std::string rang;
  if (ligne->angle)
    rang = "angles";
  else if (ligne->decimales)
    rang = std::to_string(*ligne->decimales) + " déc.";
  else
    rang = (ligne->de ? ecart_texte(*ligne->de).substr(1) + " – " : "≤ ") +
           ecart_texte(*ligne->a).substr(*ligne->a == 0.0 ? 0 : 1);
  std::string rang_en = rang, rang_de = rang, rang_es = rang;
  if (ligne->decimales && !ligne->angle) {
    rang_en = std::to_string(*ligne->decimales) + " decimals";
    rang_de = std::to_string(*ligne->decimales) + " Dezimalstellen";
    rang_es = std::to_string(*ligne->decimales) + " decimales";
  } else if (ligne->angle) {
    rang_de = "Winkel";
    rang_es = "ángulos";
  }
  const std::string ecart = "±" + ecart_texte(ligne->plus).substr(1);
  return Suggestion{
      proposition.label,
      proposition.nominal,
      b->first,
      b->second,
      true,
      REGLE_TOLERANCE_LUE,
      raison("Tolérance générale lue dans le cartouche : " + rang + " " + ecart + ".",
             "General tolerance read in the title block: " + rang_en + " " + ecart + ".",
             "Allgemeintoleranz aus dem Schriftfeld: " + rang_de + " " + ecart + ".",
             "Tolerancia general leída en el cajetín: " + rang_es + " " + ecart + ".")};
}

// What the texts of a dimension give once a count or a mark is set aside: the
// rules' own limits, else a fit with its deviations, else the title block's table.
struct Lecture {
  Valeur nominal;
  Valeur mini, maxi;
  bool from_general = false;
  bool tolerance_propre = false;  // limits from the dimension's own tolerance
  std::optional<Raison> raison;   // of the inner suggestion, when one gave the limits
};

class Suggerer {
 public:
  Suggerer(const std::optional<EcartsEmpiles>& ecarts, const InterpreterTextes& interp,
           const std::optional<ToleranceLue>& tolerance)
      : ecarts_(ecarts), interp_(interp), tolerance_(tolerance) {}

  std::optional<Lecture> lire(const std::string& texte, int profondeur) const {
    const std::vector<std::string> textes{texte};
    const Proposition p = interp_(textes, ecarts_);
    if (!limites_vides(p))
      return Lecture{p.nominal, p.mini, p.maxi, p.from_general, !p.from_general, {}};
    std::optional<Suggestion> s = suggestion(textes, p, profondeur);
    if (!s || s->regle == REGLE_ECARTS_CONTREDITS) return std::nullopt;
    return Lecture{s->nominal, s->mini, s->maxi, s->from_general, !s->from_general, s->raison};
  }

  std::optional<Suggestion> suggestion(const std::vector<std::string>& textes,
                                       const Proposition& proposition, int profondeur) const {
    const std::string joint = joindre(textes);
    if (limites_vides(proposition)) {
      if (auto s = ajustement_ecrit(joint, ecarts_, proposition.label)) return s;
      if (!ecarts_)
        if (auto s = plage_ecrite(joint, proposition.label)) return s;
      if (profondeur < PROFONDEUR_MAX) {
        if (auto s = marque(joint, proposition, profondeur)) return s;
        if (auto s = compte(joint, proposition, profondeur)) return s;
      }
    }
    return par_table(textes, ecarts_, proposition, tolerance_);
  }

 private:
  std::optional<Suggestion> marque(const std::string& joint, const Proposition& proposition,
                                   int profondeur) const {
    re2::StringPiece signe, reste;
    bool angle = false;
    if (RE2::FullMatch(joint, motifs().boite_angle, &signe, &reste))
      angle = true;
    else if (!RE2::FullMatch(joint, motifs().marque, &signe, &reste))
      return std::nullopt;
    const std::string texte(vue(reste));
    std::optional<Lecture> l = lire(texte, profondeur + 1);
    // Only a dimension with its own tolerance: the mark could otherwise be anything.
    if (!l || !l->tolerance_propre || !limites_numeriques(l->mini, l->maxi)) return std::nullopt;
    if (angle && lecture::detail::compacter(texte).find("\u00B0") == std::string::npos)
      return std::nullopt;
    const std::string m = sans_espaces_autour(vue(signe));
    return Suggestion{
        proposition.label,
        l->nominal,
        l->mini,
        l->maxi,
        l->from_general,
        REGLE_MARQUE,
        raison(
            "Marque « " + m + " » devant la cote, gardée dans le libellé : limites de la cote " +
                texte + ".",
            "Mark \"" + m + "\" before the dimension, kept in the label: limits of the dimension " +
                texte + ".",
            "Kennzeichen „" + m +
                "“ vor dem Maß, in der Bezeichnung behalten: Grenzmaße des Maßes " + texte + ".",
            "Marca «" + m + "» delante de la cota, conservada en la etiqueta: límites de la cota " +
                texte + ".")};
  }

  std::optional<Suggestion> compte(const std::string& joint, const Proposition& proposition,
                                   int profondeur) const {
    re2::StringPiece a, b;
    std::string nombre, texte;
    bool avant = true, tiret = false;
    const Motifs& m = motifs();
    if (RE2::FullMatch(joint, m.compte_tiret, &a, &b)) {
      nombre = std::string(vue(a)) + "-";
      texte = std::string(vue(b));
      tiret = true;
    } else if (RE2::FullMatch(joint, m.compte_entre_parentheses_avant, &a, &b) ||
               RE2::FullMatch(joint, m.compte_mot_avant, &a, &b)) {
      nombre = std::string(vue(a));
      texte = std::string(vue(b));
    } else if (RE2::FullMatch(joint, m.compte_entre_parentheses_apres, &a, &b) ||
               RE2::FullMatch(joint, m.compte_mot_apres, &a, &b)) {
      texte = std::string(vue(a));
      nombre = std::string(vue(b));
      avant = false;
    } else {
      return std::nullopt;
    }
    std::optional<Lecture> l = lire(texte, profondeur + 1);
    if (!l || vides(l->mini, l->maxi)) return std::nullopt;
    // A hyphen after a number is a count only before a prefix or before a number
    // with its own tolerance; otherwise it may well be a minus sign.
    if (tiret && !RE2::FullMatch(lecture::detail::compacter(texte), m.prefixe) &&
        !l->tolerance_propre)
      return std::nullopt;
    const std::string nom = nominal_texte(l->nominal, texte);
    return Suggestion{
        proposition.label,
        avant ? nombre + " " + nom : nom + " " + nombre,
        l->mini,
        l->maxi,
        l->from_general,
        REGLE_COMPTE,
        raison(
            "Nombre de répétitions « " + nombre + " » mis à part : limites de la cote " + texte +
                ".",
            "Repeat count \"" + nombre + "\" set aside: limits of the dimension " + texte + ".",
            "Anzahl „" + nombre + "“ abgetrennt: Grenzmaße des Maßes " + texte + ".",
            "Número de repeticiones «" + nombre + "» aparte: límites de la cota " + texte + ".")};
  }

  const std::optional<EcartsEmpiles>& ecarts_;
  const InterpreterTextes& interp_;
  const std::optional<ToleranceLue>& tolerance_;
};

}  // namespace

std::optional<Suggestion> suggerer(const std::vector<std::string>& textes,
                                   const std::optional<EcartsEmpiles>& ecarts,
                                   const Proposition& proposition, const InterpreterTextes& interp,
                                   const std::optional<ToleranceLue>& tolerance) {
  if (!limites_vides(proposition) && !proposition.from_general) return std::nullopt;
  std::optional<Suggestion> s =
      Suggerer(ecarts, interp, tolerance).suggestion(textes, proposition, 0);
  // Nothing more than the proposal already holds is no suggestion.
  if (s && s->regle != REGLE_ECARTS_CONTREDITS && s->mini == proposition.mini &&
      s->maxi == proposition.maxi)
    return std::nullopt;
  return s;
}

nlohmann::ordered_json suggestion_vers_json(const Suggestion& s) {
  // The same members as a proposal's, in the same order and kinds.
  nlohmann::ordered_json j =
      proposition_vers_json({s.label, s.nominal, s.mini, s.maxi, s.from_general, std::nullopt});
  j["regle"] = s.regle;
  j["raison"] = {
      {"fr", s.raison.fr}, {"en", s.raison.en}, {"de", s.raison.de}, {"es", s.raison.es}};
  return j;
}

}  // namespace dorvane
