#include "grille/grille.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "commun/arrondi.hpp"
#include "commun/utf8.hpp"

namespace dorvane {

namespace {

// A graduation step must divide the axis into 1.5 to 40 zones.
constexpr double PAS_DIVISIONS_MIN = 1.5;
constexpr double PAS_DIVISIONS_MAX = 40.0;
// A mark lies on the graduation when it is within this part of a step of its place.
constexpr double TOLERANCE_PAS = 0.25;
// Two marks read twice at the same place (opposite margins) within this part of
// the axis length are trusted on their own.
constexpr double DISPERSION_DOUBLE_LECTURE = 0.01;
constexpr size_t RANGS_ACCEPTES = 3;
constexpr size_t RANGS_DOUBLE_LECTURE = 2;
// Ranks kept for the step when the end ranks are dropped: the end zones of a
// frame may be narrower than the others.
constexpr size_t RANGS_POUR_ECARTER_BOUTS = 4;
// Part of a step that a reconstructed zone must keep inside the edge margins.
constexpr double PART_ZONE_EXISTANTE = 0.2;
constexpr int DECIMALES = 2;
// A family with more members than this is noise, not a graduation (a frame
// prints at most 60 marks on each of two margins); it is not formed, which
// also bounds the pair search, whose cost grows with the cube of the members.
constexpr size_t MEMBRES_FAMILLE_MAX = 500;

enum class Alphabet { numeros, lettres_iso, lettres };

struct Membre {
  int rang = 0;
  double position = 0.0;
};

struct Famille {
  Alphabet alphabet = Alphabet::numeros;
  int rang_min = 0;
  int rang_max = 0;
  std::vector<Membre> membres;
};

// Value 0-9 of a decimal digit of any script. Decimal digits are encoded in
// complete runs of ten from 0 to 9, so the run's start gives the value.
int valeur_chiffre(char32_t point) {
  char32_t debut = point;
  while (debut > 0 && est_chiffre_decimal(debut - 1)) --debut;
  return static_cast<int>((point - debut) % 10);
}

// The value of a label made only of decimal digits, capped above NUMERO_MAX;
// nothing for any other label.
std::optional<int> valeur_numero(const std::u32string& points) {
  if (points.empty()) return std::nullopt;
  int valeur = 0;
  for (char32_t p : points) {
    if (!est_chiffre_decimal(p)) return std::nullopt;
    valeur = std::min(valeur * 10 + valeur_chiffre(p), grille::detail::NUMERO_MAX + 1);
  }
  return valeur;
}

std::optional<int> rang_lettre(const std::u32string& points, std::string_view alphabet) {
  if (points.size() != 1 || points[0] > 0x7F) return std::nullopt;
  size_t index = alphabet.find(static_cast<char>(points[0]));
  if (index == std::string_view::npos) return std::nullopt;
  return static_cast<int>(index);
}

std::string label_du_rang(Alphabet alphabet, int rang) {
  switch (alphabet) {
    case Alphabet::numeros:
      return std::to_string(rang);
    case Alphabet::lettres_iso:
      return std::string(1, grille::detail::LETTRES_ISO[static_cast<size_t>(rang)]);
    case Alphabet::lettres:
      break;
  }
  return std::string(1, grille::detail::LETTRES[static_cast<size_t>(rang)]);
}

bool famille_retenue(const Famille& famille) {
  return famille.membres.size() >= 2 && famille.membres.size() <= MEMBRES_FAMILLE_MAX;
}

// The members of a rank read at two places of one margin, further apart than
// a double reading of one mark can be: a graduation never repeats a mark
// along a margin, but a table column beside the frame repeats its values
// (10, 10, 11, 11, ... at its row pitch), and such a column can line up like
// a graduation. They are all dropped; the ranks' other members stay in order.
void sans_repetitions(Famille& famille, const std::vector<int>& marges, double axis_len) {
  const double meme_place = DISPERSION_DOUBLE_LECTURE * axis_len;
  std::map<std::pair<int, int>, std::pair<double, double>> etendue;  // (rank, margin) -> (min, max)
  for (std::size_t i = 0; i < famille.membres.size(); ++i) {
    const auto cle = std::pair(famille.membres[i].rang, marges[i]);
    const double p = famille.membres[i].position;
    auto [it, nouveau] = etendue.try_emplace(cle, p, p);
    if (!nouveau) it->second = {std::min(it->second.first, p), std::max(it->second.second, p)};
  }
  std::vector<Membre> gardes;
  for (std::size_t i = 0; i < famille.membres.size(); ++i) {
    const auto [mini, maxi] = etendue[{famille.membres[i].rang, marges[i]}];
    if (maxi - mini <= meme_place) gardes.push_back(famille.membres[i]);
  }
  famille.membres = std::move(gardes);
}

// The families in their order of preference: numbers, ISO letters, full letters.
std::vector<Famille> familles(const std::vector<grille::detail::Candidat>& cands, double axis_len) {
  std::vector<std::u32string> labels;
  labels.reserve(cands.size());
  for (const auto& c : cands) labels.push_back(decoder_utf8(c.label));

  std::vector<Famille> resultat;
  Famille numeros{Alphabet::numeros, grille::detail::NUMERO_MIN, grille::detail::NUMERO_MAX, {}};
  std::vector<int> marges;
  for (size_t i = 0; i < cands.size(); ++i) {
    std::optional<int> valeur = valeur_numero(labels[i]);
    if (valeur && *valeur >= grille::detail::NUMERO_MIN && *valeur <= grille::detail::NUMERO_MAX) {
      numeros.membres.push_back({*valeur, cands[i].position});
      marges.push_back(cands[i].marge);
    }
  }
  sans_repetitions(numeros, marges, axis_len);
  if (famille_retenue(numeros)) resultat.push_back(std::move(numeros));

  size_t lettres_seules = 0;
  for (const auto& points : labels)
    if (points.size() == 1 && est_lettre(points[0])) ++lettres_seules;
  if (lettres_seules < 2) return resultat;

  const std::pair<Alphabet, std::string_view> alphabets[] = {
      {Alphabet::lettres_iso, grille::detail::LETTRES_ISO},
      {Alphabet::lettres, grille::detail::LETTRES}};
  for (const auto& [alphabet, lettres] : alphabets) {
    Famille famille{alphabet, 0, static_cast<int>(lettres.size()) - 1, {}};
    marges.clear();
    for (size_t i = 0; i < cands.size(); ++i)
      if (std::optional<int> rang = rang_lettre(labels[i], lettres)) {
        famille.membres.push_back({*rang, cands[i].position});
        marges.push_back(cands[i].marge);
      }
    sans_repetitions(famille, marges, axis_len);
    if (famille_retenue(famille)) resultat.push_back(std::move(famille));
  }
  return resultat;
}

// (distinct inlier ranks, inlier members, minus the total deviation).
using Score = std::tuple<size_t, size_t, double>;

struct Meilleur {
  Score score{};
  const Famille* famille = nullptr;
  double pas = 0.0;
  double a0 = 0.0;
};

Score score_de(const Famille& famille, double pas, double a0) {
  std::array<bool, grille::detail::NUMERO_MAX + 1> rang_vu{};
  size_t rangs = 0, membres = 0;
  double ecart_total = 0.0;
  const double tolerance = TOLERANCE_PAS * std::abs(pas);
  for (const Membre& m : famille.membres) {
    double ecart = std::abs(m.position - (a0 + pas * m.rang));
    if (!(ecart <= tolerance)) continue;
    ++membres;
    ecart_total += ecart;
    if (!rang_vu[static_cast<size_t>(m.rang)]) {
      rang_vu[static_cast<size_t>(m.rang)] = true;
      ++rangs;
    }
  }
  return {rangs, membres, -ecart_total};
}

// Inlier positions of each rank for the line a0 + pas * rank.
std::map<int, std::vector<double>> dedans(const Famille& famille, double pas, double a0) {
  std::map<int, std::vector<double>> positions;
  const double tolerance = TOLERANCE_PAS * std::abs(pas);
  for (const Membre& m : famille.membres)
    if (std::abs(m.position - (a0 + pas * m.rang)) <= tolerance)
      positions[m.rang].push_back(m.position);
  return positions;
}

// Pair search: the line through two members that explains the most members.
// On equal scores the first pair found wins.
Meilleur meilleure_droite(const std::vector<Famille>& familles_, double axis_len) {
  Meilleur meilleur;
  const double pas_min = axis_len / PAS_DIVISIONS_MAX;
  const double pas_max = axis_len / PAS_DIVISIONS_MIN;
  for (const Famille& famille : familles_) {
    const auto& membres = famille.membres;
    // A member equal in rank and position to an earlier one only repeats lines
    // already tried, and a repeated line never wins over its first occurrence.
    std::vector<bool> repete(membres.size(), false);
    std::set<std::pair<int, double>> vus;
    for (size_t i = 0; i < membres.size(); ++i)
      repete[i] = !vus.insert({membres[i].rang, membres[i].position}).second;

    for (size_t i = 0; i < membres.size(); ++i) {
      if (repete[i]) continue;
      for (size_t j = i + 1; j < membres.size(); ++j) {
        if (repete[j] || membres[i].rang == membres[j].rang) continue;
        double pas = (membres[j].position - membres[i].position) /
                     static_cast<double>(membres[j].rang - membres[i].rang);
        if (!(std::abs(pas) >= pas_min && std::abs(pas) <= pas_max)) continue;
        double a0 = membres[i].position - pas * membres[i].rang;
        Score score = score_de(famille, pas, a0);
        if (meilleur.famille == nullptr || score > meilleur.score)
          meilleur = {score, &famille, pas, a0};
      }
    }
  }
  return meilleur;
}

// Two ranks only are trusted when each was read at least twice at one place.
bool double_lecture(const std::map<int, std::vector<double>>& positions, double axis_len) {
  size_t rangs_doubles = 0;
  for (const auto& [rang, valeurs] : positions) {
    if (valeurs.size() < 2) continue;
    auto [mini, maxi] = std::minmax_element(valeurs.begin(), valeurs.end());
    if (*maxi - *mini <= DISPERSION_DOUBLE_LECTURE * axis_len) ++rangs_doubles;
  }
  return rangs_doubles >= RANGS_DOUBLE_LECTURE;
}

}  // namespace

namespace grille::detail {

double mediane(std::vector<double> valeurs) {
  std::sort(valeurs.begin(), valeurs.end());
  size_t milieu = valeurs.size() / 2;
  if (valeurs.size() % 2 == 1) return valeurs[milieu];
  return (valeurs[milieu - 1] + valeurs[milieu]) / 2.0;
}

std::vector<CelluleGrille> ajuster_axe(const std::vector<Candidat>& cands, double axis_len) {
  // A zero step is never a graduation, so an axis without length has none.
  if (cands.size() < 2 || !(axis_len > 0.0)) return {};
  const std::vector<Famille> familles_ = familles(cands, axis_len);
  const Meilleur meilleur = meilleure_droite(familles_, axis_len);
  if (meilleur.famille == nullptr) return {};
  const Famille& famille = *meilleur.famille;

  const auto positions = dedans(famille, meilleur.pas, meilleur.a0);
  const size_t k = positions.size();
  if (k < RANGS_ACCEPTES && !(k == RANGS_DOUBLE_LECTURE && double_lecture(positions, axis_len)))
    return {};

  // Refit on the inliers, from the median place of each rank.
  std::vector<int> presents;
  std::map<int, double> centres;
  for (const auto& [rang, valeurs] : positions) {
    presents.push_back(rang);
    centres[rang] = mediane(valeurs);
  }
  std::vector<int> surs = presents;
  if (presents.size() >= RANGS_POUR_ECARTER_BOUTS)
    surs = {presents.begin() + 1, presents.end() - 1};
  std::vector<double> pas_voisins;
  for (size_t i = 0; i + 1 < surs.size(); ++i)
    pas_voisins.push_back((centres[surs[i + 1]] - centres[surs[i]]) /
                          static_cast<double>(surs[i + 1] - surs[i]));
  const double pas = mediane(pas_voisins);
  std::vector<double> origines;
  for (int r : surs) origines.push_back(centres[r] - pas * r);
  const double a0 = mediane(origines);

  // Extension to the unread end zones that still lie inside the edge margins.
  const double demi = std::abs(pas) / 2.0;
  auto existe = [&](int rang) {
    double c = a0 + pas * rang;
    return std::min(c + demi, axis_len - MARGE_BORD) - std::max(c - demi, MARGE_BORD) >=
           PART_ZONE_EXISTANTE * std::abs(pas);
  };
  int lo = presents.front(), hi = presents.back();
  while (lo - 1 >= famille.rang_min && existe(lo - 1)) --lo;
  while (hi + 1 <= famille.rang_max && existe(hi + 1)) ++hi;

  std::vector<CelluleGrille> cellules;
  for (int r = lo; r <= hi; ++r) {
    double c = a0 + pas * r;
    cellules.push_back({label_du_rang(famille.alphabet, r), arrondi(c, DECIMALES),
                        arrondi(c - demi, DECIMALES), arrondi(c + demi, DECIMALES)});
  }
  std::stable_sort(
      cellules.begin(), cellules.end(),
      [](const CelluleGrille& a, const CelluleGrille& b) { return a.center < b.center; });
  cellules.front().lo = 0.0;
  cellules.back().hi = arrondi(axis_len, DECIMALES);
  return cellules;
}

}  // namespace grille::detail

nlohmann::ordered_json grille_vers_json(const Grille& grille) {
  auto cellules = [](const std::vector<CelluleGrille>& liste) {
    nlohmann::ordered_json tableau = nlohmann::ordered_json::array();
    for (const CelluleGrille& c : liste) {
      nlohmann::ordered_json cellule;
      cellule["label"] = c.label;
      cellule["center"] = c.center;
      cellule["lo"] = c.lo;
      cellule["hi"] = c.hi;
      tableau.push_back(std::move(cellule));
    }
    return tableau;
  };
  nlohmann::ordered_json objet;
  objet["cols"] = cellules(grille.cols);
  objet["rows"] = cellules(grille.rows);
  objet["source"] = grille.source;
  if (grille.lecture) objet["lecture"] = *grille.lecture;
  return objet;
}

std::pair<double, double> bandes_de_marge(double page_w, double page_h) {
  return {std::min(std::max(BANDE_PART_LARGEUR * page_w, BANDE_MIN), BANDE_PART_MAX * page_w),
          std::min(std::max(BANDE_PART_HAUTEUR * page_h, BANDE_MIN), BANDE_PART_MAX * page_h)};
}

namespace {

enum class Axe { colonnes, lignes };

// The edge of the page a mark of axis `axe` at (cx, cy) stands along: 0 top,
// 1 bottom, 2 left, 3 right.
int bord_de(Axe axe, double cx, double cy, double page_w, double page_h) {
  if (axe == Axe::colonnes) return cy < page_h / 2 ? 0 : 1;
  return cx < page_w / 2 ? 2 : 3;
}

// The axis a word marks when it is a graduation mark: one letter or a number
// of one or two digits, in a margin band (bx, by wide), nearer to that band's
// edge than to the other pair of edges.
std::optional<Axe> axe_dans_bandes(const MotSimple& mot, double page_w, double page_h, double bx,
                                   double by) {
  const std::string t = sans_espaces_autour(mot.text);
  const std::u32string points = decoder_utf8(t);
  if (points.empty() || points.size() > 2) return std::nullopt;
  if (!std::all_of(points.begin(), points.end(), est_lettre_ou_chiffre)) return std::nullopt;
  if (points.size() == 2 && !(est_chiffre_decimal(points[0]) && est_chiffre_decimal(points[1])))
    return std::nullopt;
  const double cx = (mot.x0 + mot.x1) / 2.0, cy = (mot.y0 + mot.y1) / 2.0;
  const double dv = std::min(cy, page_h - cy);  // to the nearer horizontal edge
  const double dh = std::min(cx, page_w - cx);  // to the nearer vertical edge
  if (dv <= by && dv < dh) return Axe::colonnes;
  if (dh <= bx && dh < dv) return Axe::lignes;
  return std::nullopt;
}

std::optional<Axe> axe_de_marque(const MotSimple& mot, double page_w, double page_h) {
  const auto [bx, by] = bandes_de_marge(page_w, page_h);
  return axe_dans_bandes(mot, page_w, page_h, bx, by);
}

// True when `mot`, a mark's shape in the widest margin band, repeats a mark of
// the opposite edge: the same label at the same place along the edge (within
// half its larger side). A graduation is printed on both edges, one of them
// sometimes just inside the usual band.
bool repete_une_marque(const MotSimple& mot, double page_w, double page_h,
                       const std::vector<MotSimple>& words, const std::vector<int>& bords,
                       const std::vector<bool>& marques) {
  const std::optional<Axe> axe = axe_dans_bandes(mot, page_w, page_h, BANDE_PART_MAX * page_w,
                                                 BANDE_PART_MAX * page_h);
  if (!axe) return false;
  const double cx = (mot.x0 + mot.x1) / 2, cy = (mot.y0 + mot.y1) / 2;
  const int bord = bord_de(*axe, cx, cy, page_w, page_h);
  const int oppose = bord ^ 1;  // 0 and 1, 2 and 3
  const std::string label = majuscules(sans_espaces_autour(mot.text));
  for (std::size_t j = 0; j < words.size(); ++j) {
    if (!marques[j] || bords[j] != oppose) continue;
    const MotSimple& m = words[j];
    if (majuscules(sans_espaces_autour(m.text)) != label) continue;
    const double ecart = *axe == Axe::lignes ? std::abs((m.y0 + m.y1) / 2 - cy)
                                             : std::abs((m.x0 + m.x1) / 2 - cx);
    if (ecart <= std::max(mot.x1 - mot.x0, mot.y1 - mot.y0) / 2) return true;
  }
  return false;
}

}  // namespace

std::vector<bool> marques_de_marge(double page_w, double page_h,
                                   const std::vector<MotSimple>& words) {
  // A letter or two digits alone near an edge may be a datum or a short
  // dimension: marks are those of an edge that holds a few of them.
  std::vector<int> bords(words.size(), -1);
  std::array<std::size_t, 4> compte{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::optional<Axe> axe = axe_de_marque(words[i], page_w, page_h);
    if (!axe) continue;
    bords[i] = bord_de(*axe, (words[i].x0 + words[i].x1) / 2, (words[i].y0 + words[i].y1) / 2,
                       page_w, page_h);
    ++compte[static_cast<std::size_t>(bords[i])];
  }
  std::vector<bool> marques(words.size(), false);
  for (std::size_t i = 0; i < words.size(); ++i)
    marques[i] =
        bords[i] >= 0 && compte[static_cast<std::size_t>(bords[i])] >= MARQUES_PAR_BORD_MIN;
  std::vector<bool> repetees = marques;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!marques[i] && repete_une_marque(words[i], page_w, page_h, words, bords, marques))
      repetees[i] = true;
  return repetees;
}

