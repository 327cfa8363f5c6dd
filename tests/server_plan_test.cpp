// Opening a plan through the HTTP API: reception, page preparation, page images,
// the job check and the error convention.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

#include "imagerie/decodage.hpp"
#include "progression/progression.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/pdf_raster.hpp"
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

// A page with `n` separate words, well inside the page.
std::string plan_a_mots(int n) {
  // The words go down the page 20 points apart: with n = 9, W0 is written at y = 700 and W8 at y =
  // 540. Their numbers let a test check the reading order.
  PdfFixture pdf;
  pdf.page(595, 842);
  for (int i = 0; i < n; ++i) pdf.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  return pdf.pdf();
}

size_t nombre_de_jobs(const fs::path& jobs) {
  size_t n = 0;
  // Counts the direct entries of the folder. The tests use it to see whether an upload left a job
  // folder behind.
  for ([[maybe_unused]] const auto& entree : fs::directory_iterator(jobs)) ++n;
  return n;
}

class PlanParHttp : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so every test has its own service. The
  // tests that expect exactly 0 or 1 job folder rely on that.
  ServiceDeTest service;
};

TEST_F(PlanParHttp, OpensAPlanAndDescribesItsPages) {
  // The inner dot and the upper-case extension are deliberate: the name must be accepted, and
  // stem.txt below must lose only the last extension.
  auto reponse = service.charger(plan_a_mots(9), "Plan-A.rev2.PDF");
  ASSERT_TRUE(reponse);
  ASSERT_EQ(reponse->status, 200) << reponse->body;
  json corps = corps_json(reponse);
  const std::string job = corps["job_id"];
  EXPECT_EQ(job.size(), 12u);
  // The page image is rendered at this zoom, in pixels per point. The tile test further down asks
  // for the same 2.2 to compare a tile with the page image.
  EXPECT_EQ(corps["zoom"], 2.2);
  EXPECT_EQ(corps["ocr_used"], false);
  EXPECT_EQ(corps["ocr_failed"], false);
  EXPECT_EQ(corps["n_pages"], 1);
  const json& page = corps["pages"][0];
  EXPECT_EQ(page["index"], 0);
  EXPECT_EQ(page["image_url"], "/api/image/" + job + "/0");
  EXPECT_NEAR(page["page_w"].get<double>(), 595, 1e-3);
  EXPECT_NEAR(page["page_h"].get<double>(), 842, 1e-3);
  EXPECT_EQ(page["grid"]["source"], "absent");
  EXPECT_EQ(page["words"].size(), 9u);
  EXPECT_EQ(page["words"][0]["text"], "W0");
  EXPECT_EQ(page["words"][0]["id"], 0);

  // The job id is also the name of the job's folder, which is how the tests go from a reply to the
  // files kept on disk.
  fs::path dossier = service.jobs() / job;
  EXPECT_EQ(lire_tout(dossier / "stem.txt"), "Plan-A.rev2");
  EXPECT_FALSE(fs::exists(dossier / "ocr.flag"));
  EXPECT_FALSE(fs::exists(dossier / "ocr_force.flag"));
  // ordered_json keeps the members in the order of the file, so begin() is the first member
  // written. The plain json type sorts its keys and could not show that order.
  auto mots = nlohmann::ordered_json::parse(lire_tout(dossier / "mots_0.json"));
  EXPECT_EQ(mots["ocr"], false);
  ASSERT_EQ(mots["mots"].size(), 9u);
  EXPECT_EQ(mots["mots"][0].begin().key(), "text");

  // The address is used just as the reply gave it, which proves that the two routes agree.
  auto image = service.client().Get(page["image_url"].get<std::string>().c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
  // A PNG signature starts with a non-ASCII byte, so the letters "PNG" sit at offsets 1 to 3.
  EXPECT_EQ(image->body.substr(1, 3), "PNG");
}

TEST_F(PlanParHttp, FewerThanEightNativeTokensAsksForOcr) {
  // mots and force are the inputs; ocr_failed is the expected reply.
  struct Cas {
    int mots;
    bool force;
    bool ocr_failed;
    const char* raison;
  };
  const Cas cas[] = {
      {8, false, false, "eight native tokens suffice"},
      {7, false, true, "seven call for OCR, whose engine is missing here"},
      {8, true, true, "forced OCR with the engine missing"},
  };
  // The status is 200 in each case: OCR that is wanted but cannot run is reported in the reply and
  // does not make the opening fail.
  for (const Cas& c : cas) {
    auto reponse = service.charger(plan_a_mots(c.mots), "plan.pdf", "", c.force);
    ASSERT_TRUE(reponse);
    ASSERT_EQ(reponse->status, 200) << c.raison;
    json corps = corps_json(reponse);
    EXPECT_EQ(corps["ocr_used"], false) << c.raison;
    EXPECT_EQ(corps["ocr_failed"], c.ocr_failed) << c.raison;
    EXPECT_EQ(corps["pages"][0]["words"].size(), static_cast<size_t>(c.mots))
        << c.raison << ": the page keeps its native tokens";
    fs::path dossier = service.jobs() / corps["job_id"].get<std::string>();
    // The two flags record different things. ocr.flag goes with OCR that was really used, so it is
    // absent here; ocr_force.flag keeps the user's request, so it follows c.force even when the
    // engine is missing.
    EXPECT_FALSE(fs::exists(dossier / "ocr.flag")) << c.raison;
    EXPECT_EQ(fs::exists(dossier / "ocr_force.flag"), c.force) << c.raison;
  }
}

TEST_F(PlanParHttp, RefusesUploadsByTheirForm) {
  // dossier_reste tells whether the upload should leave a job folder. Refusals by name or size
  // leave none, while a file that was received and then failed to open keeps its folder.
  struct Cas {
    std::string nom;
    size_t taille;
    int status;
    bool dossier_reste;
    const char* raison;
  };
  // 25 * 1024 * 1024 = 26,214,400 bytes. The bound is inclusive: a file of that size is received,
  // and one byte more gives 413.
  const size_t limite = 25u * 1024 * 1024;
  const Cas cas[] = {
      {"plan.pdf.txt", 10, 400, false, "wrong extension"},
      {"plan.pdf", limite + 1, 413, false, "one byte over the limit"},
      {"plan.pdf", limite, 500, true, "exactly the limit is received (then it is no PDF)"},
      {"plan.pdf", 0, 500, true, "an empty upload is received and cannot be opened"},
  };
  for (const Cas& c : cas) {
    // The cases share one service and some leave a folder, so each compares the count with the one
    // taken just before it.
    size_t avant = nombre_de_jobs(service.jobs());
    auto reponse = service.charger(std::string(c.taille, 'x'), c.nom);
    ASSERT_TRUE(reponse) << c.raison;
    EXPECT_EQ(reponse->status, c.status) << c.raison;
    json corps = corps_json(reponse);
    EXPECT_TRUE(corps.contains("detail")) << c.raison;
    // The two refusals have a fixed message for the user. For a 500 only the presence of "detail"
    // is checked.
    if (c.status == 400) {
      EXPECT_EQ(corps["detail"], "Le fichier doit être un PDF.");
    }
    if (c.status == 413) {
      EXPECT_EQ(corps["detail"], "Fichier trop volumineux (max 25 Mo).");
    }
    EXPECT_EQ(nombre_de_jobs(service.jobs()), avant + (c.dossier_reste ? 1 : 0)) << c.raison;
  }
}

TEST_F(PlanParHttp, FormWithoutFileIsA422NamingTheField) {
  // A well-formed form whose only field is another one, so the refusal can only come from the
  // absent "file".
  httplib::MultipartFormDataItems champs = {{"suivi", "abcd1234", "", ""}};
  auto reponse = service.client().Post("/api/load", champs);
  ASSERT_TRUE(reponse);
  EXPECT_EQ(reponse->status, 422);
  json corps = corps_json(reponse);
  // Here "detail" is a list of errors, each with the path of its field, whereas the other refusals
  // carry a plain string. The assertion stops the test before the list is indexed.
  ASSERT_TRUE(corps["detail"].is_array());
  EXPECT_EQ(corps["detail"][0]["loc"], json::array({"body", "file"}));

  // The file is valid and comes first in the form, so the refusal is due to the boolean alone. The
  // count below shows that the file already sent leaves no folder either.
  httplib::MultipartFormDataItems mauvais = {{"file", plan_a_mots(9), "plan.pdf", "application/pdf"},
                                             {"force_ocr", "peut-être", "", ""}};
  auto booleen = service.client().Post("/api/load", mauvais);
  ASSERT_TRUE(booleen);
  EXPECT_EQ(booleen->status, 422);
  EXPECT_EQ(corps_json(booleen)["detail"][0]["loc"], json::array({"body", "force_ocr"}));
  EXPECT_EQ(nombre_de_jobs(service.jobs()), 0u) << "a refused form keeps no job folder";

  auto sans_formulaire = service.client().Post("/api/load", "{}", "application/json");
  ASSERT_TRUE(sans_formulaire);
  EXPECT_EQ(sans_formulaire->status, 422);
}

TEST_F(PlanParHttp, ProtectedOrDamagedPdfIs500AndKeepsItsFolder) {
  // Keeping only the first 200 bytes loses the end of the file, where a PDF has its trailer and
  // the pointer to its cross-reference table.
  std::string abime = plan_a_mots(3).substr(0, 200);
  auto reponse = service.charger(abime, "abime.pdf", "abcd1234");
  ASSERT_TRUE(reponse);
  EXPECT_EQ(reponse->status, 500);
  EXPECT_EQ(nombre_de_jobs(service.jobs()), 1u);
  auto progression = service.client().Get("/api/progression/abcd1234");
  ASSERT_TRUE(progression);
  json etat = corps_json(progression);
  // A failed opening still publishes the final stage at 100, so a client polling this key sees an
  // end and not a stage that never finishes.
  EXPECT_EQ(etat["etape"], "fin");
  EXPECT_EQ(etat["pct"], 100.0);
}

TEST_F(PlanParHttp, JobCheckOfTheImageRoute) {
  auto reponse = service.charger(plan_a_mots(9));
  ASSERT_TRUE(reponse);
  const std::string job = corps_json(reponse)["job_id"];
  struct Cas {
    std::string chemin;
    int status;
    const char* raison;
  };
  // Pages count from 0, so page 1 of this one-page plan is already out of range. A negative page
  // is still an integer and gives 404; text that is no integer gives 422. A malformed job id and
  // an absent page get the same message.
  const Cas cas[] = {
      {"/api/image/" + job + "/0", 200, "the page image"},
      {"/api/image/" + job + "/1", 404, "page out of range"},
      {"/api/image/" + job + "/-1", 404, "negative page"},
      {"/api/image/ab-cd/0", 404, "hyphen in the job id"},
      {"/api/image/ab.cd/0", 404, "dot in the job id"},
      {"/api/image/..%2F" + job + "/0", 404, "an escaped path in the job id"},
      {"/api/image/" + job + "/zero", 422, "a page that is not an integer"},
  };
  for (const Cas& c : cas) {
    // The result is empty when no reply came back, so it is asserted before it is dereferenced.
    auto r = service.client().Get(c.chemin.c_str());
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison;
    if (c.status == 404) {
      EXPECT_EQ(corps_json(r)["detail"], "Introuvable.") << c.raison;
    }
  }
}

// A page with a black block whose corner (100, 100) in the display frame
// makes any offset of a tile visible.
std::string plan_a_bloc() {
  // Nine words keep the page above the eight-token threshold, so OCR is not asked for. They start
  // at x = 300, clear of the block, which ends at x = 160.
  PdfFixture pdf;
  pdf.page(595, 842);
  for (int i = 0; i < 9; ++i) pdf.texte(300, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  // PDF heights count from the bottom of the page and display heights from the top. Display y from
  // 100 to 160 is therefore 842 - 160 = 682 to 842 - 100 = 742 in the file.
  pdf.rectangle(100, 842 - 160, 160, 842 - 100);
  return pdf.pdf();
}

TEST_F(PlanParHttp, TilesAreThePageRenderedAtTheirZoomOverTheirBox) {
  auto reponse = service.charger(plan_a_bloc());
  ASSERT_TRUE(reponse);
  const std::string job = corps_json(reponse)["job_id"];
  auto page = service.client().Get(("/api/image/" + job + "/0").c_str());
  ASSERT_TRUE(page);
  // Decoded to one channel, so a pixel is one value and its index is simply y * width + x.
  auto image_page = decoder_image(page->body, 1);
  ASSERT_TRUE(image_page);

  // At the page image's own zoom a tile is exactly its crop of the page image.
  auto tuile =
      service.client().Get(("/api/tuile/" + job + "/0?z=2.2&x=80&y=90&w=100&h=50").c_str());
  ASSERT_TRUE(tuile);
  ASSERT_EQ(tuile->status, 200) << tuile->body;
  EXPECT_EQ(tuile->get_header_value("Content-Type"), "image/png");
  auto image_tuile = decoder_image(tuile->body, 1);
  ASSERT_TRUE(image_tuile);
  // The box is 100 x 50 points: 100 * 2.2 = 220 pixels wide and 50 * 2.2 = 110 high.
  ASSERT_EQ(image_tuile->largeur, 220);
  ASSERT_EQ(image_tuile->hauteur, 110);
  // The box starts at (80, 90) points, which is pixel (176, 198) of the page image, hence the
  // shift in the second index. The block's corner falls at pixel 220 of the page, so at (44, 22)
  // of the tile, and a shift of the tile would move that edge and be counted.
  int differents = 0;
  for (int y = 0; y < image_tuile->hauteur; ++y)
    for (int x = 0; x < image_tuile->largeur; ++x)
      differents +=
          image_tuile->pixels[static_cast<size_t>(y * image_tuile->largeur + x)] !=
          image_page->pixels[static_cast<size_t>((y + 198) * image_page->largeur + x + 176)];
  EXPECT_EQ(differents, 0);

  // At 16 px/pt the block's corner (100, 100) lands 20 points, 320 pixels, into the tile.
  auto fine = service.client().Get(("/api/tuile/" + job + "/0?z=16&x=80&y=80&w=64&h=64").c_str());
  ASSERT_TRUE(fine);
  ASSERT_EQ(fine->status, 200);
  auto image_fine = decoder_image(fine->body, 1);
  ASSERT_TRUE(image_fine);
  // 64 points at 16 pixels per point give 1024. The lambda below uses that number as its row
  // length, so the width has to be asserted first.
  ASSERT_EQ(image_fine->largeur, 1024);
  auto pixel = [&](int x, int y) { return image_fine->pixels[static_cast<size_t>(y * 1024 + x)]; };
  // The edge is at pixel 320, and the samples lie two pixels either side of it, clear of any
  // smoothing. (318, 318) is paper, (322, 322) is inside the block, and (322, 318) is level with
  // the block in x but still above it.
  EXPECT_GT(pixel(318, 318), 200);
  EXPECT_LT(pixel(322, 322), 50);
  EXPECT_GT(pixel(322, 318), 200);
}

TEST_F(PlanParHttp, RefusalsOfTheTileRoute) {
  auto reponse = service.charger(plan_a_bloc());
  ASSERT_TRUE(reponse);
  const std::string job = corps_json(reponse)["job_id"];
  // A small valid box shared by the cases that test something else, so that the zoom, the page or
  // the job id is the only cause of a refusal.
  const std::string boite = "&x=0&y=0&w=10&h=10";
  struct Cas {
    std::string chemin;
    int status;
    const char* raison;
  };
  // The bound applies to the rendered size: 64 * 16 = 1024 pixels pass, while 64.1 * 16 = 1025.6
  // do not. At zoom 16.5 the box would need only 165 pixels, so that refusal comes from the zoom
  // itself. The box at x = 900 starts beyond the page width of 595 points.
  const Cas cas[] = {
      {"/api/tuile/" + job + "/0?z=16&x=0&y=0&w=64&h=64", 200, "a 1024-pixel tile"},
      {"/api/tuile/" + job + "/0?z=16&x=0&y=0&w=64.1&h=64", 400, "a tile over 1024 pixels"},
      {"/api/tuile/" + job + "/0?z=16.5" + boite, 400, "zoom above its bound"},
      {"/api/tuile/" + job + "/0?z=0.01" + boite, 400, "zoom below its bound"},
      {"/api/tuile/" + job + "/0?z=nan" + boite, 400, "zoom not a number"},
      {"/api/tuile/" + job + "/0?z=2&x=0&y=0&w=0&h=10", 400, "an empty box"},
      {"/api/tuile/" + job + "/0?z=2&x=0&y=0&w=10", 400, "a missing side"},
      {"/api/tuile/" + job + "/0?z=2&x=900&y=0&w=10&h=10", 400, "a box off the page"},
      {"/api/tuile/" + job + "/1?z=2" + boite, 404, "page out of range"},
      {"/api/tuile/" + job + "/-1?z=2" + boite, 404, "negative page"},
      {"/api/tuile/ab-cd/0?z=2" + boite, 404, "hyphen in the job id"},
      {"/api/tuile/..%2F" + job + "/0?z=2" + boite, 404, "an escaped path in the job id"},
      {"/api/tuile/" + job + "/zero?z=2" + boite, 422, "a page that is not an integer"},
  };
  for (const Cas& c : cas) {
    auto r = service.client().Get(c.chemin.c_str());
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison;
    // An unknown job or page gives 404 and unusable tile parameters give 400, each with one
    // message for all its causes.
    if (c.status == 404) {
      EXPECT_EQ(corps_json(r)["detail"], "Introuvable.") << c.raison;
    } else if (c.status == 400) {
      EXPECT_EQ(corps_json(r)["detail"], "Requête invalide.") << c.raison;
    }
  }
}

TEST(ScriptDesLangues, ServedFromTheInterfaceFolderOrRefused) {
  // A plain TEST with its own services, because the second half needs a service on another
  // interface folder.
  ServiceDeTest service;
  auto script = service.client().Get("/app/i18n.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "application/javascript");
  EXPECT_EQ(script->body, lire_tout(fs::path(DORVANE_SOURCE_DIR) / "app" / "i18n.js"));

  DossierTemporaire sans_script;
  // The folder has a page but no i18n.js, so the 404 comes from the absent script and not from an
  // empty interface.
  ecrire_tout(sans_script.chemin() / "index.html", "<!doctype html>");
  ServiceDeTest ailleurs({}, sans_script.chemin());
  auto absent = ailleurs.client().Get("/app/i18n.js");
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->status, 404);
  EXPECT_EQ(corps_json(absent)["detail"], "Introuvable.");
}

// Every state stored under one key while the object lives.
class Publications {
 public:
  // The observer keeps a pointer to this object, so the object must stay where it was built.
  // Installing an observer replaces the previous one, so two live objects would not both record;
  // the tests give each its own block.
  explicit Publications(std::string cle) : cle_(std::move(cle)) {
    progression::detail::remplacer_observateur([this](std::string_view publiee, const EtatAvancement& etat) {
      // The observer is called for every key, so states of other openings are filtered out here.
      if (publiee == cle_) etats_.push_back(etat);
    });
  }
  // Runs before the members are destroyed, so no later publication can reach a list that is gone.
  ~Publications() { progression::detail::remplacer_observateur({}); }
  // Page numbers are left out of the triples to keep the expected lists short; the tests read them
  // through etats().
  std::vector<std::tuple<double, double, std::string>> sequence() const {
    std::vector<std::tuple<double, double, std::string>> s;
    for (const EtatAvancement& e : etats_) s.emplace_back(e.pct, e.plafond, e.etape);
    return s;
  }
  const std::vector<EtatAvancement>& etats() const { return etats_; }

 private:
  std::string cle_;
  std::vector<EtatAvancement> etats_;
};

TEST_F(PlanParHttp, PublishesEveryStageOfTheOpening) {
  using Etape = std::tuple<double, double, std::string>;
  {
    // Built before the upload, so that the first stage is recorded too. Each block has its own
    // key, so the states of one opening cannot mix with those of another.
    Publications publications("5eed0001");
    ASSERT_EQ(service.charger(plan_a_mots(9), "plan.pdf", "5eed0001")->status, 200);
    // A single page shares the range 8 to 98, 90 points wide. Reading the text takes 8% of it (8 +
    // 7.2 = 15.2), the image runs from 10% to 50% (17 to 53) and the zones take the rest.
    EXPECT_EQ(publications.sequence(),
              (std::vector<Etape>{{4, 8, "reception"}, {8, 15.2, "texte"}, {17, 53, "image"},
                                  {53, 98, "zones"}, {100, 100, "fin"}}));
    // State 0 is the reception, so state 1 is the first one that concerns a page. The final stage
    // concerns none.
    EXPECT_EQ(publications.etats()[1].page, 1);
    EXPECT_EQ(publications.etats()[1].pages, 1);
    EXPECT_FALSE(publications.etats()[4].page.has_value());
  }
  {
    // A page that needs OCR, with the engine missing: no "ocr" stage, the OCR slices after it.
    Publications publications("5eed0002");
    // Three words are under the threshold of eight, so OCR is wanted.
    ASSERT_EQ(service.charger(plan_a_mots(3), "plan.pdf", "5eed0002")->status, 200);
    // The image starts at 8 + 75% of 90 = 75.5 and ends at 8 + 85% of 90 = 84.5. The progress
    // jumps from 15.2 over the share kept for OCR.
    EXPECT_EQ(publications.sequence(),
              (std::vector<Etape>{{4, 8, "reception"}, {8, 15.2, "texte"}, {75.5, 84.5, "image"},
                                  {84.5, 98, "zones"}, {100, 100, "fin"}}));
  }
  {
    // Nine words on each page, so neither of them asks for OCR.
    PdfFixture deux;
    for (int p = 0; p < 2; ++p) {
      deux.page(595, 842);
      for (int i = 0; i < 9; ++i) deux.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
    }
    Publications publications("5eed0003");
    ASSERT_EQ(service.charger(deux.pdf(), "plan.pdf", "5eed0003")->status, 200);
    // With two pages each gets 45 points: 8 to 53, then 53 to 98. The fractions stay those of a
    // single page, so the text of page 2 ends at 53 + 8% of 45 = 56.6.
    EXPECT_EQ(publications.sequence(),
              (std::vector<Etape>{{4, 8, "reception"}, {8, 11.6, "texte"}, {12.5, 30.5, "image"},
                                  {30.5, 53, "zones"}, {53, 56.6, "texte"}, {57.5, 75.5, "image"},
                                  {75.5, 98, "zones"}, {100, 100, "fin"}}));
    // State 4 is the "texte" stage of the second page, after the reception and the three stages of
    // the first.
    EXPECT_EQ(publications.etats()[4].page, 2);
    EXPECT_EQ(publications.etats()[4].pages, 2);
  }
  {
    Publications publications("5eed0004");
    EXPECT_EQ(service.charger("x", "plan.txt", "5eed0004")->status, 400);
    EXPECT_TRUE(publications.sequence().empty()) << "a refusal before reception publishes nothing";
  }
}

TEST_F(PlanParHttp, PollingRouteAnswersByKeyForm) {
  struct Cas {
    std::string cle;
    int status;
    json corps;
    const char* raison;
  };
  // A well-formed key with nothing published gives 200 and a null pct, so a client may start
  // polling before its upload has published anything. Only the form of the key can give 400.
  const Cas cas[] = {
      {"abcd9876", 200, {{"pct", nullptr}}, "8 digits, nothing published yet"},
      {std::string(32, 'f'), 200, {{"pct", nullptr}}, "32 digits"},
      {"ABCD1234", 400, {{"detail", "Clé invalide."}}, "upper case"},
      {"abc123", 400, {{"detail", "Clé invalide."}}, "6 digits"},
      {std::string(33, 'f'), 400, {{"detail", "Clé invalide."}}, "33 digits"},
  };
  for (const Cas& c : cas) {
    auto r = service.client().Get(("/api/progression/" + c.cle).c_str());
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison;
    EXPECT_EQ(corps_json(r), c.corps) << c.raison;
  }
  // The test publishes from its own process, where the service runs too, and the route answers
  // 12.34 rounded to 12.3. This has to follow the loop, whose first case expects the same key to
  // be still unknown.
  publier("abcd9876", 12.34, 40, ETAPE_TEXTE, 1, 2);
  EXPECT_EQ(corps_json(service.client().Get("/api/progression/abcd9876")),
            json({{"pct", 12.3}, {"plafond", 40.0}, {"etape", "texte"}, {"page", 1}, {"pages", 2}}));
}

TEST_F(PlanParHttp, ServesTheInterfacePage) {
  auto r = service.client().Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("Dorvane ZUREVA"), std::string::npos);
}

// A scanned page opened with the real engine: its tokens come from the OCR in
// three orientations, its grid from the margins, and the OCR stages are
// published pass by pass.
TEST(PlanScanneParHttp, OpensWithOcrTokensAndTheMarginGrid) {
  DossierTemporaire sources;
  PdfFixture vectoriel;
  dessin_avec_grille(vectoriel);
  // The drawing is written to disk first because page_scannee takes its source as a path.
  const fs::path source = vectoriel.ecrire(sources.chemin() / "vectoriel.pdf");
  PdfFixture scan;
  page_scannee(scan, source, 0, 3.0);

  // The third argument brings the real OCR settings. The fixture's service is built without them
  // and behaves as if the engine were missing, hence a plain TEST.
  ServiceDeTest service({}, {}, ocr::parametres_ocr());
  using Etape = std::tuple<double, double, std::string>;
  Publications publications("5ca40001");
  auto reponse = service.charger(scan.pdf(), "scan.pdf", "5ca40001");
  ASSERT_EQ(reponse->status, 200) << reponse->body;
  const json corps = corps_json(reponse);
  EXPECT_EQ(corps["ocr_used"], true);
  EXPECT_EQ(corps["ocr_failed"], false);
  const json& page = corps["pages"][0];
  EXPECT_EQ(page["ocr"], true);
  EXPECT_EQ(page["grid"]["source"], "detected");
  EXPECT_EQ(page["grid"]["lecture"], "marges");
  EXPECT_EQ(page["grid"]["cols"].size(), 6u);
  EXPECT_EQ(page["grid"]["rows"].size(), 4u);

  const fs::path dossier = service.jobs() / corps["job_id"].get<std::string>();
  EXPECT_TRUE(fs::exists(dossier / "ocr.flag"));
  EXPECT_FALSE(fs::exists(dossier / "ocr_force.flag"));
  const json mots = json::parse(lire_tout(dossier / "mots_0.json"));
  EXPECT_EQ(mots["ocr"], true);
  std::map<std::string, double> angles;
  for (const json& m : mots["mots"]) angles[m["text"]] = m["a"];
  EXPECT_EQ(angles["12.5"], 0.0);
  // Text read in the two turned orientations keeps its angle, in degrees, counted from the upright
  // page.
  EXPECT_EQ(angles["48.2"], 90.0);
  EXPECT_EQ(angles["36.4"], -90.0);
  // The grid is read from the margins, but the labels that served for it must not appear among the
  // stored words.
  for (const json& m : mots["mots"]) EXPECT_LT(m["id"].get<long long>(), 10000) << "no margin word stored";
  EXPECT_EQ(page["words"].size(), mots["mots"].size());

  // OCR has the range from 15.2 to 75.5, shared equally by its three passes: 60.3 / 3 = 20.1 each,
  // so they end at 35.3, 55.4 and 75.5. The image and the zones then follow as they do when the
  // engine is missing.
  EXPECT_EQ(publications.sequence(),
            (std::vector<Etape>{{4, 8, "reception"}, {8, 15.2, "texte"}, {15.2, 35.3, "ocr"},
                                {35.3, 55.4, "ocr"}, {55.4, 75.5, "ocr"}, {75.5, 84.5, "image"},
                                {84.5, 98, "zones"}, {100, 100, "fin"}}));
}

TEST(PlanScanneParHttp, ForcedOcrReplacesTheNativeTokens) {
  ServiceDeTest service({}, {}, ocr::parametres_ocr());
  // Nine native words would be enough without OCR, so only the force argument can start it.
  auto reponse = service.charger(plan_a_mots(9), "plan.pdf", "", true);
  ASSERT_EQ(reponse->status, 200) << reponse->body;
  const json corps = corps_json(reponse);
  EXPECT_EQ(corps["ocr_used"], true);
  EXPECT_EQ(corps["ocr_failed"], false);
  const fs::path dossier = service.jobs() / corps["job_id"].get<std::string>();
  EXPECT_TRUE(fs::exists(dossier / "ocr.flag"));
  EXPECT_TRUE(fs::exists(dossier / "ocr_force.flag"));
  // Each comparison adds 0 or 1. The bound is 5 of the 9 words and not all of them, because the
  // engine's reading of such short words may vary.
  int lus = 0;
  for (const json& m : corps["pages"][0]["words"]) lus += m["text"].get<std::string>().starts_with("W");
  EXPECT_GE(lus, 5) << "the words W0 to W8 read back by the engine";
  EXPECT_EQ(json::parse(lire_tout(dossier / "mots_0.json"))["ocr"], true);
}

}  // namespace
}  // namespace dorvane::test

