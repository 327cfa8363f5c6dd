/*
 * Rebuilds a dimension from the separate text tokens of a drawing, starting from a point, a token
 * or a zone. A pivot token is chosen first, then ligne_de gathers the tokens aligned with it, and
 * apres_la_ligne looks past the line's end for either a pair of deviations or a continuation.
 * choisir merges these into the list of tokens used, from which the texts, identifiers and,
 * outside zone selection, the frame are drawn. The tokens are never modified: the steps exchange
 * indices into the same vector, so its order must not change during an assembly.
 */
#include "lecture/assemblage.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"

namespace dorvane {
namespace {

using lecture::detail::Ligne;

// fmod keeps the sign of its first argument, so a negative remainder is moved up by m: -30 modulo
// 360 gives 330. m must be positive.
double modulo_positif(double a, double m) {
  double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}

std::vector<std::size_t> tous(const std::vector<Jeton>& mots) {
  std::vector<std::size_t> indices(mots.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  return indices;
}

// Turns a list of indices into flags, so that membership tests inside loops need no search. Each
// index must be below n.
std::vector<bool> marques(std::size_t n, const std::vector<std::size_t>& indices) {
  std::vector<bool> dedans(n, false);
  for (std::size_t i : indices) dedans[i] = true;
  return dedans;
}

bool contient(const std::vector<std::size_t>& indices, std::size_t i) {
  return std::find(indices.begin(), indices.end(), i) != indices.end();
}

// A token that may follow the line: its index in the token vector, and its signed offset across
// the line from the line's mean level.
struct Proche {
  std::size_t i;
  double dp;
};

// The dimension's tokens (line then continuation) and every token used (those,
// then the upper and lower deviation).
struct Choix {
  std::vector<std::size_t> cote;
  std::vector<std::size_t> utilises;
};

// The pair and the continuation never occur together, since apres_la_ligne returns before filling
// the continuation once it has a pair. The deviations go only into utilises: they count for the
// frame and the identifiers, but not among the dimension's texts.
Choix choisir(const lecture::detail::LigneDeCote& ligne, const lecture::detail::Suite& suite) {
  Choix choix;
  choix.cote = ligne.membres;
  choix.cote.insert(choix.cote.end(), suite.continuation.begin(), suite.continuation.end());
  choix.utilises = choix.cote;
  if (suite.paire) {
    choix.utilises.push_back(suite.paire->first);
    choix.utilises.push_back(suite.paire->second);
  }
  return choix;
}

std::optional<std::pair<std::string, std::string>> ecarts_de(const std::vector<Jeton>& mots,
                                                             const lecture::detail::Suite& suite) {
  if (!suite.paire) return std::nullopt;
  return std::make_pair(mots[suite.paire->first].text, mots[suite.paire->second].text);
}

// The texts near the line's end taken neither as a deviation of the pair nor
// into the continuation.
std::vector<std::string> laissees(const std::vector<Jeton>& mots,
                                  const lecture::detail::Suite& suite) {
  std::vector<std::string> textes;
  for (std::size_t i : suite.proches) {
    if (suite.paire && (suite.paire->first == i || suite.paire->second == i)) continue;
    if (!contient(suite.continuation, i)) textes.push_back(mots[i].text);
  }
  return textes;
}

}  // namespace

// The texts, deviations and box are always written, with null for missing deviations. The other
// fields appear only when they hold something, so a reader must accept their absence. An ordered
// object keeps the keys in the order of insertion.
nlohmann::ordered_json assemblage_vers_json(const Assemblage& assemblage) {
  nlohmann::ordered_json objet;
  objet["textes"] = assemblage.textes;
  objet["ecarts"] =
      assemblage.ecarts
          ? nlohmann::ordered_json::array({assemblage.ecarts->first, assemblage.ecarts->second})
          : nlohmann::ordered_json(nullptr);
  objet["bbox"] = assemblage.bbox;
  if (assemblage.rot) objet["rot"] = *assemblage.rot;
  if (!assemblage.mots.empty()) {
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    // A token without an identifier becomes null instead of being skipped, so positions in the
    // list still match those of the tokens.
    for (const auto& id : assemblage.mots)
      ids.push_back(id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr));
    objet["mots"] = std::move(ids);
  }
  if (assemblage.a) objet["a"] = *assemblage.a;
  if (assemblage.s) objet["s"] = *assemblage.s;
  if (assemblage.tolerance_illisible)
    objet["tolerance_illisible"] = *assemblage.tolerance_illisible;
  if (assemblage.coherent) objet["coherent"] = *assemblage.coherent;
  if (assemblage.incertain) objet["incertain"] = *assemblage.incertain;
  return objet;
}

namespace lecture::detail {

// The distance is 0 inside the box. From box {0, 0, 10, 10}, the point (13, 14) is 3 away in x and
// 4 in y, which gives 5.
double dist_boite(const std::array<double, 4>& b, double x, double y) {
  double dx = std::max({b[0] - x, 0.0, x - b[2]});
  double dy = std::max({b[1] - y, 0.0, y - b[3]});
  return std::hypot(dx, dy);
}

// The smallest difference between two directions in degrees, from 0 to 180, whichever side of the
// wrap they lie on. For 350 and 10, 520 modulo 360 is 160, and 160 - 180 gives 20 in absolute
// value.
double ecart_angle(double a, double b) {
  return std::abs(modulo_positif(a - b + 180.0, 360.0) - 180.0);
}

// The whole text must be one number with an optional sign, and a decimal mark must be followed by
// digits. "+0,02" and a bare "12" match, while "H7" and "0," do not. The pattern is compiled once,
// on the first call.
bool est_ecart(const std::string& texte) {
  static const RE2 motif("[+\\-\u2212\u2013\u00B1]?[\\s\\p{Z}]*[0-9]+(?:[.,][0-9]+)?");
  return RE2::FullMatch(sans_espaces_autour(texte), motif);
}

// The pivot fixes the direction, the size and the level that the other tokens are compared with,
// and it is a member even when nothing joins it. Only tokens listed in parmi can join. ecart_max
// is a multiple of the pivot's s, so the permitted gap grows with the text.
LigneDeCote ligne_de(const std::vector<Jeton>& mots, const std::vector<std::size_t>& parmi,
                     std::size_t pivot, double ecart_max) {
  const Jeton& ref = mots[pivot];
  Ligne repere_ligne(ref.a);
  double S = ref.s;
  double p_ref = repere_ligne.p(ref);

  std::vector<std::size_t> candidats;
  for (std::size_t i : parmi) {
    if (i == pivot) continue;
    const Jeton& m = mots[i];
    if (ecart_angle(m.a, ref.a) > ECART_ANGLE_MAX) continue;
    // The size ratio is undefined for a reference without height: nothing joins it.
    if (!(S > 0.0)) continue;
    double rapport = m.s / S;
    // Written as a negated acceptance, so a ratio that is not a number is rejected too.
    if (!(rapport >= TAILLE_LIGNE_MIN && rapport <= TAILLE_LIGNE_MAX)) continue;
    if (!(std::abs(repere_ligne.p(m) - p_ref) <= TRAVERS_LIGNE_MAX * S)) continue;
    candidats.push_back(i);
  }

  // The line grows by passes: each pass measures the line as it stood at its start,
  // so a chain of texts joins one link per pass, in either direction.
  std::vector<std::size_t> membres = {pivot};
  double limite = ecart_max * S;
  bool ajoute = true;
  // Every pass that leads to another removes at least one candidate, so the loop ends.
  while (ajoute && !candidats.empty()) {
    ajoute = false;
    double d = std::numeric_limits<double>::infinity();
    double f = -std::numeric_limits<double>::infinity();
    for (std::size_t i : membres) {
      d = std::min(d, repere_ligne.debut(mots[i]));
      f = std::max(f, repere_ligne.fin(mots[i]));
    }
    std::vector<std::size_t> restants;
    for (std::size_t i : candidats) {
      // One of the two differences is positive when a gap separates the token from the line, on
      // whichever side. For a line from 10 to 50 and a token from 55 to 70, the gap is max(5, -60)
      // = 5. An overlapping token gives a negative value and joins.
      double ecart = std::max(repere_ligne.debut(mots[i]) - f, d - repere_ligne.fin(mots[i]));
      if (ecart <= limite) {
        membres.push_back(i);
        ajoute = true;
      } else {
        restants.push_back(i);
      }
    }
    candidats = std::move(restants);
  }
  // Members were added in the order they joined, starting with the pivot. Sorting restores their
  // order along the line, which becomes the order of the texts.
  std::stable_sort(membres.begin(), membres.end(), [&](std::size_t g, std::size_t dr) {
    return repere_ligne.s(mots[g]) < repere_ligne.s(mots[dr]);
  });
  return LigneDeCote{std::move(membres), repere_ligne};
}

// Examines what stands near the line's end, with limits proportional to S. A pair of deviations is
// tried first, and a continuation is sought only without one. The line must not be empty, since
// its first member gives the angle and its size divides the mean level.
Suite apres_la_ligne(const std::vector<Jeton>& mots, const std::vector<std::size_t>& parmi,
                     const std::vector<std::size_t>& ligne, const Ligne& repere_ligne, double S) {
  double fin = -std::numeric_limits<double>::infinity();
  double somme_p = 0.0;
  for (std::size_t i : ligne) {
    fin = std::max(fin, repere_ligne.fin(mots[i]));
    somme_p += repere_ligne.p(mots[i]);
  }
  double p0 = somme_p / static_cast<double>(ligne.size());
  double angle = mots[ligne.front()].a;
  std::vector<bool> dans_la_ligne = marques(mots.size(), ligne);

  std::vector<Proche> proches;
  for (std::size_t i : parmi) {
    if (dans_la_ligne[i]) continue;
    const Jeton& m = mots[i];
    double dp = repere_ligne.p(m) - p0;
    double depart = repere_ligne.debut(m) - fin;
    if (ecart_angle(m.a, angle) > ECART_ANGLE_MAX) continue;
    if (!(m.s >= TAILLE_SUITE_MIN * S && m.s <= TAILLE_SUITE_MAX * S)) continue;
    // A token may begin slightly before the line's end as well as after it, both limits being
    // scaled by S.
    if (!(depart >= -DEBUT_SUITE_AVANT * S && depart <= DEBUT_SUITE_APRES * S)) continue;
    if (!(std::abs(dp) <= TRAVERS_SUITE_MAX * S)) continue;
    // A text of the line's own size on the line's own level is not a tolerance.
    if (std::abs(dp) < TRAVERS_MEME_NIVEAU * S && m.s > TAILLE_MEME_NIVEAU * S) continue;
    proches.push_back({i, dp});
  }

  Suite suite;
  for (const Proche& pr : proches) suite.proches.push_back(pr.i);
  std::vector<Proche> ecarts;
  for (const Proche& pr : proches)
    if (est_ecart(mots[pr.i].text)) ecarts.push_back(pr);
  // The greatest offset comes first, so the front is the upper deviation and the back the lower
  // one. With three or more candidates, only these two extremes can form the pair; the others
  // remain in proches and are later reported by laissees.
  std::stable_sort(ecarts.begin(), ecarts.end(),
                   [](const Proche& g, const Proche& d) { return g.dp > d.dp; });
  if (ecarts.size() >= 2) {
    const Proche& haut = ecarts.front();
    const Proche& bas = ecarts.back();
    // Two numbers on nearly the same level are not stacked deviations. The required separation
    // follows the smaller of the two, so small print is not held to the scale of large text.
    if (haut.dp - bas.dp >= SEPARATION_PAIRE * std::min(mots[haut.i].s, mots[bas.i].s))
      suite.paire = std::make_pair(haut.i, bas.i);
  }
  if (suite.paire) return suite;

  std::vector<std::size_t> continuation;
  for (const Proche& pr : proches)
    if (std::abs(pr.dp) <= TRAVERS_CONTINUATION * S && mots[pr.i].s < TAILLE_CONTINUATION * S)
      continuation.push_back(pr.i);
  std::stable_sort(continuation.begin(), continuation.end(), [&](std::size_t g, std::size_t d) {
    return repere_ligne.s(mots[g]) < repere_ligne.s(mots[d]);
  });
  // Texts that overlap along the line stand above one another, not after one
  // another: they are no continuation.
  for (std::size_t k = 1; k < continuation.size(); ++k)
    if (repere_ligne.debut(mots[continuation[k]]) <
        repere_ligne.fin(mots[continuation[k - 1]]) - CHEVAUCHEMENT_CONTINUATION * S)
      return suite;
  // The continuation is stored only once each neighbouring pair has passed the overlap test. A
  // single overlap returns the suite without any continuation, not with a shortened one.
  suite.continuation = std::move(continuation);
  return suite;
}

// Looks from a deviation back to the text it may follow, with the same start, offset and level
// limits as apres_la_ligne but measured against a single token instead of a whole line. The result
// is therefore only a candidate, which assembler_au_jeton confirms by building the line. A text
// that est_ecart refuses has no base.
std::optional<std::size_t> base_d_un_exposant(const std::vector<Jeton>& mots, std::size_t m) {
  const Jeton& exposant = mots[m];
  if (!est_ecart(exposant.text)) return std::nullopt;
  Ligne repere_exposant(exposant.a);
  std::optional<std::size_t> base;
  double meilleur = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < mots.size(); ++i) {
    if (i == m) continue;
    const Jeton& b = mots[i];
    if (ecart_angle(b.a, exposant.a) > ECART_ANGLE_MAX) continue;
    double S = b.s;
    if (S < TAILLE_BASE_MIN * exposant.s) continue;
    double ecart = repere_exposant.debut(exposant) - repere_exposant.fin(b);
    double dp = std::abs(repere_exposant.p(exposant) - repere_exposant.p(b));
    if (!(ecart >= -DEBUT_SUITE_AVANT * S && ecart <= DEBUT_SUITE_APRES * S &&
          dp <= TRAVERS_SUITE_MAX * S))
      continue;
    if (dp < TRAVERS_MEME_NIVEAU * S && exposant.s > TAILLE_MEME_NIVEAU * S) continue;
    // The smallest signed gap wins, so a base that slightly overlaps the deviation is preferred to
    // one standing clear of it. On a tie the earlier token is kept.
    if (ecart < meilleur) {
      meilleur = ecart;
      base = i;
    }
  }
  return base;
}

// Encloses all the listed tokens, then widens the box by marge on each side. The list must not be
// empty, because the first token provides the starting box.
std::array<double, 4> boite(const std::vector<Jeton>& mots, const std::vector<std::size_t>& indices,
                            double marge) {
  std::array<double, 4> b = mots[indices.front()].bbox;
  for (std::size_t i : indices) {
    const auto& m = mots[i].bbox;
    b[0] = std::min(b[0], m[0]);
    b[1] = std::min(b[1], m[1]);
    b[2] = std::max(b[2], m[2]);
    b[3] = std::max(b[3], m[3]);
  }
  return {arrondi(b[0] - marge, 2), arrondi(b[1] - marge, 2), arrondi(b[2] + marge, 2),
          arrondi(b[3] + marge, 2)};
}

std::optional<std::pair<std::array<double, 4>, double>> cadre_oriente(
    const std::vector<Jeton>& mots, const std::vector<std::size_t>& indices, double angle,
    double marge) {
  // Text read in opposite directions shares one frame, so the rotation is folded into the range
  // from -90 up to 90: an angle of 30 gives -30, and 150 gives 30.
  double rot = modulo_positif(-angle + 90.0, 180.0) - 90.0;
  if (std::abs(rot) < TOLERANCE_DROIT || std::abs(std::abs(rot) - 90.0) < TOLERANCE_DROIT)
    return std::nullopt;
  // One rectangle fits only tokens sharing a direction. If any of them deviates, there is no
  // tilted frame and the caller keeps its upright box.
  for (std::size_t i : indices)
    if (ecart_angle(mots[i].a, angle) > TOLERANCE_DROIT) return std::nullopt;

  Ligne repere_cadre(angle);
  double u0 = std::numeric_limits<double>::infinity(), u1 = -u0, v0 = u0, v1 = -u0;
  for (std::size_t i : indices) {
    const Jeton& m = mots[i];
    double su = repere_cadre.s(m), sv = repere_cadre.p(m);
    u0 = std::min(u0, su - m.l / 2);
    u1 = std::max(u1, su + m.l / 2);
    v0 = std::min(v0, sv - DEMI_HAUTEUR_CADRE * m.s);
    v1 = std::max(v1, sv + DEMI_HAUTEUR_CADRE * m.s);
  }
  const RepereTexte& r = repere_cadre.repere_de();
  double mu = (u0 + u1) / 2, mh = (v0 + v1) / 2;
  double cx = mu * r.ux + mh * r.vx, cy = mu * r.uy + mh * r.vy;
  double largeur = (u1 - u0) + 2 * marge, hauteur = (v1 - v0) + 2 * marge;
  // The frame is given before rotation, around its true centre, and the angle is returned beside
  // it. With margins included, a frame 40 wide and 10 high centred on (100, 50) is {80, 45, 120,
  // 55}, to be turned about that centre.
  std::array<double, 4> cadre = {arrondi(cx - largeur / 2, 2), arrondi(cy - hauteur / 2, 2),
                                 arrondi(cx + largeur / 2, 2), arrondi(cy + hauteur / 2, 2)};
  return std::make_pair(cadre, arrondi(rot, 1));
}

}  // namespace lecture::detail

