/*
 * Reads the general tolerance from a page's tokens, turns it into JSON and back, and computes
 * limits from it. Upright tokens are first grouped into text rows, then four searches run over the
 * rows in a fixed order and the first that succeeds gives the answer. Matches are views into a
 * row's text, which is how a match is traced back to the tokens it covers and so to the quoted
 * texts and bounding box. A search gives up entirely on contradictory rows rather than keep part
 * of them. The record that comes back as JSON is checked again before a row is picked for a value.
 */
#include "lecture/tolerance_lue.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"
#include "lecture/interpretation.hpp"

namespace dorvane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Title blocks are printed upright; a token turned by more than this is not read.
constexpr double ANGLE_MAX_CARTOUCHE = 3.0;
// Two tokens share a row when their heights overlap by this share of the smaller.
constexpr double RECOUVREMENT_LIGNE = 0.5;
// Rows looked back over when placing a token (rows near a token are few).
constexpr size_t LIGNES_VOISINES = 8;
// An angle row belongs to a table printed at most this far from it (points).
constexpr double PORTEE_LIGNE_ANGLE = 60.0;
// A decimal-place symbol holds at most this many X after its point.
constexpr int DECIMALES_MAX = 4;

// Holds exactly one capture group, so each use in a pattern adds one output argument, in the order
// of use. The number is unsigned, accepts a point or a comma, and needs a digit before the
// separator.
const std::string NOMBRE = "([0-9]+(?:[.,][0-9]+)?)";

struct Motifs {
  // The class is captured either as a word or as a letter, never both, and the geometric letter
  // only follows a class letter ("mK", "m-K"). The closing boundary keeps the first letter of a
  // longer word from passing for a class: "ISO 2768 consult" does not read as c.
  RE2 iso2768{
      "(?i)(?:DIN\\s+)?(?:EN\\s+)?ISO\\s*2768(?:\\s*-\\s*1)?\\s*[-:]?\\s*"
      "(?:(very\\s+coarse|tr[eè]s\\s+grossier|sehr\\s+grob|fine|medium|coarse|fin|moyen|"
      "grossier|fein|mittel|grob)|([fmcv])\\s*-?\\s*([HKL])?)(?:\\b|$)"};
  // The label and the ± must be adjacent but for a colon and spaces, so a deviation elsewhere on
  // the row is not taken for the general one.
  RE2 ecart_general{
      "(?i)(?:general\\s+tolerances?|tol[ée]rances?\\s+g[ée]n[ée]rales?|allgemeintoleranz(?:en)?|"
      "tolerancias?\\s+generales?)\\s*:?\\s*±\\s*" +
      NOMBRE};
  // A range and its deviation: "0.5 - 6 ±0.1", "6.36 to 38.10 +/- 0.08".
  RE2 plage{"(?i)" + NOMBRE + "\\s*(?:mm)?\\s*(?:-|~|to|à|bis|hasta|\\.\\.\\.?)\\s*" + NOMBRE +
            "\\s*(?:mm)?\\s*:?\\s*±\\s*" + NOMBRE};
  // An upper bound only: "< 20 ±0.05", "up to 6 ±0.1".
  RE2 jusqua{"(?i)(<|≤|up\\s+to|jusqu'à|bis)\\s*" + NOMBRE + "\\s*(?:mm)?\\s*:?\\s*±\\s*" + NOMBRE};
  // A decimal-place row: ".X ±0.35", "X.XX ±0.05", "X.° ±3°".
  RE2 decimales{"(?:^|\\s)(?:[X0]?\\.(X{1," + std::to_string(DECIMALES_MAX) +
                "})|(X)\\.)(°)?\\s*±\\s*" + NOMBRE + "\\s*(°)?"};
  // The degree unit is mandatory after the number, so a row that speaks of angles but gives a
  // deviation without degrees is not matched.
  RE2 angle{"(?i)(?:angular|angles?|angulaires?|winkel)\\s*:?\\s*±\\s*" + NOMBRE +
            "\\s*(?:°|degrees?|deg)"};
};

// Compiling the patterns is costly, so it happens once, on the first call, and later calls return
// the same object.
const Motifs& motifs() {
  static const Motifs m;
  return m;
}

