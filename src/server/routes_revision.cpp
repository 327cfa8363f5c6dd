// POST "/api/revision": the balloons of a previous revision's work carried to
// the drawing of the new one, and the change list beside the job's outputs.

#include "server/routes.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "commun/arrondi.hpp"
#include "commun/erreurs.hpp"
#include "lecture/bornes.hpp"
#include "revision/report.hpp"
#include "server/candidats_page.hpp"
#include "server/emplois.hpp"
#include "server/item.hpp"
#include "server/livrables.hpp"
#include "server/requetes.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

// `cls` falls back to "m" and the two tolerances to null, which `reporter_revision` turns into an
// absent value. Each element of `items` is described by `SCHEMA_ITEM`; the handler counts on that
// when it reads `page`, `bbox` and `rot` without testing them.
const Schema SCHEMA_REVISION_IN = {
    {"job_id", Genre::texte, true},
    {"ancien_job_id", Genre::texte, true},
    {"items", Genre::objets, true, nullptr, false, &SCHEMA_ITEM},
    {"cls", Genre::texte, false, "m"},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
};

namespace {

// The words of the change list, by status.
const char* libelle_statut(revision::Statut statut) {
  // There is no default case, so a compiler that checks enum switches can point out a status added
  // later. These accented words go to the CSV only; the JSON answer uses `nom_statut`.
  switch (statut) {
    case revision::Statut::inchange:
      return "inchangée";
    case revision::Statut::deplace:
      return "déplacée";
    case revision::Statut::modifie:
      return "modifiée";
    case revision::Statut::introuvable:
      return "introuvable";
  }
  return "";
}

// `nullopt` means that the page has no words file, which differs from a page whose list of words
// is empty. `reporter_revision` refuses the request when the old page is missing, but goes on when
// the new one is.
std::optional<std::vector<Jeton>> jetons_de(const fs::path& dossier, long long pno) {
  std::error_code erreur;
  if (!fs::is_regular_file(chemin_mots(dossier, pno), erreur)) return std::nullopt;
  return lire_mots(dossier, pno).jetons;
}

// {"12", "H7"} gives "12 H7" and an empty list gives an empty string.
std::string joints(const std::vector<std::string>& textes) {
  std::string texte;
  for (const std::string& t : textes) texte += (texte.empty() ? "" : " ") + t;
  return texte;
}

// A CSV field: quoted when it holds the separator, a quote or a line break; a
// leading =, +, - or @ is quoted too and prefixed, so that no spreadsheet reads a formula.
std::string champ_csv(std::string texte) {
  // The prefix goes in before the test for quoting, so it ends up inside the quotes: =A;B becomes
  // "'=A;B". A value such as -0,2 holds no separator and leaves as '-0,2 without surrounding
  // quotes.
  if (!texte.empty() && std::string_view("=+-@").find(texte.front()) != std::string_view::npos)
    texte.insert(0, "'");
  if (texte.find_first_of(";\"\r\n") == std::string::npos) return texte;
  std::string cite = "\"";
  // A quote inside the text is doubled: 1/2" is written as "1/2""".
  for (char c : texte) cite += c == '"' ? std::string("\"\"") : std::string(1, c);
  return cite + "\"";
}

// One row of the change list. `page` counts from 0 as in the request; `ecrire_liste` adds 1 when
// it writes it.
struct LigneListe {
  long long num;
  long long page;
  revision::Statut statut;
  std::string zone;
  std::string label;
  std::string anciens;
  std::string nouveaux;
};

void ecrire_liste(const fs::path& chemin, std::vector<LigneListe> lignes) {
  // Stable, so balloons that share a number stay in the order of the request.
  std::stable_sort(lignes.begin(), lignes.end(),
                   [](const LigneListe& a, const LigneListe& b) { return a.num < b.num; });
  // The rows go to a temporary name beside the target, and the rename comes only after a complete
  // write, so a write that fails leaves an earlier list as it was.
  const fs::path provisoire = chemin.string() + ".tmp";
  {
    // Binary mode keeps each "\r\n" as written where text mode would add a second carriage return.
    // The enclosing block ends the stream's life before the rename.
    std::ofstream flux(provisoire, std::ios::binary | std::ios::trunc);
    // A byte-order mark, so that spreadsheets read the accents as UTF-8.
    flux << "\xEF\xBB\xBF"
         << "Repère;Page;Statut;Zone précédente;Caractéristique précédente;Textes précédents;"
            "Nouveaux textes\r\n";
    for (const LigneListe& l : lignes)
      flux << l.num << ';' << l.page + 1 << ';' << libelle_statut(l.statut) << ';'
           << champ_csv(l.zone) << ';' << champ_csv(l.label) << ';' << champ_csv(l.anciens) << ';'
           << champ_csv(l.nouveaux) << "\r\n";
    // Closed by hand because the last buffered bytes may fail only now, and the destructor would
    // hide that. The stream keeps its error state, so the test after it also catches a failed
    // write from any earlier row.
    flux.close();
    if (!flux) throw std::runtime_error("cannot write the change list");
  }
  fs::rename(provisoire, chemin);
}

// A carried balloon's frame on its page.
struct CadrePorte {
  long long page;
  std::array<double, 4> bbox;
};

// True when the centre of a candidate's frame lies in one of the carried
// frames of its page: that dimension already has its balloon.
bool couvert(const ordered_json& candidat, const std::vector<CadrePorte>& cadres) {
  const ordered_json& b = candidat["bbox"];
  // A candidate framed [10, 20, 30, 40] has its centre at (20, 30), so a carried frame [0, 0, 25,
  // 35] on the same page covers it although the two only overlap. A centre exactly on an edge
  // counts as covered.
  const double cx = (b[0].get<double>() + b[2].get<double>()) / 2;
  const double cy = (b[1].get<double>() + b[3].get<double>()) / 2;
  const long long page = candidat["page"];
  return std::any_of(cadres.begin(), cadres.end(), [&](const CadrePorte& c) {
    return c.page == page && c.bbox[0] <= cx && cx <= c.bbox[2] && c.bbox[1] <= cy &&
           cy <= c.bbox[3];
  });
}

// The new revision's dimensions on every page that no carried balloon covers,
// found as the candidates of a whole sheet are, by confidence.
ordered_json candidats_non_couverts(const fs::path& jobs, const json& requete,
                                    const std::vector<CadrePorte>& cadres) {
  // Built here but still passed through `valider`, so the search gets the same shape as a request
  // to the candidates route. The null `page` asks for the whole sheet.
  json demande = {{"job_id", requete["job_id"]},
                  {"page", nullptr},
                  {"cls", requete["cls"]},
                  {"tol_plus", requete["tol_plus"]},
                  {"tol_minus", requete["tol_minus"]}};
  const ordered_json trouves =
      chercher_candidats_job(jobs, valider(demande, SCHEMA_CANDIDATS_IN));
  // Created as an array, so the answer holds [] and not null when every dimension is covered. The
  // search's order is kept.
  ordered_json restants = ordered_json::array();
  for (const ordered_json& c : trouves["candidats"])
    if (!couvert(c, cadres)) restants.push_back(c);
  return restants;
}

// Gives a two-element JSON array: (12.3456, 7.891) becomes [12.35, 7.89].
json point_json(const std::array<double, 2>& p) { return {arrondi(p[0], 2), arrondi(p[1], 2)}; }

// A position placed by hand follows the sheet, and the dimension when it moved.
json position_reportee(const json& position, const revision::Similitude& t, double dx, double dy) {
  // Anything that is not a pair, such as null, comes back unchanged.
  if (!position.is_array() || position.size() != 2) return position;
  std::array<double, 2> p =
      revision::transformer(t, position[0].get<double>(), position[1].get<double>());
  // The shift is added after the transformation because `dx` and `dy` are measured on the new
  // sheet. Rounding comes last, so it is applied only once.
  return point_json({p[0] + dx, p[1] + dy});
}

}  // namespace

