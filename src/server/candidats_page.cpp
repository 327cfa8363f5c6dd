/*
 * Searches the prepared pages of a job for candidates and builds the JSON answer.
 * chercher_candidats_job settles which pages to search, runs candidats_de_page on one after the
 * other, then merges their candidates into a single list ranked by confidence, next to a summary
 * per page. A page counts as prepared when its tokens file exists, and both functions refuse one
 * that is not. The page results stay in one vector until the answer is written, because the
 * ranking holds pointers into it.
 */
#include "server/candidats_page.hpp"

#include <algorithm>
#include <system_error>

#include "commun/arrondi.hpp"
#include "commun/erreurs.hpp"
#include "grille/grille.hpp"
#include "pdfdoc/plan.hpp"
#include "server/emplois.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

// Optional fields get their default when the client leaves them out, so a validated record holds
// every key. chercher_candidats_job relies on this when it indexes the const request with []
// without looking for the key first.
const Schema SCHEMA_CANDIDATS_IN = {
    {"job_id", Genre::texte, true},
    {"page", Genre::entier, false, nullptr, true},
    {"cls", Genre::texte, false, "m"},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
    {"tolerance_lue", Genre::objet, false, nullptr, true, &SCHEMA_TOLERANCE_LUE},
    {"suivi", Genre::texte, false, ""},
};

namespace {

// A negative number is refused before any path is built from it. The error_code overload turns a
// filesystem failure into false instead of an exception, so it reads as a page that is not
// prepared.
bool page_preparee(const fs::path& dossier, long long page) {
  std::error_code erreur;
  return page >= 0 && fs::is_regular_file(chemin_mots(dossier, page), erreur);
}

ordered_json boite_ou_rien(const std::optional<std::array<double, 4>>& boite) {
  if (!boite) return nullptr;
  // Four plain numbers in braces make a JSON array, not an object.
  return {arrondi((*boite)[0], 2), arrondi((*boite)[1], 2), arrondi((*boite)[2], 2),
          arrondi((*boite)[3], 2)};
}

}  // namespace

CandidatsDePage candidats_de_page(const fs::path& dossier_job, long long page,
                                  const Interpreteur& interp,
                                  const std::optional<ToleranceLue>& tolerance,
                                  const std::optional<Segment>& segment) {
  // Checked here as well as in chercher_candidats_job, since other callers reach this function
  // directly.
  if (!page_preparee(dossier_job, page)) throw ErreurHttp(404, "Session introuvable.");
  if (segment) segment->etape(ETAPE_CANDIDATS, 0.0, 0.1);
  MotsDePage mots = lire_mots(dossier_job, page);
  // One drawing open for the whole page: every sign read before a candidate
  // renders from the page it loaded once.
  const Plan plan((dossier_job / FICHIER_SOURCE).string());
  // The page size feeds both the margin marks and the setting aside, so the plan must be open
  // before either.
  const std::pair<double, double> taille = plan.taille(static_cast<int>(page));
  std::vector<MotSimple> simples;
  simples.reserve(mots.jetons.size());
  for (const Jeton& j : mots.jetons) simples.push_back(mot_simple(j));
  const std::vector<bool> marques = marques_de_marge(taille.first, taille.second, simples);

  CandidatsDePage resultat;
  resultat.ocr = mots.ocr;
  // The statement set aside is the one printed on the page, whatever the user
  // accepted: its numbers are the tolerance's, not the part's.
  const std::optional<ToleranceLue> imprimee = chercher_tolerance_lue(mots.jetons);
  // Tokens are set aside before the search, which receives the result and so knows which ones to
  // leave out.
  resultat.ecartes = ecarter(mots.jetons, taille.first, taille.second, marques, imprimee);
  const InterpreterTextes interpreter = interp;
  AvancementCandidats avancement;
  std::size_t publie = 0;
  if (segment) {
    // Holds `publie` by reference, so it must not outlive this call. With 500 tokens `pas` is 5
    // and progress goes out at 5, 10, 15 and so on; the last call, where fait equals total, goes
    // out whatever the step.
    avancement = [&segment, &publie](std::size_t fait, std::size_t total) {
      // A publication takes the store's lock: one per hundredth of the page.
      const std::size_t pas = std::max<std::size_t>(total / 100, 1);
      if (fait < publie + pas && fait != total) return;
      publie = fait;
      // An empty total counts as finished, which avoids 0/0. The search fills what the first tenth
      // leaves: halfway gives 0.1 + 0.9 x 0.5 = 0.55.
      const double part = total ? static_cast<double>(fait) / static_cast<double>(total) : 1.0;
      segment->etape(ETAPE_CANDIDATS, 0.1 + 0.9 * part, 1.0);
    };
  }
  // Suggestions use the tolerance given by the caller, while `imprimee` serves only to set tokens
  // aside and to tell the search that a statement is printed. The lambda borrows the tokens and
  // the plan, so it is valid only during this call.
  const SuggestionDeCandidat suggestion = [&](const Assemblage& a, const Proposition& p) {
    return suggestion_du_clic(dossier_job, page, mots, a, p, interp, tolerance, &plan);
  };
  resultat.candidats = chercher_candidats(mots.jetons, resultat.ecartes, interpreter, suggestion,
                                          ContextePage{mots.ocr, imprimee.has_value()}, avancement);
  return resultat;
}

