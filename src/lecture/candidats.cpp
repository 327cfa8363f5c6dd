#include "lecture/candidats.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "commun/utf8.hpp"

namespace dorvane {
namespace {

using lecture::detail::ecart_angle;

// Words that belong to dimensions ("4X Ø6 THRU", "R0.2 MAX", "CHAMFER 0,2"):
// they never make a text block or a note row.
constexpr std::string_view VOCABULAIRE_COTES[] = {
    "TYP",     "TYPICAL", "MAX",     "MIN",       "REF",    "PLACES", "PLCS",     "THRU",
    "THROUGH", "DEEP",    "CHAMFER", "HOLE",      "HOLES",  "EQSP",   "EQUALLY",  "SPACED",
    "BASIC",   "DIA",     "RAD",     "CBORE",     "CSK",    "CSINK",  "SPOTFACE", "SLOT",
    "FULL",    "OUTLINE", "PITCH",   "DEG",       "THREAD", "TAP",    "DRILL",    "BOTH",
    "SIDES",   "ALL",     "AROUND",  "CHANFREIN", "PROF",   "TROUS",  "TROU",     "FASE",
};

// Signs of a geometric tolerance or a control mark before a number.
constexpr std::u32string_view SYMBOLES_DEBUT =
    U"\u00D8\u25A1\u2300\u2205\u24C5\u2316\u23E4\u23E5\u25CB\u232D\u2312\u2313\u27C2\u22A5"
    U"\u2220\u2225\u25CE\u2197\u2330\u232F\u2295\u2299\u2207";

// A word: three letters in a row, not a dimension's own word.
bool est_mot(std::string_view texte) {
  const std::u32string points = decoder_utf8(texte);
  std::u32string lettres;
  std::size_t suite = 0, plus_longue = 0;
  for (char32_t p : points) {
    if (est_lettre(p)) {
      ++suite;
      plus_longue = std::max(plus_longue, suite);
      lettres += p;
    } else {
      suite = 0;
    }
  }
  if (plus_longue < 3) return false;
  const std::string mot = majuscules(encoder_utf8(lettres));
  return std::find(std::begin(VOCABULAIRE_COTES), std::end(VOCABULAIRE_COTES), mot) ==
         std::end(VOCABULAIRE_COTES);
}

// Gaps between two boxes along x and y (0 when they overlap on that axis).
std::pair<double, double> ecarts_boites(const std::array<double, 4>& a,
                                        const std::array<double, 4>& b) {
  return {std::max({0.0, b[0] - a[2], a[0] - b[2]}), std::max({0.0, b[1] - a[3], a[1] - b[3]})};
}

std::size_t racine(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Text blocks: tokens of one direction chained by small gaps. For turned text
// the gaps are measured in the text's own frame.
std::vector<std::size_t> blocs(const std::vector<Jeton>& mots) {
  const std::size_t n = mots.size();
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  // Sorted by left edge, a pair farther apart along x than the widest reach
  // can stop the inner loop.
  std::vector<std::size_t> ordre(n);
  std::iota(ordre.begin(), ordre.end(), std::size_t{0});
  std::sort(ordre.begin(), ordre.end(),
            [&](std::size_t g, std::size_t d) { return mots[g].bbox[0] < mots[d].bbox[0]; });
  double s_max = 0.0;
  for (const Jeton& j : mots) s_max = std::max(s_max, j.s);
  const double portee_x = std::max(LIEN_BLOC_LONG, LIEN_BLOC_TRAVERS) * s_max;
  double droite_max = -1e300;
  for (std::size_t k = 0; k < n; ++k) {
    const Jeton& a = mots[ordre[k]];
    droite_max = std::max(droite_max, a.bbox[2]);
    for (std::size_t m = k + 1; m < n; ++m) {
      const Jeton& b = mots[ordre[m]];
      if (b.bbox[0] - a.bbox[2] > portee_x && b.bbox[0] - droite_max > portee_x) break;
      if (ecart_angle(a.a, b.a) > ANGLE_BLOC) continue;
      const double S = std::max(a.s, b.s);
      if (!(S > 0.0)) continue;
      const lecture::detail::Ligne repere(a.a);
      const double long_ecart =
          std::max(repere.debut(b) - repere.fin(a), repere.debut(a) - repere.fin(b));
      const double travers = std::abs(repere.p(a) - repere.p(b)) - (a.s + b.s) / 2;
      if (long_ecart <= LIEN_BLOC_LONG * S && travers <= LIEN_BLOC_TRAVERS * S)
        parent[racine(parent, ordre[k])] = racine(parent, ordre[m]);
    }
  }
  std::vector<std::size_t> bloc(n);
  for (std::size_t i = 0; i < n; ++i) bloc[i] = racine(parent, i);
  return bloc;
}

// A block of words alone: its box, its count of words and their median height.
struct BlocDeMots {
  std::array<double, 4> boite{};
  std::size_t mots = 0;
  double hauteur = 0.0;
};

// Blocks of words alone, chained by gaps of at most LIEN_CARTOUCHE x S along
// both axes.
std::vector<BlocDeMots> blocs_de_mots(const std::vector<Jeton>& mots,
                                      const std::vector<bool>& mot) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < mots.size(); ++i)
    if (mot[i]) indices.push_back(i);
  std::vector<std::size_t> parent(indices.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (std::size_t k = 0; k < indices.size(); ++k)
    for (std::size_t m = k + 1; m < indices.size(); ++m) {
      const Jeton& a = mots[indices[k]];
      const Jeton& b = mots[indices[m]];
      const auto [dx, dy] = ecarts_boites(a.bbox, b.bbox);
      const double lien = LIEN_CARTOUCHE * std::max(a.s, b.s);
      if (dx <= lien && dy <= lien) parent[racine(parent, k)] = racine(parent, m);
    }
  std::unordered_map<std::size_t, std::vector<std::size_t>> par_racine;
  for (std::size_t k = 0; k < indices.size(); ++k)
    par_racine[racine(parent, k)].push_back(indices[k]);
  std::vector<BlocDeMots> trouves;
  for (const auto& [r, membres] : par_racine) {
    BlocDeMots bloc{mots[membres.front()].bbox, membres.size(), 0.0};
    std::vector<double> hauteurs;
    for (std::size_t i : membres) {
      const auto& c = mots[i].bbox;
      auto& b = bloc.boite;
      b = {std::min(b[0], c[0]), std::min(b[1], c[1]), std::max(b[2], c[2]), std::max(b[3], c[3])};
      hauteurs.push_back(mots[i].s);
    }
    std::nth_element(hauteurs.begin(),
                     hauteurs.begin() + static_cast<std::ptrdiff_t>(hauteurs.size() / 2),
                     hauteurs.end());
    bloc.hauteur = hauteurs[hauteurs.size() / 2];
    trouves.push_back(bloc);
  }
  std::sort(trouves.begin(), trouves.end(),
            [](const BlocDeMots& g, const BlocDeMots& d) { return g.boite < d.boite; });
  return trouves;
}

// Widens a corner block's region along its rows, away from its corner, over
// the tokens printed on those rows within LIEN_TABLE x the block's word height
// (a tolerance table beside the title block), staying inside the corner zone.
void etendre_sur_ses_rangs(std::array<double, 4>& region, const std::vector<Jeton>& mots,
                           double hauteur, bool droite, double limite) {
  const double lien = LIEN_TABLE * hauteur;
  bool change = true;
  while (change) {
    change = false;
    for (const Jeton& j : mots) {
      if (j.c[1] < region[1] || j.c[1] > region[3]) continue;
      const double ecart = droite ? region[0] - j.bbox[2] : j.bbox[0] - region[2];
      const bool dehors = droite ? j.bbox[0] < region[0] : j.bbox[2] > region[2];
      if (!dehors || ecart > lien) continue;
      const double bord = droite ? std::max(j.bbox[0], limite) : std::min(j.bbox[2], limite);
      if (droite ? bord < region[0] : bord > region[2]) {
        (droite ? region[0] : region[2]) = bord;
        change = true;
      }
    }
  }
}

struct Bloc {
  std::vector<std::size_t> membres;
  std::size_t mots = 0;
  std::array<double, 4> bbox{1e300, 1e300, -1e300, -1e300};
  bool textuel() const {
    return mots >= MOTS_BLOC_MIN &&
           static_cast<double>(mots) >= PART_MOTS_BLOC * static_cast<double>(membres.size());
  }
};

// A column of a table under its heading: a word on top, then at least
// COLONNE_MIN tokens each on a row of its own below it.
bool colonne_sous_un_titre(const std::vector<Jeton>& mots, const std::vector<bool>& mot,
                           std::vector<std::size_t> membres) {
  if (membres.size() < COLONNE_MIN + 1) return false;
  std::sort(membres.begin(), membres.end(),
            [&](std::size_t g, std::size_t d) { return mots[g].bbox[1] < mots[d].bbox[1]; });
  if (!mot[membres.front()] || std::abs(mots[membres.front()].a) > ANGLE_BLOC) return false;
  for (std::size_t k = 1; k < membres.size(); ++k)
    if (mots[membres[k]].bbox[1] < mots[membres[k - 1]].bbox[3]) return false;
  return true;
}

void etendre(std::array<double, 4>& b, const std::array<double, 4>& c) {
  b = {std::min(b[0], c[0]), std::min(b[1], c[1]), std::max(b[2], c[2]), std::max(b[3], c[3])};
}

bool centre_dans(const Jeton& j, const std::array<double, 4>& b) {
  return j.c[0] >= b[0] && j.c[0] <= b[2] && j.c[1] >= b[1] && j.c[1] <= b[3];
}

// True for a text beginning with a dimension's own sign (Ø, □, Ⓟ, a
// geometric-tolerance symbol...).
bool commence_par_un_signe(std::string_view texte) {
  const std::u32string points = decoder_utf8(normaliser(texte));
  return !points.empty() && SYMBOLES_DEBUT.find(points.front()) != std::u32string_view::npos;
}

// A token on a row of words: a note's line or a table's row. A row that opens
// with a dimension's sign is that dimension followed by its remark
// ("□1.18 ±0.05 (Axis center to hole)"), not a note.
bool sur_une_ligne_de_mots(const std::vector<Jeton>& mots, const std::vector<bool>& mot,
                           std::size_t i) {
  const Jeton& ref = mots[i];
  if (!(ref.s > 0.0)) return false;
  const lecture::detail::Ligne repere(ref.a);
  const double p0 = repere.p(ref);
  std::vector<std::size_t> rang;
  for (std::size_t k = 0; k < mots.size(); ++k) {
    const Jeton& m = mots[k];
    if (ecart_angle(m.a, ref.a) > ANGLE_BLOC) continue;
    if (std::abs(repere.p(m) - p0) > TRAVERS_LIGNE * ref.s) continue;
    rang.push_back(k);
  }
  std::sort(rang.begin(), rang.end(),
            [&](std::size_t g, std::size_t d) { return repere.s(mots[g]) < repere.s(mots[d]); });
  const auto ici = std::find(rang.begin(), rang.end(), i);
  const double lien = LIEN_LIGNE * ref.s;
  std::size_t compte = 0;
  double bord = repere.fin(ref);
  for (auto k = ici + 1; k != rang.end() && repere.debut(mots[*k]) - bord <= lien; ++k) {
    bord = std::max(bord, repere.fin(mots[*k]));
    if (mot[*k]) ++compte;
  }
  bord = repere.debut(ref);
  std::size_t premier = i;
  for (auto k = ici; k != rang.begin();) {
    --k;
    if (bord - repere.fin(mots[*k]) > lien) break;
    bord = std::min(bord, repere.debut(mots[*k]));
    premier = *k;
    if (mot[*k]) ++compte;
  }
  if (commence_par_un_signe(mots[premier].text)) return false;
  return compte >= MOTS_LIGNE_MIN;
}

// True when an assembly opens with a deviation's sign alone ("±", "+/-"):
// the number it was started from is a deviation with no size before it, as
// in a table of default tolerances, not a dimension.
bool ecart_sans_cote(const Assemblage& assemblage) {
  if (assemblage.textes.empty()) return false;
  const std::string premier = normaliser(assemblage.textes.front());
  return premier == "\u00B1" || premier == "+/-" || premier == "+-";
}

}  // namespace

bool peut_commencer(std::string_view texte) {
  const std::u32string points = decoder_utf8(normaliser(texte));
  std::size_t i = 0;
  while (i < points.size() && SYMBOLES_DEBUT.find(points[i]) != std::u32string_view::npos) ++i;
  while (i < points.size() && points[i] == U' ') ++i;
  if (i >= points.size()) return i > 0;  // a symbol alone starts a frame: "⌖" "0.1" "A"
  if (est_chiffre_decimal(points[i])) return true;
  if (points[i] == U'.' && i + 1 < points.size() && est_chiffre_decimal(points[i + 1])) return true;
  // Letters that prefix a size: R, SR, M, and the thread series G and Tr.
  for (std::u32string_view prefixe : {U"SR", U"SØ", U"Tr", U"R", U"M", U"G"}) {
    if (points.compare(i, prefixe.size(), prefixe) == 0 && i + prefixe.size() < points.size() &&
        est_chiffre_decimal(points[i + prefixe.size()]))
      return true;
  }
  return false;
}

Ecartes ecarter(const std::vector<Jeton>& mots, double page_w, double page_h,
                const std::vector<bool>& marques, const std::optional<ToleranceLue>& tolerance) {
  const std::size_t n = mots.size();
  Ecartes ecartes;
  ecartes.par_jeton.assign(n, Ecart::aucun);
  std::vector<bool> mot(n);
  for (std::size_t i = 0; i < n; ++i) mot[i] = est_mot(mots[i].text);

  const std::vector<std::size_t> bloc_de = blocs(mots);
  std::unordered_map<std::size_t, Bloc> par_racine;
  for (std::size_t i = 0; i < n; ++i) {
    Bloc& b = par_racine[bloc_de[i]];
    b.membres.push_back(i);
    if (mot[i]) ++b.mots;
    etendre(b.bbox, mots[i].bbox);
  }

  // Columns of a table: blocks of several upright tokens beside a text block,
  // each token on one of that block's rows.
  std::vector<const Bloc*> textuels;
  for (const auto& [racine_bloc, b] : par_racine)
    if (b.textuel()) textuels.push_back(&b);
  std::unordered_map<std::size_t, bool> colonne_de_table;
  for (const auto& [racine_bloc, b] : par_racine) {
    if (b.textuel() || b.membres.size() < COLONNE_MIN) continue;
    if (colonne_sous_un_titre(mots, mot, b.membres)) {
      colonne_de_table[racine_bloc] = true;
      continue;
    }
    double S = 0.0;
    bool droits = true;
    for (std::size_t i : b.membres) {
      S = std::max(S, mots[i].s);
      droits = droits && std::abs(mots[i].a) <= ANGLE_BLOC;
    }
    if (!droits) continue;
    for (const Bloc* t : textuels) {
      const auto [dx, dy] = ecarts_boites(b.bbox, t->bbox);
      if (dx > LIEN_TABLE * S || dy > 0.0) continue;
      const bool sur_ses_rangs =
          std::all_of(b.membres.begin(), b.membres.end(), [&](std::size_t i) {
            return std::any_of(t->membres.begin(), t->membres.end(), [&](std::size_t j) {
              return mots[j].bbox[1] <= mots[i].c[1] && mots[i].c[1] <= mots[j].bbox[3];
            });
          });
      if (sur_ses_rangs) {
        colonne_de_table[racine_bloc] = true;
        break;
      }
    }
  }

  // Blocks of words in a corner of the sheet, near one of the corner's edges:
  // the title block and the blocks printed beside
  // it. Their values (dates, numbers, scales) sit in cells between and beside
  // the words, so everything from such a block to its corner is set aside.
  const double cw = PART_COIN_LARGEUR * page_w, ch = PART_COIN_HAUTEUR * page_h;
  const double pres_x = PART_BORD * page_w, pres_y = PART_BORD * page_h;
  std::vector<std::array<double, 4>> blocs_de_coin;
  std::size_t mots_cartouche = 0;
  for (const BlocDeMots& bloc : blocs_de_mots(mots, mot)) {
    const auto& b = bloc.boite;
    const std::size_t compte = bloc.mots;
    if (compte < MOTS_CARTOUCHE_MIN) continue;
    for (const bool droite : {false, true})
      for (const bool bas : {false, true}) {
        const std::array<double, 4> zone = {droite ? page_w - cw : 0.0, bas ? page_h - ch : 0.0,
                                            droite ? page_w : cw, bas ? page_h : ch};
        if (b[0] < zone[0] || b[1] < zone[1] || b[2] > zone[2] || b[3] > zone[3]) continue;
        const bool pres_bord_vertical = droite ? page_w - b[2] <= pres_x : b[0] <= pres_x;
        const bool pres_bord_horizontal = bas ? page_h - b[3] <= pres_y : b[1] <= pres_y;
        if (!pres_bord_vertical && !pres_bord_horizontal) continue;
        std::array<double, 4> jusquau_coin = {droite ? b[0] : 0.0, bas ? b[1] : 0.0,
                                              droite ? page_w : b[2], bas ? page_h : b[3]};
        etendre_sur_ses_rangs(jusquau_coin, mots, bloc.hauteur, droite, droite ? page_w - cw : cw);
        blocs_de_coin.push_back(jusquau_coin);
        // Title blocks are printed bottom right; another corner holds one only
        // when that corner holds none.
        const std::size_t poids = compte + (droite && bas ? mots.size() : 0);
        if (poids > mots_cartouche) {
          mots_cartouche = poids;
          ecartes.cartouche = jusquau_coin;
        }
      }
  }

  if (tolerance) {
    std::array<double, 4> b = {
        tolerance->bbox[0] - MARGE_TOLERANCE, tolerance->bbox[1] - MARGE_TOLERANCE,
        tolerance->bbox[2] + MARGE_TOLERANCE, tolerance->bbox[3] + MARGE_TOLERANCE};
    // The whole block the statement is printed in, not only its own tokens.
    std::array<double, 4> bloc = b;
    for (const auto& [racine_bloc, bl] : par_racine)
      for (std::size_t i : bl.membres)
        if (centre_dans(mots[i], b)) {
          etendre(bloc, bl.bbox);
          break;
        }
    ecartes.tolerance_bloc = bloc;
  }

  for (std::size_t i = 0; i < n; ++i) {
    Ecart& e = ecartes.par_jeton[i];
    if (!marques.empty() && marques[i]) {
      e = Ecart::marque_de_zone;
    } else if (ecartes.cartouche && centre_dans(mots[i], *ecartes.cartouche)) {
      e = Ecart::cartouche;
    } else if (std::any_of(blocs_de_coin.begin(), blocs_de_coin.end(),
                           [&](const auto& b) { return centre_dans(mots[i], b); })) {
      e = Ecart::texte;
    } else if (ecartes.tolerance_bloc && centre_dans(mots[i], *ecartes.tolerance_bloc)) {
      e = Ecart::tolerance_generale;
    } else if (par_racine[bloc_de[i]].textuel() || colonne_de_table.count(bloc_de[i]) ||
               sur_une_ligne_de_mots(mots, mot, i)) {
      e = Ecart::texte;
    }
  }
  return ecartes;
}

std::pair<std::string, double> raison_et_confiance(const Proposition& proposition,
                                                   const std::optional<Suggestion>& suggestion,
                                                   const ContextePage& page) {
  const auto nombre = [](const Valeur& v) { return !std::holds_alternative<std::string>(v); };
  const auto tiret = [](const Valeur& v) {
    return std::holds_alternative<std::string>(v) && std::get<std::string>(v) == "-";
  };
  std::string raison(RAISON_AUCUNE);
  double confiance = CONFIANCE_AUCUNE;
  const bool suggestion_bornee = suggestion && suggestion->regle != REGLE_ECARTS_CONTREDITS &&
                                 nombre(suggestion->mini) && nombre(suggestion->maxi);
  if (proposition.avertissement) {
    // A doubtful reading keeps the lowest confidence whatever its limits.
  } else if (nombre(proposition.mini) && nombre(proposition.maxi) && !proposition.from_general) {
    raison = RAISON_REGLES;
    confiance = CONFIANCE_REGLES;
  } else if (suggestion_bornee) {
    raison = RAISON_SUGGESTION;
    confiance = CONFIANCE_SUGGESTION;
  } else if (nombre(proposition.mini) && nombre(proposition.maxi)) {
    raison = RAISON_GENERALE;
    // A class the page does not print is the user's setting, perhaps left at
    // its default: its limits may not be the drawing's.
    confiance = page.tolerance_imprimee ? CONFIANCE_GENERALE : CONFIANCE_GENERALE_SUPPOSEE;
  } else if (tiret(proposition.mini) && tiret(proposition.maxi)) {
    confiance = CONFIANCE_SANS_OBJET;
  }
  if (suggestion && suggestion->regle == REGLE_ECARTS_CONTREDITS) confiance = CONFIANCE_AUCUNE;
  if (page.ocr) confiance *= FACTEUR_OCR;
  return {raison, confiance};
}

std::vector<Candidat> chercher_candidats(const std::vector<Jeton>& mots, const Ecartes& ecartes,
                                         const InterpreterTextes& interp,
                                         const SuggestionDeCandidat& suggerer_candidat,
                                         const ContextePage& page,
                                         const AvancementCandidats& avancement) {
  const std::size_t n = mots.size();
  std::unordered_map<long long, std::size_t> indice_de_id;
  for (std::size_t i = 0; i < n; ++i)
    if (mots[i].id) indice_de_id.emplace(*mots[i].id, i);

  std::vector<std::size_t> ordre;
  for (std::size_t i = 0; i < n; ++i)
    if (ecartes.par_jeton[i] == Ecart::aucun && peut_commencer(mots[i].text)) ordre.push_back(i);
  std::stable_sort(ordre.begin(), ordre.end(), [&](std::size_t g, std::size_t d) {
    if (mots[g].s != mots[d].s) return mots[g].s > mots[d].s;
    if (mots[g].c[1] != mots[d].c[1]) return mots[g].c[1] < mots[d].c[1];
    return mots[g].c[0] < mots[d].c[0];
  });

  std::vector<bool> utilise(n, false);
  std::vector<Candidat> candidats;
  for (std::size_t k = 0; k < ordre.size(); ++k) {
    if (avancement) avancement(k, ordre.size());
    const std::size_t i = ordre[k];
    if (utilise[i]) continue;
    Assemblage assemblage = assembler_au_jeton(mots, i);
    std::vector<std::size_t> indices;
    bool ecarte = false;
    for (const auto& id : assemblage.mots) {
      if (!id) continue;
      const auto trouve = indice_de_id.find(*id);
      if (trouve == indice_de_id.end()) continue;
      indices.push_back(trouve->second);
      if (ecartes.par_jeton[trouve->second] != Ecart::aucun) ecarte = true;
    }
    utilise[i] = true;
    bool deja = false;
    for (std::size_t j : indices) deja = deja || (utilise[j] && j != i);
    // Two candidates never share a token: the inspector balloons each text once.
    if (ecarte || deja || ecart_sans_cote(assemblage)) continue;
    for (std::size_t j : indices) utilise[j] = true;

    Proposition proposition = interp(assemblage.textes, assemblage.ecarts);
    std::optional<Suggestion> suggestion;
    if (suggerer_candidat) suggestion = suggerer_candidat(assemblage, proposition);
    auto [raison, confiance] = raison_et_confiance(proposition, suggestion, page);
    candidats.push_back(Candidat{std::move(assemblage), std::move(proposition),
                                 std::move(suggestion), confiance, std::move(raison), i});
  }
  if (avancement) avancement(ordre.size(), ordre.size());
  return candidats;
}

}  // namespace dorvane
