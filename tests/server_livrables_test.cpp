// Finalisation, downloads and the control report through the HTTP API.

#include <gtest/gtest.h>

#include "pdfdoc/plan.hpp"
#include "server/doublons.hpp"
#include "server/livrables.hpp"
#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

// Builds one balloon as the client would send it, with a box 30 wide and 12 high whose place
// depends on x alone. The values are json so that a test can give numbers or text with either
// decimal sign. Only balloon 2 has a note, which the GAC test later looks for in the workbook.
json item(int num, double x, json nominal, json mini, json maxi) {
  return {{"bbox", {x, 300, x + 30, 312}},
          {"label", "Ø" + nominal.dump()},
          {"nominal", nominal},
          {"mini", mini},
          {"maxi", maxi},
          {"criticite", "Mineure"},
          {"num", num},
          {"zone", "B2"},
          {"note", num == 2 ? "Contrôle 100 %" : ""}};
}

class LivrablesParHttp : public ::testing::Test {
 protected:
  // Loads a drawing under a name with accents and a space, because the names of all deliverables
  // are derived from it and must survive the headers and the file system.
  void SetUp() override {
    PdfFixture pdf;
    pdf.page(842, 595);
    for (int i = 0; i < 9; ++i) pdf.texte(100 + 60.0 * i, 290, 10, 0, "Ø" + std::to_string(10 + i));
    auto reponse = service.charger(pdf.pdf(), "Pièce éèà.pdf");
    ASSERT_TRUE(reponse);
    ASSERT_EQ(reponse->status, 200);
    job = corps_json(reponse)["job_id"];
    // The numbers come in the order 3, 1, 2 so that the test on row order cannot pass by simply
    // keeping the request's order. The values mix decimal commas, JSON numbers and decimal points.
    items = {item(3, 220, "12,5", "12,4", "12,6"), item(1, 100, 10, 9.9, 10.1),
             item(2, 160, "11", "10.9", "11.1")};
  }

  // The downloaded file of `kind`, written to the temporary folder.
  fs::path telecharger(const std::string& kind, const std::string& attendu) {
    // What is served is what the job last produced, so a test has to finalise, or ask for the
    // control report, before it calls this. Without a response it records a failure and returns an
    // empty path.
    auto r = service.client().Get(("/api/download/" + job + "/" + kind).c_str());
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << kind;
    // The client decodes percent-escapes in header values: the exact form is
    // checked on disposition_piece_jointe itself.
    EXPECT_NE(r->get_header_value("Content-Disposition").find("filename*=UTF-8''" + attendu),
              std::string::npos)
        << r->get_header_value("Content-Disposition");
    // Both "xlsx" and "ctrl" are workbooks; only "pdf" takes the other extension.
    fs::path chemin =
        dossier.chemin() / ("telecharge_" + kind + (kind == "pdf" ? ".pdf" : ".xlsx"));
    ecrire_tout(chemin, r->body);
    return chemin;
  }

  ServiceDeTest service;
  DossierTemporaire dossier;
  std::string job;
  json items;
};

