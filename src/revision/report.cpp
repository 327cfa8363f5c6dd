/*
 * Carries frames drawn on an old sheet over to its new revision, by comparing the tokens of both.
 * estimer_similitude first finds the scale and shift between the sheets from texts that occur once
 * on each; reporter then places each frame with that transform and compares the texts found there
 * with the old ones. It works in two passes that share the marks of new tokens already taken:
 * frames whose texts stayed in place are settled first, and the others choose among what is left.
 * The fixed draw sequence makes the estimate repeatable.
 */
#include "revision/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "commun/arrondi.hpp"

namespace dorvane::revision {

namespace {

using Point = std::array<double, 2>;

// An anchor: the centre of one text on the old sheet and on the new one.
struct Paire {
  Point ancien;
  Point nouveau;
};

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so that a sign such as "Ø"
// does not make a text look longer: "Ø12" is 4 bytes but 3 characters.
std::size_t nombre_de_caracteres(const std::string& texte) {
  std::size_t n = 0;
  for (unsigned char octet : texte)
    if ((octet & 0xC0) != 0x80) ++n;
  return n;
}

// The shorter way round the circle: 350 and 10 differ by 340 directly, hence by 20.
double ecart_angle(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// Same direction, in degrees: the tokens of one text in two revisions.
constexpr double ANGLE_MEME_TEXTE = 4.0;

// Texts found once on each page, with the same direction, as pairs of centres.
std::vector<Paire> appuis_candidats(const std::vector<Jeton>& anciens,
                                    const std::vector<Jeton>& nouveaux) {
  // For each text, its count and the index of its last occurrence; the index identifies the token
  // only when the count is 1, which is checked before it is used.
  std::unordered_map<std::string, std::pair<int, std::size_t>> vus_anciens, vus_nouveaux;
  for (std::size_t i = 0; i < anciens.size(); ++i) {
    auto& v = vus_anciens[anciens[i].text];
    ++v.first;
    v.second = i;
  }
  for (std::size_t i = 0; i < nouveaux.size(); ++i) {
    auto& v = vus_nouveaux[nouveaux[i].text];
    ++v.first;
    v.second = i;
  }
  std::vector<Paire> paires;
  // In the old page's order, so that the fixed draw sequence gives fixed results.
  for (std::size_t i = 0; i < anciens.size(); ++i) {
    const Jeton& a = anciens[i];
    // Very short texts are weak anchors: being alone on both sheets may be chance, and a wrong
    // pair would vote for a wrong transform.
    if (nombre_de_caracteres(a.text) < LONGUEUR_APPUI_MIN) continue;
    if (vus_anciens[a.text].first != 1) continue;
    auto trouve = vus_nouveaux.find(a.text);
    if (trouve == vus_nouveaux.end() || trouve->second.first != 1) continue;
    const Jeton& n = nouveaux[trouve->second.second];
    if (ecart_angle(a.a, n.a) > ANGLE_MEME_TEXTE) continue;
    paires.push_back({a.c, n.c});
  }
  return paires;
}

double distance_residuelle(const Similitude& t, const Paire& p) {
  const Point q = transformer(t, p.ancien[0], p.ancien[1]);
  return std::hypot(q[0] - p.nouveau[0], q[1] - p.nouveau[1]);
}

// Ranks a transform by the number of anchors it agrees with, then by the smaller sum of their
// distances. The comparison is strict, so on a full tie the earlier trial stays.
struct Score {
  std::size_t accords = 0;
  double residus = 0.0;
  bool meilleur_que(const Score& autre) const {
    return accords > autre.accords || (accords == autre.accords && residus < autre.residus);
  }
};

Score noter(const Similitude& t, const std::vector<Paire>& paires) {
  Score score;
  for (const Paire& p : paires) {
    const double d = distance_residuelle(t, p);
    // Anchors beyond the threshold add nothing, not even to the residual: a dimension that was
    // really moved must not pull the score.
    if (d <= SEUIL_APPUI) {
      ++score.accords;
      score.residus += d;
    }
  }
  return score;
}

// Least squares of q = s p + d over the agreeing pairs; the sample's scale is
// kept when the anchors are too close together to measure one.
Similitude ajuster(const Similitude& depart, const std::vector<Paire>& paires) {
  // The agreeing pairs are chosen with the starting transform and not chosen again after the fit,
  // so this is a single refinement step.
  std::vector<const Paire*> accords;
  for (const Paire& p : paires)
    if (distance_residuelle(depart, p) <= SEUIL_APPUI) accords.push_back(&p);
  if (accords.empty()) return depart;
  double px = 0, py = 0, qx = 0, qy = 0;
  for (const Paire* p : accords) {
    px += p->ancien[0];
    py += p->ancien[1];
    qx += p->nouveau[0];
    qy += p->nouveau[1];
  }
  const double n = static_cast<double>(accords.size());
  px /= n;
  py /= n;
  qx /= n;
  qy /= n;
  double produit = 0, carre = 0;
  for (const Paire* p : accords) {
    const double ax = p->ancien[0] - px, ay = p->ancien[1] - py;
    // Working from the centroids separates scale from shift. Old points (0, 0) and (100, 0) going
    // to (10, 5) and (210, 5) give produit = 10000 and carre = 5000, hence a scale of 2, then dx =
    // 110 - 2 * 50 = 10 and dy = 5.
    produit += ax * (p->nouveau[0] - qx) + ay * (p->nouveau[1] - qy);
    carre += ax * ax + ay * ay;
  }
  Similitude t = depart;
  const double etendue = std::sqrt(carre / n);
  // The spread is a root mean square distance to the centroid: two anchors D apart have a spread
  // of D / 2, which is why the minimum distance is halved here. The test also keeps coincident
  // anchors from dividing by a zero carre.
  if (etendue >= DISTANCE_ECHELLE_MIN / 2) t.echelle = produit / carre;
  t.dx = qx - t.echelle * px;
  t.dy = qy - t.echelle * py;
  return t;
}

// A fixed pseudo-random sequence (64-bit linear congruential generator).
class Tirage {
 public:
  // An index in 0 .. borne - 1; borne must not be zero. The state wraps modulo 2^64, as unsigned
  // arithmetic does, and the shift drops the low bits, the least random ones of such a generator.
  std::size_t suivant(std::size_t borne) {
    etat_ = etat_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((etat_ >> 33) % borne);
  }

 private:
  std::uint64_t etat_ = 0x5EED;
};

Point centre(const std::array<double, 4>& b) { return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2}; }

// The point in the frame's own unrotated box: turned back about its centre.
bool dans_le_cadre(const CadreAncien& cadre, const Point& p) {
  // With rot = 90, a point 10 to the right of the centre comes back 10 above it, which is where it
  // lay before the frame was turned. The box's edges count as inside.
  Point q = p;
  if (cadre.rot != 0.0) {
    const Point m = centre(cadre.bbox);
    const double r = -cadre.rot * std::numbers::pi / 180.0;
    const double x = p[0] - m[0], y = p[1] - m[1];
    // Clockwise on screen is the usual positive turn when y points down.
    q = {m[0] + x * std::cos(r) - y * std::sin(r), m[1] + x * std::sin(r) + y * std::cos(r)};
  }
  return q[0] >= cadre.bbox[0] && q[0] <= cadre.bbox[2] && q[1] >= cadre.bbox[1] &&
         q[1] <= cadre.bbox[3];
}

// A token belongs to a frame by its centre alone, so one that sticks out over the edge still
// counts. `pris` must be as long as `mots`; the indices come out in page order.
std::vector<std::size_t> indices_du_cadre(const std::vector<Jeton>& mots, const CadreAncien& cadre,
                                          const std::vector<bool>& pris) {
  std::vector<std::size_t> dedans;
  for (std::size_t i = 0; i < mots.size(); ++i)
    if (!pris[i] && dans_le_cadre(cadre, mots[i].c)) dedans.push_back(i);
  return dedans;
}

std::vector<std::string> textes_en_ordre(const std::vector<Jeton>& mots,
                                         const std::vector<std::size_t>& indices) {
  if (indices.empty()) return {};
  std::vector<Jeton> choisis;
  std::array<double, 4> b{
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (std::size_t i : indices) {
    choisis.push_back(mots[i]);
    b = {std::min(b[0], mots[i].bbox[0]), std::min(b[1], mots[i].bbox[1]),
         std::max(b[2], mots[i].bbox[2]), std::max(b[3], mots[i].bbox[3])};
  }
  // The reading order of a rectangle drawn around exactly these tokens.
  std::optional<Assemblage> lu = assembler_zone(choisis, b[0], b[1], b[2], b[3]);
  std::vector<std::string> textes;
  // When no reading order can be worked out, the texts are still returned, in the order of the
  // indices.
  if (!lu) {
    for (const Jeton& j : choisis) textes.push_back(j.text);
    return textes;
  }
  textes = lu->textes;
  // The stacked deviations are held apart from the other texts, so they are appended, first then
  // second; without this they would be missing from the frame's texts.
  if (lu->ecarts) {
    textes.push_back(lu->ecarts->first);
    textes.push_back(lu->ecarts->second);
  }
  return textes;
}

// Sorted lists compare equal whatever the token order, while repeated texts still count: two "10"
// do not match a single one.
std::vector<std::string> tries(std::vector<std::string> textes) {
  std::sort(textes.begin(), textes.end());
  return textes;
}

std::vector<std::string> textes_de(const std::vector<Jeton>& mots,
                                   const std::vector<std::size_t>& indices) {
  std::vector<std::string> textes;
  for (std::size_t i : indices) textes.push_back(mots[i].text);
  return textes;
}

void prendre(std::vector<bool>& pris, const std::vector<std::size_t>& indices) {
  for (std::size_t i : indices) pris[i] = true;
}

std::array<double, 4> decaler(const std::array<double, 4>& b, double dx, double dy) {
  return {arrondi(b[0] + dx, 2), arrondi(b[1] + dy, 2), arrondi(b[2] + dx, 2),
          arrondi(b[3] + dy, 2)};
}

// How far the new tokens sit from where the transform puts their old ones,
// on average: each old token paired with the nearest new one of its text.
// REQUIRES: the two lists hold the same texts.
Point decalage_moyen(const std::vector<Jeton>& anciens, const std::vector<std::size_t>& de,
                     const std::vector<Jeton>& nouveaux, const std::vector<std::size_t>& vers,
                     const Similitude& t) {
  // Each new token serves once, so that two old tokens with the same text do not both pair with
  // the same new one.
  std::vector<bool> apparie(vers.size(), false);
  Point somme{0.0, 0.0};
  for (std::size_t i : de) {
    const Point p = transformer(t, anciens[i].c[0], anciens[i].c[1]);
    std::optional<std::size_t> proche;
    double d_min = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < vers.size(); ++k) {
      const Jeton& n = nouveaux[vers[k]];
      if (apparie[k] || n.text != anciens[i].text) continue;
      const double d = std::hypot(n.c[0] - p[0], n.c[1] - p[1]);
      if (d < d_min) {
        d_min = d;
        proche = k;
      }
    }
    if (!proche) continue;
    apparie[*proche] = true;
    somme[0] += nouveaux[vers[*proche]].c[0] - p[0];
    somme[1] += nouveaux[vers[*proche]].c[1] - p[1];
  }
  // A frame without tokens has no shift; dividing by zero would give NaN.
  if (de.empty()) return somme;
  const double n = static_cast<double>(de.size());
  return {somme[0] / n, somme[1] / n};
}

// One old frame while reports are worked out.
struct EnCours {
  std::vector<std::size_t> anciens;    // old tokens in the frame
  std::vector<std::string> signature;  // their texts, sorted
  CadreAncien place;                   // the frame transformed onto the new sheet
  std::optional<std::size_t> pivot;    // old token the search for a move starts from
  // Set when the first pass has settled the frame, so that the second leaves it alone.
  bool regle = false;
};

}  // namespace

const char* nom_statut(Statut statut) {
  switch (statut) {
    case Statut::inchange:
      return "inchange";
    case Statut::deplace:
      return "deplace";
    case Statut::modifie:
      return "modifie";
    case Statut::introuvable:
      return "introuvable";
  }
  // Reached only by a value outside the cases above; leaving the function without a return would
  // be undefined behaviour.
  return "introuvable";
}

std::array<double, 2> transformer(const Similitude& t, double x, double y) {
  return {t.echelle * x + t.dx, t.echelle * y + t.dy};
}

// The corners are put back in order after the transform, so the result keeps x0 <= x1 and y0 <=
// y1.
std::array<double, 4> transformer_boite(const Similitude& t, const std::array<double, 4>& b) {
  const Point a = transformer(t, b[0], b[1]);
  const Point c = transformer(t, b[2], b[3]);
  return {arrondi(std::min(a[0], c[0]), 2), arrondi(std::min(a[1], c[1]), 2),
          arrondi(std::max(a[0], c[0]), 2), arrondi(std::max(a[1], c[1]), 2)};
}

Similitude estimer_similitude(const std::vector<Jeton>& anciens,
                              const std::vector<Jeton>& nouveaux) {
  const std::vector<Paire> paires = appuis_candidats(anciens, nouveaux);
  // Too few anchors to tell a real agreement from chance: the default transform is returned, as in
  // the later checks against APPUIS_MIN.
  if (paires.size() < APPUIS_MIN) return {};
  Similitude meilleure;
  Score score_meilleur;
  const auto essayer = [&](const Similitude& t) {
    const Score s = noter(t, paires);
    if (s.meilleur_que(score_meilleur)) {
      score_meilleur = s;
      meilleure = t;
    }
  };
  // Most revisions keep the sheet's scale: single anchors give pure shifts.
  Tirage tirage;
  for (int k = 0; k < TIRAGES / 4; ++k) {
    const Paire& p = paires[tirage.suivant(paires.size())];
    essayer({1.0, p.nouveau[0] - p.ancien[0], p.nouveau[1] - p.ancien[1]});
  }
  for (int k = 0; k < TIRAGES; ++k) {
    const Paire& p = paires[tirage.suivant(paires.size())];
    const Paire& q = paires[tirage.suivant(paires.size())];
    const double avant = std::hypot(q.ancien[0] - p.ancien[0], q.ancien[1] - p.ancien[1]);
    // A short base magnifies errors: with anchors 10 apart, an error of 1 in their distance
    // already changes the scale by a tenth.
    if (avant < DISTANCE_ECHELLE_MIN) continue;
    const double apres = std::hypot(q.nouveau[0] - p.nouveau[0], q.nouveau[1] - p.nouveau[1]);
    const double s = apres / avant;
    if (s < ECHELLE_MIN || s > ECHELLE_MAX) continue;
    // The shift sends the middle of the two old centres to the middle of the new ones, sharing the
    // error between them. The scale comes from lengths alone, so a pair turned between the sheets
    // gives a poor transform, which the scoring weeds out.
    essayer({s, (p.nouveau[0] + q.nouveau[0] - s * (p.ancien[0] + q.ancien[0])) / 2,
             (p.nouveau[1] + q.nouveau[1] - s * (p.ancien[1] + q.ancien[1])) / 2});
  }
  if (score_meilleur.accords < APPUIS_MIN) return {};
  Similitude ajustee = ajuster(meilleure, paires);
  // The fit minimises squared distances whereas the score adds plain ones, so its residual may
  // rise slightly; it is accepted as long as it loses no agreeing anchor.
  if (noter(ajustee, paires).meilleur_que(score_meilleur) ||
      noter(ajustee, paires).accords == score_meilleur.accords)
    meilleure = ajustee;
  // Measured again on the transform finally kept, whether trial or fit; `residu` is the largest
  // distance among its agreeing anchors, not their mean.
  meilleure.appuis = 0;
  meilleure.residu = 0.0;
  for (const Paire& p : paires) {
    const double d = distance_residuelle(meilleure, p);
    if (d > SEUIL_APPUI) continue;
    ++meilleure.appuis;
    meilleure.residu = std::max(meilleure.residu, d);
  }
  if (meilleure.appuis < APPUIS_MIN) return {};
  return meilleure;
}

std::vector<std::string> textes_du_cadre(const std::vector<Jeton>& mots, const CadreAncien& cadre) {
  return textes_en_ordre(mots,
                         indices_du_cadre(mots, cadre, std::vector<bool>(mots.size(), false)));
}

// Returns one report per frame, in the order of `cadres`. That order matters in the second pass,
// where an earlier frame takes its tokens before a later one looks for its own.
std::vector<Report> reporter(const std::vector<CadreAncien>& cadres,
                             const std::vector<Jeton>& anciens, const std::vector<Jeton>& nouveaux,
                             const Similitude& transformation) {
  const std::vector<bool> aucun_ancien(anciens.size(), false);
  const std::vector<bool> aucun_nouveau(nouveaux.size(), false);
  std::vector<bool> pris(nouveaux.size(), false);
  std::vector<Report> reports(cadres.size());
  std::vector<EnCours> travail(cadres.size());

  // First the frames whose texts stayed where the transform puts them.
  for (std::size_t k = 0; k < cadres.size(); ++k) {
    EnCours& e = travail[k];
    Report& r = reports[k];
    e.anciens = indices_du_cadre(anciens, cadres[k], aucun_ancien);
    e.signature = tries(textes_de(anciens, e.anciens));
    r.textes_anciens = textes_en_ordre(anciens, e.anciens);
    // The transform holds only a scale and a shift, so the frame's own rotation carries over
    // unchanged.
    e.place = {transformer_boite(transformation, cadres[k].bbox), cadres[k].rot};
    r.bbox = e.place.bbox;
    r.rot = e.place.rot;
    // The pivot is the first old token bearing the text that comes first in reading order. It
    // stays empty when the frame holds no token or when no token has exactly that text.
    for (std::size_t i : e.anciens)
      if (!r.textes_anciens.empty() && anciens[i].text == r.textes_anciens.front()) {
        e.pivot = i;
        break;
      }
    // Two balloons may frame the same texts: a frame kept whole is checked
    // against every token, taken or not.
    const std::vector<std::size_t> ici = indices_du_cadre(nouveaux, e.place, aucun_nouveau);
    // A frame empty on both sheets also matches here, and with a zero shift it is reported as
    // unchanged.
    if (tries(textes_de(nouveaux, ici)) == e.signature) {
      // The same texts, but perhaps moved a little on their own.
      const Point ecart = decalage_moyen(anciens, e.anciens, nouveaux, ici, transformation);
      if (std::hypot(ecart[0], ecart[1]) > SEUIL_APPUI) {
        r.statut = Statut::deplace;
        r.bbox = decaler(e.place.bbox, ecart[0], ecart[1]);
      } else {
        r.statut = Statut::inchange;
      }
      r.textes_nouveaux = textes_en_ordre(nouveaux, ici);
      // Marked only after the comparison, which ignores the marks: the next frame around the same
      // texts still passes, but the second pass can no longer use them.
      prendre(pris, ici);
      e.regle = true;
    }
  }

  // Lists taken tokens as well, because the marks keep changing during the pass; they are checked
  // when a candidate is tried.
  std::unordered_map<std::string, std::vector<std::size_t>> par_texte;
  for (std::size_t i = 0; i < nouveaux.size(); ++i) par_texte[nouveaux[i].text].push_back(i);

  for (std::size_t k = 0; k < cadres.size(); ++k) {
    EnCours& e = travail[k];
    Report& r = reports[k];
    if (e.regle) continue;
    const std::vector<std::size_t> ici = indices_du_cadre(nouveaux, e.place, pris);
    if (!ici.empty()) {
      // Other texts at the same place: the dimension there, as a click reads it.
      const Point vise =
          e.pivot ? transformer(transformation, anciens[*e.pivot].c[0], anciens[*e.pivot].c[1])
                  : centre(e.place.bbox);
      std::size_t proche = ici.front();
      for (std::size_t i : ici)
        if (std::hypot(nouveaux[i].c[0] - vise[0], nouveaux[i].c[1] - vise[1]) <
            std::hypot(nouveaux[proche].c[0] - vise[0], nouveaux[proche].c[1] - vise[1]))
          proche = i;
      // The assembly sees only free tokens, so it cannot draw in texts settled for another frame.
      // `origine` leads back to the page: with tokens 0 and 2 of four taken, libres[1] is token 3.
      std::vector<Jeton> libres;
      std::vector<std::size_t> origine;
      for (std::size_t i = 0; i < nouveaux.size(); ++i)
        if (!pris[i]) {
          libres.push_back(nouveaux[i]);
          origine.push_back(i);
        }
      std::optional<Assemblage> lu =
          assembler(libres, nouveaux[proche].c[0], nouveaux[proche].c[1]);
      // Without an assembly, the tokens inside the placed frame are used and the report keeps the
      // placed box.
      std::vector<std::size_t> utilises = ici;
      if (lu) {
        utilises.clear();
        const CadreAncien cadre_lu{lu->bbox, lu->rot.value_or(0.0)};
        // The box just read decides which tokens are used: it may reach beyond the old frame, and
        // tokens of `ici` outside it stay free for later frames.
        for (std::size_t j = 0; j < libres.size(); ++j)
          if (dans_le_cadre(cadre_lu, libres[j].c)) utilises.push_back(origine[j]);
        r.bbox = lu->bbox;
        r.rot = lu->rot.value_or(0.0);
      }
      r.textes_nouveaux = textes_en_ordre(nouveaux, utilises);
      // A dimension moved by less than its own size is still caught here.
      r.statut = tries(textes_de(nouveaux, utilises)) == e.signature && !e.signature.empty()
                     ? Statut::deplace
                     : Statut::modifie;
      if (r.statut == Statut::modifie) r.assemblage = lu;
      prendre(pris, utilises);
      continue;
    }
    // The report keeps the placed box and the status it was created with.
    if (!e.pivot) continue;  // nothing here and nothing to look for
    // The place is empty: the same texts elsewhere, the nearest such place first.
    const Point vise = transformer(transformation, anciens[*e.pivot].c[0], anciens[*e.pivot].c[1]);
    std::optional<std::pair<double, std::vector<std::size_t>>> meilleur;
    std::array<double, 4> bbox_meilleure{};
    // A text absent from the new sheet gives an empty list here, so the loop does not run.
    for (std::size_t j : par_texte[anciens[*e.pivot].text]) {
      if (pris[j] || ecart_angle(nouveaux[j].a, anciens[*e.pivot].a) > ANGLE_MEME_TEXTE) continue;
      const double dx = nouveaux[j].c[0] - vise[0], dy = nouveaux[j].c[1] - vise[1];
      const double distance = std::hypot(dx, dy);
      // Tested before the frame's tokens are gathered, which scans the whole page; at equal
      // distance the first match found is kept.
      if (meilleur && distance >= meilleur->first) continue;
      // The whole frame moves by the pivot's own displacement: expected at (100, 50) and found at
      // (130, 50), it shifts the box 30 to the right.
      const CadreAncien ailleurs{decaler(e.place.bbox, dx, dy), e.place.rot};
      std::vector<std::size_t> la = indices_du_cadre(nouveaux, ailleurs, pris);
      // The pivot's text alone proves nothing, as a common value may occur in many dimensions: the
      // free tokens in the shifted frame must hold the complete set of old texts and no other.
      if (tries(textes_de(nouveaux, la)) != e.signature) continue;
      meilleur.emplace(distance, std::move(la));
      bbox_meilleure = ailleurs.bbox;
    }
    if (!meilleur) continue;
    r.statut = Statut::deplace;
    r.bbox = bbox_meilleure;
    r.textes_nouveaux = textes_en_ordre(nouveaux, meilleur->second);
    prendre(pris, meilleur->second);
  }
  return reports;
}

}  // namespace dorvane::revision
