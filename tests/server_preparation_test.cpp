// Pages prepared at once: the same answer, files and progress as the pages
// prepared one after the other, publications in page order whatever page
// finishes first, and the rasters of a long plan within the memory budget.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "commun/memoire.hpp"
#include "pdfdoc/plan.hpp"
#include "progression/progression.hpp"
#include "server/emplois.hpp"
#include "server/ouverture.hpp"
#include "server/pages_simultanees.hpp"
#include "support/dossiers.hpp"
#include "support/moteur_absent.hpp"
#include "support/pdf_fixture.hpp"
#include "support/pdf_raster.hpp"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace dorvane::test {
namespace {

using Publication = std::tuple<double, double, std::string, std::optional<int>>;

// Every state published under one key while it lives; `pendant` is called
// with each (under the store's lock) before it is recorded.
class Releve {
 public:
  explicit Releve(std::string cle, std::function<void(const EtatAvancement&)> pendant = {})
      : cle_(std::move(cle)), pendant_(std::move(pendant)) {
    progression::detail::remplacer_observateur(
        [this](std::string_view publiee, const EtatAvancement& etat) {
          if (publiee != cle_) return;
          if (pendant_) pendant_(etat);
          std::lock_guard verrou(verrou_);
          sequence_.emplace_back(etat.pct, etat.plafond, etat.etape, etat.page);
        });
  }
  ~Releve() { progression::detail::remplacer_observateur({}); }
  std::vector<Publication> sequence() {
    std::lock_guard verrou(verrou_);
    return sequence_;
  }

