/*
 * Keeps the latest progress state of each key in a process-wide hash map, with a list beside it
 * that orders the keys by publication. Publishing is the one path that writes states: it cleans
 * the input, drops expired entries from the list's front, merges with the stored state, then moves
 * or appends the key at the back. Reads copy a state out under the same mutex, and a Segment turns
 * fractions of a slice into such publications.
 */
#include "progression/progression.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

#include "commun/arrondi.hpp"

namespace dorvane {

namespace {

constexpr size_t CLE_MIN = 8;
constexpr size_t CLE_MAX = 32;
constexpr double PCT_MAX = 100.0;
constexpr int DECIMALES = 1;

// Keys in the order of their last publication, oldest first: with a monotonic
// clock this is also time order, so expiry looks only at the front.
using OrdreCles = std::list<std::string>;

struct Entree {
  EtatAvancement etat;
  std::chrono::steady_clock::time_point t;
  OrdreCles::iterator place;  // the key's place in ORDRE
};

// With std::equal_to<>, is_transparent lets ETATS.find take a string_view without building a
// std::string.
struct HachageTexte {
  using is_transparent = void;
  size_t operator()(std::string_view texte) const { return std::hash<std::string_view>{}(texte); }
};

std::mutex VERROU;
// Map and list change together under VERROU: one list node per stored key, with Entree::place
// pointing at it. A key left in ORDRE alone would make the expiry loop dereference end().
std::unordered_map<std::string, Entree, HachageTexte, std::equal_to<>> ETATS;
OrdreCles ORDRE;
progression::detail::Horloge HORLOGE;  // empty: the steady clock
progression::detail::Observateur OBSERVATEUR;

// Reads HORLOGE, so VERROU must be held by the caller.
std::chrono::steady_clock::time_point maintenant() {
  return HORLOGE ? HORLOGE() : std::chrono::steady_clock::now();
}

}  // namespace

namespace progression::detail {

Observateur remplacer_observateur(Observateur observateur) {
  std::lock_guard verrou(VERROU);
  std::swap(OBSERVATEUR, observateur);
  return observateur;
}

Horloge remplacer_horloge(Horloge horloge) {
  std::lock_guard verrou(VERROU);
  std::swap(HORLOGE, horloge);
  return horloge;
}

}  // namespace progression::detail

nlohmann::ordered_json etat_vers_json(const EtatAvancement& etat) {
  nlohmann::ordered_json objet;
  objet["pct"] = etat.pct;
  objet["plafond"] = etat.plafond;
  objet["etape"] = etat.etape;
  objet["page"] = etat.page ? nlohmann::ordered_json(*etat.page) : nlohmann::ordered_json();
  objet["pages"] = etat.pages ? nlohmann::ordered_json(*etat.pages) : nlohmann::ordered_json();
  return objet;
}

bool cle_valide(std::string_view cle) {
  if (cle.size() < CLE_MIN || cle.size() > CLE_MAX) return false;
  return std::all_of(cle.begin(), cle.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void publier(std::string_view cle, double pct, std::optional<double> plafond,
             std::string_view etape, std::optional<int> page, std::optional<int> pages) {
  if (!cle_valide(cle)) return;
  // A value that is not a number must not poison the bar: it counts as no progress.
  if (std::isnan(pct)) pct = 0.0;
  if (plafond && std::isnan(*plafond)) plafond.reset();
  pct = std::clamp(pct, 0.0, PCT_MAX);
  // A ceiling of 30 with pct 40 becomes 40, and 150 becomes 100.
  double haut = plafond ? std::max(pct, std::min(*plafond, PCT_MAX)) : pct;

  std::lock_guard verrou(VERROU);
  // Taken under the lock, so that the times in ORDRE follow the order of the list.
  const auto t = maintenant();
  while (!ORDRE.empty()) {
    auto plus_ancien = ETATS.find(ORDRE.front());
    if (t - plus_ancien->second.t <= progression::detail::DUREE_VIE) break;
    ETATS.erase(plus_ancien);
    ORDRE.pop_front();
  }
  // Looked up after the sweep, which may have erased this very key; its progress then starts
  // afresh, even from a lower pct.
  auto existant = ETATS.find(cle);
  if (existant != ETATS.end() && existant->second.etat.pct > pct) {
    pct = existant->second.etat.pct;
    haut = std::max(haut, pct);
  }
  Entree entree{
      {arrondi(pct, DECIMALES), arrondi(haut, DECIMALES), std::string(etape), page, pages}, t, {}};
  // Runs with VERROU held, so an observer that called lire or publier would lock the same mutex
  // twice.
  if (OBSERVATEUR) OBSERVATEUR(cle, entree.etat);
  if (existant != ETATS.end()) {
    // splice moves the node without invalidating iterators, so the old place is still good for the
    // new entry.
    ORDRE.splice(ORDRE.end(), ORDRE, existant->second.place);
    entree.place = existant->second.place;
    existant->second = std::move(entree);
    return;
  }
  // A flood of fresh keys must not grow the store without end: the key
  // published longest ago makes room.
  if (ETATS.size() >= progression::detail::CLES_MAX) {
    ETATS.erase(ORDRE.front());
    ORDRE.pop_front();
  }
  entree.place = ORDRE.insert(ORDRE.end(), std::string(cle));
  ETATS.emplace(std::string(cle), std::move(entree));
}

std::optional<EtatAvancement> lire(std::string_view cle) {
  std::lock_guard verrou(VERROU);
  auto trouve = ETATS.find(cle);
  if (trouve == ETATS.end()) return std::nullopt;
  return trouve->second.etat;
}

void terminer(std::string_view cle) { publier(cle, PCT_MAX, PCT_MAX, ETAPE_FIN); }

std::optional<nlohmann::ordered_json> avancement_json(std::string_view cle) {
  if (!cle_valide(cle)) return std::nullopt;
  if (std::optional<EtatAvancement> etat = lire(cle)) return etat_vers_json(*etat);
  nlohmann::ordered_json inconnu;
  inconnu["pct"] = nullptr;
  return inconnu;
}

Segment::Segment(std::string cle, double debut, double fin, std::optional<int> page,
                 std::optional<int> pages)
    : cle_(std::move(cle)), debut_(debut), fin_(fin), page_(page), pages_(pages) {}

double Segment::pos(double fraction) const {
  return debut_ + (fin_ - debut_) * std::clamp(fraction, 0.0, 1.0);
}

// In a slice from 20 to 60, de 0.25 and a 0.5 publish pct 30 with ceiling 40.
void Segment::etape(std::string_view code, double de, double a) const {
  publier(cle_, pos(de), pos(a), code, page_, pages_);
}

Segment Segment::sous(double de, double a) const {
  return Segment(cle_, pos(de), pos(a), page_, pages_);
}

}  // namespace dorvane
