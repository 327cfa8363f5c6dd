// Zone readings with the real engine, on scanned drawings made here: a vector
// page rendered at 300 dpi and laid as the only content of an image page.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commun/erreurs.hpp"
#include "ocr/moteur.hpp"
#include "pdfdoc/plan.hpp"
#include "relecture/decision.hpp"
#include "relecture/lecture_zone.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace dorvane::relecture::detail {
namespace {

namespace fs = std::filesystem;
using test::PdfFixture;
using Boite = std::array<double, 4>;

constexpr double LARGEUR = 300, HAUTEUR = 200;  // points
constexpr double ZOOM_SCAN = 300.0 / 72.0;
constexpr int SEUIL_BAVURE = 190;

// Smears the display-frame box of a raster rendered at ZOOM_SCAN as ink bleeding on
// a poor scan does: blurred (box filter, several passes), then every pixel that
// the blur darkened made black, so that the characters there run into one blot.
void flouter(Image& image, const Boite& boite) {
  const int x0 = static_cast<int>(boite[0] * ZOOM_SCAN),
            x1 = static_cast<int>(boite[2] * ZOOM_SCAN);
  const int y0 = static_cast<int>(boite[1] * ZOOM_SCAN),
            y1 = static_cast<int>(boite[3] * ZOOM_SCAN);
  const int r = 2;
  for (int passe = 0; passe < 3; ++passe) {
    Image copie = image;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < image.canaux; ++c) {
          int somme = 0, n = 0;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
              somme += copie.pixels[static_cast<std::size_t>(
                  ((y + dy) * image.largeur + x + dx) * image.canaux + c)];
              ++n;
            }
          image.pixels[static_cast<std::size_t>((y * image.largeur + x) * image.canaux + c)] =
              static_cast<std::uint8_t>(somme / n);
        }
  }
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < image.canaux; ++c) {
        auto& p =
            image.pixels[static_cast<std::size_t>((y * image.largeur + x) * image.canaux + c)];
        p = p < SEUIL_BAVURE ? 0 : 255;
      }
}

class RelectureMoteur : public ::testing::Test {
 protected:
  void SetUp() override {
    ocr::ParametresOcr parametres = ocr::parametres_ocr();
    parametres.dossier_temporaire = dossier_.chemin();
    try {
      moteur_ = std::make_shared<ocr::MoteurTesseract>(ocr::trouver_tesseract(parametres));
    } catch (const ErreurOcr&) {
      GTEST_SKIP() << "tesseract absent";
    }
  }

  // The vector page `dessin` as a scan; `flou` blurs a box of it (display frame).
  const Plan& scan(const PdfFixture& dessin, std::optional<Boite> flou = std::nullopt) {
    const fs::path vecteur = dessin.ecrire(dossier_.chemin() / "vecteur.pdf");
    Image raster = Plan(vecteur.string()).image(0, ZOOM_SCAN);
    if (flou) flouter(raster, *flou);
    PdfFixture scanne;
    scanne.page(LARGEUR, HAUTEUR).image(0, 0, LARGEUR, HAUTEUR, raster);
    plan_ = std::make_unique<Plan>(scanne.ecrire(dossier_.chemin() / "scan.pdf").string());
    return *plan_;
  }

  std::optional<Assemblage> lire(const Plan& plan, const Boite& boite, double angle, double S,
                                 Point clic, int reprises = REPRISES) {
    DemandeZone d{boite, angle, S, clic, boite, reprises};
    return lire_zone(plan, 0, d, moteur_);
  }

  test::DossierTemporaire dossier_;
  std::shared_ptr<const ocr::MoteurOcr> moteur_;
  std::unique_ptr<Plan> plan_;
};

// Page user space has y up: a baseline at user y is at display y = HAUTEUR - y.
PdfFixture page() {
  PdfFixture p;
  p.page(LARGEUR, HAUTEUR);
  return p;
}

TEST_F(RelectureMoteur, StackedDeviationsAfterTheNominal) {
  PdfFixture d = page();
  d.texte(100, 100, 10, 0, "50").texte(112.5, 104.2, 5, 0, "+0.1").texte(112.5, 99.2, 5, 0, "-0.2");
  auto a = lire(scan(d), {99, 91, 123, 102}, 0.0, 10, {105, 96});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->textes, (std::vector<std::string>{"50"}));
  EXPECT_EQ(a->ecarts, (EcartsEmpiles{"+0.1", "-0.2"}));
  EXPECT_EQ(a->incertain, false);
  EXPECT_EQ(a->tolerance_illisible, false);
  EXPECT_EQ(a->coherent, true);
  EXPECT_EQ(a->a, 0.0);
  EXPECT_EQ(a->s, 10.0);
  // The box holds the nominal and the deviations, with 2.5 points around.
  EXPECT_NEAR(a->bbox[0], 100 - 2.5, 1.0);
  EXPECT_NEAR(a->bbox[2], 112.5 + 9 + 2.5, 1.5);
}

