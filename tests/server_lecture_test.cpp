// Reading dimensions through POST "/api/lire" and "/api/parse" on a drawing with
// horizontal, vertical (both directions) and oblique dimensions, stacked
// deviations and fits.

#include <gtest/gtest.h>

#include <cmath>

#include "server/lecture_cote.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

using nlohmann::json;

namespace dorvane::test {
namespace {

constexpr double H = 842;  // page height: display y = H - user y on this unrotated page

// "Ø20" with "+0.1" over "-0.2" after it, written along `angle` (0, 90 or -90)
// from the user-space origin (x, y). Returns the display point of the nominal's
// middle and of the upper deviation's middle.
struct Cote {
  // All four are display coordinates, so a test can send them to "/api/lire" as a click without
  // converting them again.
  double nominal_x, nominal_y, ecart_x, ecart_y;
};

// The text is laid out in its own frame, "along" and "up", and each offset is then turned into
// user space, so the three directions get exactly the same layout. For (300, 450) at 90 degrees,
// along is (0, 1) and up is (-1, 0): the upper deviation starts at (295.5, 470) and the nominal's
// middle is (296.5, 459), which is display (296.5, 383).
Cote cote_empilee(PdfFixture& pdf, double x, double y, double angle) {
  const double r = angle * M_PI / 180;
  const double ux = std::cos(r), uy = std::sin(r);   // along the text, user space
  const double vx = -std::sin(r), vy = std::cos(r);  // towards the top of the letters
  auto point = [&](double along, double up) { return std::pair{x + along * ux + up * vx, y + along * uy + up * vy}; };
  pdf.texte(x, y, 10, angle, "Ø20");
  // Both deviations start 20 units along, at half the nominal's size. Their baselines lie 4.5
  // above and 2.5 below the nominal's, so they are stacked 7 units apart.
  auto [hx, hy] = point(20, 4.5);
  pdf.texte(hx, hy, 5, angle, "+0.1");
  auto [bx, by] = point(20, -2.5);
  pdf.texte(bx, by, 5, angle, "-0.2");
  // The click points lie inside the letters rather than on a baseline: 3.5 above the nominal's,
  // and for the upper deviation 4 along and 1.5 above the place where it starts.
  auto [nx, ny] = point(9, 3.5);
  auto [ex, ey] = point(24, 6);
  return {nx, H - ny, ex, H - ey};
}

class LectureParHttp : public ::testing::Test {
 protected:
  // Draws every dimension the tests click on one page, loads it into the service and keeps the job
  // id. GoogleTest builds a new fixture for each test, so no test sees another's session.
  void SetUp() override {
    PdfFixture pdf;
    pdf.page(595, H);
    // The same dimension in three directions, placed far apart so that no reading can pick up a
    // neighbour's deviations. Its upper deviation is +0.1 and its lower one -0.2, so limits taken
    // the wrong way round would show.
    horizontale = cote_empilee(pdf, 100, 700, 0);
    montante = cote_empilee(pdf, 300, 450, 90);
    descendante = cote_empilee(pdf, 450, 650, -90);
    // The fit is on the same baseline as its dimension, 22 units further on, unlike the raised one
    // below.
    pdf.texte(100, 600, 10, 0, "Ø25");
    pdf.texte(122, 600, 10, 0, "H7");
    // Nothing stands beside this one: it is the dimension used wherever a test needs limits that
    // come from the request and not from the drawing.
    pdf.texte(100, 500, 10, 0, "50");
    pdf.texte(200, 300, 10, 30, "45");
    // Written upwards, its fit raised a full line after it: the fit is no line
    // member (more than 0.36 of the height across) and no continuation.
    pdf.texte(540, 250, 10, 90, "7,90");
    // At 90 degrees "up" points towards smaller x. Going from x 540 to 530 is therefore a shift of
    // 10 across the line, one full text height, while y 274 against 250 is 24 along it.
    pdf.texte(530, 274, 10, 90, "H9");
    for (int i = 0; i < 6; ++i) pdf.texte(60 + 80.0 * i, 100, 8, 0, "NOTE" + std::to_string(i));
    auto reponse = service.charger(pdf.pdf());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
    // empty job id.
    ASSERT_TRUE(reponse);
    ASSERT_EQ(reponse->status, 200) << reponse->body;
    job = corps_json(reponse)["job_id"];
  }