 private:
  std::string cle_;
  std::function<void(const EtatAvancement&)> pendant_;
  std::mutex verrou_;
  std::vector<Publication> sequence_;
};

struct Preparation {
  ordered_json reponse;                         // descriptions and flags
  std::map<std::string, std::string> fichiers;  // every file written, by name
  std::vector<Publication> publications;
};

Preparation preparer_dans(const fs::path& pdf, const fs::path& dossier, const std::string& cle,
                          int simultanees, const ocr::ParametresOcr& ocr, bool ocr_force = false) {
  fs::create_directories(dossier);
  Releve releve(cle);
  Plan plan(pdf.string());
  serveur::PagesPreparees pages =
      serveur::preparer_pages(plan, dossier, "job", ocr_force, cle, 8.0, ocr, {}, simultanees);
  Preparation p;
  p.reponse["pages"] = pages.descriptions;
  p.reponse["ocr_used"] = pages.ocr_utilise;
  p.reponse["ocr_failed"] = pages.ocr_echoue;
  for (const auto& entree : fs::directory_iterator(dossier))
    p.fichiers[entree.path().filename().string()] = lire_tout(entree.path());
  p.publications = releve.sequence();
  return p;
}

// The same plan prepared one page after the other and eight pages at once.
void comparer(const fs::path& pdf, const ocr::ParametresOcr& ocr, bool ocr_force = false) {
  DossierTemporaire dossier;
  const Preparation une =
      preparer_dans(pdf, dossier.chemin() / "une", "c0ffee01", 1, ocr, ocr_force);
  const Preparation toutes =
      preparer_dans(pdf, dossier.chemin() / "toutes", "c0ffee02", 8, ocr, ocr_force);
  EXPECT_EQ(une.reponse, toutes.reponse);
  EXPECT_EQ(une.publications, toutes.publications);
  ASSERT_EQ(une.fichiers.size(), toutes.fichiers.size());
  for (const auto& [nom, contenu] : une.fichiers) {
    auto autre = toutes.fichiers.find(nom);
    ASSERT_NE(autre, toutes.fichiers.end()) << nom;
    EXPECT_TRUE(contenu == autre->second) << nom << " differs";
  }
}

// A plan of `pages` sheets of `largeur` × `hauteur` points, nine words each.
PdfFixture plan_de_pages(int pages, double largeur = 595, double hauteur = 842) {
  PdfFixture pdf;
  for (int p = 0; p < pages; ++p) {
    pdf.page(largeur, hauteur);
    for (int i = 0; i < 9; ++i)
      pdf.texte(60, hauteur - 60 - 20.0 * i, 10, 0,
                "P" + std::to_string(p) + "W" + std::to_string(i));
    pdf.ligne(40, 40, largeur - 40, hauteur - 40);
  }
  return pdf;
}

TEST(PagesALaFois, CorpusDrawingsGiveWhatPagesOneAfterTheOtherGive) {
  const auto dessins = dessins_du_corpus();
  if (dessins.empty()) GTEST_SKIP() << "corpus absent";
  for (const fs::path& dessin : dessins) {
    SCOPED_TRACE(dessin.filename().string());
    comparer(dessin, sans_moteur());
  }
}

TEST(PagesALaFois, FixturesGiveWhatPagesOneAfterTheOtherGive) {
  DossierTemporaire sources;
  // Pages with and without enough words (the engine missing: "ocr_failed"),
  // a rotated and cropped one, and the grid drawing.
  PdfFixture melange = plan_de_pages(3);
  melange.page(400, 300).texte(50, 100, 12, 0, "seul");
  melange.page(600, 400).cropbox(20, 10, 580, 390).rotate(90);
  for (int i = 0; i < 9; ++i) melange.texte(100, 300 - 20.0 * i, 10, 0, "R" + std::to_string(i));
  dessin_avec_grille(melange);
  comparer(melange.ecrire(sources.chemin() / "melange.pdf"), sans_moteur());
  comparer(melange.ecrire(sources.chemin() / "force.pdf"), sans_moteur(), true);
}

// Two scanned pages read by the real engine at once: the OCR tokens, the
// margin grids and the "ocr" stages are those of pages read one by one.
TEST(PagesALaFois, ScannedPagesReadByTheEngineAtOnce) {
  const ocr::ParametresOcr ocr = ocr::parametres_ocr();
  try {
    ocr::trouver_tesseract(ocr);
  } catch (const std::exception&) {
    GTEST_SKIP() << "no OCR engine";
  }
  DossierTemporaire sources;
  PdfFixture vectoriel;
  dessin_avec_grille(vectoriel);
  const fs::path source = vectoriel.ecrire(sources.chemin() / "vectoriel.pdf");
  PdfFixture scan;
  page_scannee(scan, source, 0, 3.0);
  page_scannee(scan, source, 0, 3.0, 90);
  comparer(scan.ecrire(sources.chemin() / "scan.pdf"), ocr);
}

// The first page is held in its "zones" stage until the later pages are done:
// their stages are published after the first page's, in page order, as they
// are when the pages are prepared one after the other.
TEST(PagesALaFois, SlowFirstPageKeepsThePublicationsInPageOrder) {
  DossierTemporaire dossier;
  const fs::path pdf = plan_de_pages(3).ecrire(dossier.chemin() / "plan.pdf");
  const fs::path une = dossier.chemin() / "une", toutes = dossier.chemin() / "toutes";
  const std::vector<Publication> attendues =
      preparer_dans(pdf, une, "5101e001", 1, sans_moteur()).publications;

  fs::create_directories(toutes);
  std::atomic<bool> suivantes_finies{false};
  Releve releve("5101e002", [&](const EtatAvancement& etat) {
    if (etat.page != 1 || etat.etape != "zones") return;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
      if (fs::exists(serveur::chemin_mots(toutes, 1)) &&
          fs::exists(serveur::chemin_mots(toutes, 2))) {
        suivantes_finies = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Plan plan(pdf.string());
  serveur::preparer_pages(plan, toutes, "job", false, "5101e002", 8.0, sans_moteur(), {}, 3);
  EXPECT_TRUE(suivantes_finies) << "pages 2 and 3 were not prepared while page 1 was held";
  EXPECT_EQ(releve.sequence(), attendues);
  ASSERT_EQ(attendues.size(), 9u);
  for (size_t i = 0; i < attendues.size(); ++i)
    EXPECT_EQ(std::get<3>(attendues[i]), static_cast<int>(i / 3) + 1) << "stage " << i;
}

// A page that fails fails the preparation as the pages prepared in order
// would: the first failing page's error, and nothing published after it.
TEST(PagesALaFois, FailureIsTheFirstInPageOrder) {
  DossierTemporaire dossier;
  const fs::path pdf = plan_de_pages(4).ecrire(dossier.chemin() / "plan.pdf");
  // The jobs folder holds a folder where page 2's tokens file goes: writing it fails.
  for (const char* nom : {"une", "toutes"}) {
    fs::create_directories(serveur::chemin_mots(dossier.chemin() / nom, 1));
    fs::create_directories(serveur::chemin_mots(dossier.chemin() / nom, 3));
  }
  std::vector<std::vector<Publication>> publications;
  std::vector<std::string> erreurs;
  for (const auto& [nom, simultanees] : {std::pair{"une", 1}, std::pair{"toutes", 4}}) {
    Releve releve(std::string("fa11ed0") + (simultanees == 1 ? "1" : "2"));
    Plan plan(pdf.string());
    try {
      serveur::preparer_pages(plan, dossier.chemin() / nom, "job", false,
                              std::string("fa11ed0") + (simultanees == 1 ? "1" : "2"), 8.0,
                              sans_moteur(), {}, simultanees);
      ADD_FAILURE() << nom << ": the preparation did not fail";
    } catch (const std::exception& e) {
      erreurs.emplace_back(e.what());
    }
    publications.push_back(releve.sequence());
  }
  ASSERT_EQ(erreurs.size(), 2u);
  EXPECT_EQ(erreurs[0],
            "cannot write " + serveur::chemin_mots(dossier.chemin() / "une", 1).string());
  EXPECT_EQ(erreurs[1],
            "cannot write " + serveur::chemin_mots(dossier.chemin() / "toutes", 1).string());
  EXPECT_EQ(publications[0], publications[1]);
  ASSERT_FALSE(publications[0].empty());
  EXPECT_EQ(std::get<3>(publications[0].back()), 2) << "nothing of pages 3 and 4 published";
}

// A client gone before the pages are prepared: no page is prepared, nothing
// is published, whether the pages would have gone one by one or at once.
TEST(PagesALaFois, ClientGoneStopsEveryPage) {
  DossierTemporaire dossier;
  const fs::path pdf = plan_de_pages(4).ecrire(dossier.chemin() / "plan.pdf");
  for (int simultanees : {1, 4}) {
    SCOPED_TRACE(simultanees);
    const fs::path job = dossier.chemin() / std::to_string(simultanees);
    fs::create_directories(job);
    Releve releve("90e00001");
    Plan plan(pdf.string());
    EXPECT_THROW(serveur::preparer_pages(
                     plan, job, "job", false, "90e00001", 8.0, sans_moteur(), [] { return false; },
                     simultanees),
                 serveur::ClientParti);
    EXPECT_TRUE(releve.sequence().empty());
    EXPECT_TRUE(fs::is_empty(job));
  }
}

std::size_t pic_memoire() {
  std::ifstream statut("/proc/self/status");
  for (std::string ligne; std::getline(statut, ligne);)
    if (ligne.rfind("VmHWM:", 0) == 0) return std::stoull(ligne.substr(6)) * 1024;
  return 0;
}

// 2,000 A3 sheets (15 MB of raster each), 32 pages asked at once: the rasters
// in flight stay within the budget, whatever the page and thread counts.
TEST(PagesALaFois, TwoThousandPagesStayWithinTheMemoryBudget) {
  {
    std::ofstream remise("/proc/self/clear_refs");
    if (!remise || pic_memoire() == 0) GTEST_SKIP() << "no peak memory to read";
  }
  DossierTemporaire dossier;
  const fs::path pdf = plan_de_pages(2000, 1191, 842).ecrire(dossier.chemin() / "long.pdf");
  const fs::path job = dossier.chemin() / "job";
  fs::create_directories(job);
  Plan plan(pdf.string());
  ASSERT_EQ(plan.page_count(), 2000);
  rendre_memoire_liberee(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak restarts from now
  const std::size_t avant = memoire_residente();
  const serveur::PagesPreparees pages =
      serveur::preparer_pages(plan, job, "job", false, "", 8.0, sans_moteur(), {}, 32);
  const std::size_t pic = pic_memoire();
  ASSERT_EQ(pages.descriptions.size(), 2000u);
  EXPECT_TRUE(fs::exists(serveur::chemin_image(job, 1999)));
  // The budget, and room for the descriptions, the PNG buffers and PDFium's pages.
  const std::size_t marge = 96u << 20;
  EXPECT_LE(pic - avant, serveur::BUDGET_RASTERS + marge)
      << "peak " << (pic >> 20) << " MiB from " << (avant >> 20) << " MiB";
}

TEST(ActionsEnOrdre, LaterPagesWaitForTheEarlierOnes) {
  serveur::ActionsEnOrdre actions(3);
  std::vector<std::string> vues;
  auto noter = [&vues](std::string s) { return [&vues, s] { vues.push_back(s); }; };
  actions.agir(2, noter("2a"));
  actions.agir(0, noter("0a"));
  actions.agir(1, noter("1a"));
  actions.finir(2, false);
  EXPECT_EQ(vues, (std::vector<std::string>{"0a"})) << "only the current page acts at once";
  actions.finir(0, false);
  EXPECT_EQ(vues, (std::vector<std::string>{"0a", "1a"}));
  actions.agir(1, noter("1b"));
  EXPECT_EQ(vues, (std::vector<std::string>{"0a", "1a", "1b"})) << "page 1 now acts at once";
  actions.finir(1, false);
  EXPECT_EQ(vues, (std::vector<std::string>{"0a", "1a", "1b", "2a"}));
}

TEST(ActionsEnOrdre, NothingAfterAFailedPage) {
  serveur::ActionsEnOrdre actions(3);
  std::vector<std::string> vues;
  auto noter = [&vues](std::string s) { return [&vues, s] { vues.push_back(s); }; };
  actions.agir(2, noter("2a"));
  actions.finir(2, false);
  actions.agir(1, noter("1a"));
  actions.finir(1, true);
  actions.agir(0, noter("0a"));
  actions.finir(0, false);
  EXPECT_EQ(vues, (std::vector<std::string>{"0a", "1a"}));
}

// A request waits while its bytes are held; more than the whole waits for all.
TEST(BudgetMemoire, RequestsWaitForTheirBytes) {
  serveur::BudgetMemoire budget(100);
  for (std::size_t demande : {std::size_t{50}, std::size_t{1000}}) {
    SCOPED_TRACE(demande);
    auto tenue = budget.reserver(60);
    std::atomic<bool> servie{false};
    std::jthread demandeur([&] {
      auto part = budget.reserver(demande);
      servie = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(servie) << "served while 60 of 100 bytes were held";
    tenue = {};
    demandeur.join();
    EXPECT_TRUE(servie);
  }
}

// A block given back is handed out again for a raster of its size, or up to an
// eighth smaller; never for a larger one, nor for one it would waste more on.
TEST(ReserveRasters, ABlockComesBackForARasterOfItsSize) {
  constexpr std::size_t BLOC = 8000;
  const struct {
    const char* cas;
    std::size_t demande;
    bool repris;
  } cas[] = {{"same size", BLOC, true},
             {"an eighth smaller", BLOC - BLOC / 8, true},
             {"smaller still", BLOC / 2, false},
             {"larger", BLOC + 1, false}};
  for (const auto& [nom, demande, repris] : cas) {
    SCOPED_TRACE(nom);
    serveur::ReserveRasters reserve(1u << 20, std::chrono::hours(1));
    std::vector<std::uint8_t> bloc(BLOC, 7);
    const std::uint8_t* donnees = bloc.data();
    reserve.rendre(std::move(bloc));
    EXPECT_EQ(reserve.octets_gardes(), BLOC);
    const std::vector<std::uint8_t> pris = reserve.prendre(demande);
    EXPECT_EQ(pris.data() == donnees, repris);
    EXPECT_TRUE(pris.empty()) << "handed out without its old pixels counted";
    EXPECT_EQ(pris.capacity() >= demande, repris);
    // A request that nothing fits means pages of another size: nothing stays.
    EXPECT_EQ(reserve.octets_gardes(), 0u);
  }
}

TEST(ReserveRasters, KeepsNoMoreThanItsCeilingAndNothingOnceIdle) {
  serveur::ReserveRasters reserve(25000, std::chrono::milliseconds(50));
  for (int i = 0; i < 3; ++i) reserve.rendre(std::vector<std::uint8_t>(10000));
  EXPECT_EQ(reserve.octets_gardes(), 20000u) << "the third block is over the ceiling";
  const auto debut = std::chrono::steady_clock::now();
  while (reserve.octets_gardes() != 0 &&
         std::chrono::steady_clock::now() - debut < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(reserve.octets_gardes(), 0u) << "kept blocks outlive the keeping time";
  // And it keeps blocks again afterwards.
  reserve.rendre(std::vector<std::uint8_t>(10000));
  EXPECT_EQ(reserve.octets_gardes(), 10000u);
}

}  // namespace
}  // namespace dorvane::test
