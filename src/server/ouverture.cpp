#include "server/ouverture.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "commun/memoire.hpp"
#include "grille/grille.hpp"
#include "imagerie/png.hpp"
#include "lecture/tolerance_lue.hpp"
#include "ocr/ocr_page.hpp"
#include "server/emplois.hpp"
#include "server/pages_simultanees.hpp"
#include "server/service.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace dorvane::serveur {

namespace {

// The RGB rasters an OCR page holds while its passes start: the render and its
// two turned copies.
constexpr std::size_t RASTERS_OCR = 3;

// A block at least this large (a raster, a PNG) is given back to the system as
// soon as it is freed; smaller ones are reused by the allocator as usual. Page
// rasters go back to their reserve first.
constexpr std::size_t GRAND_BLOC = 1u << 20;

// How long the memory of page rasters is kept after the last one came back:
// enough for the next drawing an inspector opens, not for an idle workstation.
constexpr std::chrono::seconds GARDE_RASTERS{30};

BudgetMemoire& budget_rasters() {
  static BudgetMemoire budget(BUDGET_RASTERS);
  return budget;
}

ReserveRasters& reserve_rasters() {
  static ReserveRasters reserve(BUDGET_RASTERS, GARDE_RASTERS);
  return reserve;
}

// How the visible actions of a page are carried out: at once for a page
// prepared alone, in page order among pages prepared at once.
using Agir = std::function<void(std::function<void()>)>;

void agir_sur_le_champ(std::function<void()> action) { action(); }

void publier_etape(const Agir& agir, const std::optional<Segment>& segment, const char* code,
                   double de, double a) {
  if (segment) agir([segment, code, de, a] { segment->etape(code, de, a); });
}

std::string dump_utf8(const ordered_json& document) {
  return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

PagePreparee preparer(const Plan& plan, const fs::path& dossier, const std::string& job_id, int pno,
                      bool ocr_force, const std::optional<Segment>& segment,
                      const ocr::ParametresOcr& ocr, const Agir& agir) {
  publier_etape(agir, segment, "texte", 0.0, 0.08);
  auto [largeur, hauteur] = plan.taille(pno);
  // A huge page keeps its image within the pixel budget at a smaller zoom,
  // which its description gives to the interface.
  const double zoom = zoom_borne(largeur, hauteur, ZOOM);
  std::vector<Jeton> mots;
  std::vector<std::array<double, 4>> traits;
  {
    const std::size_t octets = octets_raster(largeur, hauteur, zoom);
    BudgetMemoire::Part raster = budget_rasters().reserver(octets);
    // The page image is the same however the page is read: made with the text
    // and the strokes, PDFium parses the page once for all, and the raster is
    // let go at once, its memory kept for the next page.
    PageLue lue = plan.lire_page(pno, zoom, reserve_rasters().prendre(octets));
    mots = std::move(lue.mots);
    traits = std::move(lue.traits);
    ecrire_png(lue.image, chemin_image(dossier, pno).string());
    reserve_rasters().rendre(std::move(lue.image.pixels));
  }

  const bool par_ocr = ocr_force || static_cast<int>(mots.size()) < NATIVE_WORDS_MIN;
  const double image_de = par_ocr ? 0.75 : 0.1, image_a = par_ocr ? 0.85 : 0.5;
  const double zones_de = par_ocr ? 0.85 : 0.5;

  PagePreparee page;
  if (par_ocr) {
    BudgetMemoire::Part raster = budget_rasters().reserver(
        RASTERS_OCR * octets_raster(largeur, hauteur, zoom_borne(largeur, hauteur, ocr::ZOOM_OCR)));
    try {
      mots = ocr::extract_words_ocr_detail(
          plan, pno,
          [&](int k, int n) {
            publier_etape(agir, segment, "ocr", 0.08 + 0.67 * k / n, 0.08 + 0.67 * (k + 1) / n);
          },
          ocr);
      page.ocr_utilise = true;
    } catch (const ErreurOcr&) {
      page.ocr_echoue = true;
    }
  }

  publier_etape(agir, segment, "image", image_de, image_a);

  publier_etape(agir, segment, "zones", zones_de, 1.0);
  Grille grille = grille_du_plan(plan, pno, mots, true, ocr);
  agir([detectee = grille.source == "detected"] {
    telemetrie::evenement(detectee ? "grille_detectee" : "grille_repli");
  });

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
  if (!page.ocr_utilise) ecrire_traits(dossier, pno, traits);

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

}  // namespace

int pages_simultanees_par_defaut() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

PagePreparee preparer_page(const Plan& plan, const fs::path& dossier, const std::string& job_id,
                           int pno, bool ocr_force, const std::optional<Segment>& segment,
                           const ocr::ParametresOcr& ocr) {
  return preparer(plan, dossier, job_id, pno, ocr_force, segment, ocr, agir_sur_le_champ);
}

PagesPreparees preparer_pages(const Plan& plan, const fs::path& dossier, const std::string& job_id,
                              bool ocr_force, const std::string& suivi, double debut,
                              const ocr::ParametresOcr& ocr, const EncoreVoulu& encore_voulu,
                              int simultanees) {
  // Rasters are freed on many threads: their memory must go back to the system
  // with them for the budget to hold.
  static const bool grands_blocs_rendus =
      (rendre_les_grands_blocs_des_leur_liberation(GRAND_BLOC), true);
  (void)grands_blocs_rendus;
  const int n = plan.page_count();
  ActionsEnOrdre actions(n);
  std::vector<std::optional<PagePreparee>> preparees(static_cast<size_t>(n));
  std::vector<std::exception_ptr> erreurs(static_cast<size_t>(n));
  // Pages are taken in order; once one has failed, no later page is started.
  std::atomic<int> suivante{0};
  std::atomic<int> premier_echec{n};

  auto travailler = [&] {
    for (int p = suivante++; p < n && p < premier_echec; p = suivante++) {
      const double a = debut + (98.0 - debut) * p / n;
      const double b = debut + (98.0 - debut) * (p + 1) / n;
      const Segment segment(suivi, a, b, p + 1, n);
      const Agir agir = [&actions, p](std::function<void()> action) {
        actions.agir(p, std::move(action));
      };
      try {
        // Nobody waits for the pages of a client that has gone.
        if (encore_voulu && !encore_voulu()) throw ClientParti();
        preparees[static_cast<size_t>(p)] =
            preparer(plan, dossier, job_id, p, ocr_force, segment, ocr, agir);
        actions.finir(p, false);
      } catch (...) {
        erreurs[static_cast<size_t>(p)] = std::current_exception();
        int attendu = premier_echec.load();
        while (p < attendu && !premier_echec.compare_exchange_weak(attendu, p)) {
        }
        actions.finir(p, true);
      }
    }
  };
  const int fils = std::clamp(simultanees, 1, std::max(1, n));
  {
    std::vector<std::jthread> aides;
    for (int i = 1; i < fils; ++i) aides.emplace_back(travailler);
    travailler();
  }

  // The failure is the one the pages prepared in order would have met first.
  if (premier_echec < n) std::rethrow_exception(erreurs[static_cast<size_t>(premier_echec.load())]);
  PagesPreparees pages;
  for (std::optional<PagePreparee>& page : preparees) {
    pages.descriptions.push_back(std::move(page->description));
    pages.ocr_utilise = pages.ocr_utilise || page->ocr_utilise;
    pages.ocr_echoue = pages.ocr_echoue || page->ocr_echoue;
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
