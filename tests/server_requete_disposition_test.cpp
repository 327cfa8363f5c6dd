/*
 * Exercises the request side of the balloon layout: bringing requested text sizes into range,
 * reading word boxes from a job folder, and building the answer from both. The first two tests
 * call taille_texte and rects_mots alone. The fixture then writes a two-page PDF into a temporary
 * job folder and sends requests through repondre, whose answers are compared with a direct call to
 * disposer. The page-size cache belongs to the fixture, so it lasts through the requests of one
 * test and is new for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commun/erreurs.hpp"
#include "server/requete_disposition.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/reperes.hpp"

namespace dorvane::serveur {
namespace {

using test::DossierTemporaire;

// The cases pin a range and a default per kind: 8 to 30 with 14 for "num", 5 to 16 with 8 for
// "note". Text is parsed before clamping, so "inf" ends at 30 while "nan" falls back to the
// default.
TEST(Taille, ClampOrDefault) {
  struct Cas {
    nlohmann::json valeur;
    const char* genre;
    double attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {40, "num", 30, "above the largest number size"},
      {3, "num", 8, "below the smallest number size"},
      {2, "note", 5, "below the smallest note size"},
      {20, "note", 16, "above the largest note size"},
      {12.5, "note", 12.5, "inside the range, kept"},
      {nullptr, "num", 14, "not a number: default"},
      {"abc", "note", 8, "text that is no number: default"},
      {" 12 ", "num", 12, "text that reads as a number"},
      {true, "num", 14, "a boolean is no size"},
      {"nan", "note", 8, "NaN is no size"},
      {"inf", "num", 30, "infinity clamps to the largest"},
  };
  for (const Cas& c : cas) EXPECT_EQ(taille_texte(c.valeur, c.genre), c.attendu) << c.raison;
  // An unknown kind has no range to apply, so it throws even though 10 is a usable size.
  EXPECT_THROW(taille_texte(10, "autre"), std::invalid_argument);
}

TEST(RectsMots, TokenBoxesOfTheJobFile) {
  DossierTemporaire dossier;
  struct Cas {
    const char* contenu;  // nullptr: no file
    std::vector<Rect> attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {nullptr, {}, "missing file"},
      {"{not json", {}, "unreadable file"},
      {R"({"ocr": false, "mots": [{"text": "A", "bbox": [1, 2, 3, 4], "id": 0},
                                  {"text": "B", "bbox": [5.5, 6, 7, 8], "id": 1}]})",
       {{1, 2, 3, 4}, {5.5, 6, 7, 8}},
       "boxes in file order"},
      {R"({"ocr": false, "mots": [{"text": "A", "bbox": [1, 2, 3]}]})", {}, "a short box"},
      {R"({"ocr": false})", {}, "no token array"},
  };
  for (const Cas& c : cas) {
    // The cases share one file name, so the previous file must go first or the nullptr case would
    // depend on its place in the table.
    std::filesystem::remove(dossier.chemin() / "mots_2.json");
    if (c.contenu) test::ecrire_tout(dossier.chemin() / "mots_2.json", c.contenu);
    // Page 2 selects mots_2.json. Missing or malformed content gives an empty list, not an
    // exception.
    EXPECT_EQ(rects_mots(dossier.chemin(), 2), c.attendu) << c.raison;
  }
}

class RequeteDisposition : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PdfFixture pdf;
    // The quarter turn applies to page 1 only; page 0 stays 600 x 400.
    pdf.page(600, 400).page(300, 500).rotate(90);
    pdf.ecrire(dossier_.chemin() / "source.pdf");
    job_ = dossier_.chemin().filename().string();
  }
  nlohmann::ordered_json repondre(long long page, const std::vector<Repere>& items,
                                  nlohmann::json num = 14, nlohmann::json note = 8) {
    return repondre_disposition(cache_, dossier_.chemin(), job_, page, items, num, note);
  }
  DossierTemporaire dossier_;
  std::string job_;
  CacheTaillesPage cache_;
};

using test::repere;

// Only ErreurHttp counts as a refusal; another exception type escapes and fails the calling test.
void attendre_refus(const std::function<void()>& appel, int statut, const std::string& message) {
  try {
    appel();
    ADD_FAILURE() << "no refusal, expected " << message;
  } catch (const ErreurHttp& e) {
    EXPECT_EQ(e.status, statut);
    EXPECT_EQ(e.detail, message);
  }
}

TEST_F(RequeteDisposition, AnswersTheLayoutOfDisposer) {
  test::ecrire_tout(
      dossier_.chemin() / "mots_0.json",
      R"({"ocr": false, "mots": [{"text": "T", "bbox": [200, 130, 240, 150], "id": 0}]})");
  const std::vector<Repere> items = {repere({200, 100, 240, 110}, 1, "Voir"),
                                     repere({400, 200, 420, 210}, 2)};
  const auto reponse = repondre(0, items, 40, 2);
  // The requested sizes 40 and 2 lie outside their ranges, so the direct call takes the clamped 30
  // and 5, plus the box stored in mots_0.json.
  const auto attendu = disposer(items, 600, 400, {{200, 130, 240, 150}}, 30, 5);
  ASSERT_EQ(reponse.size(), 1u);
  ASSERT_EQ(reponse["dispo"].size(), 2u);
  EXPECT_EQ(reponse["dispo"][0], nlohmann::ordered_json(attendu[0]));
  EXPECT_EQ(reponse["dispo"][1], nlohmann::ordered_json(attendu[1]));
  EXPECT_EQ(reponse["dispo"][0]["bulle"]["t"], 30.0) << "number size clamped";
  EXPECT_EQ(reponse["dispo"][0]["note"]["t"], 5.0) << "note size clamped";
  EXPECT_EQ(repondre(0, {}).dump(), R"({"dispo":[]})");
}

TEST_F(RequeteDisposition, TheRotatedPageHasItsDisplayedSize) {
  // Page 1 is 300 x 500 turned a quarter: displayed 500 wide, 300 high. A frame
  // 20 points from the displayed top gets its balloon bottom-right.
  const auto reponse = repondre(1, {repere({450, 20, 460, 30}, 7)});
  // No mots_1.json exists, so this call can leave the word boxes and sizes to their defaults.
  const auto attendu = disposer({repere({450, 20, 460, 30}, 7)}, 500, 300);
  EXPECT_EQ(reponse["dispo"][0], nlohmann::ordered_json(attendu[0]));
}

TEST_F(RequeteDisposition, RefusalsAndThePageSizeCache) {
  attendre_refus([&] { repondre(2, {}); }, 400, "Page inconnue.");
  attendre_refus([&] { repondre(-1, {}); }, 400, "Page inconnue.");
  // This request also puts the size of page 1 in the cache, so it must come before the source is
  // overwritten.
  EXPECT_EQ(repondre(1, {}).dump(), R"({"dispo":[]})") << "another page of the job still works";

  // Once cached, the page is laid out without opening the PDF again.
  test::ecrire_tout(dossier_.chemin() / "source.pdf", "no longer a PDF");
  EXPECT_EQ(repondre(1, {repere({10, 10, 20, 20}, 1)})["dispo"].size(), 1u);
  EXPECT_THROW(repondre(0, {}), ErreurPdf) << "page 0 was never cached: the plan is opened";

  std::filesystem::remove(dossier_.chemin() / "source.pdf");
  // A cached size does not replace the source: page 1 is refused once the file is gone.
  attendre_refus([&] { repondre(1, {}); }, 404, "Session introuvable.");
}

}  // namespace
}  // namespace dorvane::serveur
