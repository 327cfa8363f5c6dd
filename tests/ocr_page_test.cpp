// The page OCR over a fake engine: which pass reads what, how the readings are
// mapped back to the display frame and merged, progress and failures, and the
// passes running at once giving what one-after-the-other passes give.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "commun/erreurs.hpp"
#include "ocr/ocr_page.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace dorvane::ocr {
namespace {

using namespace std::chrono_literals;

// A 100 x 50 pt page (360 x 180 px at zoom 3.6) with a black mark in its
// top-left corner, so that the fake engine can tell the passes apart.
constexpr int LARG = 360, HAUT = 180;

std::filesystem::path page_marquee(const test::DossierTemporaire& dossier) {
  test::PdfFixture pdf;
  pdf.page(100, 50).rectangle(0, 45, 5, 50);
  return pdf.ecrire(dossier.chemin() / "plan.pdf");
}

bool noir(const Image& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * image.largeur + x) * static_cast<std::size_t>(image.canaux)] < 128;
}

// The pass a turned raster comes from, by where the corner mark went.
int passe_de(const Image& image) {
  if (image.largeur == LARG) return noir(image, 2, 2) ? 0 : 180;
  return noir(image, 2, image.hauteur - 3) ? 90 : 270;
}

LigneTsv ligne(int l, int t, int w, int h, double conf, std::string text) {
  return {l, t, w, h, conf, std::move(text)};
}

// Answers each pass with its table after the pass's delay, so passes can be
// made to finish in any order; remembers the options it was given.
class MoteurFactice : public MoteurOcr {
 public:
  std::map<int, std::vector<LigneTsv>> tables;
  std::map<int, std::chrono::milliseconds> attentes;
  std::map<int, std::string> echecs;  // pass -> message thrown
  mutable std::mutex verrou;
  mutable std::vector<std::string> options_recues;
  mutable std::vector<int> canaux_recus;

  std::vector<LigneTsv> table_mots(Image image, const std::string& options) const override {
    const int passe = passe_de(image);
    {
      std::lock_guard v(verrou);
      options_recues.push_back(options);
      canaux_recus.push_back(image.canaux);
    }
    if (auto a = attentes.find(passe); a != attentes.end()) std::this_thread::sleep_for(a->second);
    if (auto e = echecs.find(passe); e != echecs.end()) {
      if (e->second.starts_with("autre")) throw std::logic_error(e->second);
      throw std::runtime_error(e->second);
    }
    auto t = tables.find(passe);
    return t == tables.end() ? std::vector<LigneTsv>{} : t->second;
  }
  std::string boites_caracteres(Image, const std::string&) const override { return ""; }
};

struct Lecture {
  std::vector<Jeton> jetons;
  std::vector<std::pair<int, int>> avances;
};

Lecture lire(const MoteurOcr& moteur) {
  test::DossierTemporaire dossier;
  Plan plan(page_marquee(dossier).string());
  Lecture l;
  l.jetons = extract_words_ocr_detail(plan, 0, moteur, [&](int k, int n) { l.avances.emplace_back(k, n); });
  return l;
}