Grille detect_grid(double page_w, double page_h, const std::vector<MotSimple>& words) {
  std::vector<grille::detail::Candidat> colonnes, lignes;
  for (const MotSimple& mot : words) {
    const std::optional<Axe> axe = axe_de_marque(mot, page_w, page_h);
    if (!axe) continue;
    const std::string label = majuscules(sans_espaces_autour(mot.text));
    const double cx = (mot.x0 + mot.x1) / 2.0, cy = (mot.y0 + mot.y1) / 2.0;
    if (*axe == Axe::colonnes)
      colonnes.push_back({label, cx, cy <= page_h - cy ? 0 : 1});
    else
      lignes.push_back({label, cy, cx <= page_w - cx ? 0 : 1});
  }

  Grille grille;
  grille.cols = grille::detail::ajuster_axe(colonnes, page_w);
  grille.rows = grille::detail::ajuster_axe(lignes, page_h);
  if (grille.cols.empty() || grille.rows.empty()) {
    grille.cols.clear();
    grille.rows.clear();
    grille.source = SOURCE_ABSENTE;
  } else {
    grille.source = SOURCE_DETECTEE;
  }
  return grille;
}

std::string zone_de(const Grille& grid, const std::array<double, 4>& bbox) {
  if (grid.cols.empty() || grid.rows.empty()) return "";
  auto label_sur = [](const std::vector<CelluleGrille>& cellules, double v) {
    for (const CelluleGrille& c : cellules)
      if (c.lo <= v && v < c.hi) return c.label;
    const CelluleGrille* proche = &cellules.front();
    for (const CelluleGrille& c : cellules)
      if (std::abs(c.center - v) < std::abs(proche->center - v)) proche = &c;
    return proche->label;
  };
  const std::string colonne = label_sur(grid.cols, (bbox[0] + bbox[2]) / 2.0);
  const std::string ligne = label_sur(grid.rows, (bbox[1] + bbox[3]) / 2.0);
  const std::u32string debut = decoder_utf8(colonne);
  if (!debut.empty() && est_lettre(debut.front())) return colonne + ligne;
  return ligne + colonne;
}

Grille grille_du_texte(double page_w, double page_h, const std::vector<MotSimple>& mots) {
  Grille grille = detect_grid(page_w, page_h, mots);
  if (grille.source == SOURCE_DETECTEE) grille.lecture = std::string(LECTURE_TEXTE);
  return grille;
}

}  // namespace dorvane
