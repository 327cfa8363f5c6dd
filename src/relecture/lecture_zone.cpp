/*
 * Reads the text of one zone of a plan page, from its image to a voted result. The ink components
 * are sorted by geometry into a dimension line and, when present, two stacked deviation lines;
 * these are redrawn on white boards at several heights and passed to the OCR engine in parallel
 * tasks. Each board's words are sorted back into their lines and corrected, then the boards vote
 * on the text. The sorting must come first, since the plus-minus test, the recomposed boards and
 * the final character count rest on its boxes and its measured height H.
 */
#include "relecture/lecture_zone.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <future>
#include <limits>
#include <sstream>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"
#include "imagerie/traitements.hpp"
#include "lecture/jetons.hpp"
#include "relecture/lectures.hpp"

namespace dorvane::relecture::detail {

namespace {

constexpr double MARGE_BOITE_ZONE = 2.5;  // points around the characters used

int largeur(const Tache& t) { return t.x1 - t.x0; }
int hauteur(const Tache& t) { return t.y1 - t.y0; }
double centre_v(const Tache& t) { return (t.y0 + t.y1) / 2.0; }

// Two components with equal boxes are the same blot, so membership by value is exact.
bool contient(const std::vector<Tache>& liste, const Tache& t) {
  return std::find(liste.begin(), liste.end(), t) != liste.end();
}

std::pair<int, int> etendue(const std::vector<Tache>& liste) {
  int g0 = std::numeric_limits<int>::max(), g1 = std::numeric_limits<int>::min();
  for (const Tache& t : liste) {
    g0 = std::min(g0, t.x0);
    g1 = std::max(g1, t.x1);
  }
  return {g0, g1};
}

// Grows `liste` with the candidates whose gap to it is at most `ecart`, pass
// after pass, the ends taken at the start of each pass.
void croitre(std::vector<Tache>& liste, const std::vector<Tache>& candidats, double ecart) {
  // Each pass but the last adds a component, so the loop ends. From [0, 10] with ecart 5, a
  // candidate at [14, 20] joins in the first pass and one at [22, 30] in the second, whatever
  // their order in the list. An overlap gives a negative gap.
  for (bool ajout = true; ajout;) {
    ajout = false;
    const auto [g0, g1] = etendue(liste);
    for (const Tache& t : candidats) {
      if (contient(liste, t)) continue;
      if (std::max(t.x0 - g1, g0 - t.x1) <= ecart) {
        liste.push_back(t);
        ajout = true;
      }
    }
  }
}

bool est_blanc(const std::string& texte) { return sans_espaces_autour(texte).empty(); }

std::vector<std::string> separer(const std::string& texte) {
  std::vector<std::string> mots;
  std::istringstream flux(texte);
  for (std::string mot; flux >> mot;) mots.push_back(mot);
  return mots;
}

std::string joindre(const std::vector<std::string>& mots, const std::string& separateur) {
  std::string texte;
  for (std::size_t i = 0; i < mots.size(); ++i) texte += (i ? separateur : "") + mots[i];
  return texte;
}

std::size_t compter(const std::string& texte, const std::string& motif) {
  std::size_t n = 0;
  for (std::size_t p = texte.find(motif); p != std::string::npos;
       p = texte.find(motif, p + motif.size()))
    ++n;
  return n;
}

bool chiffre(char c) { return c >= '0' && c <= '9'; }

// `_ECART` of the zone reading: optional + or -, digits, optional . or , and digits.
bool motif_ecart(const std::string& t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t debut = i;
  while (i < t.size() && chiffre(t[i])) ++i;
  if (i == debut) return false;
  if (i == t.size()) return true;
  if (t[i] != '.' && t[i] != ',') return false;
  const std::size_t fraction = ++i;
  while (i < t.size() && chiffre(t[i])) ++i;
  // Digits must follow the separator: "+0,05" passes, "5." does not.
  return i > fraction && i == t.size();
}

// The search resumes behind the inserted text, so a replacement that contains de is not replaced
// again.
void remplacer(std::string& texte, const std::string& de, const std::string& par) {
  for (std::size_t p = texte.find(de); p != std::string::npos; p = texte.find(de, p + par.size()))
    texte.replace(p, de.size(), par);
}

const std::string PLUS_MOINS = "\u00b1";

// A white greyscale canvas.
Image toile_blanche(int largeur, int hauteur) {
  Image toile;
  toile.canaux = 1;
  toile.largeur = largeur;
  toile.hauteur = hauteur;
  toile.pixels.assign(static_cast<std::size_t>(largeur) * static_cast<std::size_t>(hauteur), 255);
  return toile;
}

// One board: the lines stacked from the top with their slices.
struct Planche {
  Image image;
  std::vector<std::pair<double, double>> tranches;  // [from, to) per line
};

Planche planche(const Image& image, const std::vector<const std::vector<Tache>*>& lignes,
                int hauteur) {
  std::vector<Image> recomposees;
  int largeur = 0, total = 0;
  for (const auto* ligne : lignes) {
    recomposees.push_back(recomposer(image, *ligne, hauteur));
    largeur = std::max(largeur, recomposees.back().largeur);
    total += recomposees.back().hauteur;
  }
  Planche p;
  p.image =
      toile_blanche(largeur + 2 * MARGE_PLANCHE,
                    total + hauteur * (static_cast<int>(lignes.size()) - 1) + 2 * MARGE_PLANCHE);
  int y = MARGE_PLANCHE;
  for (const Image& r : recomposees) {
    coller(p.image, r, MARGE_PLANCHE, y);
    p.tranches.emplace_back(y - hauteur / 2.0, y + r.hauteur + hauteur / 2.0);
    y += r.hauteur + hauteur;
  }
  return p;
}

// What the boards read, shared with the pool's tasks.
struct Lignes {
  Image image;
  std::vector<Tache> cote, haut, bas;
  SignePm pm = SignePm::aucun;
  std::shared_ptr<const ocr::MoteurOcr> moteur;
};

LecturePlanche lire_planche(const Lignes& l, int hauteur) {
  std::vector<const std::vector<Tache>*> lignes;
  for (const auto* ligne : {&l.cote, &l.haut, &l.bas})
    if (!ligne->empty()) lignes.push_back(ligne);
  Planche p = planche(l.image, lignes, hauteur);
  const auto rangs = l.moteur->table_mots(
      std::move(p.image), lignes.size() > 1 ? ocr::OPTIONS_BLOC : ocr::OPTIONS_LIGNE);
  std::vector<std::vector<std::pair<int, std::string>>> mots(lignes.size());
  for (const ocr::LigneTsv& rang : rangs) {
    if (est_blanc(rang.text)) continue;
    const double centre = rang.top + rang.height / 2.0;
    for (std::size_t k = 0; k < lignes.size(); ++k)
      if (centre >= p.tranches[k].first && centre < p.tranches[k].second) {
        mots[k].emplace_back(rang.left, sans_espaces_autour(rang.text));
        break;
      }
  }
  // Finds a line by its address, not its contents; an empty one was never added and so yields no
  // words.
  auto mots_de = [&](const std::vector<Tache>& ligne) {
    for (std::size_t k = 0; k < lignes.size(); ++k)
      if (lignes[k] == &ligne) return mots[k];
    return std::vector<std::pair<int, std::string>>{};
  };
  LecturePlanche lecture;
  lecture.cote = texte_cote(mots_de(l.cote), l.pm);
  if (!l.haut.empty())
    lecture.ecarts = std::pair{ecart_lu(mots_de(l.haut)), ecart_lu(mots_de(l.bas))};
  return lecture;
}

using PaireLue = std::pair<std::optional<std::string>, std::optional<std::string>>;

bool paire_complete(const std::optional<PaireLue>& paire) {
  return paire && paire->first && paire->second;
}

// `majorite`: the first non-empty value that at least two non-empty values,
// itself included, share by key.
template <class T, class Vide, class Cle>
std::optional<T> majorite(const std::vector<T>& valeurs, Vide vide, Cle clef) {
  // The first spelling is returned, not its key: for "12,5", "13", "12.5" under cle the answer is
  // "12,5".
  for (const T& v : valeurs) {
    if (vide(v)) continue;
    const auto k = clef(v);
    const auto n = std::count_if(valeurs.begin(), valeurs.end(),
                                 [&](const T& autre) { return !vide(autre) && clef(autre) == k; });
    if (n >= 2) return v;
  }
  return std::nullopt;
}

}  // namespace

// Sorts the zone's ink into lines in stages, each relying on the one before: character-sized
// components, the measured height H, the group around the click, the deviations after it, then the
// rest of the dimension line. Gives nothing when no component passes the height tests.
std::optional<LignesZone> lignes_de(const Zone& zone, double S, Point clic,
                                    const std::optional<std::array<double, 4>>& couverture) {
  const Image& image = zone.image;
  const Image masque = masque_encre(image, seuil_otsu(image));
  const double hest = PART_HAUTEUR * S * zone.zoom;

  std::vector<Tache> caracteres;
  for (const Tache& t : composantes(masque)) {
    const double w = largeur(t), h = hauteur(t);
    if (w <= FILTRE_LARGEUR * hest && h <= FILTRE_HAUTEUR * hest &&
        !(w > TRAIT_LARGEUR * hest && h < TRAIT_HAUTEUR * hest) && w * h >= AIRE_MIN)
      caracteres.push_back(t);
  }
  std::vector<int> hauteurs;
  for (const Tache& t : caracteres)
    if (hauteur(t) >= PLAUSIBLE_MIN * hest && hauteur(t) <= PLAUSIBLE_MAX * hest)
      hauteurs.push_back(hauteur(t));
  if (hauteurs.empty()) return std::nullopt;
  std::sort(hauteurs.begin(), hauteurs.end());
  LignesZone l;
  // The second greatest height keeps one oversized component from setting the scale: 18, 20 and 31
  // give 20. A single height has to serve as it is.
  l.H = hauteurs.size() >= 2 ? hauteurs[hauteurs.size() - 2] : hauteurs.back();
  const double H = l.H;
  std::vector<Tache> grands;
  for (const Tache& t : caracteres)
    if (hauteur(t) >= GRAND_MIN * H && hauteur(t) <= GRAND_MAX * H) grands.push_back(t);
  if (grands.empty()) return std::nullopt;

  // The group: the large character nearest the click, its row, what covers the
  // covering box, then its neighbours.
  const Point c = zone.depuis_page(clic.x, clic.y);
  const Tache* proche = nullptr;
  double meilleure = std::numeric_limits<double>::infinity();
  for (const Tache& t : grands) {
    const double dx = c.x < t.x0 ? t.x0 - c.x : (c.x > t.x1 ? c.x - t.x1 : 0.0);
    const double dy = centre_v(t) - c.y;
    if (dx * dx + dy * dy < meilleure) {
      meilleure = dx * dx + dy * dy;
      proche = &t;
    }
  }
  std::vector<Tache> rang;
  for (const Tache& t : grands)
    if (std::abs(centre_v(t) - centre_v(*proche)) <= MEME_RANG * H) rang.push_back(t);
  std::stable_sort(rang.begin(), rang.end(),
                   [](const Tache& a, const Tache& b) { return a.x0 < b.x0; });
  std::vector<Tache> groupe = {*proche};
  if (couverture) {
    const Point p0 = zone.depuis_page((*couverture)[0], (*couverture)[1]);
    const Point p1 = zone.depuis_page((*couverture)[2], (*couverture)[3]);
    const double u0 = std::min(p0.x, p1.x), u1 = std::max(p0.x, p1.x);
    for (const Tache& t : rang)
      if (!(t == *proche) && t.x1 > u0 + COUVERTURE_MIN * H && t.x0 < u1 - COUVERTURE_MIN * H)
        groupe.push_back(t);
  }
  croitre(groupe, rang, CROISSANCE_GROUPE * H);

  l.haut = std::numeric_limits<double>::infinity();
  l.bas = -std::numeric_limits<double>::infinity();
  for (const Tache& t : groupe) {
    l.haut = std::min<double>(l.haut, t.y0);
    l.bas = std::max<double>(l.bas, t.y1);
  }
  const double milieu = (l.haut + l.bas) / 2.0;
  const double g1 = etendue(groupe).second;
  std::vector<Tache> autres;
  for (const Tache& t : caracteres)
    if (!contient(groupe, t)) autres.push_back(t);

  // Stacked deviations: the small characters right after the group.
  std::vector<Tache> candidats;
  for (const Tache& t : autres)
    if (t.x0 >= g1 - SUIVANT_RECUL * H && hauteur(t) <= SUIVANT_HAUTEUR * H &&
        centre_v(t) >= l.haut - SUIVANT_TRAVERS * H && centre_v(t) <= l.bas + SUIVANT_TRAVERS * H)
      candidats.push_back(t);
  std::stable_sort(candidats.begin(), candidats.end(),
                   [](const Tache& a, const Tache& b) { return a.x0 < b.x0; });
  std::vector<Tache> suivants;
  // The run breaks at the first wide gap. With a limit of 10 pixels and the group ending at 100,
  // boxes at 104-112 and 118-126 are taken and one at 150 ends the run. Boxes above one another
  // can overlap in x, hence the max.
  double marqueur = g1;
  for (const Tache& t : candidats) {
    if (t.x0 > marqueur + SUIVANT_ECART * H) break;
    suivants.push_back(t);
    marqueur = std::max<double>(marqueur, t.x1);
  }
  std::vector<Tache> hauts, bas;
  for (const Tache& t : suivants) {
    // Low components such as signs and points do not prove a deviation by themselves; they are
    // shared out below once digits are found on both sides.
    if (hauteur(t) < ECART_CHIFFRE_HAUTEUR * H) continue;
    if (centre_v(t) < milieu - ECART_CHIFFRE_CENTRE * H && t.y1 < l.bas - ECART_CHIFFRE_BORD * H)
      hauts.push_back(t);
    if (centre_v(t) > milieu + ECART_CHIFFRE_CENTRE * H && t.y0 > l.haut + ECART_CHIFFRE_BORD * H)
      bas.push_back(t);
  }
  std::vector<Tache> pris;
  // One side alone is not a stack: suivants then stays out of pris and can still join the
  // dimension line.
  if (!hauts.empty() && !bas.empty()) {
    int bas_des_hauts = std::numeric_limits<int>::min(),
        haut_des_bas = std::numeric_limits<int>::max();
    for (const Tache& t : hauts) bas_des_hauts = std::max(bas_des_hauts, t.y1);
    for (const Tache& t : bas) haut_des_bas = std::min(haut_des_bas, t.y0);
    // Halfway between the lowest bottom above and the highest top below: 30 and 34 give 32, so a
    // point centred at 28 goes to the upper line.
    const double frontiere = (bas_des_hauts + haut_des_bas) / 2.0;
    for (const Tache& t : suivants)
      (centre_v(t) < frontiere ? l.ecart_haut : l.ecart_bas).push_back(t);
    pris = suivants;
  }

  // The dimension line: the group and what stands on its level beside it.
  std::vector<Tache> extension;
  for (const Tache& t : autres)
    if (!contient(pris, t) && centre_v(t) >= l.haut - EXTENSION_HAUT * H &&
        centre_v(t) <= l.bas + EXTENSION_BAS * H && hauteur(t) <= EXTENSION_HAUTEUR * H)
      extension.push_back(t);
  l.cote = groupe;
  croitre(l.cote, extension, EXTENSION_ECART * H);
  l.groupe = std::move(groupe);
  return l;
}

// Ink close to the left or right edge of the image may be cut, so the box grows by ELARGISSEMENT *
// S on that side. The page side to move depends on how the text runs. A box within the page whose
// edges are clear of ink comes back unchanged, which lire_zone takes as the sign to go on reading.
std::array<double, 4> boite_elargie(const std::array<double, 4>& boite, const Zone& zone,
                                    const LignesZone& lignes, double S, double W, double H) {
  bool gauche = false, droite = false;
  const double bord = BORD_IMAGE * lignes.H;
  for (const auto* ligne : {&lignes.cote, &lignes.ecart_haut, &lignes.ecart_bas})
    for (const Tache& t : *ligne) {
      gauche = gauche || t.x0 <= bord;
      droite = droite || zone.image.largeur - t.x1 <= bord;
    }
  std::array<double, 4> b = boite;
  const double d = ELARGISSEMENT * S;
  switch (zone.sens) {
    case Sens::horizontal:
      if (gauche) b[0] -= d;
      if (droite) b[2] += d;
      break;
    case Sens::montant:  // the image's left end is the box's bottom
      if (gauche) b[3] += d;
      if (droite) b[1] -= d;
      break;
    case Sens::descendant:
      if (gauche) b[1] -= d;
      if (droite) b[3] += d;
      break;
  }
  return {std::max(0.0, b[0]), std::max(0.0, b[1]), std::min(W, b[2]), std::min(H, b[3])};
}

// Judges the sign by shape alone, with limits relative to H. A roughly square blot with a flat bar
// just beneath is net; one blot that fits both fused is soude, returned only when no such pair
// exists in the line.
SignePm signe_pm(const std::vector<Tache>& ligne, double H, double haut, double bas) {
  bool soude = false;
  for (const Tache& c : ligne) {
    const double cw = largeur(c), ch = hauteur(c);
    // A single blot taller than wide, lower than a digit, on the writing line.
    if (ch >= 0.66 * H && ch <= 0.93 * H && cw >= 0.45 * H && cw <= 0.9 * H && ch >= 1.1 * cw &&
        c.y0 - haut >= 0.07 * H && c.y1 >= bas - 0.1 * H)
      soude = true;
    // With H 20, a 12 by 12 cross at y 4 to 16 over a 12 by 2 bar starting at y 18, at the same x,
    // passes: the bar's height of 2 is under 4.8 and the gap of 2 is under 5.4.
    if (!(ch >= 0.3 * H && ch <= 0.9 * H && cw >= 0.6 * ch && cw <= 1.6 * ch)) continue;
    for (const Tache& b : ligne) {
      if (&b == &c) continue;
      const double bw = largeur(b), bh = hauteur(b);
      const double recouvrement = std::min(c.x1, b.x1) - std::max(c.x0, b.x0);
      const double dessous = b.y0 - c.y1;
      if (bh <= 0.4 * bw && bw >= 0.6 * cw && recouvrement >= 0.6 * std::min(cw, bw) &&
          dessous >= 0 && dessous <= 0.45 * ch)
        return SignePm::net;
    }
  }
  return soude ? SignePm::soude : SignePm::aucun;
}

// Redraws a line alone on white, leaving out the ink that lies outside its boxes. boites must not
// be empty, since the canvas size comes from its limits.
Image recomposer(const Image& image, const std::vector<Tache>& boites, int hauteur) {
  int x0 = std::numeric_limits<int>::max(), y0 = x0;
  int x1 = std::numeric_limits<int>::min(), y1 = x1;
  for (const Tache& t : boites) {
    x0 = std::min(x0, t.x0);
    y0 = std::min(y0, t.y0);
    x1 = std::max(x1, t.x1);
    y1 = std::max(y1, t.y1);
  }
  Image toile = toile_blanche(x1 - x0 + 2, y1 - y0 + 2);
  // Each component's whole rectangle, with whatever else it holds.
  for (const Tache& t : boites)
    coller(toile, recadrer(image, t.x0, t.y0, largeur(t), t.y1 - t.y0), t.x0 - x0 + 1,
           t.y0 - y0 + 1);
  // The tight box is scaled to hauteur, the one-pixel border along with it: a box 20 high at
  // hauteur 40 gives f = 2 and a 44-pixel image. The max calls avoid a division by zero and an
  // image side below 2.
  const double f = hauteur / std::max(1.0, static_cast<double>(y1 - y0));
  return redimensionner(toile, std::max(2, static_cast<int>(std::lround(toile.largeur * f))),
                        std::max(2, static_cast<int>(std::lround(toile.hauteur * f))));
}

// Joins the pieces from left to right without spaces, repairs usual misreadings, then accepts just
// a plausible deviation. nullopt makes the pair incomplete, so it cannot vote in accorder.
std::optional<std::string> ecart_lu(std::vector<std::pair<int, std::string>> morceaux) {
  std::sort(morceaux.begin(), morceaux.end());
  std::string texte;
  for (const auto& [gauche, morceau] : morceaux) texte += morceau;
  for (const auto& [de, par] :
       std::initializer_list<std::pair<const char*, const char*>>{{"O", "0"},
                                                                  {"o", "0"},
                                                                  {"\u2014", "-"},
                                                                  {"\u2013", "-"},
                                                                  {"_", "-"},
                                                                  {"~", "-"},
                                                                  {"l", "1"},
                                                                  {"I", "1"}})
    remplacer(texte, de, par);
  // "+005" is "+0.05": the point is the character OCR loses most often.
  const std::size_t signe = !texte.empty() && (texte[0] == '+' || texte[0] == '-') ? 1 : 0;
  // Needs a digit behind the zero, so "+0" stays as it is; an existing separator fails the
  // all-digits test.
  if (texte.size() > signe + 1 && texte[signe] == '0' &&
      std::all_of(texte.begin() + static_cast<std::ptrdiff_t>(signe), texte.end(), chiffre))
    texte.insert(signe + 1, ".");
  if (!motif_ecart(texte)) return std::nullopt;
  std::string point = texte.substr(signe);
  std::replace(point.begin(), point.end(), ',', '.');
  const auto valeur = lecture::detail::f(point);
  // A bare "0" is accepted, but a non-zero value needs its sign and must stay under 10, so "0.05"
  // is refused.
  if (!valeur || (*valeur != 0.0 && signe == 0) || *valeur >= 10.0) return std::nullopt;
  return texte;
}

std::vector<std::string> texte_cote(std::vector<std::pair<int, std::string>> mots, SignePm pm) {
  std::sort(mots.begin(), mots.end());
  std::vector<std::string> textes;
  for (const auto& [gauche, mot] : mots) textes.push_back(corriger_ocr(mot));
  if (pm == SignePm::aucun || textes.empty()) return textes;
  std::string joint = joindre(textes, " ");
  // The shape test outweighs the OCR here: with a sign seen in the ink, a lone "+" is taken for
  // it, so "12" "+0.1" becomes "12" "±0.1".
  if (compter(joint, "+") == 1 && compter(joint, PLUS_MOINS) == 0) {
    remplacer(joint, "+", PLUS_MOINS);
    return separer(joint);
  }
  // The OCR gave no sign at all. Only net is enough to put it back, and only before the second of
  // exactly two words: "12" "0.1" becomes "12" "±0.1".
  if (pm == SignePm::net && compter(joint, "+") == 0 && compter(joint, PLUS_MOINS) == 0 &&
      textes.size() == 2 && motif_ecart(textes[1]))
    textes[1] = PLUS_MOINS + textes[1];
  return textes;
}

// The key under which readings count as equal: word breaks, comma or point, and ASCII case are
// ignored, so "12,5" "H7" and "12.5h7" agree. Bytes of multi-byte characters pass unchanged.
std::string cle(const std::vector<std::string>& mots) {
  std::string k = joindre(mots, "");
  std::replace(k.begin(), k.end(), ',', '.');
  std::transform(k.begin(), k.end(), k.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return k;
}

// Asks for a third board when the first two differ, then lets the readings vote. lire is called at
// most once per index, which lire_zone relies on because a future gives its result once.
std::optional<Accord> accorder(const std::function<LecturePlanche(int)>& lire, bool avec_ecarts) {
  std::vector<LecturePlanche> lectures = {lire(0), lire(1)};
  const bool lignes_d_accord =
      !cle(lectures[0].cote).empty() && cle(lectures[0].cote) == cle(lectures[1].cote);
  const bool ecarts_d_accord = !avec_ecarts || (paire_complete(lectures[0].ecarts) &&
                                                lectures[0].ecarts == lectures[1].ecarts);
  if (!lignes_d_accord || !ecarts_d_accord) lectures.push_back(lire(2));

  std::vector<std::vector<std::string>> cotes;
  for (const LecturePlanche& l : lectures) cotes.push_back(l.cote);
  auto vide = [](const std::vector<std::string>& mots) { return mots.empty(); };
  Accord accord;
  if (auto vote = majorite(cotes, vide, cle)) {
    accord.cote = *vote;
  } else {
    // Three differing readings, such as 12, 13 and 14, leave the first non-empty one, marked
    // uncertain; three empty ones leave nothing.
    const auto premiere = std::find_if_not(cotes.begin(), cotes.end(), vide);
    if (premiere == cotes.end()) return std::nullopt;
    accord.cote = *premiere;
    accord.incertain = true;
  }
  if (avec_ecarts) {
    std::vector<std::optional<PaireLue>> paires;
    for (const LecturePlanche& l : lectures) paires.push_back(l.ecarts);
    auto incomplete = [](const std::optional<PaireLue>& p) { return !paire_complete(p); };
    auto entiere = [](const std::optional<PaireLue>& p) { return p; };
    // Both deviations must match together in two readings. Without that the dimension is still
    // returned, with its tolerance flagged as unreadable.
    if (auto vote = majorite(paires, incomplete, entiere))
      accord.ecarts = EcartsEmpiles{*(*vote)->first, *(*vote)->second};
    else
      accord.tolerance_illisible = true;
  }
  return accord;
}

// Compares the letters and digits read with the number of characters the group's ink has room for.
// The counts must be equal, or within one when a letter other than Ø was read.
bool coherent(const std::vector<std::string>& mots, SignePm pm, const std::vector<Tache>& groupe,
              double H) {
  long long lus = 0;
  bool lettre = false;
  for (const std::string& mot : mots)
    for (char32_t c : decoder_utf8(mot)) {
      if (est_lettre_ou_chiffre(c) || (pm == SignePm::soude && c == U'\u00b1')) ++lus;
      if (est_lettre(c) && c != U'\u00d8') lettre = true;
    }
  long long vus = 0;
  // Touching characters form one wide component: if LARGEUR_CARACTERE * H is 12, a width of 25
  // counts as 2, and a width of 5 still counts as 1.
  for (const Tache& t : groupe)
    vus += std::max(1LL, std::llrint(largeur(t) / (LARGEUR_CARACTERE * H)));  // halves to even
  return std::llabs(lus - vus) <= (lettre ? 1 : 0);
}

std::optional<Assemblage> lire_zone(const Plan& plan, int pno, const DemandeZone& demande,
                                    const std::shared_ptr<const ocr::MoteurOcr>& moteur) {
  Zone z = zone(plan, pno, demande.boite, demande.angle, demande.S);
  std::optional<LignesZone> trouvees = lignes_de(z, demande.S, demande.clic, demande.couverture);
  if (!trouvees) return std::nullopt;
  // Each retry lowers reprises by one, so the recursion ends; at zero the zone is read as it
  // stands.
  if (demande.reprises > 0) {
    const auto [W, H] = plan.taille(pno);
    const auto elargie = boite_elargie(demande.boite, z, *trouvees, demande.S, W, H);
    if (elargie != demande.boite) {
      DemandeZone suite = demande;
      suite.boite = elargie;
      --suite.reprises;
      return lire_zone(plan, pno, suite, moteur);
    }
  }
  const LignesZone& lz = *trouvees;
  // Held by shared_ptr and captured by value in each task, so the image and boxes live as long as
  // the last task using them.
  auto lignes = std::make_shared<Lignes>();
  lignes->cote = lz.cote;
  lignes->haut = lz.ecart_haut;
  lignes->bas = lz.ecart_bas;
  lignes->pm = signe_pm(lz.cote, lz.H, lz.haut, lz.bas);
  lignes->moteur = moteur;

  // The bbox and the count of characters seen need the zone's geometry only;
  // the image itself moves to the boards.
  double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0;
  double bx1 = -bx0, by1 = -bx0;
  for (const auto* ligne : {&lz.cote, &lz.ecart_haut, &lz.ecart_bas})
    for (const Tache& t : *ligne)
      for (const Point& p : {z.vers_page(t.x0, t.y0), z.vers_page(t.x1, t.y1)}) {
        bx0 = std::min(bx0, p.x);
        by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x);
        by1 = std::max(by1, p.y);
      }
  lignes->image = std::move(z.image);

  std::vector<std::future<LecturePlanche>> futurs;
  for (int hauteur : HAUTEURS_PLANCHE)
    futurs.push_back(
        lectures().soumettre([lignes, hauteur] { return lire_planche(*lignes, hauteur); }));
  // get() empties the future and rethrows here what the board's task threw. accorder may ask for
  // index 2, so HAUTEURS_PLANCHE needs at least three heights.
  auto lire = [&](int k) { return futurs[static_cast<std::size_t>(k)].get(); };
  std::optional<Accord> accord = accorder(lire, !lz.ecart_haut.empty());
  // A board the vote did not need still finishes before the reading returns:
  // no engine run outlives the request that asked for it (an abandoned run
  // kept the shared pool busy, and could still be running as the process ended).
  for (auto& futur : futurs)
    if (futur.valid()) futur.wait();
  if (!accord) return std::nullopt;

  Assemblage resultat;
  resultat.textes = accord->cote;
  resultat.ecarts = accord->ecarts;
  resultat.bbox = {arrondi(bx0 - MARGE_BOITE_ZONE, 2), arrondi(by0 - MARGE_BOITE_ZONE, 2),
                   arrondi(bx1 + MARGE_BOITE_ZONE, 2), arrondi(by1 + MARGE_BOITE_ZONE, 2)};
  resultat.a = demande.angle;
  resultat.s = demande.S;
  resultat.tolerance_illisible = accord->tolerance_illisible;
  resultat.coherent = coherent(accord->cote, lignes->pm, lz.groupe, lz.H);
  // A clear vote is still marked uncertain when the character count contradicts it.
  resultat.incertain = accord->incertain || !*resultat.coherent;
  return resultat;
}

}  // namespace dorvane::relecture::detail
