// Signs drawn as strokes before a native dimension, read at a click through
// POST "/api/lire": offered as a suggestion, the proposal left as the text
// gives it; nothing for a written sign, a leader's arrow or a frame's value.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

using nlohmann::json;

namespace dorvane::test {
namespace {

constexpr double H = 842;  // page height: display y = H - user y on this unrotated page

std::string n(double v) { return std::to_string(v); }

// A circle of four Bézier arcs of radius r about (cx, cy), stroked.
std::string cercle(double cx, double cy, double r) {
  const double k = 0.5523 * r;
  std::string s = "q 0.5 w 0 G " + n(cx + r) + " " + n(cy) + " m ";
  s += n(cx + r) + " " + n(cy + k) + " " + n(cx + k) + " " + n(cy + r) + " " + n(cx) + " " +
       n(cy + r) + " c ";
  s += n(cx - k) + " " + n(cy + r) + " " + n(cx - r) + " " + n(cy + k) + " " + n(cx - r) + " " +
       n(cy) + " c ";
  s += n(cx - r) + " " + n(cy - k) + " " + n(cx - k) + " " + n(cy - r) + " " + n(cx) + " " +
       n(cy - r) + " c ";
  s += n(cx + k) + " " + n(cy - r) + " " + n(cx + r) + " " + n(cy - k) + " " + n(cx + r) + " " +
       n(cy) + " c S Q\n";
  return s;
}

// A diameter sign drawn as strokes: the circle crossed by a rising stroke.
std::string diametre_trace(double cx, double cy, double r) {
  const double d = 1.2 * r * 0.7071;
  return cercle(cx, cy, r) + "q 0.5 w 0 G " + n(cx - d) + " " + n(cy - d) + " m " + n(cx + d) +
         " " + n(cy + d) + " l S Q\n";
}

// A leader's arrow ending just before the text: a line from the left and a
// filled head pointing at the dimension.
std::string fleche(double pointe_x, double y) {
  return "q 0.5 w 0 G 0 g " + n(pointe_x - 60) + " " + n(y) + " m " + n(pointe_x - 4) + " " + n(y) +
         " l S " + n(pointe_x - 5) + " " + n(y - 1.5) + " m " + n(pointe_x) + " " + n(y) + " l " +
         n(pointe_x - 5) + " " + n(y + 1.5) + " l f Q\n";
}

// A stroked rectangle between the two corners, as one path.
std::string cadre(double x0, double y0, double x1, double y1) {
  return "q 0.5 w 0 G " + n(x0) + " " + n(y0) + " " + n(x1 - x0) + " " + n(y1 - y0) + " re S Q\n";
}

// "`nominal` ±0.1" in 10-point text from (x, y), PDF user space, with a
// diameter sign drawn just before it.
void cote_signee(PdfFixture& pdf, double x, double y, const std::string& nominal) {
  pdf.texte(x, y, 10, 0, nominal);
  pdf.texte(x + 15, y, 10, 0, "±0.1");
  pdf.operateurs(diametre_trace(x - 4.5, y + 3.6, 3.0));
}

// The fixture's drawing loaded into `service`: its job's id, empty on failure.
std::string charger_plan(ServiceDeTest& service, PdfFixture& pdf) {
  auto charge = service.charger(pdf.pdf());
  EXPECT_TRUE(charge);
  if (!charge) return "";
  EXPECT_EQ(charge->status, 200) << charge->body;
  if (charge->status != 200) return "";
  return corps_json(charge)["job_id"];
}

// The reading of a click at (x, y), display frame, on page 0 of the job.
json lire_clic(ServiceDeTest& service, const std::string& job, double x, double y) {
  auto r = service.poster_json("/api/lire", {{"job_id", job}, {"x", x}, {"y", y}});
  EXPECT_TRUE(r);
  if (!r) return json();
  EXPECT_EQ(r->status, 200) << r->body;
  return corps_json(r);
}

// Whether the reading's suggestion comes from a sign read on the drawing's
// strokes, whatever rule gives its values.
bool signe_lu(const json& lu) {
  if (!lu.contains("suggestion")) return false;
  const std::string raison = lu["suggestion"]["raison"]["en"];
  return raison.find("read from the drawing's strokes") != std::string::npos;
}

class SigneTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfFixture pdf;
    pdf.page(595, H);
    // A diameter sign drawn before "20 ±0.1".
    cote_signee(pdf, 100, 700, "20");
    // The sign written as a character.
    pdf.texte(100, 600, 10, 0, "Ø20");
    pdf.texte(122, 600, 10, 0, "±0.1");
    // A leader's arrow ending before the text.
    pdf.texte(100, 500, 10, 0, "20");
    pdf.texte(115, 500, 10, 0, "±0.1");
    pdf.operateurs(fleche(99, 503.5));
    // A feature control frame "◎ Ø 0.02 A" whose diameter sign is drawn: its
    // cells as separate lines above and below, and as one closed box.
    pdf.operateurs(diametre_trace(275.5, 703.6, 3.0));
    pdf.texte(280, 700, 10, 0, "0.02");
    pdf.texte(307, 700, 10, 0, "A");
    pdf.ligne(250, 711, 320, 711, 0.5).ligne(250, 697, 320, 697, 0.5);
    pdf.ligne(304, 697, 304, 711, 0.5);
    pdf.operateurs(diametre_trace(275.5, 603.6, 3.0));
    pdf.texte(280, 600, 10, 0, "0.02");
    pdf.texte(307, 600, 10, 0, "A");
    pdf.operateurs(cadre(250, 597, 320, 611));
    // Under a dimension line only: still a dimension.
    pdf.operateurs(diametre_trace(275.5, 503.6, 3.0));
    pdf.texte(280, 500, 10, 0, "30");
    pdf.texte(295, 500, 10, 0, "±0.2");
    pdf.ligne(240, 498, 340, 498, 0.5);
    // A square sign drawn before "12 ±0.1"; a plain circle (a hole) before "25 ±0.1".
    pdf.operateurs("q 0.5 w 0 G 93 400.5 6 6 re S Q\n");
    pdf.texte(100, 400, 10, 0, "12");
    pdf.texte(115, 400, 10, 0, "±0.1");
    pdf.operateurs(cercle(95.5, 303.6, 3.0));
    pdf.texte(100, 300, 10, 0, "25");
    pdf.texte(115, 300, 10, 0, "±0.1");
    // A count before the sign whose box ends 0.8 inside the sign's spot
    // (86.6 to 99.6), and one ending 3 inside it, its "x" 3 from the sign.
    pdf.texte(76.84, 200, 10, 0, "2x");
    cote_signee(pdf, 100, 200, "40");
    pdf.texte(359.04, 200, 10, 0, "2x");
    cote_signee(pdf, 380, 200, "50");
    // A centre line crossing the spot beside the sign, one dash whole inside it.
    cote_signee(pdf, 400, 400, "60");
    // A drawn sign before a fit whose written deviation contradicts it.
    pdf.texte(280, 300, 10, 0, "10");
    pdf.texte(295, 300, 10, 0, "H7");
    pdf.texte(310, 300, 10, 0, "+0.018");
    pdf.operateurs(diametre_trace(275.5, 303.6, 3.0));
    pdf.operateurs("q 0.5 w 0 G 388 370 m 388 393 l 388 399 m 388 405 l 388 408 m 388 440 l S Q\n");
    for (int i = 0; i < 6; ++i) pdf.texte(60 + 80.0 * i, 100, 8, 0, "NOTE" + std::to_string(i));
    job = charger_plan(service, pdf);
    ASSERT_FALSE(job.empty());
  }