// Text that yields no value becomes 0.0. Callers only pass what a NOMBRE group captured.
double nombre(const re2::StringPiece& texte) {
  return lecture::detail::f(std::string_view(texte.data(), texte.size())).value_or(0.0);
}

// One printed row: its tokens left to right and their normalised texts joined by
// spaces, with where each token starts in that text.
struct Ligne {
  // The pointers refer to the vector given to chercher_tolerance_lue, which must outlive the rows
  // and anything found in them.
  std::vector<const Jeton*> jetons;
  std::vector<size_t> debuts;
  std::string texte;
  double y0 = 0.0, y1 = 0.0;
};

// Tokens are taken by increasing vertical centre and placed in the nearest recent row that they
// overlap enough, or open a new one. Text and start offsets are built only once the rows are
// complete, because tokens arrive in height order and not from left to right.
std::vector<Ligne> lignes_du_cartouche(const std::vector<Jeton>& jetons) {
  std::vector<const Jeton*> droits;
  for (const Jeton& j : jetons)
    if (std::fabs(j.a) <= ANGLE_MAX_CARTOUCHE && !j.text.empty()) droits.push_back(&j);
  // Comparing the sum of top and bottom orders by centre without the division by two.
  std::sort(droits.begin(), droits.end(), [](const Jeton* p, const Jeton* q) {
    return p->bbox[1] + p->bbox[3] < q->bbox[1] + q->bbox[3];
  });
  std::vector<Ligne> lignes;
  for (const Jeton* j : droits) {
    const double h = j->bbox[3] - j->bbox[1];
    Ligne* choisie = nullptr;
    // Walks backwards over the last rows only: with 10 rows, k goes from 9 down to 2.
    for (size_t k = lignes.size(); k-- > 0 && lignes.size() - k <= LIGNES_VOISINES;) {
      Ligne& l = lignes[k];
      const double commun = std::min(l.y1, j->bbox[3]) - std::max(l.y0, j->bbox[1]);
      // With a token 8 high and a row 10 high, an overlap of 4 is enough (0.5 * 8). The test for a
      // positive overlap matters for boxes of zero height, whose threshold would be 0.
      if (commun > 0.0 && commun >= RECOUVREMENT_LIGNE * std::min(h, l.y1 - l.y0)) {
        choisie = &l;
        break;
      }
    }
    if (!choisie) {
      // The row keeps the height of its first token while others are being placed; it is widened
      // only in the later loop. Otherwise a chain of slightly shifted tokens could stretch a row
      // over its neighbours.
      lignes.push_back({{}, {}, {}, j->bbox[1], j->bbox[3]});
      choisie = &lignes.back();
    }
    choisie->jetons.push_back(j);
  }
  for (Ligne& l : lignes) {
    std::sort(l.jetons.begin(), l.jetons.end(),
              [](const Jeton* p, const Jeton* q) { return p->bbox[0] < q->bbox[0]; });
    for (const Jeton* j : l.jetons) {
      if (!l.texte.empty()) l.texte += ' ';
      // Recorded after the space is added, so the start of the next token minus one is the end of
      // this one; couvrir depends on this.
      l.debuts.push_back(l.texte.size());
      l.texte += normaliser(j->text);
      l.y0 = std::min(l.y0, j->bbox[1]);
      l.y1 = std::max(l.y1, j->bbox[3]);
    }
  }
  return lignes;
}

// A statement and the tokens it was read from.
struct Trouve {
  ToleranceLue tolerance;
  std::vector<const Jeton*> jetons;
};

// Adds the tokens of `ligne` that the text [debut, fin) covers.
void couvrir(const Ligne& ligne, size_t debut, size_t fin, std::vector<const Jeton*>& jetons) {
  for (size_t i = 0; i < ligne.jetons.size(); ++i) {
    const size_t d = ligne.debuts[i];
    const size_t f = i + 1 < ligne.jetons.size() ? ligne.debuts[i + 1] - 1 : ligne.texte.size();
    // Both intervals are half-open, so a token that merely touches the match is left out. Two
    // matches can share a token, hence the search for one already present.
    if (d < fin && f > debut &&
        std::find(jetons.begin(), jetons.end(), ligne.jetons[i]) == jetons.end())
      jetons.push_back(ligne.jetons[i]);
  }
}

