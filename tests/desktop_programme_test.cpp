// build/dorvane as the user starts it, under Xvfb: its window, its service,
// pages rendered in it exactly as dorvane-service renders them; and the
// installed layout started from a temporary prefix.

#include <gtest/gtest.h>
#include <httplib.h>
#include <re2/re2.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/lanceur.hpp"
#include "support/commande.hpp"
#include "support/desktop/processus.hpp"
#include "support/dossiers.hpp"
#include "support/ecran_virtuel.hpp"
#include "support/pdf_fixture.hpp"
#include "systeme/systeme.hpp"

namespace dorvane::test {
namespace {

namespace fs = std::filesystem;

// Child processes keep GSettings in memory and start no accessibility bridge, so a run depends on
// neither the user's stored settings nor an accessibility bus.
const std::vector<std::string> SANS_BUREAU = {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};

// A drawing with text in the standard fonts and strokes: what PDFium draws
// through its FreeType.
std::string plan_de_test() {
  PdfFixture pdf;
  pdf.page(420, 297)
      .texte(40, 250, 14, 0, "Ø20 H7 ±0,1 — 45°")
      .texte_gras(40, 200, 22, 30, "DORVANE 12,5")
      .texte(300, 60, 9, 90, "Echelle 1:2")
      .ligne(20, 20, 400, 277, 0.8)
      .rectangle(60, 60, 200, 140);
  return pdf.pdf();
}

// The page images of `contenu` as the service at `port` renders them.
std::vector<std::string> rendus(int port, const std::string& contenu) {
  // Posts the file, then fetches the page images in page order. An empty list means the load
  // failed or listed no pages; an empty string inside the list means that one image could not be
  // fetched, so positions still follow the pages.
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120);
  httplib::MultipartFormDataItems champs = {{"file", contenu, "plan.pdf", "application/pdf"}};
  auto reponse = client.Post("/api/load", champs);
  if (!reponse || reponse->status != 200) return {};
  nlohmann::json plan = nlohmann::json::parse(reponse->body);
  std::vector<std::string> images;
  for (const nlohmann::json& page : plan["pages"]) {
    auto image = client.Get(page["image_url"].get<std::string>());
    images.push_back(image && image->status == 200 ? image->body : "");
  }
  return images;
}

int port_du_service(Processus& service) {
  char ligne[256] = {};
  if (!fgets(ligne, sizeof ligne, service.sortie())) return 0;
  int port = 0;
  RE2::FullMatch(ligne, R"(http://127\.0\.0\.1:(\d+)/\n)", &port);
  return port;
}

// The X windows named `titre` with their sizes, as xwininfo lists them.
std::vector<std::string> fenetres_nommees(const std::string& titre) {
  std::vector<std::string> tailles;
  std::string liste = executer_commande("xwininfo -root -tree 2>/dev/null").sortie;
  // FindAndConsume moves `reste` past each match, which is what ends the loop; `liste` must
  // outlive it because a StringPiece owns no text. A title followed by two class names in
  // parentheses and 1450x920+0+0 yields 1450x920.
  re2::StringPiece reste(liste);
  std::string taille;
  while (RE2::FindAndConsume(
      &reste, "\"" + RE2::QuoteMeta(titre) + R"(\": \([^)]*\)\s+(\d+x\d+)\+)", &taille))
    tailles.push_back(taille);
  return tailles;
}

class ProgrammeReel : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so without a display these tests report
  // its reason instead of failing.
  void SetUp() override {
    EcranVirtuel& ecran = ecran_virtuel();
    if (!ecran.pret()) GTEST_SKIP() << ecran.raison();
  }
};