  json lire(double x, double y) { return lire_clic(service, job, x, y); }

  ServiceDeTest service;
  std::string job;
};

TEST_F(SigneTrace, ADrawnSignComesBackAsASuggestionOnly) {
  const json trace = lire(105, H - 703);
  EXPECT_EQ(trace["label"], "20 ±0.1") << "the rules' proposal stays as the text gives it";
  EXPECT_EQ(trace["nominal"], 20);
  ASSERT_TRUE(trace.contains("suggestion")) << trace.dump();
  const json& s = trace["suggestion"];
  // What the rules read when the sign is written as a character.
  const json ecrit = lire(108, H - 603);
  for (const char* membre : {"label", "nominal", "mini", "maxi"})
    EXPECT_EQ(s[membre], ecrit[membre]) << membre;
  EXPECT_EQ(s["label"], "Ø20 ±0.1");
  EXPECT_EQ(s["mini"], 19.9);
  EXPECT_EQ(s["regle"], "signe_trace");
  EXPECT_NE(s["raison"]["fr"].get<std::string>().find("traits du dessin"), std::string::npos);
  EXPECT_NE(s["raison"]["en"].get<std::string>().find("strokes"), std::string::npos);

  const json carre = lire(105, H - 403);
  EXPECT_EQ(carre["label"], "12 ±0.1");
  ASSERT_TRUE(carre.contains("suggestion")) << carre.dump();
  EXPECT_EQ(carre["suggestion"]["label"], "□12 ±0.1");

  const json ligne_de_cote = lire(285, H - 503);
  EXPECT_EQ(ligne_de_cote["label"], "30 ±0.2");
  ASSERT_TRUE(ligne_de_cote.contains("suggestion")) << "a dimension line below is no frame";
  EXPECT_EQ(ligne_de_cote["suggestion"]["label"], "Ø30 ±0.2");
}