// `piece` must be a view into this row's own text, as RE2 captures are. An optional group that
// took no part in the match has no such position, so callers pass only groups that matched.
size_t position(const Ligne& ligne, const re2::StringPiece& piece) {
  return static_cast<size_t>(piece.data() - ligne.texte.data());
}

// Serves to compare the deviations printed on a row with those a pattern managed to read.
// Advancing by one byte is enough, since the second byte of ± in UTF-8 cannot begin another.
size_t nombre_de_plus_moins(std::string_view texte) {
  constexpr std::string_view PLUS_MOINS = "\u00B1";
  size_t n = 0;
  for (size_t p = texte.find(PLUS_MOINS); p != std::string_view::npos;
       p = texte.find(PLUS_MOINS, p + 1))
    ++n;
  return n;
}

// Relies on the word being one that the iso2768 pattern accepts: whatever matches no prefix here
// is coarse, grossier or grob, hence "c".
std::string classe_du_mot(std::string_view mot) {
  const std::string m = majuscules(mot);
  if (m.starts_with("VERY") || m.starts_with("TR") || m.starts_with("SEHR")) return "v";
  if (m.starts_with("F")) return "f";
  if (m.starts_with("ME") || m.starts_with("MO") || m.starts_with("MI")) return "m";
  return "c";
}

// A class may be printed several times if the readings are equal; the tokens of each are then
// gathered under one result.
std::optional<Trouve> classe_iso2768(const std::vector<Ligne>& lignes) {
  std::optional<Trouve> trouve;
  for (const Ligne& l : lignes) {
    if (l.texte.find("2768") == std::string::npos) continue;
    re2::StringPiece entree(l.texte), mot, lettre, geo;
    while (true) {
      re2::StringPiece avant = entree;
      if (!RE2::FindAndConsume(&entree, motifs().iso2768, &mot, &lettre, &geo)) break;
      ToleranceLue t;
      t.genre = "iso2768";
      // Setting bit 0x20 lowers an ASCII letter, so "M" and "m" give the same class.
      t.classe = !lettre.empty() ? std::string(1, static_cast<char>(lettre[0] | 0x20))
                                 : classe_du_mot(std::string_view(mot.data(), mot.size()));
      t.classe_geometrique = std::string(geo.data(), geo.size());
      // Two different classes on one page: not ours to choose.
      if (trouve && trouve->tolerance != t) return std::nullopt;
      if (!trouve) trouve = Trouve{t, {}};
      const size_t fin = position(l, entree);
      const std::string_view lu(l.texte.data(), fin);
      // The captures do not tell where the match began, so the start is sought backwards from its
      // end. In "ISO 2768-mK", "2768" is found at 4 and "ISO" at 0. When "ISO" is not found, rfind
      // gives npos, the largest size_t, and min keeps the position of "2768".
      size_t debut = lu.rfind("2768");
      debut = std::min(debut, lu.rfind("ISO", debut));
      if (debut >= 4 && lu.substr(debut - 4, 4) == "DIN ") debut -= 4;
      // Never goes back before the point where this search started, which belongs to an earlier
      // match.
      debut = std::max(debut, position(l, avant));
      couvrir(l, debut, fin, trouve->jetons);
    }
  }
  return trouve;
}

// Rows with several ± are passed over, since the label would not say which deviation it governs.
// The same value may be repeated on other rows, but two different values cancel the result.
std::optional<Trouve> ecart_general(const std::vector<Ligne>& lignes) {
  std::optional<Trouve> trouve;
  for (const Ligne& l : lignes) {
    if (nombre_de_plus_moins(l.texte) != 1) continue;
    re2::StringPiece t;
    if (!RE2::PartialMatch(l.texte, motifs().ecart_general, &t)) continue;
    const double v = nombre(t);
    if (trouve && *trouve->tolerance.plus != v) return std::nullopt;
    if (!trouve) {
      ToleranceLue r;
      r.genre = "custom";
      r.plus = v;
      r.moins = v;
      trouve = Trouve{r, {}};
    }
    couvrir(l, 0, position(l, t) + t.size(), trouve->jetons);
  }
  return trouve;
}

