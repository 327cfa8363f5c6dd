// POST "/api/finalize" and GET "/api/download/{job_id}/{kind}".

#include "server/routes.hpp"

#include <algorithm>
#include <map>

#include "bulles/plan_bulle.hpp"
#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/doublons.hpp"
#include "server/emplois.hpp"
#include "server/item.hpp"
#include "server/livrables.hpp"
#include "server/requete_disposition.hpp"
#include "server/requetes.hpp"
#include "tableurs/form3.hpp"
#include "tableurs/gac.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

// Listed, never refused: two balloons on one dimension may be meant.
ordered_json liste_doublons(const std::vector<Item>& items) {
  ordered_json liste = ordered_json::array();
  // Each pair is added as a two-element array.
  for (const auto& [a, b] : doublons(items)) liste.push_back({a, b});
  return liste;
}

// A header left out of the request is null, not an object, and then gives "" for each member; so
// does a member that is absent.
std::string texte_de(const json& meta, const char* membre) {
  return meta.is_object() ? meta.value(membre, std::string()) : std::string();
}

}  // namespace

// Writes the ballooned PDF first, then one workbook, GAC or Form 3, and answers with their names
// and addresses. Items are converted and their pages checked before anything is written, so a
// refused request leaves no new deliverable behind. Both formats return the same set of keys.
ordered_json finaliser(Contexte& contexte, const json& requete) {
  const ReglagesService& reglages = contexte.reglages;
  const std::string job_id = requete["job_id"];
  const fs::path dossier = dossier_du_job(reglages.jobs, job_id);
  std::vector<Item> items;
  for (const json& item : requete["items"]) items.push_back(item_depuis_json(item));
  if (items.empty()) throw ErreurHttp(400, "Aucune bulle posée.");
  verifier_pages(requete["items"], dossier);
  const std::string stem = lire_stem(dossier);

  // Balloons are grouped by page because the PDF writer takes them that way. Items on pages 0, 2
  // and 0 give two entries, the first with two balloons in request order.
  std::map<int, std::vector<Repere>> reperes_par_page;
  for (const Item& item : items)
    reperes_par_page[static_cast<int>(item.page)].push_back(repere_de(item));

  const std::string suivi = requete["suivi"];
  publier(suivi, 5, 60, ETAPE_PDF);
  std::map<int, std::vector<Rect>> rects_par_page;
  // Only pages that carry a balloon have their tokens read. rects_mots gives an empty list on
  // failure, so an unreadable token file does not stop the export.
  for (const auto& [page, reperes] : reperes_par_page)
    rects_par_page[page] = rects_mots(dossier, page);
  const std::string nom_pdf = stem + "_BULLE.pdf";
  // The sizes pass through the same taille_texte as the screen layout, so both apply the same
  // limits and defaults.
  ecrire_plan_bulle(dossier / FICHIER_SOURCE, dossier / nom_pdf, reperes_par_page,
                    taille_texte(requete["taille_num"], "num"),
                    taille_texte(requete["taille_note"], "note"), rects_par_page);

  publier(suivi, 60, 95, ETAPE_EXCEL);
  // Holds pointers, not copies: items must not be resized or destroyed while the workbook lines
  // are built from them.
  const std::vector<const Item*> ordonnes = par_numero(items);
  std::optional<fs::path> logo;
  if (requete["avec_logo"].get<bool>()) logo = logo_actuel(reglages.donnees, reglages.base_dir);

  ordered_json reponse;
  reponse["pdf_url"] = "/api/download/" + job_id + "/pdf";
  reponse["xlsx_url"] = "/api/download/" + job_id + "/xlsx";
  reponse["pdf_name"] = nom_pdf;
  const long long compte = static_cast<long long>(items.size());
  // Any other value of fmt, not just "form3", goes on to the Form 3 branch below.
  if (requete["fmt"] == "gac") {
    const json& gac = requete["gac"];
    EnteteGac entete{texte_de(gac, "client"),      texte_de(gac, "ref_plan"),
                     texte_de(gac, "ind_plan"),    texte_de(gac, "programme"),
                     texte_de(gac, "designation"), texte_de(gac, "of"),
                     texte_de(gac, "qte")};
    // An empty plan reference is replaced by the job's stem, the same text that starts the file
    // names.
    if (entete.ref_plan.empty()) entete.ref_plan = stem;
    std::vector<LigneGac> lignes;
    for (const Item* item : ordonnes) lignes.push_back(ligne_gac(*item));
    const std::string nom = stem + "_GAC.xlsx";
    int debordement = write_gac(lignes, dossier / nom, modele_gac(reglages.base_dir), entete, logo);
    telemetrie::evenement("export_gac");
    telemetrie::evenement("repere_pose", compte);
    reponse["xlsx_name"] = nom;
    reponse["count"] = compte;
    reponse["fmt"] = "gac";
    // The value returned by write_gac goes straight to the client; the Form 3 branch puts 0 under
    // this key so that the client reads one shape.
    reponse["overflow"] = debordement;
    reponse["doublons"] = liste_doublons(items);
    return reponse;
  }

  std::vector<LigneForm3> lignes;
  for (const Item* item : ordonnes) lignes.push_back(ligne_form3(*item));
  telemetrie::evenement("export_form3");
  telemetrie::evenement("repere_pose", static_cast<long long>(lignes.size()));
  const json& fai = requete["fai"];
  const EnteteForm3 entete{texte_de(fai, "ref"), texte_de(fai, "designation"),
                           texte_de(fai, "serie"), texte_de(fai, "rapport")};
  const std::string nom = stem + "_FORM3.xlsx";
  write_form3(lignes, dossier / nom, modele_form3(reglages.base_dir), logo, entete);
  reponse["xlsx_name"] = nom;
  reponse["count"] = compte;
  reponse["fmt"] = "form3";
  reponse["overflow"] = 0;
  reponse["doublons"] = liste_doublons(items);
  return reponse;
}

Reponse telecharger(Contexte& contexte, Requete& requete) {
  const std::string job_id = parametre(requete, 0);
  const std::string kind = parametre(requete, 1);
  // The id and the kind are both tested before the id is joined to the jobs folder, so an id that
  // fails never takes part in a path. A new kind of download has to be added to this list or it
  // gets a 400.
  if (!id_job_valide(job_id) ||
      (kind != "pdf" && kind != "xlsx" && kind != "dorv" && kind != "ctrl" && kind != "revision"))
    throw ErreurHttp(400, "Requête invalide.");
  requete.job_id = job_id;
  auto fichier = fichier_a_telecharger(contexte.reglages.jobs / job_id, kind);
  // A valid kind whose file has not been produced ends here as a 404, unlike an unknown kind,
  // which is a 400.
  if (!fichier) throw ErreurHttp(404, "Fichier introuvable.");
  Reponse reponse;
  // The whole file is held in memory for the answer.
  reponse.corps = lire_fichier(*fichier);
  reponse.type = type_de_media(kind);
  // Only the last component of the path is sent, so the client does not see the job folder.
  reponse.entetes.emplace_back("Content-Disposition",
                               disposition_piece_jointe(fichier->filename().string()));
  return reponse;
}

}  // namespace dorvane::serveur