TEST_F(LivrablesParHttp, Form3ThenGacThenDownloads) {
  // "suivi" is an identifier chosen by the client. The same value is used below to ask for the
  // progress, which must stand at its last step once the answer has arrived.
  auto r = service.poster_json("/api/finalize",
                               {{"job_id", job}, {"items", items}, {"suivi", "abcd1234"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  json reponse = corps_json(r);
  EXPECT_EQ(reponse["pdf_name"], "Pièce éèà_BULLE.pdf");
  EXPECT_EQ(reponse["xlsx_name"], "Pièce éèà_FORM3.xlsx");
  EXPECT_EQ(reponse["fmt"], "form3");
  EXPECT_EQ(reponse["count"], 3);
  EXPECT_EQ(reponse["overflow"], 0);
  EXPECT_EQ(corps_json(service.client().Get("/api/progression/abcd1234"))["etape"], "fin");

  const std::string nom_encode = "Pièce éèà";
  fs::path pdf = telecharger("pdf", nom_encode + "_BULLE.pdf");
  // Opening the download as a drawing checks that the body is a readable PDF and not just that
  // something was sent.
  Plan bulle(pdf.string());
  EXPECT_EQ(bulle.page_count(), 1);

  json form3 = lire_avec_openpyxl(telecharger("xlsx", nom_encode + "_FORM3.xlsx"));
  const std::string feuille = form3["sheets"][0];
  const json& cellules = form3["feuilles"][feuille]["cells"];
  std::vector<json> numeros;
  // Column A also holds text, so only integer cells are collected. Going down the rows, the
  // numbers are found in the order in which the sheet shows them.
  for (int ligne = 1; ligne <= 60; ++ligne) {
    const std::string adresse = "A" + std::to_string(ligne);
    if (cellules.contains(adresse) && cellules[adresse]["v"].is_number_integer())
      numeros.push_back(cellules[adresse]["v"]);
  }
  EXPECT_EQ(numeros, (std::vector<json>{1, 2, 3})) << "rows by ascending balloon number";

  // Finalising the same job again in the other format changes what the "xlsx" download gives: the
  // next call gets the GAC workbook under its own name.
  auto gac =
      service.poster_json("/api/finalize", {{"job_id", job}, {"items", items}, {"fmt", "gac"}});
  ASSERT_TRUE(gac);
  ASSERT_EQ(gac->status, 200) << gac->body;
  EXPECT_EQ(corps_json(gac)["xlsx_name"], "Pièce éèà_GAC.xlsx");
  json classeur = lire_avec_openpyxl(telecharger("xlsx", nom_encode + "_GAC.xlsx"));
  // The text is searched in the dump of the whole workbook, so the check does not depend on the
  // cell the template puts it in.
  EXPECT_NE(classeur.dump().find("Contrôle 100 %"), std::string::npos)
      << "the note becomes the observations";
  EXPECT_NE(classeur.dump().find("Pièce éèà"), std::string::npos)
      << "the stem stands for the drawing reference";
}

// Two balloons on one dimension are listed, not refused: the deliverables are
// written and the answer's other members stay as they are.
TEST_F(LivrablesParHttp, DuplicatesAreListedWithoutRefusal) {
  // A copy, because the unchanged items are finalised at the end as the case without duplicates.
  json avec_doublons = items;
  json meme_cote = item(7, 100, 10, 9.9, 10.1);  // balloon 1's box, shifted by 4 of 30 points
  // Balloon 1 covers (100, 300) to (130, 312). The overlap is 26 by 11, that is 286 of 360, well
  // over half.
  meme_cote["bbox"] = {104, 301, 134, 313};
  avec_doublons.push_back(meme_cote);
  // Balloon 2 spans x 160 to 190 and this one 175 to 205. The overlap is 15 of 30, exactly half,
  // and the rule asks for more than half.
  json en_bordure = item(9, 175, 11, 10.9, 11.1);  // half of balloon 2's box at most: no duplicate
  avec_doublons.push_back(en_bordure);
  for (const std::string fmt : {"form3", "gac"}) {
    auto r = service.poster_json("/api/finalize",
                                 {{"job_id", job}, {"items", avec_doublons}, {"fmt", fmt}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const json reponse = corps_json(r);
    EXPECT_EQ(reponse["doublons"], json::parse("[[1, 7]]")) << fmt;
    // Duplicates still count: three items and the two added ones.
    EXPECT_EQ(reponse["count"], 5) << fmt;
    EXPECT_EQ(reponse["fmt"], fmt);
    std::vector<std::string> membres;
    // The json type iterates its keys in alphabetical order, so this list checks which members are
    // present and not the order in which they were sent.
    for (const auto& [cle, valeur] : reponse.items()) membres.push_back(cle);
    EXPECT_EQ(membres, (std::vector<std::string>{"count", "doublons", "fmt", "overflow", "pdf_name",
                                                 "pdf_url", "xlsx_name", "xlsx_url"}));
  }
  auto r = service.poster_json("/api/finalize", {{"job_id", job}, {"items", items}});
  ASSERT_TRUE(r);
  EXPECT_EQ(corps_json(r)["doublons"], json::array()) << "distinct dimensions: an empty list";
}

// The decimals the drawing writes reach the workbook through the label, even
// when the proposal gave the nominal and limits as numbers.
TEST_F(LivrablesParHttp, WorkbookKeepsTheWrittenDecimals) {
  // As JSON numbers, 6.7, 6.6 and 6.8 no longer show a second decimal; only the label "6,70 ±0,10"
  // still does.
  json ecrit = item(1, 100, 6.7, 6.6, 6.8);
  ecrit["label"] = "6,70 ±0,10";
  auto r = service.poster_json("/api/finalize",
                               {{"job_id", job}, {"items", {ecrit}}, {"avec_logo", false}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  json form3 = lire_avec_openpyxl(telecharger("xlsx", "Pièce éèà_FORM3.xlsx"));
  const std::string feuille = form3["sheets"][0];
  const json& cellules = form3["feuilles"][feuille]["cells"];
  // The cells must remain numbers, so that the workbook can calculate with them, and show the two
  // decimals through the format "0.00" instead of being written as text.
  for (const char* adresse : {"D6", "E6", "F6"}) {
    ASSERT_TRUE(cellules.contains(adresse)) << adresse;
    EXPECT_TRUE(cellules[adresse]["v"].is_number()) << adresse;
    EXPECT_EQ(cellules[adresse]["numfmt"], "0.00") << adresse;
  }
}

TEST(Doublons, SamePageAndMoreThanHalfOfTheSmallerBox) {
  // Builds an item with only what the comparison is tested on: number, page and box.
  const auto boite = [](std::int64_t num, std::int64_t page, std::array<double, 4> b) {
    serveur::Item item;
    item.num = num;
    item.page = page;
    for (std::size_t k = 0; k < 4; ++k) item.bbox[k] = {b[k], false};
    return item;
  };
  // The share is measured against the smaller box, so box 6, wholly inside box 5, counts in full
  // although it covers little of it. Box 5 must first have its corners put in order, as 30 to 20
  // would otherwise have no extent. Box 9 has no area to take a share of and must match nothing.
  const std::vector<serveur::Item> items = {
      boite(4, 0, {0, 0, 10, 10}),   boite(2, 0, {2, 2, 12, 12}),    // 64 of 100: duplicates
      boite(3, 1, {0, 0, 10, 10}),                                   // another page
      boite(5, 0, {30, 30, 20, 20}), boite(6, 0, {22, 22, 24, 24}),  // corners reversed; inside
      boite(7, 0, {50, 0, 60, 10}),  boite(8, 0, {55, 0, 65, 10}),   // exactly half: not one
      boite(9, 0, {0, 0, 10, 0})};                                   // no area
  // Each pair gives the lower number first, and the pairs are in ascending order: 4 comes before 2
  // in the input, yet the pair is {2, 4}.
  EXPECT_EQ(serveur::doublons(items),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 4}, {5, 6}}));
}

TEST_F(LivrablesParHttp, Refusals) {
  struct Cas {
    std::string chemin;
    json corps;
    int status;
    std::string detail;
  };
  // An empty list of items is a well-formed request with nothing to deliver (400), while a missing
  // list is malformed (422). For the control report an empty list is allowed, so its 404 can only
  // come from the job id.
  const Cas cas[] = {
      {"/api/finalize", {{"job_id", job}, {"items", json::array()}}, 400, "Aucune bulle posée."},
      {"/api/finalize",
       {{"job_id", "abcdef123456"}, {"items", items}},
       404,
       "Session introuvable."},
      {"/api/finalize", {{"job_id", job}}, 422, ""},
      {"/api/control-report",
       {{"job_id", "x-y"}, {"items", json::array()}},
       404,
       "Session introuvable."},
  };
  for (const Cas& c : cas) {
    auto r = service.poster_json(c.chemin, c.corps);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.corps.dump();
    // An empty expected detail means that only the status is compared.
    if (!c.detail.empty()) {
      EXPECT_EQ(corps_json(r)["detail"], c.detail);
    }
  }
  struct Telechargement {
    std::string chemin;
    int status;
    std::string detail;
  };
  // Nothing has been finalised in this test, so the known kinds answer 404. An unknown kind or an
  // ill-formed job id in the path is refused as 400, unlike an ill-formed id in a posted body,
  // which gives 404.
  const Telechargement telechargements[] = {
      {"/api/download/" + job + "/pdf", 404,
       "Fichier introuvable."},  // source.pdf is never answered
      {"/api/download/" + job + "/ctrl", 404, "Fichier introuvable."},
      {"/api/download/" + job + "/zip", 400, "Requête invalide."},
      {"/api/download/a.b/pdf", 400, "Requête invalide."},
  };
  for (const Telechargement& t : telechargements) {
    auto r = service.client().Get(t.chemin.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, t.status) << t.chemin;
    EXPECT_EQ(corps_json(r)["detail"], t.detail) << t.chemin;
  }
}

TEST_F(LivrablesParHttp, ControlReportCountsVerdicts) {
  // Each row exercises one rule. "10,2" equals the upper limit and passes; 10.5 is outside, but
  // its hand-set verdict prevails; 9.0 is below; 10.0 is inside, but is set as failing by hand.
  // The last two rows have no measure, so 6 rows give 2 conforming, 2 not, and 2 in neither count.
  json mesures = {
      {{"num", 5}, {"mini", 9.8}, {"maxi", 10.2}, {"mesure", "10,2"}},
      {{"num", 2}, {"mini", 9.8}, {"maxi", 10.2}, {"mesure", 10.5}, {"verdict", "Conforme"}},
      {{"num", 9}, {"mini", 9.8}, {"maxi", 10.2}, {"mesure", 9.0}},
      {{"num", 7}, {"mini", 9.8}, {"maxi", 10.2}, {"mesure", 10.0}, {"verdict", "NON CONFORME"}},
      {{"num", 8}, {"mini", 9.8}, {"maxi", 10.2}, {"verdict", "Dérogation"}},
      {{"num", 1}, {"mini", 9.8}, {"maxi", 10.2}},
  };
  auto r = service.poster_json(
      "/api/control-report",
      {{"job_id", job}, {"items", mesures}, {"piece", "P-001"}, {"operateur", "J. Dupont"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  json reponse = corps_json(r);
  EXPECT_EQ(reponse["name"], "Pièce éèà_CONTROLE.xlsx");
  EXPECT_EQ(reponse["total"], 6);
  EXPECT_EQ(reponse["conformes"], 2) << "10,2 inside inclusive limits, and a hand-set Conforme";
  EXPECT_EQ(reponse["non_conformes"], 2) << "9.0 below, and a hand-set NON CONFORME";
  json classeur = lire_avec_openpyxl(telecharger("ctrl", "Pièce éèà_CONTROLE.xlsx"));
  EXPECT_NE(classeur.dump().find("À MESURER"), std::string::npos)
      << "Dérogation and no measure show as unmeasured";
  EXPECT_NE(classeur.dump().find("J. Dupont"), std::string::npos);

  // Unlike finalising, a report on no items is accepted.
  auto sans =
      service.poster_json("/api/control-report", {{"job_id", job}, {"items", json::array()}});
  ASSERT_TRUE(sans);
  EXPECT_EQ(corps_json(sans)["total"], 0) << "no rows is no refusal";
}

// The plain form replaces each non-ASCII byte and each quote with an underscore, so "è", two bytes
// in UTF-8, becomes "__". The extended form percent-encodes the same bytes as %C3%A8 and loses
// nothing. A name that is plain ASCII reads the same in both.
TEST(PieceJointe, CarriesNonAsciiNamesInBothForms) {
  EXPECT_EQ(serveur::disposition_piece_jointe("Pièce \"A\".pdf"),
            "attachment; filename=\"Pi__ce _A_.pdf\"; filename*=UTF-8''Pi%C3%A8ce%20%22A%22.pdf");
  EXPECT_EQ(serveur::disposition_piece_jointe("plan_BULLE.pdf"),
            "attachment; filename=\"plan_BULLE.pdf\"; filename*=UTF-8''plan_BULLE.pdf");
}

TEST_F(LivrablesParHttp, AVeryLongFileNameStillGivesDeliverables) {
  PdfFixture pdf;
  pdf.page(842, 595);
  for (int i = 0; i < 9; ++i) pdf.texte(100 + 60.0 * i, 290, 10, 0, "Ø" + std::to_string(10 + i));
  std::string nom;
  for (int i = 0; i < 125; ++i)
    nom += "é";  // 250 bytes: with "_BULLE.pdf", over what file systems allow
  auto reponse = service.charger(pdf.pdf(), nom + ".pdf");
  ASSERT_TRUE(reponse);
  ASSERT_EQ(reponse->status, 200);
  const std::string long_job = corps_json(reponse)["job_id"];
  auto r = service.poster_json("/api/finalize", {{"job_id", long_job}, {"items", items}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string pdf_name = corps_json(r)["pdf_name"];
  // 120 bytes are 60 whole characters here, as "é" takes two bytes. With the suffix the name is
  // 130 bytes long.
  EXPECT_EQ(pdf_name, nom.substr(0, 120) + "_BULLE.pdf")
      << "the stem is cut at a character boundary";
  // Saving the session has to cope with the same long name.
  auto sauve = service.poster_json("/api/save", {{"job_id", long_job}, {"items", items}});
  ASSERT_TRUE(sauve);
  EXPECT_EQ(sauve->status, 200) << sauve->body;
}

// Equal numbers must keep their order, so 'b' stays before 'd': 1c, 2b, 2d, 3a. The function
// returns pointers to the items, which therefore have to outlive the result.
TEST(ParNumero, AscendingNumbersEqualOnesInRequestOrder) {
  struct Numerote {
    long long num;
    char id;
  };
  const std::vector<Numerote> items = {{3, 'a'}, {2, 'b'}, {1, 'c'}, {2, 'd'}};
  std::string ordre;
  for (const Numerote* item : serveur::par_numero(items)) ordre += item->id;
  EXPECT_EQ(ordre, "cbda");
}

TEST(NettoyerValeur, TypedValuesForCells) {
  struct Cas {
    json entree, attendu;
    const char* raison;
  };
  // Text becomes a number only if the whole of it, once trimmed, is a finite number. "inf", "nan"
  // and "1e400" could pass a plain conversion, but have no finite value to put in a cell.
  const Cas cas[] = {
      {" 12,0 ", 12, "an integral text becomes an integer"},
      {"12,5", 12.5, "decimal comma"},
      {"-0,1", -0.1, "negative"},
      {"Ø12", "Ø12", "a prefixed dimension stays text"},
      {"inf", "inf", "infinity stays text"},
      {"nan", "nan", "not-a-number stays text"},
      {"1e400", "1e400", "overflow stays text"},
      {12.0, 12.0, "a number stays as it is"},
      {7, 7, "an integer stays an integer"},
      {" Ø12 H7 ", "Ø12 H7", "trimmed"},
  };
  for (const Cas& c : cas) {
    json obtenu = serveur::nettoyer_valeur(c.entree);
    EXPECT_EQ(obtenu, c.attendu) << c.raison;
    // The json type treats 12 and 12.0 as equal, so the types are compared as well; without this,
    // an integral text turned into a floating-point number would pass.
    EXPECT_EQ(obtenu.type(), c.attendu.type()) << c.raison;
  }
}

}  // namespace
}  // namespace dorvane::test