// Adds the angle row printed near a table; false when that row is not readable.
bool ajouter_angle(const std::vector<Ligne>& lignes, double y0, double y1, Trouve& table) {
  // Only the first matching row within reach counts. For a table from 100 to 140, rows that end
  // before 40 or start after 200 are ignored. Finding none is also a success: the angle row is
  // optional.
  for (const Ligne& l : lignes) {
    if (l.y1 < y0 - PORTEE_LIGNE_ANGLE || l.y0 > y1 + PORTEE_LIGNE_ANGLE) continue;
    re2::StringPiece t;
    if (!RE2::PartialMatch(l.texte, motifs().angle, &t)) continue;
    if (nombre_de_plus_moins(l.texte) != 1) return false;
    const double v = nombre(t);
    LigneTolerance ligne;
    ligne.angle = true;
    ligne.plus = ligne.moins = v;
    table.tolerance.lignes.push_back(ligne);
    couvrir(l, 0, l.texte.size(), table.jetons);
    return true;
  }
  return true;
}

// Each row is consumed from left to right, one range and deviation at a time, then the collected
// ranges are sorted and checked for overlap. One doubtful row drops the whole table.
std::optional<Trouve> table_par_plages(const std::vector<Ligne>& lignes) {
  Trouve table;
  table.tolerance.genre = "plages";
  // An inverted interval, so the first row that is read sets both ends.
  double y0 = 1e300, y1 = -1e300;
  for (const Ligne& l : lignes) {
    const size_t ecarts = nombre_de_plus_moins(l.texte);
    if (ecarts == 0) continue;
    re2::StringPiece entree(l.texte);
    size_t lus = 0;
    while (true) {
      re2::StringPiece reste = entree, de, a, t, signe;
      LigneTolerance ligne;
      size_t debut = 0;
      // The full range is tried first because "bis" appears in both patterns: "0.5 bis 6 ±0.1"
      // would otherwise lose its lower bound.
      if (RE2::FindAndConsume(&reste, motifs().plage, &de, &a, &t)) {
        ligne.de = nombre(de);
        debut = position(l, de);
      } else {
        reste = entree;
        if (!RE2::FindAndConsume(&reste, motifs().jusqua, &signe, &a, &t)) break;
        ligne.borne_exclue = signe == "<";
        debut = position(l, signe);
      }
      ligne.a = nombre(a);
      ligne.plus = ligne.moins = nombre(t);
      table.tolerance.lignes.push_back(ligne);
      couvrir(l, debut, position(l, reste), table.jetons);
      entree = reste;
      ++lus;
    }
    // A row with deviations but no range, such as the angle row, is not part of the table and does
    // not extend its height.
    if (lus == 0) continue;
    // More deviations than ranges on a row: a table of several columns, whose
    // applicable column is marked in a way the text does not carry.
    if (ecarts != lus) return std::nullopt;
    y0 = std::min(y0, l.y0);
    y1 = std::max(y1, l.y1);
  }
  std::vector<LigneTolerance>& rangs = table.tolerance.lignes;
  if (rangs.empty()) return std::nullopt;
  std::stable_sort(rangs.begin(), rangs.end(),
                   [](const LigneTolerance& p, const LigneTolerance& q) { return *p.a < *q.a; });
  for (size_t i = 0; i < rangs.size(); ++i) {
    if (rangs[i].de && *rangs[i].de >= *rangs[i].a) return std::nullopt;
    // Only the smallest range may lack a lower bound. Touching ranges such as 0.5 - 6 and 6 - 30
    // are accepted, and so are gaps; 5 - 30 after 0.5 - 6 is an overlap.
    if (i > 0 && (!rangs[i].de || *rangs[i].de < *rangs[i - 1].a)) return std::nullopt;
  }
  // Has to come after the sort and the checks, which dereference `a`: an angle row has no upper
  // bound.
  if (!ajouter_angle(lignes, y0, y1, table)) return std::nullopt;
  return table;
}

