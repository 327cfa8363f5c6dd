// GET "/", POST "/api/load", GET "/api/image/{job_id}/{pno}".

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "progression/progression.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/fin_de_progression.hpp"
#include "server/ouverture.hpp"
#include "server/reception.hpp"
#include "server/reponses.hpp"
#include "server/routes.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {
namespace {

void charger(const ContexteP& contexte, const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader& lecteur) {
  // The unread rest of a refused upload must not be parsed as further requests.
  res.set_header("Connection", "close");
  const FormulaireEnvoi formulaire{".pdf", "Le fichier doit être un PDF.", FICHIER_SOURCE};
  Reception reception = recevoir_envoi(req, lecteur, contexte->reglages.jobs, formulaire);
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
  repondre_json(res, ouvrir_plan(reception.dossier, reception.job_id, reception.dossier / FICHIER_SOURCE,
                                 reception.nom_client, force_ocr, suivi));
}

}  // namespace

void ajouter_routes_plan(httplib::Server& serveur, const ContexteP& contexte) {
  serveur.Get("/", [contexte](const httplib::Request&, httplib::Response& res) {
    executer(res, [&] {
      res.set_content(lire_fichier(contexte->reglages.base_dir / "index.html"), "text/html; charset=utf-8");
    });
  });

  serveur.Post("/api/load", [contexte](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& lecteur) {
    executer(res, [&] { charger(contexte, req, res, lecteur); });
  });

  serveur.Get(R"(/api/image/(.*)/([^/]*))", [contexte](const httplib::Request& req, httplib::Response& res) {
    executer(res, [&] {
      const std::string job_id = parametre(req, 1);
      if (!id_job_valide(job_id)) throw ErreurHttp(404, "Introuvable.");
      long long pno = entier_de_chemin(req, 2, "pno");
      fs::path image = chemin_image(contexte->reglages.jobs / job_id, pno);
      std::error_code erreur;
      if (!fs::is_regular_file(image, erreur)) throw ErreurHttp(404, "Introuvable.");
      res.set_content(lire_fichier(image), "image/png");
    });
  });
}

}  // namespace dorvane::serveur