TEST_F(SigneTrace, AWordBeforeTheSpotOrADashInItLeavesTheSignReadable) {
  const struct {
    double x, y;
    const char* label;
    const char* suggestion;  // nullptr: no sign read
    const char* pourquoi;
  } cas[] = {
      {105, H - 203, "40 ±0.1", "Ø40 ±0.1", "a count ending just inside the spot holds no sign"},
      {385, H - 203, "50 ±0.1", nullptr, "a count reaching further in stands where a sign would"},
      {405, H - 403, "60 ±0.1", "Ø60 ±0.1",
       "a centre line's dash beside the sign is no shape of it"},
  };
  for (const auto& c : cas) {
    const json r = lire(c.x, c.y);
    EXPECT_EQ(r["label"], c.label) << c.pourquoi << ": " << r.dump();
    const bool signe = signe_lu(r);
    ASSERT_EQ(signe, c.suggestion != nullptr) << c.pourquoi << ": " << r.dump();
    if (c.suggestion) {
      EXPECT_EQ(r["suggestion"]["label"], c.suggestion) << c.pourquoi;
    }
  }
}

TEST_F(SigneTrace, TheRuleThatSuggestsForTheSignedReadingKeepsItsName) {
  const json lu = lire(285, H - 303);
  ASSERT_TRUE(signe_lu(lu)) << lu.dump();
  const json& s = lu["suggestion"];
  EXPECT_EQ(s["regle"], "ecarts_contredits") << "the interface offers nothing to take";
  EXPECT_EQ(s["label"], "Ø10 H7 +0.018");
  EXPECT_EQ(s["mini"], "");
  EXPECT_EQ(s["maxi"], "");
  const std::string raison = s["raison"]["en"];
  EXPECT_EQ(raison.rfind("Sign Ø read from the drawing's strokes", 0), 0u) << raison;
}

TEST_F(SigneTrace, NothingForAWrittenSignAnArrowOrAFramesValue) {
  struct Cas {
    double x, y;
    const char* label;
    const char* pourquoi;
  } cas[] = {
      {108, H - 603, "Ø20 ±0.1", "the sign is written: nothing to add"},
      {105, H - 503, "20 ±0.1", "a leader's arrow is not a sign"},
      {105, H - 303, "25 ±0.1", "a circle without its stroke is no diameter sign"},
      {288, H - 703, nullptr, "a frame drawn as lines: its value is no dimension"},
      {288, H - 603, nullptr, "a frame drawn as one box"},
  };
  for (const Cas& c : cas) {
    const json r = lire(c.x, c.y);
    ASSERT_FALSE(r.is_null()) << c.pourquoi;
    if (c.label) {
      EXPECT_EQ(r["label"], c.label) << c.pourquoi;
    }
    EXPECT_FALSE(signe_lu(r)) << c.pourquoi << ": " << r.dump();
  }
}

TEST_F(SigneTrace, ARectangleReadsTheSignToo) {
  auto r =
      service.poster_json("/api/lire", {{"job_id", job}, {"rect", {98, H - 712, 150, H - 696}}});
  ASSERT_TRUE(r);
  const json lu = corps_json(r);
  EXPECT_EQ(lu["label"], "20 ±0.1");
  ASSERT_TRUE(lu.contains("suggestion")) << lu.dump();
  EXPECT_EQ(lu["suggestion"]["label"], "Ø20 ±0.1");
}

// Every native token starting with a digit clicked on page 0 of a corpus
// drawing: how many clicks read a dimension, and the readings that gain a drawn
// sign, label -> the suggestion's label. Empty when the corpus is absent.
struct SignesLus {
  int cotes = 0;
  std::map<std::string, std::string> signes;
};

