/*
 * Checks the process-wide store that keeps one progress state per key, and the Segment type that
 * maps fractions of a step onto a slice of the bar. publier writes a state, terminer ends it, and
 * lire and avancement_json read it back. The fixture swaps the store's clock for one the tests
 * advance, so expiry after 600 seconds needs no waiting. States left by one test can still be
 * there for the next, so a new test needs keys that no other test uses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "progression/progression.hpp"

namespace dorvane {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// Every test runs on a clock it moves itself, and uses keys of its own: the
// store is shared by the whole process. The clock only ever moves forward,
// across tests too, as the store's monotonic clock does.
class Progression : public ::testing::Test {
 protected:
  // remplacer_horloge returns the clock it replaces, which TearDown puts back. The lambda needs no
  // capture because instant_ is static, so it does not depend on which fixture object is alive.
  void SetUp() override {
    precedente_ = progression::detail::remplacer_horloge([] { return instant_; });
  }
  void TearDown() override { progression::detail::remplacer_horloge(precedente_); }
  static void avancer(seconds duree) { instant_ += duree; }

  // (pct, plafond, etape) of the key's state; fails the test when there is none.
  static std::tuple<double, double, std::string> triplet(const std::string& cle) {
    std::optional<EtatAvancement> etat = lire(cle);
    EXPECT_TRUE(etat.has_value()) << cle;
    if (!etat) return {};
    return {etat->pct, etat->plafond, etat->etape};
  }

 private:
  // Shared by the tests of the process and never reset: a fresh start for each test would make
  // time run backwards for states already in the store.
  static inline steady_clock::time_point instant_ = steady_clock::time_point{} + seconds(1'000'000);
  progression::detail::Horloge precedente_;
};

using Triplet = std::tuple<double, double, std::string>;

TEST_F(Progression, KeyForm) {
  const struct {
    std::string cle;
    bool valide;
    const char* raison;
  } cas[] = {
      {"abcd1234", true, "8 lowercase hexadecimal digits"},
      {std::string(32, 'f'), true, "32 digits, the longest key"},
      {"0123456789abcdef", true, "every digit and letter of the form"},
      {"ABCD1234", false, "upper case"},
      {"abc123", false, "6 digits"},
      {"abcd123", false, "7 digits"},
      {std::string(33, 'a'), false, "33 digits"},
      {"", false, "empty"},
      {"abcd123g", false, "g is not hexadecimal"},
      {"abcd 1234", false, "space inside"},
      {"abcd1234\n", false, "trailing newline"},
  };
  for (const auto& c : cas) EXPECT_EQ(cle_valide(c.cle), c.valide) << c.raison;
}

TEST_F(Progression, InvalidKeyPublishesNothing) {
  publier("ABCD1234", 50, 60, "texte");
  publier("abc", 50, 60, "texte");
  EXPECT_FALSE(lire("ABCD1234"));
  EXPECT_FALSE(lire("abc"));
  terminer("abc");
  EXPECT_FALSE(lire("abc"));
}

TEST_F(Progression, LimitsOfPctAndCeiling) {
  // 12.25 is exact in binary, so it is a true tie and goes to the even digit, 12.2. 12.35 is
  // stored slightly below its written value, so it is no tie and rounds down to 12.3; rounding the
  // decimal text would give 12.4.
  const struct {
    const char* cle;
    double pct;
    std::optional<double> plafond;
    double pct_attendu, plafond_attendu;
    const char* raison;
  } cas[] = {
      {"a0000001", -5, std::nullopt, 0, 0, "negative pct stored as 0"},
      {"a0000002", 150, std::nullopt, 100, 100, "pct above 100 stored as 100"},
      {"a0000003", 30, 120, 30, 100, "ceiling of 120 stored as 100"},
      {"a0000004", 40, 20, 40, 40, "ceiling below pct raised to pct"},
      {"a0000005", 40, std::nullopt, 40, 40, "absent ceiling is pct"},
      {"a0000006", 12.25, 12.35, 12.2, 12.3, "one decimal, halves to even of the stored value"},
      {"a0000007", 33.333333, 66.666666, 33.3, 66.7, "one decimal"},
  };
  for (const auto& c : cas) {
    publier(c.cle, c.pct, c.plafond, "texte");
    EXPECT_EQ(triplet(c.cle), (Triplet{c.pct_attendu, c.plafond_attendu, "texte"})) << c.raison;
  }
}

TEST_F(Progression, NeverGoesBackwardsUnderOneKey) {
  publier("b0000001", 50, 70, "ocr", 1, 2);
  publier("b0000001", 30, 35, "image", 2, 2);
  EXPECT_EQ(lire("b0000001"), (EtatAvancement{50, 50, "image", 2, 2}))
      << "pct kept, ceiling raised to it, stage and labels from the second publication";

  publier("b0000002", 50, 70, "ocr", 1, 2);
  publier("b0000002", 30, 80, "image");
  EXPECT_EQ(lire("b0000002"), (EtatAvancement{50, 80, "image", std::nullopt, std::nullopt}))
      << "a ceiling above the kept pct stays; absent labels replace the old ones";
}

TEST_F(Progression, AfterTheEndEveryPublicationShowsTheEnd) {
  publier("c0000001", 60, 95, "excel");
  terminer("c0000001");
  EXPECT_EQ(lire("c0000001"), (EtatAvancement{100, 100, "fin", std::nullopt, std::nullopt}));
  // A finished key is not started afresh: 4 cannot lower the 100, the ceiling of 8 is raised to
  // it, and only the stage changes.
  publier("c0000001", 4, 8, "reception");
  EXPECT_EQ(triplet("c0000001"), (Triplet{100, 100, "reception"}));
}

TEST_F(Progression, LifetimeCountsFromTheLastPublication) {
  // Taking this publication as 0 s, the next one is at 400 s and d0000002 arrives at 800 s. By
  // then d0000001 counts as 400 s old, not 800, so the publication of d0000002 does not remove it.
  publier("d0000001", 10, 20, "texte");
  avancer(seconds(400));
  publier("d0000001", 20, 30, "texte");
  avancer(seconds(400));
  publier("d0000002", 1);
  EXPECT_TRUE(lire("d0000001")) << "400 s after its last publication, the state lives";

  // At 1001 s, d0000001 is 601 s old and d0000002 201 s. Expiry is applied by the next
  // publication, not by lire or avancement_json.
  avancer(seconds(201));
  EXPECT_TRUE(lire("d0000001")) << "601 s old but nothing published since: still readable";
  EXPECT_EQ(avancement_json("d0000001")->dump(),
            R"({"pct":20.0,"plafond":30.0,"etape":"texte","page":null,"pages":null})");

  publier("d0000003", 1);
  EXPECT_FALSE(lire("d0000001")) << "gone after the next publication under any key";
  EXPECT_TRUE(lire("d0000002")) << "201 s old: kept";
  EXPECT_TRUE(lire("d0000003"));
}

TEST_F(Progression, KeyCountIsCappedOldestPublicationFirst) {
  avancer(seconds(601));
  publier("e0000000", 30, 40, "texte");  // every earlier test's key expires here
  // With e0000000 this fills the store to exactly CLES_MAX keys, so nothing is evicted yet. The
  // clock stands still meanwhile, so the order of eviction has to come from the order of
  // publication and not from the time alone.
  for (size_t i = 1; i < progression::detail::CLES_MAX; ++i) {
    char cle[16];
    std::snprintf(cle, sizeof cle, "e1%06zx", i);
    publier(cle, 1);
  }
  publier("e0000000", 35, 40, "texte");  // now the latest publication, not the oldest
  EXPECT_TRUE(lire("e1000001"));
  publier("e2000000", 1);
  EXPECT_FALSE(lire("e1000001")) << "the key published longest ago makes room";
  EXPECT_TRUE(lire("e1000002"));
  ASSERT_TRUE(lire("e0000000")) << "a republished key counts from its last publication";
  EXPECT_EQ(lire("e0000000")->pct, 35);

  avancer(seconds(601));
  publier("e3000000", 1);
  for (const char* cle : {"e0000000", "e1000002", "e2000000"}) EXPECT_FALSE(lire(cle)) << cle;
  EXPECT_TRUE(lire("e3000000"));
}

// The limit is strict: a state goes only when its age is above 600 s.
TEST_F(Progression, ExactlySixHundredSecondsIsNotExpired) {
  publier("d0000010", 10);
  avancer(seconds(600));
  publier("d0000011", 1);
  EXPECT_TRUE(lire("d0000010"));
}

TEST_F(Progression, PollingAnswer) {
  EXPECT_FALSE(avancement_json("ABCD1234")) << "invalid key: the route answers 400";
  EXPECT_EQ(MESSAGE_CLE_INVALIDE, "Clé invalide.");
  EXPECT_EQ(avancement_json("e0000001")->dump(), R"({"pct":null})");
  publier("e0000002", 57.5, 75.5, "image", 2, 2);
  EXPECT_EQ(avancement_json("e0000002")->dump(),
            R"({"pct":57.5,"plafond":75.5,"etape":"image","page":2,"pages":2})");
}

TEST_F(Progression, SegmentPositions) {
  // A fraction f lands at start + f x width: 10 + 40 x 0.75 gives the ceiling of 40.
  Segment segment("f0000001", 10, 50);
  segment.etape("ocr", 0.0, 0.75);
  EXPECT_EQ(triplet("f0000001"), (Triplet{10, 40, "ocr"}));

  Segment("f0000002", 10, 50).etape("zones", -0.5, 1.5);
  EXPECT_EQ(triplet("f0000002"), (Triplet{10, 50, "zones"})) << "fractions limited to 0..1";

  // sous(0.5, 1) narrows 20..60 to 40..60, and the step then starts halfway through that slice, at
  // 50.
  Segment("f0000003", 20, 60, 3, 4).sous(0.5, 1).etape("image", 0.5, 1);
  EXPECT_EQ(lire("f0000003"), (EtatAvancement{50, 60, "image", 3, 4}))
      << "a sub-slice keeps the key and the labels";
}

// One page p (from 1) of n owns the bar from 8 + 90 (p - 1) / n to 8 + 90 p / n.
Segment segment_de_page(const std::string& cle, int p, int n) {
  // 90.0 forces floating division: page 2 of 4 starts at 8 + 22.5 = 30.5, where integers would
  // give 30.
  return Segment(cle, 8 + 90.0 * (p - 1) / n, 8 + 90.0 * p / n, p, n);
}

struct Etape {
  const char* code;
  double de, a;
};

// Reads the state back after each step. A step without a state adds nothing, so the vector comes
// out shorter and the caller's comparison fails.
std::vector<Triplet> publications(const std::string& cle, const Segment& segment,
                                  const std::vector<Etape>& etapes) {
  std::vector<Triplet> vu;
  for (const Etape& e : etapes) {
    segment.etape(e.code, e.de, e.a);
    std::optional<EtatAvancement> etat = lire(cle);
    if (etat) vu.emplace_back(etat->pct, etat->plafond, etat->etape);
  }
  return vu;
}

// Steps need not touch: on a single page, texte stops at a ceiling of 15.2 and image starts at 17.
const std::vector<Etape> SANS_OCR = {{"texte", 0, 0.08}, {"image", 0.1, 0.5}, {"zones", 0.5, 1}};

TEST_F(Progression, OnePagePlanWithoutOcr) {
  const std::string cle = "0a0a0a0a01";
  publier(cle, 4, 8, "reception");
  std::vector<Triplet> vu = {triplet(cle)};
  for (const Triplet& t : publications(cle, segment_de_page(cle, 1, 1), SANS_OCR)) vu.push_back(t);
  terminer(cle);
  vu.push_back(triplet(cle));
  EXPECT_EQ(vu, (std::vector<Triplet>{{4, 8, "reception"},
                                      {8, 15.2, "texte"},
                                      {17, 53, "image"},
                                      {53, 98, "zones"},
                                      {100, 100, "fin"}}));
}

TEST_F(Progression, OnePagePlanReadByOcr) {
  const std::string cle = "0a0a0a0a02";
  std::vector<Etape> etapes = {{"texte", 0, 0.08}};
  // The OCR share from 0.08 to 0.75 is cut into three equal parts; the first ends at 0.08 + 0.67 /
  // 3 = 0.3033, which gives 8 + 27.3 = 35.3.
  for (int k = 0; k < 3; ++k)
    etapes.push_back({"ocr", 0.08 + 0.67 * k / 3, 0.08 + 0.67 * (k + 1) / 3});
  etapes.push_back({"image", 0.75, 0.85});
  etapes.push_back({"zones", 0.85, 1});
  EXPECT_EQ(publications(cle, segment_de_page(cle, 1, 1), etapes),
            (std::vector<Triplet>{{8, 15.2, "texte"},
                                  {15.2, 35.3, "ocr"},
                                  {35.3, 55.4, "ocr"},
                                  {55.4, 75.5, "ocr"},
                                  {75.5, 84.5, "image"},
                                  {84.5, 98, "zones"}}));
}

TEST_F(Progression, SecondPageOfATwoPagePlan) {
  const std::string cle = "0a0a0a0a03";
  EXPECT_EQ(
      publications(cle, segment_de_page(cle, 2, 2), SANS_OCR),
      (std::vector<Triplet>{{53, 56.6, "texte"}, {57.5, 75.5, "image"}, {75.5, 98, "zones"}}));
  EXPECT_EQ(lire(cle)->page, 2);
  EXPECT_EQ(lire(cle)->pages, 2);
}

TEST_F(Progression, ConcurrentPublishersFollowTheLargerPct) {
  const std::string cle = "0a0a0a0a04";
  std::atomic<bool> recul{false};
  std::vector<std::thread> fils;
  for (int f = 0; f < 4; ++f)
    fils.emplace_back([&, f] {
      double dernier = 0;
      for (int i = 0; i <= 100; ++i) {
        // 101 is prime, so each thread publishes every value from 0 to 100 once, in an order that
        // often drops: for f = 0, i = 14 gives 98 and i = 15 gives 4. The 100 expected after the
        // joins has therefore been published whatever the interleaving.
        publier(cle, (i * 7 + f * 13) % 101, std::nullopt, "ocr");
        double pct = lire(cle)->pct;
        if (pct < dernier) recul = true;
        dernier = pct;
      }
    });
  for (auto& fil : fils) fil.join();
  EXPECT_FALSE(recul) << "a reader never sees the progress go back";
  EXPECT_EQ(lire(cle)->pct, 100);
}

}  // namespace
}  // namespace dorvane
