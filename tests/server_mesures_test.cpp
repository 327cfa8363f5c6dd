// Measurement reports through the HTTP API: the columns proposed and chosen,
// the rows filled and listed, the bounds of what is read.

#include <gtest/gtest.h>

#include <string>

#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"
#include "xlsx/classeur.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

class MesuresParHttp : public ::testing::Test {
 protected:
  // The measurement routes need an existing job, so a small drawing is loaded first. Its texts
  // play no part: the balloon numbers are sent with each request.
  void SetUp() override {
    PdfFixture pdf;
    pdf.page(595, 842);
    for (int i = 0; i < 9; ++i) pdf.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
    auto r = service.charger(pdf.pdf());
    ASSERT_TRUE(r && r->status == 200);
    job = corps_json(r)["job_id"];
  }
  // Posts a report as a multipart form, with the balloon numbers as JSON text. The two column
  // fields are sent only when they are not empty, so by default the service proposes the columns
  // itself. The content type is "text/csv" even for a workbook: the file name decides how the file
  // is read.
  httplib::Result envoyer(const std::string& contenu, const std::string& nom,
                          const json& nums = {1, 2, 3, 4}, const std::string& num = "",
                          const std::string& mesure = "") {
    httplib::MultipartFormDataItems champs = {
        {"job_id", job, "", ""}, {"nums", nums.dump(), "", ""}, {"file", contenu, nom, "text/csv"}};
    if (!num.empty()) champs.push_back({"colonne_num", num, "", ""});
    if (!mesure.empty()) champs.push_back({"colonne_mesure", mesure, "", ""});
    return service.client().Post("/api/mesures", champs);
  }

  ServiceDeTest service;
  std::string job;
};

TEST_F(MesuresParHttp, TheSampleReportWithItsProposedColumns) {
  const std::string exemple =
      lire_tout(fs::path(DORVANE_SOURCE_DIR) / "tests" / "mesures" / "releve_cmm.csv");
  // Five balloons are announced, but the report has only four rows, so number 5 has to come back
  // as unmeasured.
  auto r = envoyer(exemple, "releve_cmm.csv", {1, 2, 3, 4, 5});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const json reponse = corps_json(r);
  EXPECT_EQ(reponse["entetes"],
            json({"N° bulle", "Désignation", "Nominal", "Valeur mesurée", "Écart"}));
  EXPECT_EQ(reponse["colonne_num"], "N° bulle");
  EXPECT_EQ(reponse["colonne_mesure"], "Valeur mesurée");
  EXPECT_EQ(reponse["lignes"], 4);
  EXPECT_EQ(reponse["mesures"], json::parse(R"([{"num":1,"mesure":12.04,"ligne":3},
      {"num":2,"mesure":24.93,"ligne":4},{"num":3,"mesure":5.1,"ligne":5},
      {"num":4,"mesure":39.988,"ligne":6}])"));
  EXPECT_EQ(reponse["sans_mesure"], json({5}));
  EXPECT_EQ(reponse["sans_bulle"], json::array());
  EXPECT_EQ(reponse["ecartees"], json::array());
}

TEST_F(MesuresParHttp, ColumnsChosenByTheInspector) {
  // Each row takes another path: 1 and 2 are filled, 9 has no balloon on the drawing, and 3 has
  // text where a number is needed.
  const std::string csv = "Ref;Nominal;Lu\n1;10;10,02\n2;20;19,9\n9;5;5\n3;4;OK\n";
  // Headers that name nothing: the inspector is asked, nothing is filled.
  json reponse = corps_json(envoyer(csv, "r.csv"));
  EXPECT_EQ(reponse["colonne_num"], nullptr);
  EXPECT_EQ(reponse["colonne_mesure"], nullptr);
  EXPECT_EQ(reponse["mesures"], json::array());

  reponse = corps_json(envoyer(csv, "r.csv", {1, 2, 3, 4}, "Ref", "Lu"));
  EXPECT_EQ(
      reponse["mesures"],
      json::parse(R"([{"num":1,"mesure":10.02,"ligne":2},{"num":2,"mesure":19.9,"ligne":3}])"));
  EXPECT_EQ(reponse["sans_bulle"], json::parse(R"([{"num":9,"mesure":5.0,"ligne":4}])"));
  // Balloon 3 is listed here as well as among the rows set aside, since its text gave no measure;
  // balloon 4 has no row at all.
  EXPECT_EQ(reponse["sans_mesure"], json({3, 4}));
  EXPECT_EQ(reponse["ecartees"],
            json::parse(R"([{"ligne":5,"num":3,"texte":"OK","raison":"valeur_texte"}])"));

  // The wrong column: the nominal values would fill the table.
  reponse = corps_json(envoyer(csv, "r.csv", {1, 2, 3, 4}, "Ref", "Nominal"));
  // The chosen column is taken as it is, without being checked against its heading: balloon 1 gets
  // 10, its nominal, instead of 10.02.
  EXPECT_EQ(reponse["mesures"][0]["mesure"], 10.0);
}

