// Carrying a work to the next revision of its drawing through the HTTP API:
// a fixture and its copy with dimensions moved, changed, removed and added, and
// a corpus drawing against itself shifted by a few millimetres.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/dossiers.hpp"
#include "support/pdf_decale.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

constexpr double HAUTEUR = 595;  // A4 landscape

// The drawing of one revision: a title block that does not change, and the
// dimensions given (text, x, y in PDF user space).
struct Cote {
  std::string texte;
  double x, y, taille = 12;
};
std::string plan(const std::vector<Cote>& cotes, double dx = 0, double dy = 0) {
  PdfFixture pdf;
  pdf.page(842, HAUTEUR);
  const char* cartouche[] = {"DESSINE", "VERIFIE", "ECHELLE", "MATIERE", "TRAITEMENT", "MASSE",
                             "FORMAT",  "FOLIO",   "INDICE",  "CASSER",  "ANGLES",     "SOCIETE"};
  for (int i = 0; i < 12; ++i)
    pdf.texte(560 + (i % 3) * 90.0 + dx, 120 - (i / 3) * 20.0 + dy, 9, 0, cartouche[i]);
  for (const Cote& c : cotes) pdf.texte(c.x + dx, c.y + dy, c.taille, 0, c.texte);
  return pdf.pdf();
}

class RevisionParHttp : public ::testing::Test {
 protected:
  std::string ouvrir(const std::string& pdf, const std::string& nom = "plan.pdf") {
    auto r = service.charger(pdf, nom);
    if (!r || r->status != 200) throw std::runtime_error("load failed");
    return corps_json(r)["job_id"];
  }
  // The page's stored tokens.
  json mots(const std::string& job, int page = 0) {
    return json::parse(
        lire_tout(service.jobs() / job / ("mots_" + std::to_string(page) + ".json")));
  }
  // A balloon made as a click on the token holding `texte` makes it.
  json bulle(const std::string& job, const std::string& texte, int num, int page = 0) {
    const json page_lue = mots(job, page);
    for (const json& m : page_lue["mots"]) {
      if (m["text"] != texte) continue;
      const json& b = m["bbox"];
      const double x = (b[0].get<double>() + b[2].get<double>()) / 2;
      const double y = (b[1].get<double>() + b[3].get<double>()) / 2;
      json lu = corps_json(
          service.poster_json("/api/lire", {{"job_id", job}, {"page", page}, {"x", x}, {"y", y}}));
      if (lu["vide"] == true) throw std::runtime_error("nothing read at " + texte + lu.dump());
      return {{"bbox", lu["bbox"]}, {"label", lu["label"]}, {"nominal", lu["nominal"]},
              {"mini", lu["mini"]}, {"maxi", lu["maxi"]},   {"criticite", lu["criticite"]},
              {"num", num},         {"page", page},         {"zone", "B" + std::to_string(num)},
              {"rot", lu["rot"]}};
    }
    throw std::runtime_error("no token " + texte);
  }
  httplib::Result reporter(const std::string& nouveau, const std::string& ancien,
                           const json& items) {
    return service.poster_json("/api/revision",
                               {{"job_id", nouveau}, {"ancien_job_id", ancien}, {"items", items}});
  }

  ServiceDeTest service;
};