SignesLus lire_les_cotes(const std::string& nom) {
  SignesLus lus;
  const auto chemin = dessin_du_corpus(nom);
  if (chemin.empty()) return lus;
  ServiceDeTest service;
  auto charge = service.charger(lire_tout(chemin), nom);
  EXPECT_TRUE(charge);
  if (!charge) return lus;
  EXPECT_EQ(charge->status, 200);
  const json page = corps_json(charge);
  for (const json& mot : page["pages"][0]["words"]) {
    const std::string texte = mot["text"];
    if (texte.empty() || texte[0] < '0' || texte[0] > '9') continue;
    const auto& b = mot["bbox"];
    auto r =
        service.poster_json("/api/lire", {{"job_id", page["job_id"]},
                                          {"x", (b[0].get<double>() + b[2].get<double>()) / 2},
                                          {"y", (b[1].get<double>() + b[3].get<double>()) / 2}});
    EXPECT_TRUE(r);
    if (!r) continue;
    const json lu = corps_json(r);
    if (lu["vide"] == true) continue;
    ++lus.cotes;
    if (signe_lu(lu)) lus.signes[lu["label"]] = lu["suggestion"]["label"];
  }
  return lus;
}

std::map<std::string, std::string> signes_du_dessin(const std::string& nom) {
  return lire_les_cotes(nom).signes;
}

// The corpus drawing whose diameter signs are drawn as strokes: each native
// dimension clicked, the signs found where the page image shows them (looked
// at on renders of the page), none before the frames' values or elsewhere.
TEST(SigneTraceCorpus, MotorPulleyDiameterSigns) {
  if (dessin_du_corpus("odri-motor-pulley-a4-h7.pdf").empty()) GTEST_SKIP() << "corpus absent";
  const SignesLus lus = lire_les_cotes("odri-motor-pulley-a4-h7.pdf");
  EXPECT_GT(lus.cotes, 6);
  const std::map<std::string, std::string> attendus = {
      {"4 H7", "Ø4 H7"}, {"9,14 ±0,02", "Ø9,14 ±0,02"}, {"7,14 ±0,02", "Ø7,14 ±0,02"}};
  EXPECT_EQ(lus.signes, attendus);
}

// The same drawings turned with their text: a frame of angle `angle` (degrees,
// counter-clockwise) whose origin is a text's baseline start, in PDF user space.
struct Tourne {
  double ox, oy, angle;
  std::array<double, 2> pt(double le_long, double en_haut) const {
    const double r = angle * 3.14159265358979 / 180.0;
    return {ox + le_long * std::cos(r) - en_haut * std::sin(r),
            oy + le_long * std::sin(r) + en_haut * std::cos(r)};
  }
  std::string m(double le_long, double en_haut, const char* op) const {
    const auto p = pt(le_long, en_haut);
    return n(p[0]) + " " + n(p[1]) + " " + op + " ";
  }
  // The display point of (le_long, en_haut) on the page of height H.
  std::pair<double, double> clic(double le_long, double en_haut) const {
    const auto p = pt(le_long, en_haut);
    return {p[0], H - p[1]};
  }
};

// A diameter sign 4.5 before the text and 3.6 up, its stroke rising along the text.
std::string diametre_tourne(const Tourne& t) {
  const double d = 1.2 * 3.0 * 0.7071;
  const auto c = t.pt(-4.5, 3.6);
  return cercle(c[0], c[1], 3.0) + "q 0.5 w 0 G " + t.m(-4.5 - d, 3.6 - d, "m") +
         t.m(-4.5 + d, 3.6 + d, "l") + "S Q\n";
}

std::string segment(const Tourne& t, double s0, double p0, double s1, double p1) {
  return "q 0.5 w 0 G " + t.m(s0, p0, "m") + t.m(s1, p1, "l") + "S Q\n";
}

