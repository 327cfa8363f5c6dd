/*
 * Finds small isolated ink blots along the four edges of a page and turns them into words by
 * character recognition. ocr_marges drives the run: marks come from one rendering of the page or
 * from one per band, and both paths end in reperes_de_bande, which maps pixel boxes back to
 * points. Each mark is then rendered again and pasted on a sheet, with a cell recorded around it,
 * and mots_des_boites uses the cells to hand recognised characters back to their marks.
 * reperes[i], cellules[i] and the word's id share one index, so the marks must keep their order
 * throughout.
 */
#include "grille/marges.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "commun/nombres.hpp"
#include "commun/utf8.hpp"
#include "grille/grille.hpp"
#include "imagerie/traitements.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {

namespace {

// A blot with a longer side than this counts neither as a mark nor as a neighbour; otherwise a
// long frame line would disqualify the marks beside it.
constexpr double GRAND_MM = 20.0;
constexpr double HAUTEUR_MIN_MM = 1.4;
constexpr double HAUTEUR_MAX_MM = 7.0;
// Width over height of a single character: a blot 20 pixels high must be 2.4 to 30 pixels wide.
constexpr double RAPPORT_MIN = 0.12;
constexpr double RAPPORT_MAX = 1.5;
constexpr double ECART_PAIRE = 0.45;
constexpr double RECOUVREMENT_PAIRE = 0.6;
constexpr double ISOLEMENT = 0.9;
constexpr std::size_t MEMBRES_MAX = 2;
constexpr int COTE_BANDE_MIN = 4;

// The recognition sheet, in pixels.
constexpr int HAUTEUR_CARACTERE = 46;
// Blank pixels between two pasted marks; the cells meet halfway across it.
constexpr int ESPACEMENT = 34;
constexpr std::size_t REPERES_PAR_LIGNE = 14;
constexpr int INTERLIGNE = 46;
constexpr int BORDURE = 30;
constexpr double MARGE_REPERE = 0.5;  // points
constexpr std::uint8_t BLANC = 255;

int largeur(const Tache& t) { return t.x1 - t.x0; }
int hauteur(const Tache& t) { return t.y1 - t.y0; }

double echelle_segmentation() { return SEG_PPP / 72.0; }

}  // namespace

