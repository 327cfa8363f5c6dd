/*
 * Builds small PDFs with known geometry, opens each one as a Plan and checks what it reports
 * against the drawing and against its own raster. Most cases follow one path: a PdfFixture
 * describes pages, PlanTest writes them into a temporary folder, and the Plan then returns sizes,
 * characters, tokens or images. The same page of words is reopened under the four quarter turns,
 * so expected angles are derived from the drawn ones by subtracting the rotation. Later cases
 * cover raster limits, reused memory, page changes, closing, unreadable files and use from several
 * threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <thread>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "pdfdoc/nom_police.hpp"
#include "pdfdoc/pdfium.hpp"
#include "pdfdoc/plan.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace dorvane {
namespace {

using test::DossierTemporaire;
using test::PdfFixture;

constexpr double ZOOM = 2.2;
constexpr int ENCRE = 128;  // a pixel whose mean channel is below this is ink

// Reads a tightly packed raster of three bytes per pixel, row by row from the top. Nothing is
// bounds-checked here, so callers must pass a pixel inside the image.
bool encre(const Image& image, int px, int py) {
  const std::uint8_t* p =
      &image.pixels[(static_cast<size_t>(py) * static_cast<size_t>(image.largeur) +
                     static_cast<size_t>(px)) *
                    3];
  // Comparing the sum with 3 × 128 = 384 avoids a division: a grey of 127 sums to 381 and is ink,
  // a grey of 128 sums to 384 and is not.
  return p[0] + p[1] + p[2] < 3 * ENCRE;
}

// Ink pixels of a display-frame box (points) in a raster rendered at `zoom`,
// widened by `marge` points on each side.
int encre_dans(const Image& image, double zoom, const std::array<double, 4>& boite,
               double marge = 0.0) {
  // The box is rounded outwards, so a pixel it only partly covers still counts, then clamped to
  // the raster so that a box sticking out of the page never indexes outside the buffer. At zoom
  // 2.2, points 10 to 20 become columns 22 to 44, the last one excluded.
  int x0 = std::max(0, static_cast<int>(std::floor((boite[0] - marge) * zoom)));
  int y0 = std::max(0, static_cast<int>(std::floor((boite[1] - marge) * zoom)));
  int x1 = std::min(image.largeur, static_cast<int>(std::ceil((boite[2] + marge) * zoom)));
  int y1 = std::min(image.hauteur, static_cast<int>(std::ceil((boite[3] + marge) * zoom)));
  int n = 0;
  // A box that is inverted or wholly off the page leaves an empty range here and gives 0.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += encre(image, x, y);
  return n;
}

// A box surrounds its glyphs when it holds ink and no ink lies just outside it
// (half a pixel of anti-aliasing allowed), up to `anneau` points away.
void verifier_entoure(const Image& image, const std::array<double, 4>& boite,
                      const std::string& quoi, double anneau = 4.0) {
  // One pixel in points, about 0.45 at zoom 2.2. The image must have been rendered at ZOOM,
  // because both counts below convert the box with it.
  double un_pixel = 1.0 / ZOOM;
  int dedans = encre_dans(image, ZOOM, boite, un_pixel);
  // The wider box contains the narrower one, so the difference is the ink in the ring between
  // them. This holds only while `anneau` is larger than `un_pixel`; the smallest value used, 0.5,
  // is just above 0.45.
  int autour = encre_dans(image, ZOOM, boite, anneau) - dedans;
  EXPECT_GT(dedans, 0) << quoi << ": no ink inside its box";
  EXPECT_EQ(autour, 0) << quoi << ": ink outside its box";
}

// Brings an angle into (-180, 180]. fmod keeps the sign of its argument, hence the correction for
// negatives: -270 gives fmod(-90) = -90, then 270, then 90. Both 180 and -180 come out as 180, so
// a half turn has a single spelling when angles are compared exactly.
double norm(double a) {
  double r = std::fmod(a + 180.0, 360.0);
  if (r < 0) r += 360.0;
  r -= 180.0;
  return r == -180.0 ? 180.0 : r;
}

// Words well apart, each written at its own angle inside the CropBox
// (100, 50)-(500, 350) of a 600 × 400 MediaBox.
struct Mot {
  // Start of the text in the coordinates of the MediaBox, not of the CropBox; the angle is in
  // degrees, counter-clockwise, before the page rotation.
  double x, y, taille, angle;
  const char* texte;
  bool gras;
};
// The order and the glyph counts matter: the character test reaches glyphs by position. The words
// hold 7, 3, 2, 4 and 2 glyphs, 18 in all, and the narrow word drawn after them brings the page to
// 20. The texts are all different because the token test uses them as map keys.
constexpr Mot MOTS[] = {
    {130, 300, 12, 0, "Ø20±0,1", false}, {300, 120, 10, 90, "45°", false},
    {380, 250, 14, 30, "R5", false},     {200, 150, 9, -90, "M8x1", true},
    {460, 80, 11, 180, "Hp", false},
};

// And one word under a scaling CTM and a horizontal scaling (Tz), as CAD
// exports write narrow text styles.
constexpr const char* MOT_ETROIT = "W8";

PdfFixture page_de_mots(int rotation) {
  PdfFixture pdf;
  pdf.page(600, 400).cropbox(100, 50, 500, 350).rotate(rotation);
  for (const Mot& mot : MOTS) {
    if (mot.gras)
      pdf.texte_gras(mot.x, mot.y, mot.taille, mot.angle, mot.texte);
    else
      pdf.texte(mot.x, mot.y, mot.taille, mot.angle, mot.texte);
  }
  // The 1.5 scale applies to the position too, so the word starts at (240, 195), inside the
  // CropBox. Its glyphs are 8 × 1.5 = 12 pt high, and their widths are multiplied by 1.5 × 0.70 =
  // 1.05. The q and Q pair keeps the scale away from anything added to the page later, such as the
  // line some tests draw.
  pdf.operateurs("q 1.5 0 0 1.5 0 0 cm BT /F1 8 Tf 70 Tz 1 0 0 1 160 130 Tm (W8) Tj ET Q");
  return pdf;
}

class PlanTest : public ::testing::Test {
 protected:
  // Writing again under the same name replaces the earlier file, which suits the loops that reopen
  // one page at each rotation. A test that needs two files at once must give them different names.
  std::string ecrire(const PdfFixture& pdf, const std::string& nom = "plan.pdf") {
    return pdf.ecrire(dossier_.chemin() / nom).string();
  }
  DossierTemporaire dossier_;
};

TEST_F(PlanTest, CharacterBoxesSurroundTheirInkInEveryOrientation) {
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE("Rotate " + std::to_string(rotation));
    Plan plan(ecrire(page_de_mots(rotation)));
    Image image = plan.image(0, ZOOM);
    // Character positions are offset from the display frame by (dx, dy); they must be subtracted
    // before a box is compared with the raster, whose origin is the top-left corner of the visible
    // page.
    double dx = 0, dy = 0;
    std::vector<CaracterePdf> caracteres = plan.caracteres(0, &dx, &dy);
    ASSERT_EQ(caracteres.size(), 20u) << "every glyph, and nothing generated";
    for (const CaracterePdf& c : caracteres) {
      ASSERT_TRUE(c.matrix.has_value()) << c.text;
      // The ring is kept to 0.5 pt because the neighbouring letters of the same word would fall
      // inside the default 4 pt one.
      verifier_entoure(image, {c.x0 - dx, c.top - dy, c.x1 - dx, c.bottom - dy}, c.text, 0.5);
    }
  }
}

TEST_F(PlanTest, CharactersCarryFontSizeAdvanceAndDisplayedAngle) {
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE("Rotate " + std::to_string(rotation));
    Plan plan(ecrire(page_de_mots(rotation)));
    std::vector<CaracterePdf> caracteres = plan.caracteres(0, nullptr, nullptr);
    size_t i = 0;
    for (const Mot& mot : MOTS) {
      const CaracterePdf& premier = caracteres.at(i);
      // Advances by characters, not bytes: the first word is 9 bytes of UTF-8 but 7 glyphs.
      i += decoder_utf8(mot.texte).size();
      const auto& m = *premier.matrix;
      // /Rotate turns the page clockwise, so it is subtracted from the drawn angle: the word
      // written at 90° reads at 0° on a page turned by 90.
      EXPECT_NEAR(std::atan2(m[1], m[0]) * 180.0 / std::numbers::pi, norm(mot.angle - rotation),
                  1e-3)
          << mot.texte;
      // The font size is not part of the matrix: an unscaled word has length 1 whatever its size,
      // and the narrow word below has 1.05.
      EXPECT_NEAR(std::hypot(m[0], m[1]), 1.0, 1e-6) << mot.texte;
      EXPECT_EQ(premier.fontname, mot.gras ? "Helvetica-Bold" : "Helvetica");
    }
    // The narrow word: 8 pt × 1.5 high, 0.7 × 1.5 as wide as its advance.
    const CaracterePdf& w = caracteres.at(18);
    ASSERT_EQ(w.text, "W");
    // The advance is in text space, before Tz and the CTM: 8 × 0.944 = 7.552. The width on screen
    // is that value times 1.05, about 7.93.
    EXPECT_NEAR(w.adv, 8 * 0.944, 1e-3);
    EXPECT_NEAR(std::hypot((*w.matrix)[0], (*w.matrix)[1]), 1.05, 1e-6);
    // A quarter turn exchanges width and height on screen, so the side that carries the advance
    // depends on the rotation.
    bool droit = rotation % 180 == 0;
    EXPECT_NEAR(droit ? w.x1 - w.x0 : w.bottom - w.top, 8 * 0.944 * 1.05, 1e-3);
    EXPECT_NEAR(droit ? w.bottom - w.top : w.x1 - w.x0, 12.0, 1e-3);
    // Helvetica's "4" is 556/1000 em wide; the em box is one font size high.
    const CaracterePdf& quatre = caracteres.at(7);
    ASSERT_EQ(quatre.text, "4");
    EXPECT_NEAR(quatre.adv, 5.56, 1e-3);
    bool couche = rotation % 180 == 0;  // the 90° word lies on its side on screen
    EXPECT_NEAR(couche ? quatre.x1 - quatre.x0 : quatre.bottom - quatre.top, 10.0, 1e-3);
    EXPECT_NEAR(couche ? quatre.bottom - quatre.top : quatre.x1 - quatre.x0, 5.56, 1e-3);
  }
}

TEST_F(PlanTest, TokensAreWholeWordsAtTheirScreenAngleAndSurroundTheirInk) {
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE("Rotate " + std::to_string(rotation));
    Plan plan(ecrire(page_de_mots(rotation)));
    Image image = plan.image(0, ZOOM);
    std::vector<Jeton> jetons = plan.mots_detail(0);
    // Comparing whole maps, rather than looking each word up, also fails when a word is split,
    // joined to another or accompanied by an unexpected text.
    std::map<std::string, double> angles;
    for (const Jeton& jeton : jetons) {
      angles[jeton.text] = jeton.a;
      verifier_entoure(image, jeton.bbox, jeton.text);
    }
    std::map<std::string, double> attendu;
    for (const Mot& mot : MOTS) attendu[mot.texte] = norm(mot.angle - rotation);
    attendu[MOT_ETROIT] = norm(-rotation);
    EXPECT_EQ(angles, attendu);

    std::vector<MotSimple> simples = plan.mots(0);
    ASSERT_EQ(simples.size(), jetons.size());
    for (size_t i = 0; i < jetons.size(); ++i) {
      // The simple words must be the detailed tokens reduced one by one, in the same order, with
      // the position as id.
      EXPECT_EQ(simples[i], mot_simple(jetons[i]));
      EXPECT_EQ(simples[i].id, static_cast<long long>(i));
    }
  }
}

// A tag is exactly six capitals followed by a plus sign, and it goes together with that sign. The
// near misses each break one of these conditions and must come back unchanged.
TEST(NomPoliceTest, SubsetTagIsRemoved) {
  struct Cas {
    const char* nom;
    const char* attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {"DWHEZC+AdobeMingStd-Light", "AdobeMingStd-Light", "tag of an embedded subset"},
      {"Helvetica-Bold", "Helvetica-Bold", "no tag"},
      {"ABCDE+Arial", "ABCDE+Arial", "five letters are no tag"},
      {"AbCDEF+Arial", "AbCDEF+Arial", "a tag is in capitals"},
      {"ABCDEF-Arial", "ABCDEF-Arial", "a tag ends with a plus sign"},
      {"", "", "no name"},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(pdfdoc::detail::sans_sous_ensemble(c.nom), c.attendu) << c.raison;
}

TEST_F(PlanTest, RotatedCropBoxGivesDisplayedSizeAndTopLeftPositions) {
  // CropBox 600 wide and 400 high, turned a quarter: the page shows 400 × 600,
  // and text near the CropBox's lower-left corner shows near the top-left.
  PdfFixture pdf;
  // The text starts 10 pt from the left and 10 pt above the bottom of the CropBox. The clockwise
  // quarter turn makes the bottom edge the left one and the left edge the top one, so the baseline
  // lies at x = 10 and the word starts at y = 10, reading downwards.
  pdf.page(800, 500).cropbox(100, 50, 700, 450).rotate(90).texte(110, 60, 10, 0, "A1");
  Plan plan(ecrire(pdf));
  EXPECT_EQ(plan.taille(0), (std::pair<double, double>(400.0, 600.0)));
  std::vector<Jeton> jetons = plan.mots_detail(0);
  ASSERT_EQ(jetons.size(), 1u);
  EXPECT_EQ(jetons[0].text, "A1");
  EXPECT_DOUBLE_EQ(jetons[0].a, -90.0);
  EXPECT_NEAR(jetons[0].bbox[0], 7.76, 0.5);  // the descent side of a top-to-bottom line
  EXPECT_NEAR(jetons[0].bbox[1], 10.0, 0.01);
  // "A1" advances 6.67 + 5.56 = 12.23 pt at size 10, so the box should end near 22.2.
  EXPECT_LT(jetons[0].bbox[3], 25.0);
}

TEST_F(PlanTest, MediaBoxAwayFromTheOriginKeepsTokensOnTheirInk) {
  for (int rotation : {0, 270}) {
    SCOPED_TRACE("Rotate " + std::to_string(rotation));
    PdfFixture pdf;
    // The visible page is 500 × 300 pt with its lower-left corner at (-300, -200). The first word,
    // at (-250, -150), is therefore 50 pt in from both edges, although its coordinates are
    // negative.
    pdf.page(1, 1).mediabox(-300, -200, 200, 100).rotate(rotation);
    pdf.texte(-250, -150, 12, 0, "12,5").texte(100, 50, 10, 90, "H7").texte(-20, 0, 10, 0, "A");
    Plan plan(ecrire(pdf));
    Image image = plan.image(0, ZOOM);
    std::vector<Jeton> jetons = plan.mots_detail(0);
    ASSERT_EQ(jetons.size(), 3u);
    for (const Jeton& jeton : jetons) verifier_entoure(image, jeton.bbox, jeton.text);
  }
}

TEST_F(PlanTest, PageSizesFollowCropBoxAndRotation) {
  struct Cas {
    const char* raison;
    int rotation;
    bool cropbox;
    std::pair<double, double> taille;
  };
  const Cas cas[] = {
      {"MediaBox alone", 0, false, {595, 842}},
      {"CropBox inside the MediaBox", 0, true, {400, 500}},
      {"quarter turn exchanges the sides", 90, true, {500, 400}},
      {"half turn keeps them", 180, true, {400, 500}},
      {"negative /Rotate is reduced modulo 360", -90, true, {500, 400}},
      {"more than a full turn is reduced modulo 360", 450, false, {842, 595}},
  };
  // Sizes are compared exactly, which the whole-number boxes allow. A /Rotate of -90 amounts to
  // 270 and one of 450 to 90, so both exchange the sides.
  for (const Cas& c : cas) {
    PdfFixture pdf;
    pdf.page(595, 842).rotate(c.rotation);
    if (c.cropbox) pdf.cropbox(50, 100, 450, 600);
    Plan plan(ecrire(pdf));
    EXPECT_EQ(plan.taille(0), c.taille) << c.raison;
  }
}

TEST_F(PlanTest, ImageIsWhiteRgbOfThePageSizeTimesZoomRoundedUp) {
  PdfFixture pdf;
  pdf.page(595, 842).page(100.3, 50.01).rectangle(0, 0, 10, 10);
  Plan plan(ecrire(pdf));
  ASSERT_EQ(plan.page_count(), 2);
  // 595 × 2.2 is 1309 (a hair more in binary, which must not add a pixel).
  Image a4 = plan.image(0, ZOOM);
  EXPECT_EQ(a4.largeur, 1309);
  EXPECT_EQ(a4.hauteur, 1853);
  EXPECT_EQ(a4.canaux, 3);
  EXPECT_EQ(a4.pixels.size(), 1309u * 1853u * 3u);
  EXPECT_TRUE(std::all_of(a4.pixels.begin(), a4.pixels.end(), [](auto v) { return v == 255; }));

  // At zoom 1 the fractions alone decide: 100.3 rounds up to 101 and 50.01 to 51.
  Image petite = plan.image(1, 1.0);
  EXPECT_EQ(petite.largeur, 101);
  EXPECT_EQ(petite.hauteur, 51);
  // The black square sits at the bottom-left corner.
  EXPECT_TRUE(encre(petite, 2, 48));
  // An image flipped upside down would have its square here.
  EXPECT_FALSE(encre(petite, 2, 2));
  EXPECT_FALSE(encre(petite, 20, 48));
}

// The zoom of a raster within the pixel budget: sheets up to A0 keep theirs,
// a larger one gets the largest zoom whose rounded-up sides fit.
TEST(ZoomBorne, KeepsTheZoomWithinThePixelBudgetAndNoLower) {
  const struct {
    double largeur, hauteur, zoom;
    bool reduit;
    const char* raison;
  } cas[] = {
      {3370, 2384, 2.2, false, "A0 landscape: 39 Mpx"},
      {2384, 3370, 2.2, false, "A0 portrait"},
      {14400, 14400, 2.2, true, "the largest page a PDF allows"},
      {14400, 14400, 3.6, true, "the reading zoom of the same page"},
      {3370, 2384, 3.6, true, "A0 at the reading zoom: 104 Mpx"},
      {14400, 3000, 2.2, true, "a long sheet"},
      {14400, 200, 2.2, false, "a long strip: 14 Mpx"},
      {10, 10, 0.1, false, "already small"},
      {0, 100, 2.2, false, "no area: nothing to bound"},
  };
  // Pixel count of a raster with the sides rounded up as in the image sizes tested above. The 1e-3
  // absorbs binary noise such as 595 × 2.2 landing just over 1309, and a side never falls below
  // one pixel.
  const auto surface = [](double l, double h, double z) {
    return std::max(1.0, std::ceil(l * z - 1e-3)) * std::max(1.0, std::ceil(h * z - 1e-3));
  };
  for (const auto& c : cas) {
    const double z = zoom_borne(c.largeur, c.hauteur, c.zoom);
    if (!c.reduit) {
      // Exact equality is intended: a zoom that fits must come back untouched, not recomputed to
      // nearly the same value.
      EXPECT_EQ(z, c.zoom) << c.raison;
      continue;
    }
    EXPECT_LT(z, c.zoom) << c.raison;
    EXPECT_LE(surface(c.largeur, c.hauteur, z), PIXELS_MAX) << c.raison;
    // Not needlessly coarse: a zoom one per cent finer would pass the budget.
    EXPECT_GT(surface(c.largeur, c.hauteur, z * 1.01), PIXELS_MAX) << c.raison;
  }
}

TEST_F(PlanTest, ARasterOverThePixelBudgetIsRefusedAndTheBoundedOneRenders) {
  PdfFixture pdf;
  pdf.page(14400, 14400).rectangle(0, 0, 7200, 7200);
  Plan plan(ecrire(pdf));
  // At 2.2 each side would be 31,680 pixels, about a billion in all. A zone covering the whole
  // page is held to the same budget as the page image.
  EXPECT_THROW(plan.image(0, ZOOM), ErreurPdf);
  EXPECT_THROW(plan.image_zone(0, ZOOM, {0, 0, 14400, 14400}), ErreurPdf);
  const double z = zoom_borne(14400, 14400, ZOOM);
  const Image image = plan.image(0, z);
  EXPECT_LE(static_cast<double>(image.largeur) * image.hauteur, PIXELS_MAX);
  // The square fills the lower left quarter at the bounded zoom too.
  EXPECT_TRUE(encre(image, image.largeur / 4, image.hauteur * 3 / 4));
  EXPECT_FALSE(encre(image, image.largeur * 3 / 4, image.hauteur / 4));
}

TEST_F(PlanTest, ImageChannelsAreRedGreenBlue) {
  PdfFixture pdf;
  pdf.page(30, 10).operateurs(
      "1 0 0 rg 0 0 10 10 re f 0 1 0 rg 10 0 10 10 re f 0 0 1 rg 20 0 10 10 re f");
  Plan plan(ecrire(pdf));
  Image image = plan.image(0, 1.0);
  ASSERT_EQ(image.largeur, 30);
  auto pixel = [&](int x) {
    // Row 5 and columns 5, 15 and 25 are the centres of the three squares, away from blended
    // edges. The row length of 30 is fixed in the index, hence the width assertion before it.
    const std::uint8_t* p = &image.pixels[(5 * 30 + static_cast<size_t>(x)) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(15), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(25), (std::array<int, 3>{0, 0, 255}));
}

// The tokens, the image and the strokes read from one loading of the page are
// those of the separate calls, on a cropped page in every orientation.
TEST_F(PlanTest, PageReadOnceGivesWhatTheSeparateCallsGive) {
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    PdfFixture pdf = page_de_mots(rotation);
    pdf.ligne(120, 80, 400, 300);
    Plan plan(ecrire(pdf));
    const PageLue lue = plan.lire_page(0, ZOOM);
    EXPECT_EQ(lue.mots, plan.mots_detail(0));
    EXPECT_EQ(lue.image, plan.image(0, ZOOM));
    EXPECT_EQ(lue.traits, plan.traits(0));
    // Without these two checks, readings that were all empty would agree with each other and pass.
    EXPECT_FALSE(lue.mots.empty());
    EXPECT_FALSE(lue.traits.empty());
  }
}

// Memory handed to the page read is that of an earlier raster, still holding
// its pixels: the image is made white again, whatever the memory held or lacked.
TEST_F(PlanTest, PageReadInRecycledMemoryGivesTheSameImage) {
  PdfFixture pdf = page_de_mots(0);
  pdf.ligne(120, 80, 400, 300);
  Plan plan(ecrire(pdf));
  const auto [largeur, hauteur] = plan.taille(0);
  const std::size_t octets = octets_raster(largeur, hauteur, ZOOM);
  const Image attendue = plan.image(0, ZOOM);
  ASSERT_EQ(attendue.pixels.size(), octets);
  const struct {
    const char* cas;
    std::size_t taille;
  } cas[] = {{"the raster's size", octets}, {"larger", octets + octets / 8}, {"too small", octets / 2}};
  for (const auto& [nom, taille] : cas) {
    SCOPED_TRACE(nom);
    // The filler is not white, so any byte the renderer fails to reset shows up in the comparison
    // with the fresh image.
    std::vector<std::uint8_t> usee(taille, 0x5A);
    // Taken before the vector is moved away; it serves only to compare addresses, never to read.
    const std::uint8_t* donnees = usee.data();
    const PageLue lue = plan.lire_page(0, ZOOM, std::move(usee));
    EXPECT_EQ(lue.image, attendue);
    // A buffer at least as large as the raster must be kept, which an unchanged address shows; one
    // that is too small has to be replaced.
    EXPECT_EQ(lue.image.pixels.data() == donnees, taille >= octets) << "memory used when it fits";
  }
}

// The page size needs no lock: the grid and the next pages ask for it while a
// page of the same plan renders.
TEST_F(PlanTest, PageSizeIsGivenWhilePdfiumIsHeld) {
  PdfFixture pdf;
  pdf.page(300, 200).page(842, 595);
  Plan plan(ecrire(pdf));
  // Declared outside the locked block on purpose. The destructor of a future from std::async waits
  // for its task; if the assertion below fails, the lock is released first and the task can
  // finish. Declared after the lock, the future would wait for a thread that is itself waiting for
  // that lock.
  std::future<std::pair<double, double>> taille;
  {
    std::lock_guard tenu(pdfium::verrou_pdfium());
    // launch::async forces a second thread; a deferred task would not start during the timed wait.
    taille = std::async(std::launch::async, [&plan] { return plan.taille(1); });
    ASSERT_EQ(taille.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the size waited for PDFium's lock";
  }
  EXPECT_EQ(taille.get(), (std::pair<double, double>{842, 595}));
}

TEST_F(PlanTest, ImageZoneIsTheSameRegionAsTheWholePageRaster) {
  PdfFixture pdf;
  pdf.page(600, 400).cropbox(100, 50, 500, 350).rotate(270);
  pdf.rectangle(150, 100, 170, 300).rectangle(300, 200, 450, 220, 0.5).ligne(100, 50, 500, 350);
  Plan plan(ecrire(pdf));
  const double zoom = 2.0;  // whole pixels for whole points: the two rasters align exactly
  Image page = plan.image(0, zoom);
  const std::array<double, 4> boite{40, 60, 190, 210};
  Image zone = plan.image_zone(0, zoom, boite);
  ASSERT_EQ(zone.largeur, 300);
  ASSERT_EQ(zone.hauteur, 300);
  // Anti-aliased edges may differ by a level or two; a shifted region would not.
  int differents = 0;
  for (int y = 0; y < zone.hauteur; ++y)
    for (int x = 0; x < zone.largeur; ++x)
      for (int k = 0; k < 3; ++k) {
        size_t iz = (static_cast<size_t>(y) * 300 + static_cast<size_t>(x)) * 3 + k;
        // The box starts at (40, 60) pt, which is column 80 and row 120 of the page raster at zoom
        // 2.
        size_t ip = ((static_cast<size_t>(y) + 120) * static_cast<size_t>(page.largeur) +
                     static_cast<size_t>(x) + 80) *
                        3 +
                    k;
        differents += std::abs(zone.pixels[iz] - page.pixels[ip]) > 8;
      }
  EXPECT_EQ(differents, 0);
  // Two blank regions would also match, so the zone must hold some ink. The box is already in
  // pixels, hence the zoom of 1.
  EXPECT_GT(encre_dans(zone, 1.0, {0, 0, 300, 300}), 0) << "the region is not blank";
}

TEST_F(PlanTest, ImageZoneIsClampedToThePage) {
  PdfFixture pdf;
  pdf.page(200, 100).rectangle(0, 90, 10, 100);  // black square in the top-left corner
  Plan plan(ecrire(pdf));
  struct Cas {
    const char* raison;
    std::array<double, 4> boite;
    int largeur, hauteur;
    bool coin_noir;
  };
  const Cas cas[] = {
      {"beyond the top-left corner", {-50, -20, 30, 40}, 120, 160, true},
      {"beyond the bottom-right corner", {150, 60, 400, 300}, 200, 160, false},
      {"larger than the page on every side", {-10, -10, 1000, 1000}, 800, 400, true},
  };
  for (const Cas& c : cas) {
    // The page is 800 × 400 pixels at zoom 4. The first box is cut to 0-30 by 0-40 pt, giving 120
    // × 160, and the second to 150-200 by 60-100 pt, giving 200 × 160.
    Image zone = plan.image_zone(0, 4.0, c.boite);
    EXPECT_EQ(zone.largeur, c.largeur) << c.raison;
    EXPECT_EQ(zone.hauteur, c.hauteur) << c.raison;
    EXPECT_EQ(encre(zone, 1, 1), c.coin_noir)
        << c.raison << ": top-left pixel is the clamped corner";
  }
  // None of these leaves any area once cut to the page, and that is an error rather than an empty
  // image. NaN needs its own row because it compares false with everything, so a plain test for
  // inverted sides would let it through.
  const std::array<double, 4> vides[] = {
      {210, 10, 250, 50},  // right of the page
      {10, -40, 50, -1},   // above it
      {50, 50, 20, 80},    // inverted
      {30, 30, 30, 60},    // no width
      {std::nan(""), 0, 10, 10},
  };
  for (const auto& boite : vides) EXPECT_THROW(plan.image_zone(0, 4.0, boite), ErreurPdf);
}

TEST_F(PlanTest, PageWithoutTextHasNoTokens) {
  PdfFixture pdf;
  pdf.page(300, 300).rectangle(10, 10, 200, 200).ligne(0, 0, 300, 300);
  Plan plan(ecrire(pdf));
  EXPECT_TRUE(plan.caracteres(0, nullptr, nullptr).empty());
  EXPECT_TRUE(plan.mots_detail(0).empty());
  EXPECT_TRUE(plan.mots(0).empty());
}

TEST_F(PlanTest, RendrePngWritesTheImage) {
  PdfFixture pdf;
  pdf.page(120, 80).texte(10, 30, 20, 0, "Ø8");
  Plan plan(ecrire(pdf));
  std::string destination = (dossier_.chemin() / "page.png").string();
  EXPECT_EQ(plan.rendre_png(0, 1.5, destination), (std::pair<int, int>(180, 120)));
  std::string png = test::lire_tout(destination);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(PlanTest, ZonesOfSeveralPagesInSeriesAreEachTheirOwnPages) {
  // The page loaded for one zone is kept for the next: zones asked page after
  // page, and back, are those a fresh plan gives.
  PdfFixture pdf;
  pdf.page(200, 200).rectangle(20, 20, 60, 60);
  pdf.page(300, 200).rectangle(120, 120, 180, 180, 0.5);
  const std::string chemin = ecrire(pdf);
  const std::array<double, 4> boite{0, 0, 200, 200};
  // Opens a new Plan for each call, so no page kept from an earlier zone can influence the
  // reference.
  const auto seule = [&](int pno) { return Plan(chemin).image_zone(pno, 1.0, boite); };
  const Image attendues[] = {seule(0), seule(1)};
  // The box gives 200 × 200 pixels on both pages, so only the contents can reveal that the wrong
  // page was served.
  ASSERT_NE(attendues[0].pixels, attendues[1].pixels) << "the two pages differ";
  Plan plan(chemin);
  // Covers a repeated page, a step forward, a step back and a return to a page already left.
  for (int pno : {0, 0, 1, 1, 0, 1}) {
    const Image zone = plan.image_zone(pno, 1.0, boite);
    EXPECT_EQ(zone.largeur, attendues[pno].largeur) << pno;
    EXPECT_TRUE(zone.pixels == attendues[pno].pixels) << "page " << pno;
  }
  // The last zone came from page 1, and page 1 is asked for again after closing: a page still held
  // would be the very one to answer.
  plan.close();
  EXPECT_THROW(plan.image_zone(1, 1.0, boite), ErreurPdf) << "nothing of the page outlives close";
}

TEST_F(PlanTest, PageIndexOutsideTheDocumentThrows) {
  PdfFixture pdf;
  pdf.page(100, 100).page(100, 100);
  Plan plan(ecrire(pdf));
  for (int pno : {-1, 2, 1000}) {
    EXPECT_THROW(plan.taille(pno), ErreurPdf) << pno;
    EXPECT_THROW(plan.image(pno, 1.0), ErreurPdf) << pno;
    EXPECT_THROW(plan.image_zone(pno, 1.0, {0, 0, 10, 10}), ErreurPdf) << pno;
    EXPECT_THROW(plan.mots_detail(pno), ErreurPdf) << pno;
  }
  // The page index is valid here, so the zoom alone must cause the refusal: zero, negative, not a
  // number or infinite.
  for (double zoom : {0.0, -1.0, std::nan(""), HUGE_VAL})
    EXPECT_THROW(plan.image(0, zoom), ErreurPdf);
}

TEST_F(PlanTest, CloseTwiceIsHarmlessAndLaterCallsThrow) {
  PdfFixture pdf;
  pdf.page(100, 100).texte(10, 10, 10, 0, "X");
  Plan plan(ecrire(pdf));
  plan.close();
  EXPECT_NO_THROW(plan.close());
  // The page count stays available after closing, unlike the page size.
  EXPECT_EQ(plan.page_count(), 1);
  EXPECT_THROW(plan.taille(0), ErreurPdf);
  EXPECT_THROW(plan.mots_detail(0), ErreurPdf);
}

TEST_F(PlanTest, FilesPdfiumCannotOpenThrow) {
  PdfFixture pdf;
  pdf.page(200, 200).texte(20, 20, 12, 0, "secret");
  std::string bon = ecrire(pdf, "bon.pdf");
  std::string protege = (dossier_.chemin() / "protege.pdf").string();
  std::string commande =
      "qpdf --encrypt utilisateur proprietaire 256 -- '" + bon + "' '" + protege + "' 2>/dev/null";
  // Stops the test if the file was not made; otherwise the password case would throw merely
  // because the file is missing and would prove nothing.
  ASSERT_EQ(std::system(commande.c_str()), 0) << "qpdf is needed to make the protected file";

  std::string entier = pdf.pdf();
  std::string tronque = entier.substr(0, 12);  // the header and nothing else
  // The catalog points to object 9, which the file does not contain.
  std::string casse = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 9 0 R >>\nendobj\n%%EOF\n";
  test::ecrire_tout(dossier_.chemin() / "texte.pdf", "Ceci n'est pas un PDF.\n");
  test::ecrire_tout(dossier_.chemin() / "tronque.pdf", tronque);
  test::ecrire_tout(dossier_.chemin() / "casse.pdf", casse);
  test::ecrire_tout(dossier_.chemin() / "vide.pdf", "");

  const std::pair<const char*, std::string> cas[] = {
      {"not a PDF", (dossier_.chemin() / "texte.pdf").string()},
      {"empty file", (dossier_.chemin() / "vide.pdf").string()},
      {"header only", (dossier_.chemin() / "tronque.pdf").string()},
      {"catalog without pages", (dossier_.chemin() / "casse.pdf").string()},
      {"password-protected", protege},
      {"missing file", (dossier_.chemin() / "absent.pdf").string()},
  };
  // The braces matter: `Plan(chemin);` as a statement would declare a new variable named chemin
  // instead of opening the file.
  for (const auto& [raison, chemin] : cas) EXPECT_THROW(Plan{chemin}, ErreurPdf) << raison;
  // The file the protected copy was made from does open, so the refusal of the copy comes from its
  // encryption.
  EXPECT_NO_THROW(Plan{bon});
}

TEST_F(PlanTest, PlansOnSeveralThreadsGiveTheSameResults) {
  std::string chemin = ecrire(page_de_mots(90));
  std::vector<Jeton> reference;
  Image image_reference;
  {
    Plan plan(chemin);
    reference = plan.mots_detail(0);
    image_reference = plan.image_zone(0, 3.0, {0, 0, 150, 200});
  }
  // One counter per thread, so the threads write to separate elements and need no lock. A
  // vector<bool> would pack neighbouring flags into shared storage and make those writes a data
  // race.
  std::vector<int> identiques(8, 0);
  std::vector<std::thread> fils;
  for (size_t i = 0; i < identiques.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run;
    // the rest is captured by reference and outlives them thanks to the joins below.
    fils.emplace_back([&, i] {
      for (int tour = 0; tour < 5; ++tour) {
        Plan plan(chemin);
        bool pareil = plan.mots_detail(0) == reference &&
                      plan.image_zone(0, 3.0, {0, 0, 150, 200}) == image_reference;
        identiques[i] += pareil;
      }
    });
  }
  // The counters may be read only after every join. Each should then be 5, one for each round
  // whose tokens and zone both matched the single-threaded reference.
  for (std::thread& fil : fils) fil.join();
  for (int n : identiques) EXPECT_EQ(n, 5);
}

}  // namespace
}  // namespace dorvane