TEST_F(MesuresParHttp, AnXlsxReport) {
  DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "r.xlsx";
  xlsx::Classeur c = xlsx::Classeur::nouveau("Mesures");
  xlsx::Feuille f = c.feuille(std::size_t{0});
  f.ecrire({1, 1}, std::string("Characteristic"));
  f.ecrire({1, 2}, std::string("Actual"));
  f.ecrire({2, 1}, std::int64_t{2});
  f.ecrire({2, 2}, 24.93);
  c.enregistrer(chemin);
  // The workbook must be saved before this point, since its bytes are read back from the disk to
  // be sent.
  const json reponse = corps_json(envoyer(lire_tout(chemin), "Rapport.XLSX"));
  EXPECT_EQ(reponse["mesures"], json::parse(R"([{"num":2,"mesure":24.93,"ligne":2}])"));
  EXPECT_EQ(reponse["sans_mesure"], json({1, 3, 4}));
}

TEST_F(MesuresParHttp, Refusals) {
  struct Cas {
    const char* raison;
    std::string contenu, nom, num, mesure;
    int status;
    json detail;
  };
  // The last case is one byte over 8 MiB, the smallest size that is refused. The file of blank
  // lines shows that empty means without content and not only zero bytes long.
  const Cas cas[] = {
      {"another kind of file", "x", "r.pdf", "", "", 422,
       "Le fichier de mesures doit être un .csv ou un .xlsx."},
      {"an empty file", "\n\n", "r.csv", "", "", 422, "Fichier de mesures vide."},
      {"a column that is not there", "N;M\n1;2\n", "r.csv", "Numéro", "M", 422,
       "Colonne introuvable : Numéro."},
      {"one column for both", "N;M\n1;2\n", "r.csv", "N", "N", 422,
       "Choisissez deux colonnes différentes."},
      {"a workbook that is not one", "N;M\n", "r.xlsx", "", "", 422,
       "Fichier de mesures illisible."},
      {"an unclosed quote", "N;M\n1;\"2\n", "r.csv", "", "", 422, "Fichier de mesures illisible."},
      {"too large", std::string(8 * 1024 * 1024 + 1, 'x'), "r.csv", "", "", 422,
       "Fichier de mesures trop volumineux (8 Mo maximum)."},
  };
  for (const Cas& c : cas) {
    auto r = envoyer(c.contenu, c.nom, {1}, c.num, c.mesure);
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison;
    EXPECT_EQ(corps_json(r)["detail"], c.detail) << c.raison;
  }
  // Built by hand because envoyer adds the job id. A form without one answers 404, as for an
  // unknown session.
  httplib::MultipartFormDataItems sans_job = {{"file", "N;M\n1;2\n", "r.csv", "text/csv"}};
  auto r = service.client().Post("/api/mesures", sans_job);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

// Checks both sides of the bound. The heading is not counted, so 10,000 rows under it are accepted
// and one more is refused. The last row, "10000;10000,25", is at index 9,999, and .25 is exact in
// binary, so a strict comparison holds.
TEST_F(MesuresParHttp, TenThousandRows) {
  std::string csv = "Repère;Mesure\n";
  json nums = json::array();
  for (int i = 1; i <= 10'000; ++i) {
    csv += std::to_string(i) + ";" + std::to_string(i) + ",25\n";
    nums.push_back(i);
  }
  auto r = envoyer(csv, "r.csv", nums);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const json reponse = corps_json(r);
  ASSERT_EQ(reponse["mesures"].size(), 10'000u);
  EXPECT_EQ(reponse["mesures"][9'999]["mesure"], 10'000.25);
  EXPECT_EQ(corps_json(envoyer(csv + "10001;1\n", "r.csv", nums))["detail"],
            "Fichier de mesures trop long (au plus 10000 lignes).");
}

}  // namespace
}  // namespace dorvane::test