  // Sends a reading request for the fixture's job and returns the answer with the HTTP status
  // added as "status", so that one object carries both. The body is taken by value because the job
  // id is written into it, replacing one the caller might give. Without a response it records a
  // failure and returns null, whose "status" then compares unequal to 200.
  json lire(json corps) {
    corps["job_id"] = job;
    auto r = service.poster_json("/api/lire", corps);
    EXPECT_TRUE(r);
    if (!r) return nullptr;
    json reponse = corps_json(r);
    reponse["status"] = r->status;
    return reponse;
  }

  ServiceDeTest service;
  std::string job;
  Cote horizontale{}, montante{}, descendante{};
};

TEST_F(LectureParHttp, StackedDeviationsReadAlikeInEveryDirection) {
  // The horizontal reading is checked against written values, 20 - 0.2 = 19.8 and 20 + 0.1 = 20.1.
  // The other directions are then only compared with it.
  json reference = lire({{"x", horizontale.nominal_x}, {"y", horizontale.nominal_y}});
  ASSERT_EQ(reference["status"], 200);
  EXPECT_EQ(reference["vide"], false);
  EXPECT_EQ(reference["nominal"], "Ø20") << "a prefixed dimension keeps its text as nominal";
  EXPECT_DOUBLE_EQ(reference["mini"].get<double>(), 19.8);
  EXPECT_DOUBLE_EQ(reference["maxi"].get<double>(), 20.1);
  EXPECT_EQ(reference["criticite"], "Mineure");
  EXPECT_EQ(reference["rot"], 0.0);

  struct Cas {
    double x, y;
    const char* raison;
  };
  const Cas cas[] = {
      {horizontale.ecart_x, horizontale.ecart_y, "a click on the upper deviation leads back to the nominal"},
      {montante.nominal_x, montante.nominal_y, "written bottom-to-top"},
      {montante.ecart_x, montante.ecart_y, "its deviation, bottom-to-top"},
      {descendante.nominal_x, descendante.nominal_y, "written top-to-bottom"},
      {descendante.ecart_x, descendante.ecart_y, "its deviation, top-to-bottom"},
  };
  for (const Cas& c : cas) {
    json reponse = lire({{"x", c.x}, {"y", c.y}});
    ASSERT_EQ(reponse["status"], 200) << c.raison;
    // "rot" and "bbox" are left out because they depend on where and in which direction the text
    // is written; only what the dimension says has to be the same.
    for (const char* membre : {"label", "nominal", "mini", "maxi"})
      EXPECT_EQ(reponse[membre], reference[membre]) << c.raison << ": " << membre;
  }
}

// A tolerance the assembly leaves beside the dimension: the general tolerance
// would be a wrong limit, so the limits are left to enter, with the reason, and
// no suggestion offers them again.
TEST_F(LectureParHttp, AToleranceLeftBesideTheDimensionGivesNoGeneralLimits) {
  // In user space the click is (535, 261): 11 along the text from its origin at y 250 and 5 above
  // its baseline at x 540, so it falls on "7,90" and not on the raised fit.
  json laissee = lire({{"x", 535}, {"y", H - 261}});
  ASSERT_EQ(laissee["status"], 200);
  EXPECT_EQ(laissee["label"], "7,90") << laissee.dump();
  // Limits left to enter come back as empty strings, not as missing members, whereas
  // "from_general" and "suggestion" must be absent altogether.
  EXPECT_EQ(laissee["mini"], "");
  EXPECT_EQ(laissee["maxi"], "");
  EXPECT_FALSE(laissee.contains("from_general"));
  EXPECT_EQ(laissee["avertissement"], serveur::AVERTISSEMENT_TOLERANCE_LAISSEE);
  EXPECT_FALSE(laissee.contains("suggestion"));

  // The counterpart: the same kind of request on the isolated "50" does get general limits, which
  // shows that the text beside "7,90" is what withholds them.
  json seule = lire({{"x", 105}, {"y", H - 503}});
  EXPECT_EQ(seule["label"], "50");
  EXPECT_EQ(seule["from_general"], true) << "a dimension with nothing beside it keeps it";
  EXPECT_FALSE(seule.contains("avertissement"));
}

TEST_F(LectureParHttp, FitsGeneralTolerancesAndObliqueFrames) {
  // An H hole has a lower deviation of zero, and grade 7 at 25 mm is 0.021 wide, hence 25.0 to
  // 25.021.
  json ajustement = lire({{"x", 105}, {"y", H - 603}});
  EXPECT_DOUBLE_EQ(ajustement["mini"].get<double>(), 25.0) << ajustement.dump();
  EXPECT_DOUBLE_EQ(ajustement["maxi"].get<double>(), 25.021) << ajustement.dump();

  struct Cas {
    json requete;
    double mini, maxi;
    const char* raison;
  };
  // The three requests differ only in how the tolerance is chosen: 50 ± 0.3 when "cls" is absent,
  // 50 ± 0.15 for "f", and the request's own deviations for "custom". "tol_minus" carries its
  // sign, so the lower limit is 50 + (-0.1) = 49.9.
  const Cas cas[] = {
      {{{"x", 105}, {"y", H - 503}}, 49.7, 50.3, "ISO 2768-m by default"},
      {{{"x", 105}, {"y", H - 503}, {"cls", "f"}}, 49.85, 50.15, "ISO 2768-f"},
      {{{"x", 105}, {"y", H - 503}, {"cls", "custom"}, {"tol_plus", 0.2}, {"tol_minus", -0.1}},
       49.9, 50.2, "title-block deviations"},
  };
  for (const Cas& c : cas) {
    json reponse = lire(c.requete);
    EXPECT_DOUBLE_EQ(reponse["mini"].get<double>(), c.mini) << c.raison;
    EXPECT_DOUBLE_EQ(reponse["maxi"].get<double>(), c.maxi) << c.raison;
  }
  json manuel = lire({{"x", 105}, {"y", H - 503}, {"cls", "manuel"}});
  // A bare number comes back as a JSON number, unlike the prefixed "Ø20", which stays text.
  EXPECT_EQ(manuel["nominal"], 50);
  EXPECT_FALSE(manuel["mini"].is_number()) << "manual mode proposes no limits";

  // The click goes 5 units along the 30 degree baseline from (200, 300), to about (204.3, 302.5),
  // and then 3 units up into the letters. Display y grows downwards, so both vertical steps are
  // subtracted from H - 300.
  json oblique = lire({{"x", 200 + 5 * std::cos(M_PI / 6)}, {"y", H - 300 - 5 * std::sin(M_PI / 6) - 3}});
  EXPECT_EQ(oblique["vide"], false);
  // The text rises by 30 degrees in user space. With the y axis pointing down in display space the
  // same slope is -30.
  EXPECT_NEAR(oblique["rot"].get<double>(), -30.0, 0.2);
}

TEST_F(LectureParHttp, RectanglesFrameWhatWasDrawn) {
  // The corners come in reversed order and the point lies far from the rectangle. The answer shows
  // that the corners are put in ascending order and that a valid rectangle takes precedence over
  // the point.
  json reponse = lire({{"rect", {135, H - 690, 95, H - 710}}, {"x", 500}, {"y", 500}});
  ASSERT_EQ(reponse["status"], 200);
  EXPECT_EQ(reponse["bbox"], json::array({95, H - 710, 135, H - 690})) << "normalised and kept";
  EXPECT_DOUBLE_EQ(reponse["mini"].get<double>(), 19.8);
  EXPECT_DOUBLE_EQ(reponse["maxi"].get<double>(), 20.1);

  json trois = lire({{"rect", {1, 2, 3}}, {"x", 105}, {"y", H - 503}});
  EXPECT_EQ(trois["nominal"], 50) << "a 3-number rect is ignored for the point";
  // Comparing the whole object proves that an empty area answers "vide" and nothing else; "status"
  // is the member added by lire.
  json vide = lire({{"rect", {10, 10, 20, 20}}});
  EXPECT_EQ(vide, json({{"vide", true}, {"status", 200}}));
}

TEST_F(LectureParHttp, Refusals) {
  struct Cas {
    json requete;
    int status;
    const char* detail;
    const char* raison;
  };
  // A null detail marks the requests refused for the type of a member. These answer 422 with a
  // list of errors, while the 400 and 404 refusals carry a fixed sentence. Pages count from 0, so
  // page 1 is already out of range on this one-page drawing.
  const Cas cas[] = {
      {{{"rect", {1, 2, 3}}}, 400, "Indiquez un point ou un rectangle.", "3-number rect and no point"},
      {{{"x", 100}}, 400, "Indiquez un point ou un rectangle.", "half a point"},
      {{{"x", 100}, {"y", 100}, {"page", 1}}, 404, "Session introuvable.", "page out of range"},
      {{{"x", 100}, {"y", 100}, {"page", -1}}, 404, "Session introuvable.", "negative page"},
      {{{"x", "100"}, {"y", 100}}, 422, nullptr, "a point coordinate that is text"},
      {{{"x", 100}, {"y", 100}, {"rect", {1, "a", 3, 4}}}, 422, nullptr, "a rect of texts"},
      {{{"x", 100}, {"y", 100}, {"page", 0.5}}, 422, nullptr, "a page that is not an integer"},
  };
  for (const Cas& c : cas) {
    json reponse = lire(c.requete);
    EXPECT_EQ(reponse["status"], c.status) << c.raison;
    if (c.detail) {
      EXPECT_EQ(reponse["detail"], c.detail) << c.raison;
    } else {
      EXPECT_TRUE(reponse["detail"].is_array()) << c.raison;
    }
  }
  // Posted directly, because lire would put the valid job id into the body. A missing id is a
  // malformed request (422), whereas an id that matches no session, even an ill-formed one, is
  // 404.
  for (const json& corps : {json({{"x", 1}, {"y", 2}}), json({{"job_id", "../x"}, {"x", 1}, {"y", 2}})}) {
    auto r = service.poster_json("/api/lire", corps);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, corps.contains("job_id") ? 404 : 422);
  }
  // Sent through the raw client, since the body has to be text that is not JSON.
  auto illisible = service.client().Post("/api/lire", "{not json", "application/json");
  ASSERT_TRUE(illisible);
  EXPECT_EQ(illisible->status, 422);
}

TEST_F(LectureParHttp, ParseInterpretsGivenTexts) {
  // Needs no job: the texts are interpreted together, as if they had been read from a drawing, so
  // 20 and ±0.1 give 19.9 to 20.1.
  auto r = service.poster_json("/api/parse", {{"texts", {"Ø20", "±0.1"}}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  json reponse = corps_json(r);
  EXPECT_DOUBLE_EQ(reponse["mini"].get<double>(), 19.9);
  EXPECT_DOUBLE_EQ(reponse["maxi"].get<double>(), 20.1);
  EXPECT_EQ(reponse["criticite"], "Mineure");
  // A single string is not accepted in place of a list of texts.
  auto mauvais = service.poster_json("/api/parse", {{"texts", "Ø20"}});
  ASSERT_TRUE(mauvais);
  EXPECT_EQ(mauvais->status, 422);
}

// The suggestion member beside the proposal, which stays exactly as the rules give it.
TEST_F(LectureParHttp, SuggestionsBesideTheProposal) {
  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a lambda
  // that returns one. The body is parsed without exceptions, so invalid JSON gives a discarded
  // value instead of a throw.
  auto parse = [&](json corps) {
    auto r = service.poster_json("/api/parse", corps);
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body, nullptr, false);
  };
  // Lists the answer's members in the order they were sent. The plain json type sorts its keys, so
  // the raw body is parsed again with ordered_json, which keeps them as written.
  auto ordre = [&](const char* route, const json& corps) {
    auto r = service.poster_json(route, corps);
    std::vector<std::string> cles;
    if (!r) return cles;
    nlohmann::ordered_json o = nlohmann::ordered_json::parse(r->body);
    for (auto it = o.begin(); it != o.end(); ++it) cles.push_back(it.key());
    return cles;
  };
  // The leading count "2-" keeps the rules from finding limits, so they return the whole text as
  // nominal. The suggestion sets the count aside and reads 1.30 ± 0.05, that is 1.25 to 1.35.
  json compte = parse({{"texts", {"2- Ø1.30 ±0.05"}}});
  EXPECT_EQ(
      ordre("/api/parse", {{"texts", {"2- Ø1.30 ±0.05"}}}),
      (std::vector<std::string>{"label", "nominal", "mini", "maxi", "criticite", "suggestion"}))
      << "the suggestion comes after the rules' members";
  EXPECT_EQ(compte["mini"], "") << "the rules' answer is unchanged";
  EXPECT_EQ(compte["nominal"], "2- Ø1.30 ±0.05");
  EXPECT_EQ(compte["suggestion"]["mini"], 1.25);
  EXPECT_EQ(compte["suggestion"]["maxi"], 1.35);
  EXPECT_EQ(compte["suggestion"]["regle"], "compte");
  for (const char* langue : {"fr", "en", "de", "es"})
    EXPECT_TRUE(compte["suggestion"]["raison"][langue].is_string()) << langue;

  // No suggestion appears when the texts already give their own limits, nor when there is nothing
  // better to offer than the general tolerance.
  EXPECT_FALSE(parse({{"texts", {"Ø20", "±0.1"}}}).contains("suggestion")) << "own limits";
  EXPECT_FALSE(parse({{"texts", {"50"}}}).contains("suggestion")) << "nothing more determined";

  // A title-block table with one range: from 30 to 120 the deviation is ±0.25. The nominal 50
  // falls in it, giving 49.75 to 50.25.
  const json table = {{"genre", "plages"},
                      {"lignes", {{{"de", 30}, {"a", 120}, {"plus", 0.25}, {"moins", 0.25}}}}};
  json lue = parse({{"texts", {"50"}}, {"cls", "custom"}, {"tolerance_lue", table}});
  EXPECT_EQ(lue["mini"], "") << "custom without deviations: the rules give none";
  EXPECT_EQ(lue["suggestion"]["mini"], 49.75);
  EXPECT_EQ(lue["suggestion"]["maxi"], 50.25);
  EXPECT_EQ(lue["suggestion"]["from_general"], true);

  auto mauvais =
      service.poster_json("/api/parse", {{"texts", {"50"}}, {"tolerance_lue", {{"lignes", 3}}}});
  ASSERT_TRUE(mauvais);
  EXPECT_EQ(mauvais->status, 422) << "a title-block table that is not one";

  // The same table sent with a click: manual mode proposes no limits itself, yet the table still
  // yields the suggestion.
  json clic = lire({{"x", 105}, {"y", H - 503}, {"cls", "manuel"}, {"tolerance_lue", table}});
  EXPECT_EQ(clic["vide"], false);
  EXPECT_EQ(clic["suggestion"]["mini"], 49.75) << clic.dump();
  // This helper adds no job id, so the body names it. "suggestion" must come last, after "vide".
  EXPECT_EQ(ordre("/api/lire", {{"job_id", job},
                                {"x", 105},
                                {"y", H - 503},
                                {"cls", "manuel"},
                                {"tolerance_lue", table}}),
            (std::vector<std::string>{"label", "nominal", "mini", "maxi", "bbox", "rot",
                                      "criticite", "vide", "suggestion"}));
}

// The tolerance is looked for page by page: the first page carries the note, the second only
// filler texts, and its member must be null rather than copied from the first.
TEST(LectureTitreHttp, ThePageDescriptionCarriesTheTitleBlocksTolerance) {
  PdfFixture pdf;
  pdf.page(595, H);
  pdf.texte(400, 60, 8, 0, "TOLERANCES GENERALES ISO 2768-mK");
  for (int i = 0; i < 8; ++i) pdf.texte(60 + 60.0 * i, 300, 8, 0, "N" + std::to_string(i));
  pdf.page(595, H);
  for (int i = 0; i < 8; ++i) pdf.texte(60 + 60.0 * i, 300, 8, 0, "N" + std::to_string(i));
  ServiceDeTest service;
  auto reponse = service.charger(pdf.pdf());
  ASSERT_TRUE(reponse);
  ASSERT_EQ(reponse->status, 200);
  json pages = corps_json(reponse)["pages"];
  const json& lue = pages[0]["tolerance_lue"];
  EXPECT_EQ(lue["genre"], "iso2768");
  EXPECT_EQ(lue["classe"], "m");
  EXPECT_EQ(lue["classe_geometrique"], "K");
  // Only the words that make up the designation are kept; the title words before them are not.
  EXPECT_EQ(lue["textes"], json::array({"ISO", "2768-mK"}));
  // The box is in display space, so its fourth number is the lower edge. The baseline at user y 60
  // is display 782, and the margin of 3 leaves room for the font's descent.
  EXPECT_NEAR(lue["bbox"][3].get<double>(), H - 60, 3.0);
  EXPECT_TRUE(pages[1]["tolerance_lue"].is_null()) << "a page without one";
}

}  // namespace
}  // namespace dorvane::test