ordered_json candidat_vers_json(const Candidat& candidat, long long page) {
  ordered_json objet = reponse_de_lecture(candidat.assemblage, candidat.proposition);
  if (candidat.suggestion) objet["suggestion"] = suggestion_vers_json(*candidat.suggestion);
  objet["page"] = page;
  objet["confiance"] = arrondi(candidat.confiance, 2);
  objet["raison"] = candidat.raison;
  objet["textes"] = candidat.assemblage.textes;
  ordered_json ids = ordered_json::array();
  // A token without an id gives null rather than being skipped, so the list keeps one entry per
  // token used.
  for (const auto& id : candidat.assemblage.mots)
    ids.push_back(id ? ordered_json(*id) : ordered_json(nullptr));
  objet["mots"] = std::move(ids);
  return objet;
}

ordered_json chercher_candidats_job(const fs::path& jobs, const json& requete) {
  const fs::path dossier = dossier_du_job(jobs, requete["job_id"].get<std::string>());
  std::vector<long long> pages;
  // Validation has already turned a value such as 3.0 into the integer 3, so anything else here is
  // null.
  if (requete["page"].is_number_integer()) {
    pages.push_back(requete["page"].get<long long>());
    if (!page_preparee(dossier, pages.front())) throw ErreurHttp(404, "Session introuvable.");
  } else {
    // Numbering starts at 0 and the walk ends at the first page without a tokens file: with files
    // for 0, 1 and 3, pages 0 and 1 are searched.
    for (long long p = 0; page_preparee(dossier, p); ++p) pages.push_back(p);
    if (pages.empty()) throw ErreurHttp(404, "Session introuvable.");
  }
  const Interpreteur interp = interpreteur_de(requete);
  const std::optional<ToleranceLue> tolerance = tolerance_lue_depuis_json(requete["tolerance_lue"]);
  const std::string suivi = requete["suivi"];

  struct Trouve {
    const Candidat* candidat;
    long long page;
  };
  std::vector<CandidatsDePage> par_page;
  par_page.reserve(pages.size());
  ordered_json decrites = ordered_json::array();
  const double n = static_cast<double>(pages.size());
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // The rank in this request, from 1, not the page number: a request for page 7 alone reports 1
    // of 1.
    const int numero = static_cast<int>(k) + 1;
    // The pages share the first 98 points of progress equally. With four pages, the second runs
    // from 24.5 to 49.
    const Segment segment(suivi, 98.0 * static_cast<double>(k) / n,
                          98.0 * static_cast<double>(k + 1) / n, numero,
                          static_cast<int>(pages.size()));
    par_page.push_back(candidats_de_page(dossier, pages[k], interp, tolerance, segment));
    const CandidatsDePage& trouve = par_page.back();
    ordered_json decrite;
    decrite["page"] = pages[k];
    decrite["ocr"] = trouve.ocr;
    decrite["cartouche"] = boite_ou_rien(trouve.ecartes.cartouche);
    decrite["tolerance_bloc"] = boite_ou_rien(trouve.ecartes.tolerance_bloc);
    decrite["ecartes"] =
        std::count_if(trouve.ecartes.par_jeton.begin(), trouve.ecartes.par_jeton.end(),
                      [](Ecart e) { return e != Ecart::aucun; });
    decrites.push_back(std::move(decrite));
  }

  // Pointers are taken only once par_page has stopped growing; it must not change again before the
  // list is written.
  std::vector<Trouve> tous;
  for (std::size_t k = 0; k < pages.size(); ++k)
    for (const Candidat& c : par_page[k].candidats) tous.push_back({&c, pages[k]});
  // Candidates are gathered page by page, so the stable sort leaves equal confidences in page
  // order, then in search order.
  std::stable_sort(tous.begin(), tous.end(), [](const Trouve& g, const Trouve& d) {
    return g.candidat->confiance > d.candidat->confiance;
  });
  ordered_json liste = ordered_json::array();
  for (const Trouve& t : tous) liste.push_back(candidat_vers_json(*t.candidat, t.page));
  ordered_json reponse;
  reponse["candidats"] = std::move(liste);
  reponse["pages"] = std::move(decrites);
  return reponse;
}

}  // namespace dorvane::serveur