TEST_F(RevisionParHttp, MovedChangedRemovedAndAddedDimensionsOfAShiftedSheet) {
  const std::vector<Cote> avant = {{"Ø12 ±0,1", 100, 450},
                                   {"25", 300, 300},
                                   {"R5", 450, 400},
                                   {"40", 200, 150},
                                   {"12,5", 600, 450}};
  // The new revision is printed 8.5 pt right and 5.7 pt lower; 25 moved, R5
  // became R6, 40 was removed, 55 was added, 12,5 moved by 4 pt on its own.
  const std::vector<Cote> apres = {{"Ø12 ±0,1", 100, 450},
                                   {"25", 350, 250},
                                   {"R6", 450, 400},
                                   {"55", 100, 250},
                                   {"12,5", 604, 450}};
  const std::string ancien = ouvrir(plan(avant), "piece_A.pdf");
  const std::string nouveau = ouvrir(plan(apres, 8.5, -5.7), "piece_B.pdf");
  const json items = {bulle(ancien, "Ø12", 1), bulle(ancien, "25", 2), bulle(ancien, "R5", 3),
                      bulle(ancien, "40", 4), bulle(ancien, "12,5", 7)};

  auto r = reporter(nouveau, ancien, items);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const json reponse = corps_json(r);
  ASSERT_EQ(reponse["pages"].size(), 1u);
  EXPECT_NEAR(reponse["pages"][0]["echelle"].get<double>(), 1.0, 1e-4);
  EXPECT_NEAR(reponse["pages"][0]["dx"].get<double>(), 8.5, 0.05);
  EXPECT_NEAR(reponse["pages"][0]["dy"].get<double>(), 5.7, 0.05);
  EXPECT_EQ(reponse["comptes"],
            json({{"deplace", 2}, {"inchange", 1}, {"introuvable", 1}, {"modifie", 1}}));

  const json& res = reponse["resultats"];
  ASSERT_EQ(res.size(), 5u);
  std::vector<std::string> statuts;
  for (const json& e : res) statuts.push_back(e["statut"]);
  EXPECT_EQ(statuts,
            (std::vector<std::string>{"inchange", "deplace", "modifie", "introuvable", "deplace"}));
  for (std::size_t i = 0; i < res.size(); ++i) {
    // Numbers and everything the inspector wrote are kept.
    EXPECT_EQ(res[i]["num"], items[i]["num"]);
    EXPECT_EQ(res[i]["item"]["num"], items[i]["num"]);
    EXPECT_EQ(res[i]["item"]["label"], items[i]["label"]);
    EXPECT_EQ(res[i]["item"]["zone"], items[i]["zone"]);
  }
  const auto decalage = [&](std::size_t i, int k) {
    return res[i]["item"]["bbox"][k].get<double>() - items[i]["bbox"][k].get<double>();
  };
  EXPECT_NEAR(decalage(0, 0), 8.5, 0.05);
  EXPECT_NEAR(decalage(0, 1), 5.7, 0.05);
  EXPECT_NEAR(decalage(1, 0), 58.5, 0.05);  // 50 pt right and 50 pt lower, besides the sheet
  EXPECT_NEAR(decalage(1, 1), 55.7, 0.05);
  EXPECT_NEAR(decalage(4, 0), 12.5, 0.05);
  EXPECT_NEAR(decalage(3, 0), 8.5, 0.05);  // a missing one stays where the sheet puts it

  EXPECT_EQ(res[2]["textes_anciens"], json({"R5"}));
  EXPECT_EQ(res[2]["textes_nouveaux"], json({"R6"}));
  ASSERT_TRUE(res[2].contains("proposition"));
  // The new reading is a click's on the new dimension.
  json clic = corps_json(service.poster_json("/api/parse", {{"texts", {"R6"}}}));
  clic.erase("criticite");
  EXPECT_EQ(res[2]["proposition"], clic);
  EXPECT_EQ(res[2]["proposition"]["label"], "R6");
  EXPECT_FALSE(res[0].contains("proposition"));
  EXPECT_EQ(res[3]["textes_anciens"], json({"40"}));
  EXPECT_EQ(res[3]["textes_nouveaux"], json::array());

  // The new sheet's dimension that no carried balloon covers is offered for
  // review; the changed R6 and the moved ones are not offered again.
  std::vector<std::string> offerts;
  for (const json& c : reponse["candidats"]) offerts.push_back(c["label"]);
  EXPECT_EQ(offerts, std::vector<std::string>{"55"}) << reponse["candidats"].dump();
  ASSERT_EQ(reponse["candidats"].size(), 1u);
  EXPECT_EQ(reponse["candidats"][0]["page"], 0);
  EXPECT_EQ(reponse["candidats"][0]["raison"], "generale");

  // The change list, beside the job's other outputs.
  EXPECT_EQ(reponse["url"], "/api/download/" + nouveau + "/revision");
  EXPECT_EQ(reponse["name"], "piece_B_REVISION.csv");
  auto csv = service.client().Get(reponse["url"].get<std::string>());
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->status, 200);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv->body,
            "\xEF\xBB\xBF"
            "Repère;Page;Statut;Zone précédente;Caractéristique précédente;Textes précédents;"
            "Nouveaux textes\r\n"
            "1;1;inchangée;B1;Ø12 ±0,1;Ø12 ±0,1;Ø12 ±0,1\r\n"
            "2;1;déplacée;B2;25;25;25\r\n"
            "3;1;modifiée;B3;R5;R5;R6\r\n"
            "4;1;introuvable;B4;40;40;\r\n"
            "7;1;déplacée;B7;12,5;12,5;12,5\r\n");
}

