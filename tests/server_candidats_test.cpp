// The candidates of a whole sheet through POST "/api/candidats": a generated A3
// drawing with a zone graduation, a title block holding the general-tolerance
// statement, a notes block, a parts list and known dimensions in every
// direction. Every known dimension is found, read as a click reads it, and
// nothing of the frame, the title block, the notes or the table is proposed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "progression/progression.hpp"
#include "server/candidats_page.hpp"
#include "server/ouverture.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

using nlohmann::json;

namespace dorvane::test {
namespace {

// Draws one A3 sheet in memory, opens it through the service and checks the candidates it returns
// for that plan. The drawing helpers each add one area to a PdfFixture, feuille() joins them, and
// the fixture's SetUp posts the result and keeps the job id and word list that the HTTP tests
// need. The expected dimensions and the forbidden words are tables, so text added to the sheet
// must be reflected there. The corpus tests skip HTTP: they open a real drawing in a temporary
// jobs folder and compare the labels found.
constexpr double W = 1190.55, H = 841.89;  // A3 landscape; display y = H - user y

// The limits are json rather than double because a row may hold text: "M6" expects "-" on both
// sides while "50" expects the numbers 49.7 and 50.3. The service's value is compared with them as
// it stands.
struct Attendue {
  const char* label;
  json mini, maxi;
  const char* raison;
};

// The dimensions drawn on the sheet and what a click proposes for them under
// ISO 2768-m.
const Attendue ATTENDUES[] = {
    {"50", 49.7, 50.3, "generale"},     {"Ø20 +0.1/-0.2", 19.8, 20.1, "regles"},
    {"Ø25 H7", 25.0, 25.021, "regles"}, {"30 ±0.1", 29.9, 30.1, "regles"},
    {"120", 119.7, 120.3, "generale"},  {"R5", 4.5, 5.5, "generale"},
    {"45°", 44.0, 46.0, "generale"},    {"12.5 ±0.05", 12.45, 12.55, "regles"},
    {"4X Ø6.5", 6.3, 6.7, "generale"},  {"M6", "-", "-", "aucune"},
    {"80", 79.7, 80.3, "generale"},
};

// Texts that are no dimension: their tokens must never be in a candidate.
const char* const HORS_COTES[] = {
    // title block
    "DRAWN",
    "J.",
    "DUPONT",
    "DATE",
    "2024-05-12",
    "SCALE",
    "1:1",
    "SHEET",
    "OF",
    "DWG",
    "NO.",
    "4711-002",
    "MATERIAL",
    "6061-T6",
    "BRACKET",
    "GENERAL",
    "TOLERANCES",
    "ISO",
    "2768-m",
    // notes
    "NOTES:",
    "BREAK",
    "SHARP",
    "EDGES",
    "0.2",
    "SURFACE",
    "FINISH",
    "3.2",
    "UNLESS",
    // parts list
    "ITEM",
    "QTY",
    "DESCRIPTION",
    "PLATE",
    "SCREW",
    "M4X10",
    "WASHER",
};

// Everything here sits in the 20-point margin outside the frame: letters along the top and bottom,
// numbers down both sides. Each mark is centred in its zone, so with i = 0 the first letter is
// drawn around x = 20 + 1150.55 * 0.5 / 8, about 91.9.
void graduation(PdfFixture& pdf) {
  const char* lettres[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  for (int i = 0; i < 8; ++i) {
    const double x = 20 + (W - 40) * (i + 0.5) / 8;
    pdf.texte(x - 3, H - 16, 8, 0, lettres[i]);
    pdf.texte(x - 3, 10, 8, 0, lettres[i]);
  }
  // User y grows upwards, so subtracting from H - 20 puts "1" in the top row and "6" in the bottom
  // one.
  for (int i = 0; i < 6; ++i) {
    const double y = H - 20 - (H - 40) * (i + 0.5) / 6;
    pdf.texte(8, y - 3, 8, 0, std::to_string(i + 1));
    pdf.texte(W - 14, y - 3, 8, 0, std::to_string(i + 1));
  }
  pdf.ligne(20, 20, W - 20, 20).ligne(W - 20, 20, W - 20, H - 20);
  pdf.ligne(W - 20, H - 20, 20, H - 20).ligne(20, H - 20, 20, 20);
}

// Only the top and left sides are drawn; the frame's own lines close the block on the right and
// below. The corner x = 770.55, y = 30 anchors all the texts, and small captions (size 7) stand
// beside larger values.
void cartouche(PdfFixture& pdf) {
  const double x = W - 420, y = 30;
  pdf.ligne(x, y + 120, W - 20, y + 120).ligne(x, y, x, y + 120);
  pdf.texte(x + 6, y + 104, 7, 0, "DRAWN").texte(x + 60, y + 104, 9, 0, "J. DUPONT");
  pdf.texte(x + 200, y + 104, 7, 0, "DATE").texte(x + 240, y + 104, 9, 0, "2024-05-12");
  pdf.texte(x + 6, y + 80, 7, 0, "SCALE").texte(x + 60, y + 80, 9, 0, "1:1");
  pdf.texte(x + 200, y + 80, 7, 0, "SHEET").texte(x + 240, y + 80, 9, 0, "1 OF 2");
  pdf.texte(x + 6, y + 56, 7, 0, "MATERIAL").texte(x + 60, y + 56, 9, 0, "6061-T6");
  pdf.texte(x + 200, y + 56, 7, 0, "DWG NO.").texte(x + 240, y + 56, 12, 0, "4711-002");
  pdf.texte(x + 6, y + 30, 14, 0, "BRACKET");
  pdf.texte(x + 6, y + 8, 8, 0, "GENERAL TOLERANCES ISO 2768-m");
}

// "0.2" and "3.2" are written just like plain decimal dimensions, so only their place in the notes
// tells them apart. Both are in HORS_COTES.
void notes(PdfFixture& pdf) {
  pdf.texte(40, 150, 9, 0, "NOTES:");
  pdf.texte(40, 136, 9, 0, "1. BREAK SHARP EDGES 0.2 MAX");
  pdf.texte(40, 122, 9, 0, "2. SURFACE FINISH 3.2 UNLESS NOTED");
}

// "PLATE 120 X 80" repeats the text of two real dimensions, so "120" and "80" cannot be listed in
// HORS_COTES. If the table leaked into the candidates, the exact count in the first test would
// reveal it.
void nomenclature(PdfFixture& pdf) {
  const double x = W - 420, y = 200;
  pdf.texte(x, y + 40, 8, 0, "ITEM").texte(x + 60, y + 40, 8, 0, "DESCRIPTION");
  pdf.texte(x + 240, y + 40, 8, 0, "QTY");
  pdf.texte(x + 4, y + 26, 8, 0, "1").texte(x + 60, y + 26, 8, 0, "PLATE 120 X 80");
  pdf.texte(x + 244, y + 26, 8, 0, "1");
  pdf.texte(x + 4, y + 12, 8, 0, "2").texte(x + 60, y + 12, 8, 0, "SCREW M4X10");
  pdf.texte(x + 244, y + 12, 8, 0, "4");
  pdf.texte(x + 4, y - 2, 8, 0, "3").texte(x + 60, y - 2, 8, 0, "WASHER 4.3");
  pdf.texte(x + 244, y - 2, 8, 0, "4");
}

// Some dimensions are split over several texts to check that they are put back together. The
// deviations of "Ø20" are two size 5 texts, one above and one below its baseline at 600, and must
// give "Ø20 +0.1/-0.2" with limits 19.8 and 20.1; "H7" is a separate text 22 points right of the
// start of "Ø25".
void cotes(PdfFixture& pdf) {
  pdf.texte(200, 600, 10, 0, "50");
  pdf.texte(300, 600, 10, 0, "Ø20");
  pdf.texte(320, 604.5, 5, 0, "+0.1");
  pdf.texte(320, 597.5, 5, 0, "-0.2");
  pdf.texte(420, 600, 10, 0, "Ø25");
  pdf.texte(442, 600, 10, 0, "H7");
  pdf.texte(150, 420, 10, 90, "30 ±0.1");  // vertical, written bottom-to-top
  pdf.texte(600, 500, 10, -90, "120");     // written top-to-bottom
  pdf.texte(250, 350, 10, 0, "R5");
  pdf.texte(400, 330, 10, 30, "45°");  // oblique
  pdf.texte(520, 420, 10, 0, "12.5 ±0.05");
  pdf.texte(650, 650, 10, 0, "4X Ø6.5");
  pdf.texte(300, 250, 10, 0, "M6");
  pdf.texte(700, 350, 10, 0, "80");
}

std::string feuille() {
  PdfFixture pdf;
  pdf.page(W, H);
  graduation(pdf);
  cartouche(pdf);
  notes(pdf);
  nomenclature(pdf);
  cotes(pdf);
  return pdf.pdf();
}

class CandidatsParHttp : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on a valid job
  // and a filled word map. The ids stored are the ones the candidates later cite in "mots".
  void SetUp() override {
    auto reponse = service.charger(feuille());
    ASSERT_TRUE(reponse);
    ASSERT_EQ(reponse->status, 200) << reponse->body;
    ouverture = corps_json(reponse);
    job = ouverture["job_id"];
    for (const json& mot : ouverture["pages"][0]["words"]) texte_de_mot[mot["id"]] = mot["text"];
  }

  // Puts the job id into the body, replacing any given, and adds the HTTP status to the reply so
  // that a test can check both in one object. EXPECT is used because ASSERT needs a void function;
  // with no answer the result is null, whose "status" then fails the caller's check.
  json candidats(json corps) {
    corps["job_id"] = job;
    auto r = service.poster_json("/api/candidats", corps);
    EXPECT_TRUE(r);
    if (!r) return nullptr;
    json reponse = corps_json(r);
    reponse["status"] = r->status;
    return reponse;
  }

  // Gives the first candidate with that label, or nullptr. The pointer leads into the list, so the
  // list must outlive it.
  const json* trouver(const json& liste, const std::string& label) {
    for (const json& c : liste)
      if (c["label"] == label) return &c;
    return nullptr;
  }

  ServiceDeTest service;
  std::string job;
  json ouverture;
  std::map<long long, std::string> texte_de_mot;
};

TEST_F(CandidatsParHttp, EveryDimensionIsFoundWithItsLimitsAndReason) {
  json reponse = candidats({{"page", 0}});
  ASSERT_EQ(reponse["status"], 200) << reponse.dump();
  const json& liste = reponse["candidats"];
  // The comparison is exact, with no margin for rounding: "12.5 ±0.05" must come back as the very
  // doubles written 12.45 and 12.55.
  for (const Attendue& a : ATTENDUES) {
    const json* c = trouver(liste, a.label);
    ASSERT_NE(c, nullptr) << a.label << " not found in " << liste.dump();
    EXPECT_EQ((*c)["mini"], a.mini) << a.label;
    EXPECT_EQ((*c)["maxi"], a.maxi) << a.label;
    EXPECT_EQ((*c)["raison"], a.raison) << a.label;
    EXPECT_EQ((*c)["page"], 0);
    EXPECT_EQ((*c)["vide"], false);
    EXPECT_EQ((*c)["criticite"], "Mineure");
  }
  // The eleven expected labels all differ, so each was matched by its own candidate; an equal
  // count then proves there is no extra one.
  EXPECT_EQ(liste.size(), std::size(ATTENDUES)) << "nothing else is proposed: " << liste.dump();
  for (std::size_t i = 1; i < liste.size(); ++i)
    EXPECT_GE(liste[i - 1]["confiance"].get<double>(), liste[i]["confiance"].get<double>())
        << "sorted by confidence";
  // Both lookups can be dereferenced because the loop above has already stopped the test if either
  // label was missing.
  EXPECT_GT(trouver(liste, "30 ±0.1")->at("confiance").get<double>(),
            trouver(liste, "50")->at("confiance").get<double>())
      << "written limits rank before the general tolerance";
}

TEST_F(CandidatsParHttp, NothingOfTheFrameTitleBlockNotesOrTableIsProposed) {
  json reponse = candidats({{"page", 0}});
  ASSERT_EQ(reponse["status"], 200);
  // Collects every token used by a candidate; insert reports false when the id is already there,
  // which means two candidates share a token.
  std::set<long long> utilises;
  for (const json& c : reponse["candidats"])
    for (const json& id : c["mots"]) {
      EXPECT_TRUE(utilises.insert(id.get<long long>()).second)
          << "token " << id << " is in two candidates";
    }
  for (long long id : utilises) {
    const std::string& texte = texte_de_mot[id];
    for (const char* hors : HORS_COTES) EXPECT_NE(texte, hors) << "a candidate uses " << texte;
    EXPECT_FALSE(texte.size() == 1 && texte[0] >= 'A' && texte[0] <= 'H')
        << "a zone letter is proposed";
  }
  // These boxes are in display coordinates, where y grows downwards. The block's top edge, drawn
  // at user y = 150, is therefore at about 691.9, well below the middle at 420.9.
  const json& page = reponse["pages"][0];
  ASSERT_TRUE(page["cartouche"].is_array()) << page.dump();
  EXPECT_GT(page["cartouche"][0].get<double>(), W / 2) << "the title block is bottom right";
  EXPECT_GT(page["cartouche"][1].get<double>(), H / 2);
  EXPECT_TRUE(page["tolerance_bloc"].is_array()) << "the statement ISO 2768-m was found";
}

// Both requests name class "f", so the two routes must also agree when the class is not the
// sheet's own "m".
TEST_F(CandidatsParHttp, EachCandidateIsWhatAClickOnItsTokenGives) {
  json reponse = candidats({{"page", 0}, {"cls", "f"}});
  ASSERT_EQ(reponse["status"], 200);
  std::map<long long, std::array<double, 4>> boites;
  for (const json& mot : ouverture["pages"][0]["words"])
    boites[mot["id"]] = mot["bbox"].get<std::array<double, 4>>();
  // Without this check an empty list would skip the loop and the test would pass having compared
  // nothing.
  ASSERT_FALSE(reponse["candidats"].empty());
  for (const json& c : reponse["candidats"]) {
    // The click lands in the middle of the candidate's first token, so for a dimension made of
    // several tokens the reading has to recover the rest by itself.
    const auto b = boites[c["mots"][0].get<long long>()];
    json clic = {{"job_id", job}, {"x", (b[0] + b[2]) / 2}, {"y", (b[1] + b[3]) / 2}, {"cls", "f"}};
    json lu = corps_json(service.poster_json("/api/lire", clic));
    // A member absent from both replies counts as equal, since value() gives null on each side;
    // one present with a value on one side only fails.
    for (const char* membre : {"label", "nominal", "mini", "maxi", "bbox", "rot", "suggestion"})
      EXPECT_EQ(c.value(membre, json()), lu.value(membre, json())) << c["label"] << ": " << membre;
  }
}

TEST_F(CandidatsParHttp, EveryPageAndProgress) {
  const std::string cle = "c0ffee00c0ffee00";
  std::vector<EtatAvancement> etats;
  // The observer is shared by the whole process, so states of other keys are filtered out and the
  // previous observer is kept for later.
  auto precedent =
      progression::detail::remplacer_observateur([&](std::string_view k, const EtatAvancement& e) {
        if (k == cle) etats.push_back(e);
      });
  json reponse = candidats({{"page", nullptr}, {"suivi", cle}});
  // Restored before any ASSERT can leave the test: the lambda refers to local variables and must
  // not stay installed after they are gone.
  progression::detail::remplacer_observateur(precedent);
  ASSERT_EQ(reponse["status"], 200);
  // A null page asks for all pages. This plan has one, so the candidates match the single-page
  // request; progress counts pages from 1 where the request counts from 0.
  EXPECT_EQ(reponse["pages"].size(), 1u);
  EXPECT_EQ(reponse["candidats"].size(), std::size(ATTENDUES));
  ASSERT_GE(etats.size(), 3u);
  EXPECT_EQ(etats.front().etape, "candidats");
  EXPECT_EQ(etats.front().page, 1);
  EXPECT_EQ(etats.back().etape, "fin") << "the key ends on the way out";
  for (std::size_t i = 1; i < etats.size(); ++i) EXPECT_GE(etats[i].pct, etats[i - 1].pct);
}

TEST_F(CandidatsParHttp, Refusals) {
  struct Cas {
    json corps;
    int status;
    const char* raison;
  };
  const Cas cas[] = {
      {{{"page", 7}}, 404, "a page the plan does not have"},
      {{{"page", -1}}, 404, "a negative page"},
      {{{"page", "0"}}, 422, "a page that is no integer"},
      {{{"page", 0}, {"tol_plus", "x"}}, 422, "a deviation that is no number"},
      {{{"page", 0}, {"suivi", 3}}, 422, "a progress key that is no text"},
  };
  for (const Cas& c : cas) {
    json reponse = candidats(c.corps);
    EXPECT_EQ(reponse["status"], c.status) << c.raison << ": " << reponse.dump();
  }
  // Posted directly because candidats() would overwrite the unknown job id, and would fill in the
  // one left out of the next request.
  auto r = service.poster_json("/api/candidats", {{"job_id", "000000000000"}, {"page", 0}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(corps_json(r)["detail"], "Session introuvable.");
  r = service.poster_json("/api/candidats", {{"page", 0}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422) << "the job is required";
}

// The labels of a corpus page's candidates, as the service finds them under
// ISO 2768-m; nullopt when the corpus is absent.
std::optional<std::multiset<std::string>> labels_du_corpus(const std::string& nom, long long page) {
  const std::filesystem::path dessin = dessin_du_corpus(nom);
  if (dessin.empty()) return std::nullopt;
  DossierTemporaire jobs;
  // The folder's name must equal the job id in the request below, since the search receives only
  // the parent folder and that id.
  const std::filesystem::path dossier = jobs.chemin() / "corpus";
  std::filesystem::create_directories(dossier);
  std::filesystem::copy_file(dessin, dossier / "source.pdf");
  serveur::ouvrir_plan(dossier, "corpus", dossier / "source.pdf", nom, false, "",
                       ocr::parametres_ocr());
  const json requete =
      serveur::valider({{"job_id", "corpus"}, {"page", page}}, serveur::SCHEMA_CANDIDATS_IN);
  // A multiset keeps repeats, so a label printed twice must also be found twice, as with "CHAMFER
  // 0,2" on the pulley.
  std::multiset<std::string> labels;
  const nlohmann::ordered_json reponse = serveur::chercher_candidats_job(jobs.chemin(), requete);
  for (const auto& c : reponse["candidats"]) labels.insert(c["label"].get<std::string>());
  return labels;
}

// Counted on the page image: the pulley's sixteen characteristics, two
// chamfer notes and two concentricity frames (their symbol is a drawing, not
// text) among them; its centred title text proposes nothing.
TEST(CandidatsDuCorpus, EveryCharacteristicOfThePulleyAndNothingElse) {
  const auto labels = labels_du_corpus("odri-motor-pulley-a4-h7.pdf", 0);
  if (!labels) GTEST_SKIP() << "corpus absent";
  const std::multiset<std::string> attendus = {"9,14 ±0,02",  "6,70 ±0,10",  "4 H7",   "7,14 ±0,02",
                                               "36°",         "50°",         "2,40",   "1,89",
                                               "0,98",        "0,84",        "0,29",   "R0,50",
                                               "CHAMFER 0,2", "CHAMFER 0,2", "0,02 A", "0,02 A"};
  EXPECT_EQ(*labels, attendus);
}

// The hinge's detail sheet: its dimensions are found, and nothing of the title
// block or of the general-tolerance table printed beside it.
TEST(CandidatsDuCorpus, TheHingeSheetLeavesItsTitleBlockAndToleranceTable) {
  const auto labels = labels_du_corpus("fw-hinge-a3-grid-2p.pdf", 1);
  if (!labels) GTEST_SKIP() << "corpus absent";
  for (const char* attendu :
       {"□7.25 ±0.05", "Ø5.20 ±0.05", "Ⓟ45.80 ±0.10", "11.55 ±0.10", "90 °±1°"})
    EXPECT_GE(labels->count(attendu), 1u) << attendu;
  // count() matches whole labels: "2" is refused here while "2.00" remains a valid dimension of
  // the same sheet.
  for (const char* hors : {"300", "150", "50", "20", "1.000", "2", "A3", "0.20", "0.05"})
    EXPECT_EQ(labels->count(hors), 0u) << hors << " is title-block text";
  EXPECT_GE(labels->size(), 45u);
}

// Counted on the image of the hinge's detail sheet: fifty-one characteristics.
// The candidates are fifty of them and nothing else; the one left is the
// toleranced angle of the note "HINGE FINISHED PRODUCTS ANGLE IS 105°±3°"
// (notes are set aside).
TEST(CandidatsDuCorpus, EveryCharacteristicOfTheHingeDetailSheetButItsNote) {
  const auto labels = labels_du_corpus("fw-hinge-a3-grid-2p.pdf", 1);
  if (!labels) GTEST_SKIP() << "corpus absent";
  const std::multiset<std::string> attendus = {
      // top view
      "21.45", "12.45", "4.60", "1.40", "1.40", "□7.25 ±0.05", "Ø1.30 ±0.05", "Ø5.20 ±0.05",
      "Ø5.20 ±0.05", "Ø1.90 ±0.05", "Ø3.30 ±0.05", "Ø3.30 ±0.05", "Ø3.30 ±0.05",
      "2- Ø1.30 ±0.05",
      // front view
      "Ⓟ45.80 ±0.10", "Ⓟ9.04 ±0.10", "6.10", "7.80", "1.80", "3.00", "7.50", "4.60", "90 °±1°",
      "□8.50 ±0.05", "5.50", "14.00",
      // lower view
      "0.45", "□1.75 ±0.05", "5.85", "2.95", "11.55 ±0.10", "11.40", "□14.15 ±0.10",
      // turned detail
      "□1.18 ±0.05 (Axis center to hole)", "Ø2.60 ±0.05", "2.00", "2.10", "□165.8 °±1.0 °",
      // base top view
      "18.55", "18.55", "18.55", "□18.55 ±0.05", "□5.00 ±0.05", "6.00", "Ø2.60 ±0.05",
      "Ø2.60 ±0.05", "3.10", "2- Ø2.70 ±0.05", "Ø2.70 ±0.05", "Ⓟ22.85 ±0.10"};
  EXPECT_EQ(*labels, attendus);
}

}  // namespace
}  // namespace dorvane::test