std::optional<Assemblage> assembler(const std::vector<Jeton>& mots, double x, double y) {
  std::optional<std::size_t> pivot;
  double plus_proche = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < mots.size(); ++i) {
    double d = lecture::detail::dist_boite(mots[i].bbox, x, y);
    // The reach is the larger of a fixed distance and one proportional to the token's s, so small
    // text stays easy to hit and large text accepts clicks from farther away.
    double portee = std::max(PORTEE_CLIC, PORTEE_CLIC_HAUTEUR * mots[i].s);
    if (d <= portee && d < plus_proche) {
      plus_proche = d;
      pivot = i;
    }
  }
  if (!pivot) return std::nullopt;
  return assembler_au_jeton(mots, *pivot);
}

// touche must be a valid index into mots. The token itself is the pivot unless a base is found
// whose assembly really takes it in.
Assemblage assembler_au_jeton(const std::vector<Jeton>& mots, std::size_t touche) {
  std::optional<std::size_t> pivot = touche;
  std::vector<std::size_t> population = tous(mots);

  // A click on a deviation assembles the dimension it belongs to.
  if (auto base = lecture::detail::base_d_un_exposant(mots, *pivot)) {
    lecture::detail::LigneDeCote ligne = lecture::detail::ligne_de(mots, population, *base);
    lecture::detail::Suite suite =
        lecture::detail::apres_la_ligne(mots, population, ligne.membres, ligne.ligne, mots[*base].s);
    bool dans_la_paire =
        suite.paire && (suite.paire->first == *pivot || suite.paire->second == *pivot);
    // The base replaces the token only if its own line claims that token, as a deviation or in the
    // continuation. Otherwise the result could leave out the very text that was clicked.
    if (dans_la_paire || contient(suite.continuation, *pivot)) pivot = *base;
  }

  const Jeton& ref = mots[*pivot];
  // The line is built again because the pivot may have changed. From here on, the angle and size
  // reported are those of the final pivot, not necessarily of the token touched.
  lecture::detail::LigneDeCote ligne = lecture::detail::ligne_de(mots, population, *pivot);
  lecture::detail::Suite suite = lecture::detail::apres_la_ligne(mots, population, ligne.membres, ligne.ligne, ref.s);
  Choix choix = choisir(ligne, suite);

  Assemblage resultat;
  for (std::size_t i : choix.cote) resultat.textes.push_back(mots[i].text);
  resultat.ecarts = ecarts_de(mots, suite);
  resultat.bbox = lecture::detail::boite(mots, choix.utilises);
  for (std::size_t i : choix.utilises) resultat.mots.push_back(mots[i].id);
  resultat.a = ref.a;
  resultat.s = ref.s;
  resultat.laissees = laissees(mots, suite);
  // The upright box set above stays in place for straight text. For tilted text, the frame and its
  // rotation replace it together.
  if (auto cadre = lecture::detail::cadre_oriente(mots, choix.utilises, ref.a)) {
    resultat.bbox = cadre->first;
    resultat.rot = cadre->second;
  }
  return resultat;
}