namespace grille::detail {

// A difference is negative when the boxes overlap on that axis, hence the 0 in each maximum. Boxes
// 4 pixels apart across and 6 down are 6 apart, not the diagonal distance.
double ecart(const Tache& a, const Tache& b) {
  const int dx = std::max({a.x0 - b.x1, b.x0 - a.x1, 0});
  const int dy = std::max({a.y0 - b.y1, b.y0 - a.y1, 0});
  return std::max(dx, dy);
}

std::vector<Tache> reperes_isoles(const std::vector<Tache>& boites, double echelle) {
  // Millimetres to points to pixels: at 110 pixels per inch, 1.4, 7 and 20 mm give about 6.1, 30.3
  // and 86.6 pixels.
  const double hmin = HAUTEUR_MIN_MM * MM * echelle;
  const double hmax = HAUTEUR_MAX_MM * MM * echelle;
  const double grand = GRAND_MM * MM * echelle;

  // Specks too small to be characters stay in this list, so they still count as neighbours in the
  // isolation test.
  std::vector<Tache> moyens;
  for (const Tache& b : boites)
    if (std::max(largeur(b), hauteur(b)) <= grand) moyens.push_back(b);
  std::vector<Tache> lettres;
  for (const Tache& b : moyens) {
    const double h = hauteur(b), w = largeur(b);
    if (hmin <= h && h <= hmax && RAPPORT_MIN * h <= w && w <= RAPPORT_MAX * h) lettres.push_back(b);
  }
  // Left-to-right order lets the pairing look only at later blots and measure the gap from the
  // last member's right edge.
  std::stable_sort(lettres.begin(), lettres.end(), [](const Tache& a, const Tache& b) {
    return std::pair(a.x0, a.y0) < std::pair(b.x0, b.y0);
  });

  std::vector<bool> pris(lettres.size(), false);
  std::vector<Tache> gardes;
  for (std::size_t i = 0; i < lettres.size(); ++i) {
    if (pris[i]) continue;
    pris[i] = true;
    const Tache& a = lettres[i];
    std::vector<std::size_t> groupe{i};
    for (std::size_t j = i + 1; j < lettres.size(); ++j) {
      // A third digit cannot join. It remains a neighbour close enough to reject the pair, so a
      // tight run such as "123" yields no mark rather than a truncated one.
      if (pris[j] || groupe.size() >= MEMBRES_MAX) continue;
      const Tache& b = lettres[j];
      const double ha = hauteur(a);
      const double recouvrement = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
      const double ecart_x = b.x0 - lettres[groupe.back()].x1;
      // Boxes that overlap horizontally have a negative gap and are not paired. For two blots 20
      // pixels high, the gap may reach 9 pixels and the shared height must be at least 12.
      if (0 <= ecart_x && ecart_x <= ECART_PAIRE * ha &&
          recouvrement >= RECOUVREMENT_PAIRE * std::min<double>(ha, hauteur(b))) {
        groupe.push_back(j);
        pris[j] = true;
      }
    }
    Tache g = lettres[groupe.front()];
    for (std::size_t k : groupe) {
      g.x0 = std::min(g.x0, lettres[k].x0);
      g.y0 = std::min(g.y0, lettres[k].y0);
      g.x1 = std::max(g.x1, lettres[k].x1);
      g.y1 = std::max(g.y1, lettres[k].y1);
    }
    const double h = hauteur(g);
    // The search covers all medium blots, including letters already taken by another group.
    // Members are recognised by value, as the two lists hold separate copies.
    const bool voisin = std::any_of(moyens.begin(), moyens.end(), [&](const Tache& m) {
      const bool membre = std::any_of(groupe.begin(), groupe.end(),
                                      [&](std::size_t k) { return lettres[k] == m; });
      return !membre && ecart(g, m) < ISOLEMENT * h;
    });
    if (!voisin) gardes.push_back(g);
  }
  return gardes;
}

std::vector<RepereMarge> reperes_de_page(const Image& gris, double page_w, double page_h,
                                         double e) {
  // The side bands stop where the top and bottom ones begin, so that a corner mark is not read in
  // two bands.
  const auto [bx, by] = bandes_de_marge(page_w, page_h);
  const std::array<std::array<double, 4>, 4> bandes{{{0, 0, page_w, by},
                                                     {0, page_h - by, page_w, page_h},
                                                     {0, by, bx, page_h - by},
                                                     {page_w - bx, by, page_w, page_h - by}}};
  // One threshold serves the whole page: a nearly blank band taken alone would give Otsu's method
  // no clear ink class to separate.
  const int seuil = seuil_otsu(gris);
  std::vector<RepereMarge> reperes;
  for (int indice = 0; indice < 4; ++indice) {
    const auto& b = bandes[static_cast<std::size_t>(indice)];
    const int gauche = std::max(0, static_cast<int>(b[0] * e));
    const int haut = std::max(0, static_cast<int>(b[1] * e));
    // Truncation could lose the last partial pixel; the added one recovers it, and the minimum
    // keeps the crop inside the raster.
    const int droite = std::min(gris.largeur, static_cast<int>(b[2] * e) + 1);
    const int bas = std::min(gris.hauteur, static_cast<int>(b[3] * e) + 1);
    if (droite - gauche < COTE_BANDE_MIN || bas - haut < COTE_BANDE_MIN) continue;
    const Image masque = masque_encre(recadrer(gris, gauche, haut, droite - gauche, bas - haut), seuil);
    for (const RepereMarge& r : reperes_de_bande(masque, indice, gauche, haut, e))
      reperes.push_back(r);
  }
  return reperes;
}

std::vector<RepereMarge> reperes_de_bande(const Image& masque, int indice, double gauche,
                                          double haut, double echelle) {
  std::vector<Tache> marques = reperes_isoles(composantes(masque), echelle);
  const bool horizontale = indice < 2;
  std::stable_sort(marques.begin(), marques.end(), [&](const Tache& p, const Tache& q) {
    return horizontale ? p.x0 < q.x0 : p.y0 < q.y0;
  });
  // The cut comes after the sort, so the marks kept are the leftmost or topmost ones.
  if (marques.size() > REPERES_PAR_BANDE) marques.resize(REPERES_PAR_BANDE);
  std::vector<RepereMarge> reperes;
  // The band's offset is added in pixels before scaling: at 110 pixels per inch, offset 1000 plus
  // row 100 gives 1100 / 1.528, about 720 points.
  for (const Tache& m : marques)
    reperes.push_back({indice,
                       {(gauche + m.x0) / echelle, (haut + m.y0) / echelle,
                        (gauche + m.x1) / echelle, (haut + m.y1) / echelle}});
  return reperes;
}

std::vector<MotSimple> mots_des_boites(const std::string& boites, int hauteur_planche,
                                       const std::vector<std::array<double, 4>>& cellules,
                                       const std::vector<RepereMarge>& reperes) {
  // For each cell, the characters found with their horizontal centres, since the engine's output
  // order is not relied upon.
  std::vector<std::vector<std::pair<double, std::string>>> lus(cellules.size());
  std::size_t debut = 0;
  while (debut < boites.size()) {
    std::size_t fin = boites.find('\n', debut);
    if (fin == std::string::npos) fin = boites.size();
    std::string_view ligne(boites.data() + debut, fin - debut);
    debut = fin + 1;
    if (ligne.ends_with('\r')) ligne.remove_suffix(1);
    std::vector<std::string_view> champs;
    for (std::size_t p = 0;;) {
      const std::size_t espace = ligne.find(' ', p);
      champs.push_back(ligne.substr(p, espace == std::string_view::npos ? std::string_view::npos : espace - p));
      if (espace == std::string_view::npos) break;
      p = espace + 1;
    }
    // A usable line holds a character, then left, bottom, right and top; further fields are
    // ignored, and a line with an unreadable number is skipped.
    if (champs.size() < 5) continue;
    std::array<double, 4> v{};
    bool lisible = true;
    for (std::size_t k = 0; k < 4 && lisible; ++k) {
      const std::optional<double> lu = lire_reel(champs[k + 1], {});
      lisible = lu.has_value();
      if (lisible) v[k] = *lu;
    }
    if (!lisible) continue;
    const double cx = (v[0] + v[2]) / 2;
    // Box files count y upwards from the bottom, cells downwards from the top. On a sheet 152
    // pixels high, bottom 76 and top 122 give a centre at 152 - 99 = 53.
    const double cy = hauteur_planche - (v[1] + v[3]) / 2;
    for (std::size_t i = 0; i < cellules.size(); ++i) {
      const auto& c = cellules[i];
      // Half-open bounds give a centre on a shared edge to one cell only; a character outside
      // every cell is dropped.
      if (c[0] <= cx && cx < c[2] && c[1] <= cy && cy < c[3]) {
        lus[i].emplace_back(cx, majuscules(champs[0]));
        break;
      }
    }
  }
  std::vector<MotSimple> mots;
  for (std::size_t i = 0; i < lus.size(); ++i) {
    if (lus[i].empty()) continue;
    // Sorting by centre restores reading order: "2" reported before "1" still gives "12".
    std::sort(lus[i].begin(), lus[i].end());
    std::string texte;
    for (const auto& [cx, c] : lus[i]) texte += c;
    const std::u32string points = decoder_utf8(texte);
    // Lengths are counted in code points, not bytes. "A", "7" and "12" pass; "A1" and "123" do
    // not.
    if (points.empty() || points.size() > 2) continue;
    if (!std::all_of(points.begin(), points.end(), est_lettre_ou_chiffre)) continue;
    if (points.size() == 2 && !std::all_of(points.begin(), points.end(), est_chiffre_decimal)) continue;
    const auto& b = reperes[i].boite;
    // The id follows the mark's index, not the word's rank: if mark 1 is unreadable, marks 0 and 2
    // still get 10000 and 10002.
    mots.push_back({ID_BASE_MARGES + static_cast<long long>(i), b[0], b[1], b[2], b[3], texte});
  }
  return mots;
}

}  // namespace grille::detail

