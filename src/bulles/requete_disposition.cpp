/*
 * Answers a layout request for one page: it finds the displayed page size, brings the two
 * requested text sizes into range, loads word boxes when some item carries a note, and hands all
 * this to `disposer`, whose results fill the JSON array `dispo`. Page sizes come from the PDF at
 * first and then from a process-wide map shared under a mutex. A missing PDF or page throws
 * ErreurHttp, whereas an unusable size becomes the default and an unusable word file counts as no
 * words.
 */
#include "bulles/requete_disposition.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "pdfdoc/plan.hpp"

namespace dorvane {
namespace {

// TAILLES_PAGE: (job id, page index) -> displayed (W, H). Entries are never
// removed: one per job and page laid out, a few dozen bytes each.
std::mutex VERROU_TAILLES_PAGE;
// The key does not include the file, so a job's source.pdf must keep its page sizes while the
// process runs.
std::map<std::pair<std::string, long long>, std::pair<double, double>> TAILLES_PAGE;

const BornesTaille& bornes(std::string_view genre) {
  if (genre == "num") return TAILLE_BORNES_NUM;
  if (genre == "note") return TAILLE_BORNES_NOTE;
  throw std::invalid_argument("text size kind must be \"num\" or \"note\"");
}

// Takes a JSON number, or a string that is a number to its very end: "+12.5" gives 12.5, but
// "12px" gives nothing because from_chars stops at the "p".
std::optional<double> en_nombre(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string texte = sans_espaces_autour(v.get<std::string>());
  const char* debut = texte.data();
  // from_chars does not accept a leading plus sign, so it is stepped over.
  if (!texte.empty() && *debut == '+') ++debut;
  double valeur = 0;
  const auto [fin, erreur] = std::from_chars(debut, texte.data() + texte.size(), valeur);
  if (erreur != std::errc() || fin != texte.data() + texte.size()) return std::nullopt;
  return valeur;
}

}  // namespace

namespace bulles::detail {

double taille(const nlohmann::json& v, std::string_view genre) {
  const BornesTaille& b = bornes(genre);
  const std::optional<double> valeur = en_nombre(v);
  // from_chars also reads "nan", and std::clamp would return it unchanged since comparisons with
  // NaN are false. Infinities need no test: they end at a bound.
  if (!valeur || std::isnan(*valeur)) return b.defaut;
  return std::clamp(*valeur, b.plus_petite, b.plus_grande);
}

std::vector<Rect> rects_mots(const std::filesystem::path& dossier_job, long long pno) {
  std::ifstream fichier(dossier_job / ("mots_" + std::to_string(pno) + ".json"), std::ios::binary);
  if (!fichier) return {};
  try {
    const nlohmann::json j = nlohmann::json::parse(fichier);
    std::vector<Rect> rects;
    for (const auto& mot : j.at("mots")) {
      const auto& b = mot.at("bbox");
      // One malformed box discards the whole list, so the result is either every word of the page
      // or none.
      if (!b.is_array() || b.size() != 4) return {};
      rects.push_back(
          {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()});
    }
    return rects;
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

std::pair<double, double> taille_page(const std::string& job_id, long long page,
                                      const std::filesystem::path& source_pdf) {
  const std::pair cle{job_id, page};
  {
    std::lock_guard verrou(VERROU_TAILLES_PAGE);
    auto it = TAILLES_PAGE.find(cle);
    if (it != TAILLES_PAGE.end()) return it->second;
  }
  // Opened outside the lock: two requests filling the same entry store the
  // same value.
  Plan plan(source_pdf.string());
  // Only pages that pass this test are ever stored, which is why a hit in the map above needs no
  // range check.
  if (page < 0 || page >= plan.page_count()) throw ErreurHttp(400, "Page inconnue.");
  const auto taille_affichee = plan.taille(static_cast<int>(page));
  plan.close();
  std::lock_guard verrou(VERROU_TAILLES_PAGE);
  TAILLES_PAGE.emplace(cle, taille_affichee);
  return taille_affichee;
}

}  // namespace bulles::detail

nlohmann::ordered_json repondre_disposition(const std::filesystem::path& dossier_job,
                                            const std::string& job_id, long long page,
                                            const std::vector<Repere>& items,
                                            const nlohmann::json& taille_num,
                                            const nlohmann::json& taille_note) {
  const std::filesystem::path source = dossier_job / "source.pdf";
  // Tested before the map is consulted, so a job whose PDF is gone gets a 404 even if its page
  // size is still remembered.
  if (!std::filesystem::is_regular_file(source)) throw ErreurHttp(404, "Session introuvable.");
  const auto [W, H] = bulles::detail::taille_page(job_id, page, source);
  // Word boxes matter only for placing notes, so the file is not read when every note is blank.
  const bool des_notes = std::any_of(items.begin(), items.end(), [](const Repere& r) {
    return !sans_espaces_autour(r.note).empty();
  });
  const std::vector<Rect> mots =
      des_notes ? bulles::detail::rects_mots(dossier_job, page) : std::vector<Rect>{};
  nlohmann::ordered_json dispo = nlohmann::ordered_json::array();
  for (const Disposition& d : disposer(items, W, H, mots, bulles::detail::taille(taille_num, "num"),
                                       bulles::detail::taille(taille_note, "note")))
    dispo.push_back(d);
  nlohmann::ordered_json reponse;
  reponse["dispo"] = std::move(dispo);
  return reponse;
}

}  // namespace dorvane
