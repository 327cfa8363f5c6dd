// POST "/api/disposition" on an opened plan.

#include <gtest/gtest.h>

#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

using nlohmann::json;

namespace dorvane::test {
namespace {

// Opens a one-page plan with nine short words in a row, then posts lists of items to the layout
// route and checks the balloons and notes returned, or the refusal. SetUp must succeed first
// because the requests need its job id. The poster helper adds that id only when the body has
// none, which lets a case send a bad one.
class DispositionParHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfFixture pdf;
    pdf.page(842, 595);
    for (int i = 0; i < 9; ++i) pdf.texte(100 + 60.0 * i, 300, 10, 0, "T" + std::to_string(i));
    auto reponse = service.charger(pdf.pdf());
    ASSERT_TRUE(reponse);
    ASSERT_EQ(reponse->status, 200);
    job = corps_json(reponse)["job_id"];
  }
  httplib::Result poster(json corps) {
    if (!corps.contains("job_id")) corps["job_id"] = job;
    return service.poster_json("/api/disposition", corps);
  }
  ServiceDeTest service;
  std::string job;
};

// The first item has a note and no position, the second a position and no note, so each feature is
// checked both present and absent.
TEST_F(DispositionParHttp, LaysOutEveryItemInOrder) {
  json items = {{{"bbox", {100, 280, 130, 300}}, {"num", 1}, {"note", "Contrôle 100 %"}},
                {{"bbox", {220, 280, 250, 300}}, {"num", 2}, {"bulle", {400, 100}}}};
  auto r = poster({{"items", items}, {"taille_num", 40}, {"taille_note", 2}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  json dispo = corps_json(r)["dispo"];
  ASSERT_EQ(dispo.size(), 2u);
  EXPECT_EQ(dispo[1]["bulle"]["c"], json::array({400, 100})) << "a hand-placed balloon stays put";
  EXPECT_TRUE(dispo[0].contains("note")) << "a non-blank note is laid out";
  EXPECT_FALSE(dispo[1].contains("note"));
  // taille_num 40 is used as 30: the balloon is larger than at the default size.
  auto defaut = poster({{"items", items}});
  ASSERT_TRUE(defaut);
  // The size is compared with a second layout of the same items rather than with a fixed radius,
  // so the test does not depend on the default's exact value.
  EXPECT_GT(dispo[0]["bulle"]["r"].get<double>(), corps_json(defaut)["dispo"][0]["bulle"]["r"].get<double>());

  // An empty list is a valid request and gives an empty layout, not an error.
  auto vide = poster({{"items", json::array()}});
  ASSERT_TRUE(vide);
  EXPECT_EQ(corps_json(vide), json({{"dispo", json::array()}}));
}

TEST_F(DispositionParHttp, Refusals) {
  json un = {{{"bbox", {100, 280, 130, 300}}, {"num", 1}}};
  struct Cas {
    json corps;
    int status;
    const char* raison;
  };
  // Pages count from 0, so on this one-page plan page 1 is the first index out of range. The valid
  // request placed right after it shows that a refusal leaves the job usable.
  const Cas cas[] = {
      {{{"items", un}, {"page", 1}}, 400, "page index equal to the page count"},
      {{{"items", un}, {"page", 0}}, 200, "the next valid request still works"},
      {{{"items", un}, {"job_id", "a.b"}}, 404, "job id failing the check"},
      {{{"items", un}, {"job_id", "abcdef123456"}}, 404, "no such job"},
      {{{"items", {{{"bbox", {1, 2, 3}}, {"num", 1}}}}}, 422, "a bbox of three numbers"},
      {{{"items", {{{"bbox", {1, 2, 3, 4}}, {"num", "1"}}}}}, 422, "a num that is text"},
      {{{"items", {{{"bbox", {1, 2, 3, 4}}, {"num", 1.5}}}}}, 422, "a num that is not an integer"},
      {{{"items", "x"}}, 422, "items not a list"},
  };
  for (const Cas& c : cas) {
    auto r = poster(c.corps);
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison << ": " << r->body;
    // The messages are checked for 400 and 404 only; for 422 the status is enough.
    if (c.status == 400) {
      EXPECT_EQ(corps_json(r)["detail"], "Page inconnue.");
    }
    if (c.status == 404) {
      EXPECT_EQ(corps_json(r)["detail"], "Session introuvable.");
    }
  }
}

}  // namespace
}  // namespace dorvane::test