TEST_F(ProgrammeReel, OpensItsWindowOnItsServiceAndRendersAsTheServiceAlone) {
  Processus programme(DORVANE_PROGRAMME_EXE, {}, SANS_BUREAU);
  ASSERT_GT(programme.pid(), 0);
  int port = port_en_ecoute(programme.pid());
  ASSERT_GT(port, 0) << "the program's service never listened";
  ASSERT_TRUE(bureau::wait_until_up(port, 30));
  httplib::Client client("127.0.0.1", port);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>Dorvane ZUREVA</title>"), std::string::npos);

  std::vector<std::string> tailles;
  // The window may appear after the service already answers, so it is polled: up to 200 tries with
  // 100 ms between them, about 20 seconds plus the time of the commands.
  for (int essai = 0; essai < 200 && tailles.empty(); ++essai) {
    tailles = fenetres_nommees("Dorvane ZUREVA");
    if (tailles.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Comparing the whole list also checks that a single window bears the title.
  EXPECT_EQ(tailles, std::vector<std::string>{"1450x920"});

  // PDFium inside a process that also holds GTK's FreeType renders exactly
  // as it does alone.
  Processus seul(DORVANE_SERVICE_EXE, {});
  int port_seul = port_du_service(seul);
  ASSERT_GT(port_seul, 0);
  std::vector<std::string> contenus = {plan_de_test()};
  // The break keeps at most one corpus drawing; without a corpus the built drawing alone is
  // compared.
  for (const fs::path& dessin : dessins_du_corpus()) {
    contenus.push_back(lire_tout(dessin));
    break;
  }
  for (const std::string& contenu : contenus) {
    std::vector<std::string> dans_le_programme = rendus(port, contenu);
    // Two failed loads would give equal empty lists, and two failed images equal empty strings, so
    // both are ruled out before the comparison.
    ASSERT_FALSE(dans_le_programme.empty());
    EXPECT_FALSE(dans_le_programme.front().empty());
    EXPECT_TRUE(dans_le_programme == rendus(port_seul, contenu)) << "renders differ";
  }
}

// The display is consulted only near the end, so the checks of files, links, desktop entry and
// service also run on a machine without one.
TEST(Installation, TheInstalledProgramsFindTheirOwnFiles) {
  DossierTemporaire prefixe;
  SortieCommande installation =
      executer_commande("cmake --install '" + std::string(DORVANE_BUILD_DIR) + "' --prefix '" +
                        prefixe.chemin().string() + "' 2>&1");
  ASSERT_EQ(installation.statut, 0) << installation.sortie;
  const fs::path dossier = prefixe.chemin() / "lib" / "dorvane";
  for (const fs::path& fichier :
       {dossier / "dorvane", dossier / "dorvane-service", dossier / "libpdfium.so",
        dossier / "app" / "index.html", dossier / "app" / "templates" / "form3_vierge.xlsx",
        prefixe.chemin() / "share" / "icons" / "hicolor" / "scalable" / "apps" /
            "dorvane-zureva.svg"})
    EXPECT_TRUE(fs::is_regular_file(fichier)) << fichier;
  // Only the installed copies know they are installed (software updates).
  EXPECT_TRUE(programme_installe(prefixe.chemin() / "bin" / "dorvane-service"));
  EXPECT_TRUE(programme_installe(dossier / "dorvane"));
  EXPECT_FALSE(programme_installe(DORVANE_SERVICE_EXE));
  // read_symlink returns the stored target without following it, so this pins links relative to
  // bin, such as ../lib/dorvane/dorvane.
  for (const char* programme : {"dorvane", "dorvane-service"})
    EXPECT_EQ(fs::read_symlink(prefixe.chemin() / "bin" / programme),
              fs::path("../lib/dorvane") / programme);
  std::string entree =
      lire_tout(prefixe.chemin() / "share" / "applications" / "dorvane-zureva.desktop");
  // The newlines on both sides make the search match a whole line, so a longer path does not pass.
  EXPECT_NE(entree.find("\nExec=" + (prefixe.chemin() / "bin" / "dorvane").string() + "\n"),
            std::string::npos)
      << entree;
  EXPECT_NE(entree.find("\nName=Dorvane ZUREVA\n"), std::string::npos);
  EXPECT_NE(entree.find("\nIcon=dorvane-zureva\n"), std::string::npos);

  // The installed interface, marked so that nothing else can pass for it.
  const std::string marque = "<!-- installed copy -->";
  // The temporary stream closes at the end of this statement, so the mark is written out before
  // the service starts.
  std::ofstream(dossier / "app" / "index.html", std::ios::app) << marque;
  const std::vector<std::string> variables = {"DORVANE_BASE_DIR=", "DORVANE_PDFIUM="};
  Processus service(prefixe.chemin() / "bin" / "dorvane-service", {}, variables);
  int port = port_du_service(service);
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(marque), std::string::npos);
  // Rendering comes before the reading of the memory map, so a PDFium loaded only on first use is
  // mapped by then.
  ASSERT_FALSE(rendus(port, plan_de_test()).empty());
  std::string carte = lire_tout("/proc/" + std::to_string(service.pid()) + "/maps");
  EXPECT_NE(carte.find((dossier / "libpdfium.so").string()), std::string::npos);

  // The desktop program, started through its link, serves the same files.
  if (!ecran_virtuel().pret()) return;
  std::vector<std::string> env = variables;
  env.insert(env.end(), SANS_BUREAU.begin(), SANS_BUREAU.end());
  Processus programme(prefixe.chemin() / "bin" / "dorvane", {}, env);
  int port_programme = port_en_ecoute(programme.pid());
  ASSERT_GT(port_programme, 0);
  ASSERT_TRUE(bureau::wait_until_up(port_programme, 30));
  httplib::Client client_programme("127.0.0.1", port_programme);
  auto page_programme = client_programme.Get("/");
  ASSERT_TRUE(page_programme);
  EXPECT_NE(page_programme->body.find(marque), std::string::npos);
}

}  // namespace
}  // namespace dorvane::test