std::optional<Trouve> table_par_decimales(const std::vector<Ligne>& lignes) {
  Trouve table;
  table.tolerance.genre = "decimales";
  bool lineaire = false;
  for (const Ligne& l : lignes) {
    if (l.texte.find('X') == std::string::npos) continue;
    re2::StringPiece entree(l.texte);
    while (true) {
      re2::StringPiece avant = entree, x, zero, degre, t, degre_apres;
      // A match also swallows the spaces after it, so the next search relies on `^` matching at
      // the start of what remains. In ".X ±0.35 .XX ±0.05" the second search starts right at
      // ".XX".
      if (!RE2::FindAndConsume(&entree, motifs().decimales, &x, &zero, &degre, &t, &degre_apres))
        break;
      LigneTolerance ligne;
      // Counts the X after the point: ".XX" gives 2, while "X." fills the other group and gives 0.
      ligne.decimales = zero.empty() ? static_cast<int>(x.size()) : 0;
      ligne.angle = !degre.empty();
      // "X.° ±3" or ".X ±3°": the units of the row contradict each other.
      if (ligne.angle != !degre_apres.empty()) return std::nullopt;
      ligne.plus = ligne.moins = nombre(t);
      // Linear and angular rows are compared separately, so ".X" and ".X°" can coexist. A repeated
      // row cancels the table even with the same deviation.
      for (const LigneTolerance& autre : table.tolerance.lignes)
        if (autre.angle == ligne.angle && autre.decimales == ligne.decimales) return std::nullopt;
      lineaire = lineaire || !ligne.angle;
      table.tolerance.lignes.push_back(ligne);
      couvrir(l, position(l, avant), position(l, entree), table.jetons);
    }
  }
  // Angle rows alone do not make a table.
  if (!lineaire) return std::nullopt;
  std::stable_sort(table.tolerance.lignes.begin(), table.tolerance.lignes.end(),
                   [](const LigneTolerance& p, const LigneTolerance& q) {
                     // false sorts before true, so linear rows come first, then angles, each by
                     // number of decimals.
                     return std::pair(p.angle, *p.decimales) < std::pair(q.angle, *q.decimales);
                   });
  return table;
}

// The tokens stay in the order they were covered: rows top to bottom, each left to right.
ToleranceLue avec_origine(Trouve trouve) {
  ToleranceLue& t = trouve.tolerance;
  // An inverted box that the first token replaces. The caller makes sure there is at least one
  // token.
  t.bbox = {1e300, 1e300, -1e300, -1e300};
  for (const Jeton* j : trouve.jetons) {
    t.textes.push_back(j->text);
    t.bbox = {std::min(t.bbox[0], j->bbox[0]), std::min(t.bbox[1], j->bbox[1]),
              std::max(t.bbox[2], j->bbox[2]), std::max(t.bbox[3], j->bbox[3])};
  }
  for (double& b : t.bbox) b = arrondi(b, 2);
  // `t` refers to a member of the parameter, so without the move the return would copy it.
  return std::move(t);
}