std::optional<Assemblage> assembler_zone(const std::vector<Jeton>& mots, double x0, double y0,
                                         double x1, double y1) {
  std::vector<std::size_t> dedans;
  for (std::size_t i = 0; i < mots.size(); ++i) {
    const auto& b = mots[i].bbox;
    // Partial overlap is enough, while a box that merely touches the zone's edge stays out. The
    // corners are expected in order, x0 before x1 and y0 before y1.
    if (b[0] < x1 && b[2] > x0 && b[1] < y1 && b[3] > y0) dedans.push_back(i);
  }
  if (dedans.empty()) return std::nullopt;

  double plus_grand = -std::numeric_limits<double>::infinity();
  for (std::size_t i : dedans) plus_grand = std::max(plus_grand, mots[i].s);
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The largest text always qualifies, even when heights are not positive.
  std::size_t pivot = dedans.front();
  double plus_proche = std::numeric_limits<double>::infinity();
  for (std::size_t i : dedans) {
    const Jeton& m = mots[i];
    // Only texts close to the largest size compete on distance to the centre, so a small tolerance
    // in the middle of the zone does not become the pivot in place of the main dimension.
    if (!(m.s >= TAILLE_PIVOT_ZONE * plus_grand || m.s == plus_grand)) continue;
    double d = std::hypot(m.c[0] - cx, m.c[1] - cy);
    if (d < plus_proche) {
      plus_proche = d;
      pivot = i;
    }
  }

  // Both searches are limited to the tokens of the zone, so a neighbour outside it cannot join the
  // line or supply a deviation.
  lecture::detail::LigneDeCote ligne = lecture::detail::ligne_de(mots, dedans, pivot, ESPACE_ZONE);
  lecture::detail::Suite suite =
      lecture::detail::apres_la_ligne(mots, dedans, ligne.membres, ligne.ligne, mots[pivot].s);
  Choix choix = choisir(ligne, suite);

  std::vector<bool> pris = marques(mots.size(), choix.utilises);
  std::vector<std::size_t> reste;
  for (std::size_t i : dedans)
    if (!pris[i]) reste.push_back(i);
  // The other texts from the highest line down, each line in reading order.
  const Ligne& repere_ligne = ligne.ligne;
  std::stable_sort(reste.begin(), reste.end(), [&](std::size_t g, std::size_t d) {
    double pg = repere_ligne.p(mots[g]), pd = repere_ligne.p(mots[d]);
    if (pg != pd) return pg > pd;
    return repere_ligne.s(mots[g]) < repere_ligne.s(mots[d]);
  });

  Assemblage resultat;
  for (std::size_t i : choix.cote) resultat.textes.push_back(mots[i].text);
  // Every token of the zone ends up in the result: the dimension's texts come first, the unrelated
  // ones follow, and a recognised pair appears only in ecarts.
  for (std::size_t i : reste) resultat.textes.push_back(mots[i].text);
  resultat.ecarts = ecarts_de(mots, suite);
  // The box is the zone requested, not the extent of the tokens, and no rotation is set. The
  // identifiers follow the order of the input, not that of the texts.
  resultat.bbox = {arrondi(x0, 2), arrondi(y0, 2), arrondi(x1, 2), arrondi(y1, 2)};
  for (std::size_t i : dedans) resultat.mots.push_back(mots[i].id);
  return resultat;
}

}  // namespace dorvane
