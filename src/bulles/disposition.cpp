/*
 * Lays out one page in passes over a shared index of occupied rectangles, occupes. Every frame
 * goes in first, then hand-placed balloons, automatic balloons, hand-placed notes and lastly
 * automatic notes; each pass adds what it places, so the order of the passes settles who has to
 * give way. After the frames, items are placed by number, yet the per-item vectors are indexed by
 * input position, so results come back in the caller's order. Note leaders are computed at the
 * end, once the boxes are fixed.
 */
#include "bulles/disposition.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "bulles/index_rects.hpp"
#include "bulles/mesure_texte.hpp"
#include "commun/utf8.hpp"

namespace dorvane {
namespace {

Rect agrandi(const Rect& r, double marge) {
  return {r[0] - marge, r[1] - marge, r[2] + marge, r[3] + marge};
}

Rect carre(const Point& centre, double rayon) {
  return {centre[0] - rayon, centre[1] - rayon, centre[0] + rayon, centre[1] + rayon};
}

bool dans_la_page(const Rect& r, double marge, double W, double H) {
  return r[0] >= marge && r[1] >= marge && r[2] <= W - marge && r[3] <= H - marge;
}

struct NoteMesuree {
  std::string prefixe;
  std::vector<std::string> lignes;
  double bw = 0, bh = 0, marge = 0, interligne = 0;
};

}  // namespace

double rayon_bulle(long long num, double taille_num) {
  const double k = taille_num / TAILLE_NUM;
  // At size 14 a number 10 points wide would give 10 and is held at 11.5; one 20 points wide gives
  // 15.
  return std::max(RAYON_MIN * k, largeur_texte(num, taille_num) / 2 + MARGE_CHIFFRES * k);
}

namespace bulles::detail {

std::optional<Point> position_main(const std::optional<std::vector<double>>& valeur) {
  if (!valeur || valeur->size() != 2) return std::nullopt;
  return Point{(*valeur)[0], (*valeur)[1]};
}

std::pair<Point, Point> bulle_libre(const Rect& cadre, double rayon, double L,
                                    const IndexRects& occupes, double W, double H) {
  const auto [bx0, by0, bx1, by1] = cadre;
  // L is applied on both axes. With the L disposer passes, gap plus radius, the square's near
  // corner lies one gap away from the box corner on each axis, so a balloon cannot land on its own
  // frame.
  const std::array<std::pair<Point, Point>, 4> candidats = {{
      {{bx0, by0}, {bx0 - L, by0 - L}},
      {{bx1, by0}, {bx1 + L, by0 - L}},
      {{bx1, by1}, {bx1 + L, by1 + L}},
      {{bx0, by1}, {bx0 - L, by1 + L}},
  }};
  for (const auto& candidat : candidats) {
    const Rect c = carre(candidat.second, rayon);
    if (dans_la_page(c, MARGE_PAGE_BULLE, W, H) && !occupes.chevauche_un(c)) return candidat;
  }
  return candidats[0];
}

Rect note_libre(const Rect& cadre, double bw, double bh, const IndexRects& occupes,
                const IndexRects& mots, double W, double H) {
  const auto [x0, y0, x1, y1] = cadre;
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  std::optional<Rect> meilleure;
  double meilleur_cout = 0;
  for (double d : ANNEAUX_NOTE) {
    // The order matters, since the index is the rank added to the cost: below, above, right, left,
    // then the four corners.
    const std::array<Point, 8> places = {{
        {cx - bw / 2, y1 + d},
        {cx - bw / 2, y0 - d - bh},
        {x1 + d, cy - bh / 2},
        {x0 - d - bw, cy - bh / 2},
        {x1 + d, y1 + d},
        {x0 - d - bw, y1 + d},
        {x1 + d, y0 - d - bh},
        {x0 - d - bw, y0 - d - bh},
    }};
    // Ring 14 costs 56 plus the rank. Even the farthest ring costs at most 887 without text, less
    // than one covered text alone, so a clear place on any ring beats a nearer one that hides a
    // text.
    for (size_t rang = 0; rang < places.size(); ++rang) {
      const Rect boite{places[rang][0], places[rang][1], places[rang][0] + bw,
                       places[rang][1] + bh};
      if (!dans_la_page(boite, MARGE_PAGE_NOTE, W, H)) continue;
      if (occupes.chevauche_un(agrandi(boite, DEGAGEMENT_NOTE))) continue;
      // A place replaces the best one only when strictly cheaper, so counting
      // the covered texts can stop as soon as it cannot be.
      double cout = COUT_DISTANCE * d + static_cast<double>(rang);
      bool abandon = false;
      mots.pour_chaque_chevauche(boite, [&](const Rect&) {
        cout += COUT_TEXTE_COUVERT;
        abandon = meilleure && cout >= meilleur_cout;
        return !abandon;
      });
      // The second test is needed for a place that covers no text, since the callback that sets
      // abandon has then not run.
      if (abandon || (meilleure && cout >= meilleur_cout)) continue;
      meilleure = boite;
      meilleur_cout = cout;
    }
    // A cost under one covered text means nothing is covered, and the next ring costs at least 64
    // more, beyond what the rank (0 to 7) can make up.
    if (meilleure && meilleur_cout < COUT_TEXTE_COUVERT) break;
  }
  if (meilleure) return *meilleure;
  // The far-edge limit is applied last, so a box too large for the page overflows on the left or
  // top: W = 100 and bw = 90 give -2. Occupied places are ignored here.
  const double gauche = std::min(std::max(cx - bw / 2, MARGE_PAGE_NOTE), W - MARGE_PAGE_NOTE - bw);
  const double haut =
      std::min(std::max(y1 + ANNEAUX_NOTE[0], MARGE_PAGE_NOTE), H - MARGE_PAGE_NOTE - bh);
  return {gauche, haut, gauche + bw, haut + bh};
}

}  // namespace bulles::detail

std::vector<Disposition> disposer(const std::vector<Repere>& items, double W, double H,
                                  const std::vector<Rect>& mots, double taille_num,
                                  double taille_note) {
  const double k = taille_num / TAILLE_NUM;
  const size_t n = items.size();

  std::vector<Disposition> resultat(n);
  std::vector<Rect> contours(n);
  bulles::detail::IndexRects occupes(W, H);
  for (size_t i = 0; i < n; ++i) {
    resultat[i].cadre = agrandi(items[i].bbox, PAD_CADRE);
    resultat[i].rot = items[i].rot;
    // The index holds upright rectangles, so a turned frame is entered as its enclosing box.
    contours[i] = bulles::detail::englobant(resultat[i].cadre, resultat[i].rot);
    occupes.ajouter(contours[i]);
  }

  std::vector<size_t> ordre(n);
  std::iota(ordre.begin(), ordre.end(), size_t{0});
  // Stable, so that items sharing a number keep their input order and the layout is repeatable.
  std::stable_sort(ordre.begin(), ordre.end(),
                   [&items](size_t a, size_t b) { return items[a].num < items[b].num; });

  // Hand-placed balloons first, so that the automatic ones avoid them.
  std::vector<bool> placee(n, false);
  for (size_t i : ordre) {
    const auto centre = bulles::detail::position_main(items[i].bulle);
    if (!centre) continue;
    Disposition& d = resultat[i];
    d.bulle.c = *centre;
    d.bulle.r = rayon_bulle(items[i].num, taille_num);
    d.bulle.t = taille_num;
    d.bulle.automatique = false;
    const Point depart = bulles::detail::point_proche_cadre(d.cadre, d.rot, (*centre)[0], (*centre)[1]);
    d.bulle.trait = bulles::detail::trait_vers_cercle(depart, *centre, d.bulle.r);
    occupes.ajouter(carre(*centre, d.bulle.r));
    placee[i] = true;
  }
  for (size_t i : ordre) {
    if (placee[i]) continue;
    Disposition& d = resultat[i];
    d.bulle.r = rayon_bulle(items[i].num, taille_num);
    d.bulle.t = taille_num;
    d.bulle.automatique = true;
    auto [depart, centre] =
        bulles::detail::bulle_libre(contours[i], d.bulle.r, ECART_BULLE * k + d.bulle.r, occupes, W, H);
    // The corner returned belongs to the enclosing box and may lie off a turned frame, so the
    // start moves to the frame itself.
    if (d.rot != 0.0) depart = bulles::detail::point_proche_cadre(d.cadre, d.rot, centre[0], centre[1]);
    d.bulle.c = centre;
    d.bulle.trait = bulles::detail::trait_vers_cercle(depart, centre, d.bulle.r);
    occupes.ajouter(carre(centre, d.bulle.r));
  }

  std::vector<std::optional<NoteMesuree>> mesures(n);
  for (size_t i : ordre) {
    const std::string texte = sans_espaces_autour(items[i].note);
    if (texte.empty()) continue;
    NoteMesuree m;
    m.prefixe = std::to_string(items[i].num) + "  ";
    NoteCoupee coupe = bulles::detail::couper_note(texte, m.prefixe, taille_note);
    if (coupe.lignes.empty()) continue;
    m.marge = 4.0 * taille_note / TAILLE_NOTE;
    m.interligne = 1.25 * taille_note;
    m.bw = coupe.largeur + 2 * m.marge;
    // The last line needs no gap after it: three lines at size 8, 10 apart, with margins of 4 make
    // 30 + 8 - 2 = 36.
    m.bh = static_cast<double>(coupe.lignes.size()) * m.interligne + 2 * m.marge -
           (m.interligne - taille_note);
    m.lignes = std::move(coupe.lignes);
    mesures[i] = std::move(m);
  }

  std::vector<std::optional<std::pair<Rect, bool>>> boites(n);
  for (size_t i : ordre) {
    const auto coin = bulles::detail::position_main(items[i].note_pos);
    if (!mesures[i] || !coin) continue;
    const Rect boite{(*coin)[0], (*coin)[1], (*coin)[0] + mesures[i]->bw,
                     (*coin)[1] + mesures[i]->bh};
    boites[i] = {boite, false};
    occupes.ajouter(boite);
  }
  // The page's texts, indexed once the notes to place are known to need them.
  bulles::detail::IndexRects textes(W, H);
  const bool notes_a_placer = std::ranges::any_of(
      ordre, [&](size_t i) { return mesures[i] && !boites[i]; });
  if (notes_a_placer)
    for (const Rect& m : mots) textes.ajouter(m);
  for (size_t i : ordre) {
    if (!mesures[i] || boites[i]) continue;
    const Rect boite =
        bulles::detail::note_libre(contours[i], mesures[i]->bw, mesures[i]->bh, occupes, textes, W, H);
    boites[i] = {boite, true};
    occupes.ajouter(boite);
  }

  for (size_t i = 0; i < n; ++i) {
    if (!boites[i]) continue;
    Disposition& d = resultat[i];
    const Rect& boite = boites[i]->first;
    const double cx = (d.cadre[0] + d.cadre[2]) / 2, cy = (d.cadre[1] + d.cadre[3]) / 2;
    const Point p = bulles::detail::point_proche(boite, cx, cy);
    const Point q = bulles::detail::point_proche_cadre(d.cadre, d.rot, p[0], p[1]);
    // A box exists only where a measure does, so this dereference holds. The strings are moved out
    // just below, so mesures must not be read again afterwards.
    NoteMesuree& m = *mesures[i];
    d.note = NoteDisposee{
        boite,   std::move(m.lignes), std::move(m.prefixe), taille_note,
        m.marge, m.interligne,        boites[i]->second,    Rect{p[0], p[1], q[0], q[1]}};
  }
  return resultat;
}

}  // namespace dorvane