class SigneTraceTourne : public ::testing::TestWithParam<double> {
 protected:
  void SetUp() override {
    const double angle = GetParam();
    PdfFixture pdf;
    pdf.page(595, H);
    const auto texte = [&](const Tourne& t, double le_long, const std::string& mot) {
      const auto p = t.pt(le_long, 0);
      pdf.texte(p[0], p[1], 10, angle, mot);
    };
    // Each case on its own spot of the page, far from the others.
    signe = {150, 300, angle};
    texte(signe, 0, "20");
    texte(signe, 15, "±0.1");
    pdf.operateurs(diametre_tourne(signe));
    ecrit = {300, 300, angle};
    texte(ecrit, 0, "Ø20");
    texte(ecrit, 22, "±0.1");
    fleche = {450, 300, angle};
    texte(fleche, 0, "20");
    texte(fleche, 15, "±0.1");
    pdf.operateurs(segment(fleche, -60, 3.5, -4, 3.5));
    pdf.operateurs("q 0 g " + fleche.m(-5, 2, "m") + fleche.m(-1, 3.5, "l") + fleche.m(-5, 5, "l") +
                   "f Q\n");
    trou = {150, 550, angle};
    texte(trou, 0, "25");
    texte(trou, 15, "±0.1");
    const auto c = trou.pt(-4.5, 3.6);
    pdf.operateurs(cercle(c[0], c[1], 3.0));
    cadre = {300, 550, angle};
    pdf.operateurs(diametre_tourne(cadre));
    texte(cadre, 0, "0.02");
    texte(cadre, 27, "A");
    pdf.operateurs(segment(cadre, -30, 11, 40, 11) + segment(cadre, -30, -3, 40, -3) +
                   segment(cadre, 24, -3, 24, 11));
    // A centre line crossing the spot across the text, one dash whole inside it.
    tiret = {450, 550, angle};
    texte(tiret, 0, "20");
    texte(tiret, 15, "±0.1");
    pdf.operateurs(diametre_tourne(tiret));
    pdf.operateurs(segment(tiret, -12, -20, -12, -4) + segment(tiret, -12, 0, -12, 5) +
                   segment(tiret, -12, 8, -12, 20));
    for (int i = 0; i < 6; ++i) pdf.texte(60 + 80.0 * i, 100, 8, 0, "NOTE" + std::to_string(i));
    job = charger_plan(service, pdf);
    ASSERT_FALSE(job.empty());
  }

  // The reading of a click on the text, 5 along and 3.5 up from its origin.
  json lire(const Tourne& t) {
    const auto [x, y] = t.clic(5, 3.5);
    return lire_clic(service, job, x, y);
  }

  ServiceDeTest service;
  std::string job;
  Tourne signe{}, ecrit{}, fleche{}, trou{}, cadre{}, tiret{};
};

TEST_P(SigneTraceTourne, TheSignIsReadAlongTheText) {
  const struct {
    const Tourne& ou;
    const char* pourquoi;
  } cas[] = {
      {signe, "the sign alone in its spot"},
      {tiret, "a centre line's dash beside the sign is no shape of it"},
  };
  for (const auto& c : cas) {
    const json trace = lire(c.ou);
    EXPECT_EQ(trace["label"], "20 ±0.1") << c.pourquoi << ": " << trace.dump();
    ASSERT_TRUE(trace.contains("suggestion")) << c.pourquoi << ": " << trace.dump();
    EXPECT_EQ(trace["suggestion"]["regle"], "signe_trace") << c.pourquoi;
    EXPECT_EQ(trace["suggestion"]["label"], "Ø20 ±0.1") << c.pourquoi;
    EXPECT_EQ(trace["suggestion"]["mini"], 19.9) << c.pourquoi;
  }
}

