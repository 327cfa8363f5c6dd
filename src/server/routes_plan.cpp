// GET "/", POST "/api/load", GET "/api/image/{job_id}/{pno}".

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/fin_de_progression.hpp"
#include "server/ouverture.hpp"
#include "server/reception.hpp"
#include "server/routes.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {

Reponse charger_plan(Contexte& contexte, Requete& requete) {
  const FormulaireEnvoi formulaire{".pdf", "Le fichier doit être un PDF.", FICHIER_SOURCE};
  Reception reception = recevoir_envoi(requete, contexte.reglages.jobs, formulaire);
  requete.job_id = reception.job_id;
  std::string suivi = reception.champs.count("suivi") ? reception.champs["suivi"] : "";
  bool force_ocr = false;
  if (auto champ = reception.champs.find("force_ocr"); champ != reception.champs.end()) {
    auto valeur = booleen_de_formulaire(champ->second);
    if (!valeur) {
      // A form that does not fit is refused as a whole: nothing of it is kept.
      std::error_code ignore;
      fs::remove_all(reception.dossier, ignore);
      refuser_champ({"body", "force_ocr"}, "Input should be a valid boolean", "bool_parsing");
    }
    force_ocr = *valeur;
  }
  publier(suivi, 4, 8, "reception");
  FinDeProgression fin(suivi);
  return reponse_json(ouvrir_plan(reception.dossier, reception.job_id, reception.dossier / FICHIER_SOURCE,
                                  reception.nom_client, force_ocr, suivi));
}

Reponse page_d_accueil(Contexte& contexte, Requete&) {
  Reponse reponse;
  reponse.corps = lire_fichier(contexte.reglages.base_dir / "index.html");
  reponse.type = "text/html; charset=utf-8";
  return reponse;
}

Reponse image_de_page(Contexte& contexte, Requete& requete) {
  const std::string job_id = parametre(requete, 0);
  if (!id_job_valide(job_id)) throw ErreurHttp(404, "Introuvable.");
  requete.job_id = job_id;
  long long pno = entier_de_chemin(requete, 1, "pno");
  fs::path image = chemin_image(contexte.reglages.jobs / job_id, pno);
  std::error_code erreur;
  if (!fs::is_regular_file(image, erreur)) throw ErreurHttp(404, "Introuvable.");
  Reponse reponse;
  reponse.corps = lire_fichier(image);
  reponse.type = "image/png";
  return reponse;
}

}  // namespace dorvane::serveur