TEST_F(RelectureMoteur, PlusMinusSeparateAndFused) {
  PdfFixture d = page();
  d.texte(60, 140, 10, 0, "Ø10 ±0.1");
  // A poor scan's fused sign: cross and bar touching, one blot lower than a digit.
  d.texte(60, 60, 10, 0, "Ø10").texte(86.8, 60, 10, 0, "0.1");
  d.rectangle(81.8, 60.8, 82.5, 66)
      .rectangle(79.8, 63.4, 84.4, 64.2)
      .rectangle(79.8, 60, 84.4, 60.9);
  const Plan& plan = scan(d);
  auto separe = lire(plan, {59, 51, 102, 62}, 0.0, 10, {65, 56});
  ASSERT_TRUE(separe);
  EXPECT_EQ(separe->textes, (std::vector<std::string>{"Ø10", "±0.1"}));
  EXPECT_EQ(separe->incertain, false);
  auto soude = lire(plan, {59, 131, 102, 142}, 0.0, 10, {65, 136});
  ASSERT_TRUE(soude);
  // The engine reads the blot as a "+" stuck to the nominal; the shape makes it "±".
  std::string joint;
  for (const std::string& mot : soude->textes) joint += mot;
  EXPECT_EQ(joint, "Ø10±0.1");
  EXPECT_EQ(soude->incertain, false);
}

TEST_F(RelectureMoteur, DecimalCommaAndBothVerticalDirections) {
  PdfFixture d = page();
  d.texte(40, 150, 10, 0, "12,5");
  d.texte(150, 40, 10, 90, "36");    // written bottom-to-top
  d.texte(250, 160, 10, -90, "48");  // written top-to-bottom
  const Plan& plan = scan(d);
  auto virgule = lire(plan, {39, 41, 62, 52}, 0.0, 10, {45, 46});
  ASSERT_TRUE(virgule);
  EXPECT_EQ(virgule->textes, (std::vector<std::string>{"12,5"}));
  EXPECT_EQ(virgule->incertain, false);
  // "36" runs up from (150, 160) in the display frame; "48" down from (250, 40).
  auto montant = lire(plan, {142, 147, 152, 161}, 90.0, 10, {147, 155});
  ASSERT_TRUE(montant);
  EXPECT_EQ(montant->textes, (std::vector<std::string>{"36"}));
  EXPECT_EQ(montant->a, 90.0);
  EXPECT_LT(montant->bbox[0], 143.0);
  EXPECT_GT(montant->bbox[3], 160.0);
  auto descendant = lire(plan, {248, 39, 258, 53}, -90.0, 10, {253, 45});
  ASSERT_TRUE(descendant);
  EXPECT_EQ(descendant->textes, (std::vector<std::string>{"48"}));
  // Read in the wrong direction, the same digits give nothing sure.
  auto a_l_envers = lire(plan, {248, 39, 258, 53}, 90.0, 10, {253, 45});
  EXPECT_TRUE(!a_l_envers || a_l_envers->textes != std::vector<std::string>{"48"});
}

TEST_F(RelectureMoteur, DimensionPastItsZoneIsReadWidened) {
  PdfFixture d = page();
  d.texte(40, 100, 10, 0, "1234.56");
  const Plan& plan = scan(d);
  // The zone covers only the first digit; its margin does not reach the end.
  auto coupe = lire(plan, {39, 91, 46, 102}, 0.0, 10, {42, 96}, 0);
  auto elargi = lire(plan, {39, 91, 46, 102}, 0.0, 10, {42, 96});
  ASSERT_TRUE(elargi);
  EXPECT_EQ(elargi->textes, (std::vector<std::string>{"1234.56"}));
  EXPECT_GT(elargi->bbox[2], 40 + 33);
  ASSERT_TRUE(coupe);
  EXPECT_NE(coupe->textes, elargi->textes);
}

TEST_F(RelectureMoteur, BlurredDeviationIsUnreadableNeverGuessed) {
  PdfFixture d = page();
  d.texte(100, 100, 10, 0, "50").texte(112.5, 104.2, 5, 0, "+0.1").texte(112.5, 99.2, 5, 0, "-0.2");
  const Plan& plan = scan(d, Boite{112, 96.7, 123, 101.6});  // the lower deviation only
  auto a = lire(plan, {99, 91, 123, 102}, 0.0, 10, {105, 96});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->textes, (std::vector<std::string>{"50"}));
  EXPECT_EQ(a->ecarts, std::nullopt);
  EXPECT_EQ(a->tolerance_illisible, true);
}

TEST_F(RelectureMoteur, BlankOrNoisyZonesGiveNothing) {
  PdfFixture d = page();
  for (int i = 0; i < 400; ++i) {  // scattered specks
    const double x = 150 + (i * 37 % 100), y = 20 + (i * 53 % 60);
    d.rectangle(x, y, x + 0.3, y + 0.3);
  }
  const Plan& plan = scan(d);
  EXPECT_FALSE(lire(plan, {20, 120, 60, 140}, 0.0, 10, {40, 130}));
  EXPECT_FALSE(lire(plan, {150, 120, 250, 180}, 0.0, 10, {200, 150}));
  EXPECT_FALSE(lire(plan, {LARGEUR, 100, LARGEUR, 110}, 0.0, 10, {LARGEUR, 105}));
  EXPECT_THROW(lire(plan, {LARGEUR + 50, 100, LARGEUR + 60, 110}, 0.0, 10, {0, 0}), ErreurPdf);
}

}  // namespace
}  // namespace dorvane::relecture::detail