// Works in two passes. The first goes page by page: it estimates how the old sheet maps onto the
// new one from their words, then carries all the frames of that page together. The second goes
// through the items in request order and builds the results, the counts and the rows of the list.
// The list is written and the uncovered candidates searched only after that, as both need every
// item done.
ordered_json reporter_revision(Contexte& contexte, const json& requete) {
  const fs::path nouveau = dossier_du_job(contexte.reglages.jobs, requete["job_id"]);
  const fs::path ancien = dossier_du_job(contexte.reglages.jobs, requete["ancien_job_id"]);
  const json& items = requete["items"];

  // Frames by page, in request order.
  std::map<long long, std::vector<std::size_t>> par_page;
  // Indices are grouped, not items, so that each report can return to its place: items on pages 0,
  // 1, 0 give page 0 the indices [0, 2] and page 1 the index [1].
  for (std::size_t i = 0; i < items.size(); ++i)
    par_page[items[i]["page"].get<long long>()].push_back(i);

  // An entry stays empty only when the new revision has no words file for its page; the second
  // pass turns that into `introuvable`.
  std::vector<std::optional<revision::Report>> reports(items.size());
  std::map<long long, revision::Similitude> transformations;
  for (const auto& [page, indices] : par_page) {
    const auto avant = jetons_de(ancien, page);
    const auto apres = jetons_de(nouveau, page);
    if (!avant)
      throw ErreurHttp(422, "La page " + std::to_string(page + 1) +
                                " manque au travail de la révision précédente.");
    // A page the new revision lost: its balloons are not found.
    if (!apres) continue;
    const revision::Similitude t = revision::estimer_similitude(*avant, *apres);
    // Only pages found in both revisions get an entry, and the `pages` list of the answer is made
    // from these.
    transformations[page] = t;
    std::vector<revision::CadreAncien> cadres;
    for (std::size_t i : indices) {
      const json& b = items[i]["bbox"];
      cadres.push_back(
          {{b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()},
           items[i]["rot"].get<double>()});
    }
    const std::vector<revision::Report> r = revision::reporter(cadres, *avant, *apres, t);
    // `cadres` was filled in the order of `indices`, so `r[k]` belongs to item `indices[k]`: with
    // indices [0, 2], `r[1]` goes to `reports[2]`. Both loops must keep that order.
    for (std::size_t k = 0; k < indices.size(); ++k) reports[indices[k]] = r[k];
  }

  // Anything but a number, null included, reaches `parse_cote` as no tolerance given, which is not
  // the same as 0.
  const std::optional<double> tol_plus = requete["tol_plus"].is_number()
                                             ? std::optional(requete["tol_plus"].get<double>())
                                             : std::nullopt;
  const std::optional<double> tol_minus = requete["tol_minus"].is_number()
                                              ? std::optional(requete["tol_minus"].get<double>())
                                              : std::nullopt;
  const std::string cls = requete["cls"];

  ordered_json resultats = ordered_json::array();
  std::vector<LigneListe> liste;
  std::vector<CadrePorte> cadres_portes;
  // All four keys exist from the start, so a status that no balloon has still shows as 0. They
  // must match the words of `nom_statut`, or the increment below would create another key.
  std::map<std::string, long long> comptes = {
      {"inchange", 0}, {"deplace", 0}, {"modifie", 0}, {"introuvable", 0}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const json& item = items[i];
    const long long page = item["page"];
    const revision::Similitude t =
        transformations.count(page) ? transformations[page] : revision::Similitude{};
    revision::Report r;
    if (reports[i]) {
      r = *reports[i];
    } else {
      // No report for this page: the frame and rotation stay as they were sent.
      const json& b = item["bbox"];
      r.statut = revision::Statut::introuvable;
      r.bbox = {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
      r.rot = item["rot"].get<double>();
    }
    // Starts as a copy, so the fields not rewritten below move to the new revision as they were.
    json porte = item;
    const std::array<double, 4> place = revision::transformer_boite(
        t, {item["bbox"][0].get<double>(), item["bbox"][1].get<double>(),
            item["bbox"][2].get<double>(), item["bbox"][3].get<double>()});
    // `place` is where the sheet's transformation alone puts the old frame; what remains is the
    // dimension's own move. With `place` at x = 100 and the frame found at 112.5, `dx` is 12.5 and
    // the balloon shifts by as much. For the other statuses it is zero, so the balloon follows the
    // sheet only.
    const double dx = r.statut == revision::Statut::deplace ? r.bbox[0] - place[0] : 0.0;
    const double dy = r.statut == revision::Statut::deplace ? r.bbox[1] - place[1] : 0.0;
    porte["bbox"] = {r.bbox[0], r.bbox[1], r.bbox[2], r.bbox[3]};
    cadres_portes.push_back({page, r.bbox});
    porte["rot"] = r.rot;
    porte["bulle"] = position_reportee(item["bulle"], t, dx, dy);
    porte["note_pos"] = position_reportee(item["note_pos"], t, dx, dy);

    ordered_json resultat;
    resultat["num"] = item["num"];
    resultat["page"] = page;
    resultat["statut"] = revision::nom_statut(r.statut);
    resultat["textes_anciens"] = r.textes_anciens;
    resultat["textes_nouveaux"] = r.textes_nouveaux;
    // The trip through `Item` gives the same JSON form as the items of a reopened work file.
    resultat["item"] = item_vers_json(item_depuis_json(porte));
    // Without an `assemblage` there is nothing to parse, and the `proposition` key is left out of
    // the result, not set to null.
    if (r.assemblage) {
      const Proposition p =
          parse_cote(r.assemblage->textes, cls, tol_plus, tol_minus, r.assemblage->ecarts);
      resultat["proposition"] = proposition_vers_json(p);
    }
    resultats.push_back(std::move(resultat));
    ++comptes[revision::nom_statut(r.statut)];
    liste.push_back({item["num"].get<long long>(), page, r.statut, item["zone"], item["label"],
                     joints(r.textes_anciens), joints(r.textes_nouveaux)});
  }

  const std::string nom = lire_stem(nouveau) + SUFFIXE_REVISION;
  ecrire_liste(nouveau / nom, liste);

  // The scale keeps six decimals because it multiplies coordinates: an error of 0.0000005 over a
  // length of 2000 is 0.001, well under the two decimals of the shifts.
  ordered_json pages = ordered_json::array();
  for (const auto& [page, t] : transformations)
    pages.push_back({{"page", page},
                     {"echelle", arrondi(t.echelle, 6)},
                     {"dx", arrondi(t.dx, 2)},
                     {"dy", arrondi(t.dy, 2)},
                     {"appuis", t.appuis}});
  ordered_json reponse;
  reponse["job_id"] = requete["job_id"];
  reponse["pages"] = std::move(pages);
  reponse["comptes"] = comptes;
  reponse["resultats"] = std::move(resultats);
  reponse["candidats"] = candidats_non_couverts(contexte.reglages.jobs, requete, cadres_portes);
  reponse["url"] = "/api/download/" + requete["job_id"].get<std::string>() + "/revision";
  reponse["name"] = nom;
  return reponse;
}

}  // namespace dorvane::serveur