TEST_P(SigneTraceTourne, NothingForAWrittenSignAnArrowACircleOrAFrame) {
  const struct {
    const Tourne& ou;
    const char* label;
    const char* pourquoi;
  } cas[] = {
      {ecrit, "Ø20 ±0.1", "the sign is written: nothing to add"},
      {fleche, "20 ±0.1", "a leader's arrow is not a sign"},
      {trou, "25 ±0.1", "a circle without its stroke is no diameter sign"},
      {cadre, nullptr, "a frame's value is no dimension"},
  };
  for (const auto& c : cas) {
    const json r = lire(c.ou);
    ASSERT_FALSE(r.is_null()) << c.pourquoi;
    if (c.label) {
      EXPECT_EQ(r["label"], c.label) << c.pourquoi << ": " << r.dump();
    }
    EXPECT_FALSE(signe_lu(r)) << c.pourquoi << ": " << r.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, SigneTraceTourne, ::testing::Values(90.0, -90.0, 45.0, -30.0),
                         [](const ::testing::TestParamInfo<double>& parametre) {
                           const int a = static_cast<int>(parametre.param);
                           return a < 0 ? "moins" + std::to_string(-a) : std::to_string(a);
                         });

// The BCN3D drawings' signs drawn before a vertical ("Ø6,10", "Ø2") and a
// slanted dimension ("Ø7,50", "Ø7", "Ø6,10*"), beside the upright "Ø6,20":
// each looked at on a crop of the page render.
TEST(SigneTraceCorpus, BcnSignsBeforeVerticalAndSlantedText) {
  if (dessin_du_corpus("bcn3d-hot-block-a4-portrait.pdf").empty()) GTEST_SKIP() << "corpus absent";
  const std::map<std::string, std::string> bloc = {{"2", "Ø2"}, {"6,10", "Ø6,10"}};
  EXPECT_EQ(signes_du_dessin("bcn3d-hot-block-a4-portrait.pdf"), bloc);
  const std::map<std::string, std::string> bride = {
      {"6,10*", "Ø6,10*"}, {"6,20", "Ø6,20"}, {"7", "Ø7"}, {"7,50", "Ø7,50"}};
  EXPECT_EQ(signes_du_dessin("bcn3d-extruder-clamp-a3.pdf"), bride);
}

// Signs the page renders show beside a centre line's dash (the drive shaft's
// vertical "Ø21") and after a count whose box ends inside the sign's spot
// ("2x Ø 3.40 贯穿"), with the other signs of both drawings.
TEST(SigneTraceCorpus, SignsBesideACentreLineOrAfterACount) {
  if (dessin_du_corpus("openamr-drive-shaft-a3-fits.pdf").empty()) GTEST_SKIP() << "corpus absent";
  const std::map<std::string, std::string> arbre = {
      {"10*", "Ø10*"},
      {"16", "Ø16"},
      {"21", "Ø21"},
      {"10 H7 +0,018", "Ø10 H7 +0,018"},
      {"25 js6 +0,007/-0,007", "Ø25 js6 +0,007/-0,007"},
      {"30 h7 -0,02", "Ø30 h7 -0,02"}};
  EXPECT_EQ(signes_du_dessin("openamr-drive-shaft-a3-fits.pdf"), arbre);
  const std::map<std::string, std::string> bras = {{"3.40 贯穿", "Ø3.40 贯穿"},
                                                   {"6.40 X 90°", "Ø6.40 X 90°"}};
  EXPECT_EQ(signes_du_dessin("openeai-jxs0203-a4-gb-grid.pdf"), bras);
}

// The corpus's other drawings whose diameter signs are drawn as strokes, upright,
// vertical and slanted, each sign looked at on a crop of the page render (the
// fits keep their rule's values); and a drawing that writes its signs as
// characters ("⌀6.6", "⌀1.8"), where no drawn sign is read.
// The pneufit's "7,90" has a drawn sign too, but its "H9 +0,036/0" stands a
// full line above it, outside the assembly: that reading carries a warning and
// its limits are left to enter, so no suggestion completes it.
TEST(SigneTraceCorpus, TheOtherDrawingsWithDrawnSigns) {
  if (dessin_du_corpus("bcn3d-heatsink-a4-fits.pdf").empty()) GTEST_SKIP() << "corpus absent";
  const struct {
    const char* dessin;
    std::map<std::string, std::string> signes;
  } cas[] = {
      {"bcn3d-heatsink-a4-fits.pdf",
       {{"3,40", "Ø3,40"},
        {"3,10", "Ø3,10"},
        {"6,50 +0,1/0", "Ø6,50 +0,1/0"},
        {"9,50", "Ø9,50"},
        {"10,50", "Ø10,50"},
        {"12", "Ø12"},
        {"13,50 H8 +0,027/0", "Ø13,50 H8 +0,027/0"},
        {"14,30", "Ø14,30"},
        {"16", "Ø16"},
        {"20,25", "Ø20,25"},
        {"25", "Ø25"}}},
      {"bcn3d-pneufit-a4-fits.pdf",
       {{"13", "Ø13"},
        {"14", "Ø14"},
        {"13,30 h8 0/-0,027", "Ø13,30 h8 0/-0,027"},
        {"13,50 h7 0/-0,018", "Ø13,50 h7 0/-0,018"},
        {"13,60 k8 +0,027/0", "Ø13,60 k8 +0,027/0"}}},
      {"odri-center-pulley-a4-gdt.pdf",
       {{"1,20", "Ø1,20"},
        {"3,99 -0,02", "Ø3,99 -0,02"},
        {"5,50", "Ø5,50"},
        {"7,14 ±0,02", "Ø7,14 ±0,02"},
        {"9,14 ±0,02", "Ø9,14 ±0,02"}}},
      {"odri-shaft-a4-inch.pdf", {{"0,157 -0,001", "Ø0,157 -0,001"}}},
      {"fw-battery-a2-grid.pdf", {}},
  };
  for (const auto& c : cas) EXPECT_EQ(signes_du_dessin(c.dessin), c.signes) << c.dessin;
}

}  // namespace
}  // namespace dorvane::test