namespace {

// The marks of the four bands, each band rendered on its own at `e` pixels
// per point and made two-level with `seuil`.
std::vector<RepereMarge> reperes_fins(const Plan& plan, int pno, double page_w, double page_h,
                                      int seuil, double e) {
  const auto [bx, by] = bandes_de_marge(page_w, page_h);
  const std::array<std::array<double, 4>, 4> bandes{{{0, 0, page_w, by},
                                                     {0, page_h - by, page_w, page_h},
                                                     {0, by, bx, page_h - by},
                                                     {page_w - bx, by, page_w, page_h - by}}};
  std::vector<RepereMarge> reperes;
  for (int indice = 0; indice < 4; ++indice) {
    const auto& b = bandes[static_cast<std::size_t>(indice)];
    // A band of a very large sheet is read as fine as the rendering budget allows.
    const double eb = zoom_borne(b[2] - b[0], b[3] - b[1], e);
    // Tested before rendering, so a band too thin to hold a mark costs nothing.
    if ((b[2] - b[0]) * eb < COTE_BANDE_MIN || (b[3] - b[1]) * eb < COTE_BANDE_MIN) continue;
    const Image masque = masque_encre(en_gris(plan.image_zone(pno, eb, b)), seuil);
    // The scale passed is eb, not e: when the budget lowers the zoom, the millimetre limits and
    // the return to points must follow the real rendering.
    for (const RepereMarge& r :
         grille::detail::reperes_de_bande(masque, indice, b[0] * eb, b[1] * eb, eb))
      reperes.push_back(r);
  }
  return reperes;
}

}  // namespace