TEST_F(RevisionParHttp, BalloonsPlacedByHandFollowTheSheetAndPagesTheNewRevisionLost) {
  const std::string ancien = ouvrir(plan({{"Ø12 ±0,1", 100, 450}}));
  const std::string nouveau = ouvrir(plan({{"Ø12 ±0,1", 100, 450}}, 10, 0));
  json item = bulle(ancien, "Ø12", 1);
  item["bulle"] = {150.0, 100.0};
  json perdu = item;
  perdu["page"] = 1;  // the old job has no page 1 either: refused
  auto refus = reporter(nouveau, ancien, json::array({item, perdu}));
  ASSERT_TRUE(refus);
  EXPECT_EQ(refus->status, 422);
  EXPECT_EQ(corps_json(refus)["detail"], "La page 2 manque au travail de la révision précédente.");

  const json reponse = corps_json(reporter(nouveau, ancien, json::array({item})));
  EXPECT_EQ(reponse["resultats"][0]["statut"], "inchange");
  EXPECT_NEAR(reponse["resultats"][0]["item"]["bulle"][0].get<double>(), 160.0, 0.01);
  EXPECT_NEAR(reponse["resultats"][0]["item"]["bulle"][1].get<double>(), 100.0, 0.01);
}

TEST_F(RevisionParHttp, Refusals) {
  const std::string job = ouvrir(plan({}));
  struct Cas {
    const char* raison;
    json corps;
    int status;
  };
  const Cas cas[] = {
      {"unknown new job",
       {{"job_id", "abc123def456"}, {"ancien_job_id", job}, {"items", json::array()}},
       404},
      {"unknown old job",
       {{"job_id", job}, {"ancien_job_id", "../x"}, {"items", json::array()}},
       404},
      {"no items", {{"job_id", job}, {"ancien_job_id", job}}, 422},
  };
  for (const Cas& c : cas) {
    auto r = service.poster_json("/api/revision", c.corps);
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison;
  }
  // A JSON route: the same body sent as another media type is refused.
  const json corps = {{"job_id", job}, {"ancien_job_id", job}, {"items", json::array()}};
  auto r = service.client().Post("/api/revision", corps.dump(), "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 415);
}

TEST_F(RevisionParHttp, ACorpusDrawingAgainstItselfShiftedByAFewMillimetres) {
  const fs::path dessin = dessin_du_corpus("odri-motor-pulley-a4-h7.pdf");
  if (dessin.empty()) GTEST_SKIP() << "corpus absent";
  const std::string ancien = ouvrir(lire_tout(dessin), "poulie.pdf");
  // 3 mm right and 2 mm down on screen.
  const double dx = 3 * 72 / 25.4, dy = 2 * 72 / 25.4;
  const std::string nouveau = ouvrir(pdf_decale(dessin, dx, -dy), "poulie_B.pdf");

  // Every dimension a click reads, away from the sheet's edges, once each.
  json items = json::array();
  std::map<std::string, bool> cadres;
  const json page = mots(ancien);
  const double largeur = 842, hauteur = 595;
  for (const json& m : page["mots"]) {
    const std::string texte = m["text"];
    if (texte.empty() || !(std::isdigit(static_cast<unsigned char>(texte[0])) ||
                           texte.starts_with("Ø") || texte.starts_with("R")))
      continue;
    const json& b = m["bbox"];
    if (b[0].get<double>() < 40 || b[1].get<double>() < 40 ||
        b[2].get<double>() > std::max(largeur, hauteur) - 40)
      continue;
    json item;
    try {
      item = bulle(ancien, texte, static_cast<int>(items.size()) + 1);
    } catch (const std::runtime_error&) {
      continue;
    }
    if (!cadres.emplace(item["bbox"].dump(), true).second) continue;
    items.push_back(item);
  }
  ASSERT_GE(items.size(), 10u);

  const json reponse = corps_json(reporter(nouveau, ancien, items));
  ASSERT_EQ(reponse["resultats"].size(), items.size());
  EXPECT_NEAR(reponse["pages"][0]["dx"].get<double>(), dx, 0.05);
  EXPECT_NEAR(reponse["pages"][0]["dy"].get<double>(), dy, 0.05);
  EXPECT_GE(reponse["pages"][0]["appuis"].get<int>(), 20);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const json& r = reponse["resultats"][i];
    EXPECT_EQ(r["statut"], "inchange") << items[i]["label"];
    EXPECT_EQ(r["textes_anciens"], r["textes_nouveaux"]);
    EXPECT_NEAR(r["item"]["bbox"][0].get<double>() - items[i]["bbox"][0].get<double>(), dx, 0.05);
    EXPECT_NEAR(r["item"]["bbox"][1].get<double>() - items[i]["bbox"][1].get<double>(), dy, 0.05);
  }
  // Every dimension carried over is covered: none of their frames is offered again.
  for (const json& c : reponse["candidats"])
    for (const json& r : reponse["resultats"]) {
      bool meme_cadre = true;
      for (int k = 0; k < 4; ++k)
        meme_cadre = meme_cadre && std::abs(c["bbox"][k].get<double>() -
                                            r["item"]["bbox"][k].get<double>()) < 0.5;
      EXPECT_FALSE(meme_cadre) << "offered again: " << c.dump();
    }
}

}  // namespace
}  // namespace dorvane::test