std::optional<double> nombre_json(const json& objet, const char* cle) {
  auto it = objet.find(cle);
  if (it == objet.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

bool booleen_json(const json& objet, const char* cle) {
  auto it = objet.find(cle);
  return it != objet.end() && it->is_boolean() && it->get<bool>();
}

std::string texte_json(const json& objet, const char* cle) {
  auto it = objet.find(cle);
  return it != objet.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The lower bound is included here. A size of 6 thus fits both 0.5 - 6 and 6 - 30, and ligne_lue
// settles it by taking the first row; after "< 20", the size 20 goes to the next one.
bool dans_la_plage(const LigneTolerance& ligne, double v) {
  if (ligne.de && v < *ligne.de) return false;
  if (!ligne.a) return true;
  return ligne.borne_exclue ? v < *ligne.a : v <= *ligne.a;
}

}  // namespace

// A search that finds nothing and one that meets a contradiction both return nullopt, and the next
// is tried. Texts and box are copied out of the tokens before returning, so the result holds no
// pointer to them.
std::optional<ToleranceLue> chercher_tolerance_lue(const std::vector<Jeton>& jetons) {
  const std::vector<Ligne> lignes = lignes_du_cartouche(jetons);
  // A class named by the standard is the plainest statement; a table is read only
  // when no class is printed.
  for (auto chercher : {classe_iso2768, table_par_plages, table_par_decimales, ecart_general})
    if (std::optional<Trouve> t = chercher(lignes); t && !t->jetons.empty())
      return avec_origine(std::move(*t));
  return std::nullopt;
}

ordered_json tolerance_lue_vers_json(const ToleranceLue& t) {
  ordered_json j;
  j["genre"] = t.genre;
  if (t.genre == "iso2768") {
    j["classe"] = t.classe;
    j["classe_geometrique"] = t.classe_geometrique;
  } else if (t.genre == "custom") {
    j["tol_plus"] = t.plus.value_or(0.0);
    j["tol_minus"] = t.moins.value_or(0.0);
  } else {
    ordered_json lignes = ordered_json::array();
    for (const LigneTolerance& l : t.lignes) {
      // Absent bounds and false flags are left out, and the reader turns a missing member back
      // into the same state. The two deviations are written in each row because the reader
      // requires them.
      ordered_json r;
      if (l.angle) r["angle"] = true;
      if (l.decimales) r["decimales"] = *l.decimales;
      if (l.de) r["de"] = *l.de;
      if (l.a) r["a"] = *l.a;
      if (l.borne_exclue) r["borne_exclue"] = true;
      r["plus"] = l.plus;
      r["moins"] = l.moins;
      lignes.push_back(std::move(r));
    }
    j["lignes"] = std::move(lignes);
  }
  j["textes"] = t.textes;
  j["bbox"] = t.bbox;
  return j;
}

// Not a full inverse of tolerance_lue_vers_json: the geometric class, the texts and the box are
// not restored. In a table, one malformed row rejects the whole record.
std::optional<ToleranceLue> tolerance_lue_depuis_json(const json& valeur) {
  if (!valeur.is_object()) return std::nullopt;
  ToleranceLue t;
  t.genre = texte_json(valeur, "genre");
  if (t.genre == "iso2768") {
    t.classe = texte_json(valeur, "classe");
    return t;
  }
  if (t.genre == "custom") {
    t.plus = nombre_json(valeur, "tol_plus");
    t.moins = nombre_json(valeur, "tol_minus");
    return t;
  }
  if (t.genre != "plages" && t.genre != "decimales") return std::nullopt;
  auto lignes = valeur.find("lignes");
  if (lignes == valeur.end() || !lignes->is_array()) return std::nullopt;
  for (const json& r : *lignes) {
    if (!r.is_object()) return std::nullopt;
    LigneTolerance l;
    l.angle = booleen_json(r, "angle");
    l.borne_exclue = booleen_json(r, "borne_exclue");
    l.de = nombre_json(r, "de");
    l.a = nombre_json(r, "a");
    if (std::optional<double> d = nombre_json(r, "decimales")) l.decimales = static_cast<int>(*d);
    const std::optional<double> plus = nombre_json(r, "plus"), moins = nombre_json(r, "moins");
    if (!plus || !moins) return std::nullopt;
    // bornes_lues subtracts `moins`, so a deviation sent as -0.1 has to become 0.1 or the lower
    // limit would rise above the nominal.
    l.plus = std::fabs(*plus);
    l.moins = std::fabs(*moins);
    if (t.genre == "decimales" && !l.decimales) return std::nullopt;
    t.lignes.push_back(l);
  }
  return t;
}

// The first suitable row wins, in stored order; rows from JSON are not sorted again. A decimal
// table ignores `v` and needs the exact number of places, while a range table ignores `decimales`.
// Any genre but "angle" uses the linear rows.
std::optional<LigneTolerance> ligne_lue(const ToleranceLue& t, double v, std::string_view genre,
                                        int decimales) {
  const bool angle = genre == "angle";
  for (const LigneTolerance& l : t.lignes) {
    if (l.angle != angle) continue;
    if (t.genre == "decimales" && l.decimales == decimales) return l;
    // An angle row of a range table applies to every angle.
    if (t.genre == "plages" && (angle || dans_la_plage(l, v))) return l;
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> bornes_lues(const ToleranceLue& t, double v,
                                                     std::string_view genre, int decimales) {
  const std::optional<LigneTolerance> l = ligne_lue(t, v, genre, decimales);
  if (!l) return std::nullopt;
  // For 12.5 with a row of ±0.35, the limits are 12.15 and 12.85.
  return std::pair{arrondi(v - l->moins, 4), arrondi(v + l->plus, 4)};
}

}  // namespace dorvane
