#include "server/ouverture.hpp"

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "grille/grille.hpp"
#include "lecture/tolerance_lue.hpp"
#include "ocr/ocr_page.hpp"
#include "server/emplois.hpp"
#include "server/service.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace dorvane::serveur {

namespace {

void publier_etape(const std::optional<Segment>& segment, const char* code, double de, double a) {
  if (segment) segment->etape(code, de, a);
}

std::string dump_utf8(const ordered_json& document) {
  return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

PagePreparee preparer_page(const Plan& plan, const fs::path& dossier, const std::string& job_id,
                           int pno, bool ocr_force, const std::optional<Segment>& segment,
                           const ocr::ParametresOcr& ocr) {
  publier_etape(segment, "texte", 0.0, 0.08);
  std::vector<Jeton> mots = plan.mots_detail(pno);

  const bool par_ocr = ocr_force || static_cast<int>(mots.size()) < NATIVE_WORDS_MIN;
  const double image_de = par_ocr ? 0.75 : 0.1, image_a = par_ocr ? 0.85 : 0.5;
  const double zones_de = par_ocr ? 0.85 : 0.5;

  PagePreparee page;
  if (par_ocr) {
    try {
      mots = ocr::extract_words_ocr_detail(
          plan, pno,
          [&](int k, int n) {
            publier_etape(segment, "ocr", 0.08 + 0.67 * k / n, 0.08 + 0.67 * (k + 1) / n);
          },
          ocr);
      page.ocr_utilise = true;
    } catch (const ErreurOcr&) {
      page.ocr_echoue = true;
    }
  }

  publier_etape(segment, "image", image_de, image_a);
  auto [largeur, hauteur] = plan.taille(pno);
  // A huge page keeps its image within the pixel budget at a smaller zoom,
  // which its description gives to the interface.
  const double zoom = zoom_borne(largeur, hauteur, ZOOM);
  plan.rendre_png(pno, zoom, chemin_image(dossier, pno).string());

  publier_etape(segment, "zones", zones_de, 1.0);
  Grille grille = grille_du_plan(plan, pno, mots, true, ocr);
  telemetrie::evenement(grille.source == "detected" ? "grille_detectee" : "grille_repli");

  ordered_json stockes = ordered_json::array();
  ordered_json mots_interface = ordered_json::array();
  for (const Jeton& jeton : mots) {
    stockes.push_back(jeton_vers_json(jeton));
    ordered_json mot;
    mot["id"] = jeton.id ? ordered_json(*jeton.id) : ordered_json(nullptr);
    mot["bbox"] = jeton.bbox;
    mot["text"] = jeton.text;
    mots_interface.push_back(std::move(mot));
  }
  ordered_json fichier_mots;
  fichier_mots["ocr"] = page.ocr_utilise;
  fichier_mots["mots"] = std::move(stockes);
  ecrire_fichier(chemin_mots(dossier, pno), dump_utf8(fichier_mots));
  if (!page.ocr_utilise) ecrire_traits(dossier, pno, plan.traits(pno));

  ordered_json& d = page.description;
  d["index"] = pno;
  d["image_url"] = "/api/image/" + job_id + "/" + std::to_string(pno);
  d["page_w"] = largeur;
  d["page_h"] = hauteur;
  d["zoom"] = zoom;
  d["grid"] = grille_vers_json(grille);
  d["ocr"] = page.ocr_utilise;
  d["words"] = std::move(mots_interface);
  const std::optional<ToleranceLue> tolerance = chercher_tolerance_lue(mots);
  d["tolerance_lue"] =
      tolerance ? ordered_json(tolerance_lue_vers_json(*tolerance)) : ordered_json(nullptr);
  return page;
}

PagesPreparees preparer_pages(const Plan& plan, const fs::path& dossier, const std::string& job_id,
                              bool ocr_force, const std::string& suivi, double debut,
                              const ocr::ParametresOcr& ocr, const EncoreVoulu& encore_voulu) {
  PagesPreparees pages;
  const int n = plan.page_count();
  for (int p = 0; p < n; ++p) {
    // Nobody waits for the pages of a client that has gone.
    if (encore_voulu && !encore_voulu()) throw ClientParti();
    double a = debut + (98.0 - debut) * p / n;
    double b = debut + (98.0 - debut) * (p + 1) / n;
    Segment segment(suivi, a, b, p + 1, n);
    PagePreparee page = preparer_page(plan, dossier, job_id, p, ocr_force, segment, ocr);
    pages.descriptions.push_back(std::move(page.description));
    pages.ocr_utilise = pages.ocr_utilise || page.ocr_utilise;
    pages.ocr_echoue = pages.ocr_echoue || page.ocr_echoue;
  }
  return pages;
}

ordered_json ouvrir_plan(const fs::path& dossier, const std::string& job_id, const fs::path& source,
                         const std::string& nom_client, bool force_ocr, const std::string& suivi,
                         const ocr::ParametresOcr& ocr, const EncoreVoulu& encore_voulu) {
  Plan plan(source.string());
  PagesPreparees pages =
      preparer_pages(plan, dossier, job_id, force_ocr, suivi, 8.0, ocr, encore_voulu);
  ecrire_fichier(dossier / FICHIER_STEM, stem_du_nom(nom_client));
  if (pages.ocr_utilise) toucher(dossier / FICHIER_OCR);
  if (force_ocr) toucher(dossier / FICHIER_OCR_FORCE);
  const int n_pages = plan.page_count();
  plan.close();
  telemetrie::evenement("plan_ouvert");
  if (pages.ocr_utilise) telemetrie::evenement("plan_ocr");

  ordered_json reponse;
  reponse["job_id"] = job_id;
  reponse["zoom"] = ZOOM;
  reponse["ocr_used"] = pages.ocr_utilise;
  reponse["ocr_failed"] = pages.ocr_echoue;
  reponse["n_pages"] = n_pages;
  reponse["pages"] = std::move(pages.descriptions);
  return reponse;
}

}  // namespace dorvane::serveur