std::vector<MotSimple> ocr_marges(const Plan& plan, int pno, const ocr::MoteurOcr& moteur,
                                  double ppp) {
  const auto [page_w, page_h] = plan.taille(pno);
  const double e = echelle_segmentation();
  // Needed on both paths: the finer one takes only its ink threshold from this rendering.
  const Image page = en_gris(plan.image(pno, e));
  // The exact comparison holds because callers pass the constant itself; any other value takes the
  // band-by-band path.
  const std::vector<RepereMarge> reperes =
      ppp == SEG_PPP ? grille::detail::reperes_de_page(page, page_w, page_h, e)
                     : reperes_fins(plan, pno, page_w, page_h, seuil_otsu(page), ppp / 72.0);
  if (reperes.empty()) return {};

  // Each band starts its own lines of at most REPERES_PAR_LIGNE marks.
  std::vector<std::vector<std::pair<std::size_t, Image>>> lignes;
  for (std::size_t i = 0; i < reperes.size(); ++i) {
    // The test on i comes first, as there is no previous mark or line yet. Twenty marks in one
    // band make lines of 14 and 6.
    if (i == 0 || reperes[i].bande != reperes[i - 1].bande || lignes.back().size() == REPERES_PAR_LIGNE)
      lignes.emplace_back();
    const auto& b = reperes[i].boite;
    const Image rendu = en_gris(plan.image_zone(
        pno, OCR_ZOOM_MARGES, {b[0] - MARGE_REPERE, b[1] - MARGE_REPERE, b[2] + MARGE_REPERE, b[3] + MARGE_REPERE}));
    // Width follows height to keep the proportions: a 30 x 60 rendering becomes 23 x 46. The
    // floors guard against a zero division and a vanishing stroke.
    const double l = std::nearbyint(rendu.largeur * static_cast<double>(HAUTEUR_CARACTERE) /
                                    std::max(1, rendu.hauteur));
    lignes.back().emplace_back(i, redimensionner(rendu, std::max(2, static_cast<int>(l)), HAUTEUR_CARACTERE));
  }

  int largeur_planche = 0;
  for (const auto& ligne : lignes) {
    int l = 0;
    for (const auto& [i, image] : ligne) l += image.largeur + ESPACEMENT;
    largeur_planche = std::max(largeur_planche, l);
  }
  Image planche;
  planche.largeur = largeur_planche + 2 * BORDURE;
  // Each line takes a character height plus its spacing: two lines need 2 x 92 + 60 = 244 pixels.
  planche.hauteur = static_cast<int>(lignes.size()) * (HAUTEUR_CARACTERE + INTERLIGNE) + 2 * BORDURE;
  planche.canaux = 1;
  planche.pixels.assign(static_cast<std::size_t>(planche.largeur) * static_cast<std::size_t>(planche.hauteur), BLANC);

  // Cells in pasting order, which is mark order.
  std::vector<std::array<double, 4>> cellules(reperes.size());
  for (std::size_t r = 0; r < lignes.size(); ++r) {
    int x = BORDURE;
    const int y = BORDURE + static_cast<int>(r) * (HAUTEUR_CARACTERE + INTERLIGNE);
    for (const auto& [i, image] : lignes[r]) {
      coller(planche, image, x, y);
      // Cells reach half the spacing on each side, leaving no hole between neighbours. A first
      // mark 20 pixels wide at x = 30 has a cell from 13 to 67, where the next cell starts.
      cellules[i] = {x - ESPACEMENT / 2.0, y - INTERLIGNE / 2.0,
                     x + image.largeur + ESPACEMENT / 2.0, y + HAUTEUR_CARACTERE + INTERLIGNE / 2.0};
      x += image.largeur + ESPACEMENT;
    }
  }
  // Copied before the sheet is moved into the engine call, because the vertical flip in
  // mots_des_boites needs it afterwards.
  const int hauteur_planche = planche.hauteur;
  const std::string boites = moteur.boites_caracteres(
      std::move(planche), std::string(ocr::OPTIONS_BLOC) + " " + ocr::OPTION_LISTE_BLANCHE +
                              std::string(CARACTERES_MARGES));
  return grille::detail::mots_des_boites(boites, hauteur_planche, cellules, reperes);
}

}  // namespace dorvane
