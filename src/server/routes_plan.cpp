// GET "/", GET "/app/{name}.js|css", POST "/api/load", GET "/api/image/{job_id}/{pno}",
// GET "/api/tuile/{job_id}/{pno}".

#include "server/routes.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/fin_de_progression.hpp"
#include "server/ouverture.hpp"
#include "server/reception.hpp"
#include "server/tuile.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {

// Takes a new plan in: `recevoir_envoi` stores the upload and its fields, then `ouvrir_plan`
// prepares the stored PDF and gives the JSON answer. The job folder exists before `force_ocr` is
// checked, so both a refused field and a client that has left must remove it here. Other
// exceptions from `ouvrir_plan` pass through without a removal.
Reponse charger_plan(Contexte& contexte, Requete& requete) {
  const FormulaireEnvoi formulaire{".pdf", "Le fichier doit être un PDF.", FICHIER_SOURCE};
  Reception reception = recevoir_envoi(requete, contexte.reglages.jobs, formulaire);
  // Set as soon as the id is known, so the holder of the request can still read it when a later
  // step throws.
  requete.job_id = reception.job_id;
  std::string suivi = reception.champs.count("suivi") ? reception.champs["suivi"] : "";
  // An absent field means false; only a field that was sent is parsed and can be refused.
  bool force_ocr = false;
  if (auto champ = reception.champs.find("force_ocr"); champ != reception.champs.end()) {
    auto valeur = booleen_de_formulaire(champ->second);
    if (!valeur) {
      // A form that does not fit is refused as a whole: nothing of it is kept.
      std::error_code ignore;
      fs::remove_all(reception.dossier, ignore);
      refuser_champ({"body", "force_ocr"}, "Input should be a valid boolean", "bool_parsing");
    }
    // Relies on `refuser_champ` throwing: if it returned, an empty `valeur` would be dereferenced
    // here.
    force_ocr = *valeur;
  }
  publier(suivi, 4, 8, "reception");
  // Lives until the function is left, by the answer or by an exception, so it spans the whole
  // preparation.
  FinDeProgression fin(suivi);
  try {
    return reponse_json(ouvrir_plan(reception.dossier, reception.job_id,
                                    reception.dossier / FICHIER_SOURCE, reception.nom_client,
                                    force_ocr, suivi, contexte.reglages.ocr,
                                    requete.encore_voulu));
  } catch (const ClientParti&) {
    // Nobody will ever name this job: its half-prepared folder goes.
    std::error_code ignore;
    fs::remove_all(reception.dossier, ignore);
    throw;
  }
}

Reponse page_d_accueil(Contexte& contexte, Requete&) {
  Reponse reponse;
  reponse.corps = lire_fichier(contexte.reglages.base_dir / "index.html");
  reponse.type = "text/html; charset=utf-8";
  return reponse;
}

// The route's pattern takes anything for the job id, slashes included, so `id_job_valide` must
// pass before the id becomes part of a path. An invalid id and a missing image get the same 404.
Reponse image_de_page(Contexte& contexte, Requete& requete) {
  const std::string job_id = parametre(requete, 0);
  if (!id_job_valide(job_id)) throw ErreurHttp(404, "Introuvable.");
  requete.job_id = job_id;
  long long pno = entier_de_chemin(requete, 1, "pno");
  fs::path image = chemin_image(contexte.reglages.jobs / job_id, pno);
  std::error_code erreur;
  // With the `error_code` overload a file system error counts as "no such file" and ends in the
  // 404, not in an exception of another type.
  if (!fs::is_regular_file(image, erreur)) throw ErreurHttp(404, "Introuvable.");
  Reponse reponse;
  reponse.corps = lire_fichier(image);
  reponse.type = "image/png";
  return reponse;
}

// For `/app/plan.js` the parameters are "plan" and "js", joined again here into the file name. The
// route lets only js and css through, so whatever is not js is served as css.
Reponse fichier_interface(Contexte& contexte, Requete& requete) {
  const std::string extension = parametre(requete, 1);
  const fs::path fichier = contexte.reglages.base_dir / (parametre(requete, 0) + "." + extension);
  std::error_code erreur;
  if (!fs::is_regular_file(fichier, erreur)) throw ErreurHttp(404, "Introuvable.");
  Reponse reponse;
  reponse.corps = lire_fichier(fichier);
  reponse.type = extension == "js" ? "application/javascript" : "text/css; charset=utf-8";
  // The browser may keep its copy but must check it with the server before each reuse.
  reponse.entetes.emplace_back("Cache-Control", "no-cache");
  return reponse;
}

Reponse tuile_de_page(Contexte& contexte, Requete& requete) {
  const std::string job_id = parametre(requete, 0);
  if (!id_job_valide(job_id)) throw ErreurHttp(404, "Introuvable.");
  requete.job_id = job_id;
  const long long pno = entier_de_chemin(requete, 1, "pno");
  // A missing key gives `nullopt`, not an empty string, so `demande_tuile` can tell the two apart.
  auto valeur = [&](const char* nom) -> std::optional<std::string> {
    auto trouve = requete.requete_texte.find(nom);
    if (trouve == requete.requete_texte.end()) return std::nullopt;
    return trouve->second;
  };
  const auto demande =
      demande_tuile(valeur("z"), valeur("x"), valeur("y"), valeur("w"), valeur("h"));
  if (!demande) throw ErreurHttp(400, "Requête invalide.");
  const fs::path dossier = contexte.reglages.jobs / job_id;
  std::error_code erreur;
  // The page image proves that the page was prepared: the page exists.
  if (!fs::is_regular_file(chemin_image(dossier, pno), erreur) ||
      !fs::is_regular_file(dossier / FICHIER_SOURCE, erreur))
    throw ErreurHttp(404, "Introuvable.");
  std::vector<std::uint8_t> png;
  try {
    // The cast to int comes after the image test, so only a page number that has an image on disk
    // gets here.
    png = rendre_tuile(dossier / FICHIER_SOURCE, static_cast<int>(pno), *demande);
  } catch (const ErreurPdf&) {
    // A box entirely off the page.
    throw ErreurHttp(400, "Requête invalide.");
  }
  Reponse reponse;
  // Copied by iterators, so the zero bytes inside a PNG do not cut the body short.
  reponse.corps.assign(png.begin(), png.end());
  reponse.type = "image/png";
  // A job's PDF never changes: the same tile is the same picture for the job's life.
  reponse.entetes.emplace_back("Cache-Control", "private, max-age=86400, immutable");
  return reponse;
}

}  // namespace dorvane::serveur