TEST(PageOcr, PassesMappedBackWithTheirReadingAngle) {
  MoteurFactice moteur;
  // Display box x 36..72 px, y 36..54 px (10..20 x 10..15 pt), as each pass
  // sees it in its turned raster.
  moteur.tables[0] = {ligne(36, 36, 36, 18, 90, "12.5")};
  moteur.tables[90] = {ligne(100, LARG - 1 - 300, 18, 36, 90, "48.2")};   // x 263..299 px
  moteur.tables[270] = {ligne(HAUT - 1 - 150, 200, 18, 36, 90, "36.4")};  // y 200..236? see below
  const Lecture l = lire(moteur);
  ASSERT_EQ(l.jetons.size(), 3u);
  std::map<std::string, Jeton> par_texte;
  for (const Jeton& j : l.jetons) par_texte[j.text] = j;
  EXPECT_EQ(par_texte["12.5"].a, 0.0);
  EXPECT_EQ(par_texte["12.5"].bbox, (std::array<double, 4>{10, 10, 20, 15}));
  // Pass 90 (a quarter turn counter-clockwise) reads text written top to bottom.
  EXPECT_EQ(par_texte["48.2"].a, -90.0);
  // Rows 100..118, columns 59..95 of the turned raster, mapped with (larg - 1 - yr, xr).
  const std::array<double, 4> attendu{264 / 3.6, 100 / 3.6, 300 / 3.6, 118 / 3.6};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(par_texte["48.2"].bbox[i], attendu[i], 0.006);
  // Pass 270 (clockwise) reads text written bottom to top: (yr, haut - 1 - xr).
  EXPECT_EQ(par_texte["36.4"].a, 90.0);
  const Jeton& j = par_texte["36.4"];
  EXPECT_NEAR(j.bbox[0], 200 / 3.6, 0.006);
  EXPECT_NEAR(j.bbox[1], 150 / 3.6 - 18 / 3.6, 0.006);
  EXPECT_NEAR(j.bbox[2], 236 / 3.6, 0.006);
  EXPECT_NEAR(j.bbox[3], 150 / 3.6, 0.006);
  EXPECT_EQ(l.avances, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
  for (const std::string& o : moteur.options_recues) EXPECT_EQ(o, "--psm 11");
  for (int c : moteur.canaux_recus) EXPECT_EQ(c, 1) << "the engine is given grey rasters";
}

TEST(PageOcr, AColouredPageIsReadInColour) {
  test::DossierTemporaire dossier;
  test::PdfFixture pdf;
  pdf.page(100, 50).rectangle(0, 45, 5, 50).operateurs("1 0 0 rg 50 10 20 20 re f\n");
  Plan plan(pdf.ecrire(dossier.chemin() / "couleur.pdf").string());
  MoteurFactice moteur;
  extract_words_ocr_detail(plan, 0, moteur, {});
  EXPECT_EQ(moteur.canaux_recus, (std::vector<int>{3, 3, 3}))
      << "the engine binarises colour channel by channel: a grey copy would read differently";
}

// Records the raster each pass is given, as the real engine would see it.
class MoteurPartage : public MoteurOcr {
 public:
  mutable std::mutex verrou;
  mutable std::map<int, const std::uint8_t*> pixels_par_angle;
  mutable int copies = 0;

  std::vector<LigneTsv> table_mots(Image, const std::string&) const override {
    std::lock_guard v(verrou);
    ++copies;
    return {};
  }
  std::vector<LigneTsv> table_mots_tournee(const Image& page, int degres,
                                           const std::string&) const override {
    std::lock_guard v(verrou);
    pixels_par_angle[degres] = page.pixels.data();
    return {};
  }
  std::string boites_caracteres(Image, const std::string&) const override { return ""; }
};

TEST(PageOcr, ThePassesShareOnePageRaster) {
  // A colour A1 sheet is 50 Mpx at the reading zoom: a turned copy per pass
  // would triple the page OCR's memory.
  MoteurPartage moteur;
  lire(moteur);
  EXPECT_EQ(moteur.copies, 0) << "no pass is handed a raster of its own";
  ASSERT_EQ(moteur.pixels_par_angle.size(), 3u);
  EXPECT_EQ(moteur.pixels_par_angle[0], moteur.pixels_par_angle[90]);
  EXPECT_EQ(moteur.pixels_par_angle[0], moteur.pixels_par_angle[270]);
}

TEST(PageOcr, MergeTable) {
  struct Cas {
    const char* raison;
    std::vector<LigneTsv> passe0, passe90;
    std::vector<std::string> textes;  // kept, in id order
  };
  // The same display place (10..20 x 10..15 pt) in the 0 and the 90 rasters.
  auto p0 = [](double conf, std::string t) { return ligne(36, 36, 36, 18, conf, std::move(t)); };
  auto p90 = [](double conf, std::string t) { return ligne(36, LARG - 1 - 72, 18, 36, conf, std::move(t)); };
  const std::vector<Cas> cas = {
      {"12.5 (80 + 25) beats the letter I (90 - 20)", {p0(80, "12.5")}, {p90(90, "I")}, {"12.5"}},
      {"the letter alone at its place is kept", {}, {p90(90, "I")}, {"I"}},
      {"equal scores: the earlier pass wins", {p0(70, "AB")}, {p90(70, "CD")}, {"AB"}},
      {"confidence 34 dropped, 35 kept", {p0(34, "AB")}, {p90(35, "CD")}, {"CD"}},
      {"confidence truncated toward zero: 34.9 is 34", {p0(34.9, "AB")}, {}, {}},
      {"blank rows ignored whatever their confidence", {p0(99, "  "), p0(99, "")}, {}, {}},
      {"unreadable confidence counts as -1", {p0(-1, "AB")}, {}, {}},
      {"Ø and ± add relevance", {p0(60, "Ø")}, {p90(50, "AB")}, {"Ø"}},
  };
  for (const Cas& c : cas) {
    MoteurFactice moteur;
    moteur.tables[0] = c.passe0;
    moteur.tables[90] = c.passe90;
    std::vector<std::string> textes;
    for (const Jeton& j : lire(moteur).jetons) textes.push_back(j.text);
    EXPECT_EQ(textes, c.textes) << c.raison;
  }
}

TEST(PageOcr, TokensNumberedByDecreasingRelevance) {
  MoteurFactice moteur;
  moteur.tables[0] = {ligne(0, 100, 20, 10, 50, "AB"), ligne(100, 100, 20, 10, 60, "7"),
                      ligne(200, 100, 20, 10, 40, "25")};
  std::vector<std::pair<std::string, long long>> vus;
  for (const Jeton& j : lire(moteur).jetons) vus.emplace_back(j.text, *j.id);
  // 7: 60 + 25 - 20 = 65 and 25: 40 + 25 = 65 keep their row order; AB: 50.
  EXPECT_EQ(vus, (std::vector<std::pair<std::string, long long>>{{"7", 0}, {"25", 1}, {"AB", 2}}));
}

// Passes answering in a scrambled order give exactly what passes run one after
// the other give, progress included.
TEST(PageOcr, ScrambledAnswersGiveTheSequentialResult) {
  MoteurFactice moteur;
  moteur.tables[0] = {ligne(36, 36, 36, 18, 70, "AB"), ligne(150, 100, 40, 20, 88, "Ø8")};
  moteur.tables[90] = {ligne(36, LARG - 1 - 72, 18, 36, 70, "CD"), ligne(10, 10, 20, 40, 90, "5.5")};
  moteur.tables[270] = {ligne(36, 36, 18, 36, 70, "EF"), ligne(100, 200, 20, 40, 91, "6")};
  moteur.attentes = {{0, 300ms}, {90, 150ms}, {270, 0ms}};
  const Lecture en_parallele = lire(moteur);

  test::DossierTemporaire dossier;
  Plan plan(page_marquee(dossier).string());
  std::vector<DetectionOcr> candidats;
  for (int angle : ANGLES_OCR)
    for (DetectionOcr d : ocr_passe(plan, 0, angle, ZOOM_OCR, moteur, MIN_CONF)) {
      d.angle = detail::sens_passe(angle);
      candidats.push_back(d);
    }
  EXPECT_EQ(en_parallele.jetons, detail::fusionner(candidats));
  EXPECT_EQ(en_parallele.jetons.size(), 5u) << "AB and CD are one place, AB (earlier pass) kept";
  EXPECT_EQ(en_parallele.avances, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST(PageOcr, FailuresTable) {
  struct Cas {
    const char* raison;
    int passe;
    std::string message;
    bool erreur_ocr;
    std::vector<std::pair<int, int>> avances;
  };
  const std::vector<Cas> cas = {
      {"an engine run failing in the second pass", 90, "Tesseract : code 1", true, {{0, 3}, {1, 3}}},
      {"the first pass failing while the others succeed", 0, "tesseract: boom", true, {{0, 3}}},
      {"any other failure goes on unchanged", 270, "autre: disque plein", false,
       {{0, 3}, {1, 3}, {2, 3}}},
  };
  for (const Cas& c : cas) {
    MoteurFactice moteur;
    moteur.echecs[c.passe] = c.message;
    moteur.attentes = {{0, 100ms}};
    test::DossierTemporaire dossier;
    Plan plan(page_marquee(dossier).string());
    std::vector<std::pair<int, int>> avances;
    try {
      extract_words_ocr_detail(plan, 0, moteur, [&](int k, int n) { avances.emplace_back(k, n); });
      ADD_FAILURE() << c.raison << ": no failure";
    } catch (const ErreurOcr& e) {
      EXPECT_TRUE(c.erreur_ocr) << c.raison;
      EXPECT_STREQ(e.what(), MESSAGE_PASSE_ECHOUEE) << c.raison;
    } catch (const std::logic_error& e) {
      EXPECT_FALSE(c.erreur_ocr) << c.raison;
      EXPECT_EQ(e.what(), c.message) << c.raison;
    }
    EXPECT_EQ(avances, c.avances) << c.raison;
  }
}

TEST(PageOcr, EngineMissingFailsBeforeAnyProgress) {
  test::DossierTemporaire dossier;
  Plan plan(page_marquee(dossier).string());
  ParametresOcr parametres;
  parametres.path = "";
  parametres.chemins_usuels = std::vector<std::filesystem::path>{};
  parametres.dossier_temporaire = dossier.chemin();
  int appels = 0;
  try {
    extract_words_ocr_detail(plan, 0, [&](int, int) { ++appels; }, parametres);
    ADD_FAILURE() << "no failure";
  } catch (const ErreurOcr& e) {
    EXPECT_STREQ(e.what(), MESSAGE_MOTEUR_INTROUVABLE);
  }
  EXPECT_EQ(appels, 0);
}

TEST(PageOcr, ScoreAndOverlapTables) {
  using detail::iou;
  using detail::merge_score;
  struct CasScore {
    std::string text;
    int conf;
    double score;
  };
  for (const CasScore& c : std::vector<CasScore>{{"12.5", 80, 105},
                                                 {"I", 90, 70},
                                                 {"Ø", 10, 5},
                                                 {"±0.1", 50, 90},
                                                 {" 7 ", 50, 55},
                                                 {"ABC", 50, 50},
                                                 {"", 50, 30}})
    EXPECT_EQ(merge_score({0, 0, 1, 1, c.text, c.conf, 0}), c.score) << c.text;

  struct CasIou {
    std::array<double, 4> a, b;
    double attendu;
  };
  for (const CasIou& c : std::vector<CasIou>{{{0, 0, 10, 10}, {5, 0, 15, 10}, 0.5},
                                             {{0, 0, 10, 10}, {2, 2, 4, 4}, 1.0},
                                             {{0, 0, 10, 10}, {10, 0, 20, 10}, 0.0},
                                             {{0, 0, 10, 10}, {3, 3, 3, 8}, 0.0}})
    EXPECT_DOUBLE_EQ(iou(c.a, c.b), c.attendu);

  EXPECT_EQ(detail::sens_passe(0), 0.0);
  EXPECT_EQ(detail::sens_passe(270), 90.0);
  EXPECT_EQ(detail::sens_passe(-90), 90.0);
  EXPECT_EQ(detail::sens_passe(90), -90.0);
  EXPECT_EQ(detail::sens_passe(180), 180.0);
  EXPECT_EQ(detail::sens_passe(45), 0.0);
}

}  // namespace
}  // namespace dorvane::ocr
