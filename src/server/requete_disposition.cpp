/*
 * Computes the balloon layout of one page and holds the size and token helpers that finalisation
 * also uses. repondre_disposition checks the source plan, gets the page size through the shared
 * cache, reads token rectangles if a note needs them, then passes everything to disposer with both
 * text sizes limited. The cache is the only state shared between requests, and its map is touched
 * only under its mutex.
 */
#include "server/requete_disposition.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

#include "commun/erreurs.hpp"
#include "commun/nombres.hpp"
#include "commun/utf8.hpp"
#include "pdfdoc/plan.hpp"
#include "server/emplois.hpp"

namespace dorvane::serveur {
namespace {

const BornesTaille& bornes(std::string_view genre) {
  if (genre == "num") return TAILLE_BORNES_NUM;
  if (genre == "note") return TAILLE_BORNES_NOTE;
  throw std::invalid_argument("text size kind must be \"num\" or \"note\"");
}

std::optional<double> en_nombre(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  return lire_reel(v.get<std::string>(), FORME_TAILLE);
}

}  // namespace

double taille_texte(const nlohmann::json& v, std::string_view genre) {
  const BornesTaille& b = bornes(genre);
  const std::optional<double> valeur = en_nombre(v);
  // NaN has to be caught before the clamp: each comparison with it is false, so std::clamp would
  // return it unchanged. For "num", a value of 40 becomes 30 and null becomes 14; for "note", 2
  // becomes 5.
  if (!valeur || std::isnan(*valeur)) return b.defaut;
  return std::clamp(*valeur, b.plus_petite, b.plus_grande);
}

std::vector<Rect> rects_mots(const std::filesystem::path& dossier_job, long long pno) {
  try {
    std::vector<Rect> rects;
    for (const Jeton& jeton : lire_mots(dossier_job, pno).jetons) rects.push_back(jeton.bbox);
    return rects;
  } catch (const std::exception&) {
    // A failure part way through also gives an empty list, not the rectangles gathered so far.
    return {};
  }
}

std::pair<double, double> taille_page(CacheTaillesPage& cache, const std::string& job_id,
                                      long long page, const std::filesystem::path& source_pdf) {
  const std::pair cle{job_id, page};
  {
    std::lock_guard verrou(cache.verrou);
    auto it = cache.tailles.find(cle);
    if (it != cache.tailles.end()) return it->second;
  }
  // Opened outside the lock: two requests filling the same entry store the
  // same value.
  Plan plan(source_pdf.string());
  // Tested on the long long, so the cast to int below only sees an index the document really has.
  if (page < 0 || page >= plan.page_count()) throw ErreurHttp(400, "Page inconnue.");
  const auto taille_affichee = plan.taille(static_cast<int>(page));
  plan.close();
  std::lock_guard verrou(cache.verrou);
  // emplace leaves an existing entry alone, so a request that lost the race changes nothing and
  // still returns its own equal value.
  cache.tailles.emplace(cle, taille_affichee);
  return taille_affichee;
}

nlohmann::ordered_json repondre_disposition(CacheTaillesPage& cache,
                                            const std::filesystem::path& dossier_job,
                                            const std::string& job_id, long long page,
                                            const std::vector<Repere>& items,
                                            const nlohmann::json& taille_num,
                                            const nlohmann::json& taille_note) {
  const std::filesystem::path source = dossier_job / FICHIER_SOURCE;
  if (!std::filesystem::is_regular_file(source)) throw ErreurHttp(404, "Session introuvable.");
  const auto [W, H] = taille_page(cache, job_id, page, source);
  // A note made only of spaces does not count. With no real note the token file is not opened and
  // disposer receives an empty list.
  const bool des_notes = std::any_of(items.begin(), items.end(), [](const Repere& r) {
    return !sans_espaces_autour(r.note).empty();
  });
  const std::vector<Rect> mots = des_notes ? rects_mots(dossier_job, page) : std::vector<Rect>{};
  nlohmann::ordered_json dispo = nlohmann::ordered_json::array();
  for (const Disposition& d : disposer(items, W, H, mots, taille_texte(taille_num, "num"),
                                       taille_texte(taille_note, "note")))
    dispo.push_back(d);
  nlohmann::ordered_json reponse;
  reponse["dispo"] = std::move(dispo);
  return reponse;
}

}  // namespace dorvane::serveur
