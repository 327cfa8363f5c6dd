/*
 * Tests the ballooned copy of a plan from the arithmetic up to the finished file. The first tests
 * compare overlay matrices and the canvas's PDF operators with values computed by hand; later ones
 * write whole files, render them and look for coloured pixels where the layout puts frames,
 * balloons and notes. Those places come from calling disposer again on the source page, so the
 * writer and the layout must agree on page size and texts. Display y runs downwards and overlay y
 * upwards, hence the H - y in the expected numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <string>
#include <vector>

#include "bulles/plan_bulle.hpp"
#include "commun/erreurs.hpp"
#include "pdfdoc/plan.hpp"
#include "support/commande.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/raster.hpp"
#include "support/reperes.hpp"

namespace dorvane {
namespace {

using test::DossierTemporaire;
using test::lire_ppm;
using test::PdfFixture;
using test::Pixel;
using test::pixel;
using test::repere;

// Pixels per point in the rendered images, so a search radius of 2 pixels is half a point.
constexpr double ZOOM_TEST = 4.0;

// ---- Small verbs over rasters ---------------------------------------------

bool est_rouge(Pixel p) { return p.r > 170 && p.g < 110 && p.b < 110; }
// Dark on all three channels, which the red of the balloons, high in r, is not. The dark grey of
// note lines, 0.12 x 255 = about 31, does count as ink.
bool est_encre(Pixel p) { return p.r < 110 && p.g < 110 && p.b < 110; }
// The note fill, 1 0.97 0.78, renders as about 255, 247, 199; the upper bound on b keeps white, at
// 255, out.
bool est_jaune(Pixel p) { return p.r > 240 && p.g > 225 && p.b > 170 && p.b < 225; }

// A pixel of the wanted kind within `rayon` pixels of the display point (x, y).
template <class Test>
bool pres_de(const Image& im, double x, double y, Test test, int rayon = 2) {
  const int cx = static_cast<int>(std::floor(x * ZOOM_TEST));
  const int cy = static_cast<int>(std::floor(y * ZOOM_TEST));
  // Scans a square of 2 x rayon + 1 pixels a side, 5 x 5 by default. Pixels off the image are
  // skipped, so a point well outside it gives false.
  for (int py = cy - rayon; py <= cy + rayon; ++py)
    for (int px = cx - rayon; px <= cx + rayon; ++px)
      if (px >= 0 && py >= 0 && px < im.largeur && py < im.hauteur && test(pixel(im, px, py)))
        return true;
  return false;
}

// Takes the stream as stored, without decoding it, so that a comparison also notices data that was
// merely compressed again. The length is passed because the bytes may contain zeros.
std::string octets(QPDFObjectHandle flux) {
  auto tampon = flux.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(tampon->getBuffer()), tampon->getSize());
}

// ---- Fixtures ---------------------------------------------------------------

// One page, MediaBox 600 x 400, CropBox offset to (100, 50)-(500, 350), the given
// /Rotate, a token "X88" and, for the note tests, a line of text.
std::filesystem::path plan_tourne(const std::filesystem::path& dossier, int rotate) {
  PdfFixture pdf;
  pdf.page(600, 400).cropbox(100, 50, 500, 350).rotate(rotate).texte(250, 200, 12, 0, "X88");
  return pdf.ecrire(dossier / ("plan_" + std::to_string(rotate) + ".pdf"));
}

Jeton jeton(const std::filesystem::path& pdf, const std::string& texte) {
  Plan plan(pdf.string());
  for (const Jeton& j : plan.mots_detail(0))
    if (j.text == texte) return j;
  // ADD_FAILURE marks the test as failed but lets it run on, so the caller continues with an empty
  // token.
  ADD_FAILURE() << texte << " not found in " << pdf;
  return {};
}

// ---- Overlay placement --------------------------------------------------------

TEST(MatriceCalque, DisplayedSizeAndTransformationByRotation) {
  const Rect visible{100, 50, 500, 350};
  struct Cas {
    long long rotate;
    MatriceCalque attendu;
    const char* raison;
  };
  // A matrix {a, b, c, d, e, f} sends (u, w) to (a u + c w + e, b u + d w + f). At 90 the overlay
  // is 300 x 400: its corner (0, 0) goes to (500, 50) and (300, 400) to (100, 350), so it covers
  // the visible box exactly.
  const Cas cas[] = {
      {0, {400, 300, {1, 0, 0, 1, 100, 50}}, "upright"},
      {90, {300, 400, {0, 1, -1, 0, 500, 50}}, "quarter turn: sizes exchanged"},
      {180, {400, 300, {-1, 0, 0, -1, 500, 350}}, "half turn"},
      {270, {300, 400, {0, -1, 1, 0, 100, 350}}, "three quarters"},
      {450, {300, 400, {0, 1, -1, 0, 500, 50}}, "reduced modulo 360"},
      {-90, {300, 400, {0, -1, 1, 0, 100, 350}}, "negative entry reduced to 270"},
      {45, {400, 300, {1, 0, 0, 1, 100, 50}}, "not a quarter turn: upright"},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(bulles::detail::matrice_calque(visible, c.rotate), c.attendu) << c.raison;
}

TEST(MatriceCalque, DisplayPointsLandWhereTheViewerShowsThem) {
  // The overlay draws display (x, y) at (x, H - y); the matrix must then bring
  // it to the user-space point of the display frame's definition.
  const Rect v{100, 50, 500, 350};
  const double x = 30, y = 20;
  struct Cas {
    long long rotate;
    double X, Y;
  };
  const Cas cas[] = {{0, v[0] + x, v[3] - y},
                     {90, v[0] + y, v[1] + x},
                     {180, v[2] - x, v[1] + y},
                     {270, v[2] - y, v[3] - x}};
  for (const Cas& c : cas) {
    const MatriceCalque m = bulles::detail::matrice_calque(v, c.rotate);
    // At 90, H is 400, so w = 380; the matrix gives X = 500 - 380 = 120 and Y = 50 + 30 = 80,
    // which are v[0] + y and v[1] + x.
    const double u = x, w = m.H - y;
    const auto& a = m.matrice;
    EXPECT_NEAR(a[0] * u + a[2] * w + a[4], c.X, 1e-9) << c.rotate;
    EXPECT_NEAR(a[1] * u + a[3] * w + a[5], c.Y, 1e-9) << c.rotate;
  }
}

// ---- Drawing ------------------------------------------------------------------

TEST(Dessin, BalloonNumberCentredInItsCircle) {
  Disposition d;
  d.cadre = {60, 130, 90, 150};
  d.bulle.c = {100, 100};
  d.bulle.r = 11.5;
  d.bulle.t = 14;
  CanevasPdf c("H", "HB");
  bulles::detail::dessiner_disposition(c, d, 7, 842);
  const std::string& s = c.contenu();
  EXPECT_NE(s.find("0.9 0 0 RG\n1 w\n60 692 30 20 re\nS\n"), std::string::npos) << s;
  EXPECT_NE(s.find("1 1 1 rg\n1.6 w\n111.5 742 m\n"), std::string::npos)
      << "circle centred at (100, 742) in the overlay";
  // The digit is 7.784 wide at size 14, so it starts at 100 - 3.892 = 96.108. Its baseline lies
  // 5.04, or 0.36 x 14, below the centre at 742.
  EXPECT_NE(s.find("0.9 0 0 rg\nBT\n/HB 14 Tf\n96.108 736.96 Td\n(7) Tj\nET\n"), std::string::npos)
      << s;
  EXPECT_EQ(s.find(" l\n"), std::string::npos) << "no leader when trait is null";
}

TEST(Dessin, RotatedFrameTurnsClockwiseAboutItsCentre) {
  Disposition d;
  d.cadre = {0, 0, 40, 20};
  d.rot = 30;
  d.bulle = {{100, 100}, 11.5, 14, true, Rect{1, 2, 3, 4}};
  CanevasPdf c("H", "HB");
  bulles::detail::dessiner_disposition(c, d, 3, 100);
  const std::string& s = c.contenu();
  // The centre (20, 10) becomes (20, 90), and the frame is drawn around the origin so that it
  // turns about its middle. With y upwards, a clockwise turn of 30 degrees starts with cos 30 =
  // 0.866025 and -sin 30 = -0.5. The q and Q keep the turn from reaching whatever is drawn next.
  EXPECT_NE(
      s.find("q\n1 0 0 1 20 90 cm\n0.866025 -0.5 0.5 0.866025 0 0 cm\n-20 -10 40 20 re\nS\nQ\n"),
      std::string::npos)
      << s;
  EXPECT_NE(s.find("1 98 m\n3 96 l\nS\n"), std::string::npos) << "leader, y turned over";
}

TEST(Dessin, NotePrefixBoldRedThenLinesInDarkGrey) {
  NoteDisposee n;
  n.rect = {10, 20, 110, 46};
  n.lignes = {"premiere", "seconde"};
  n.prefixe = "5  ";
  n.t = 8;
  n.marge = 4;
  n.interligne = 10;
  n.trait = {60, 20, 60, 5};
  CanevasPdf c("H", "HB");
  bulles::detail::dessiner_note_disposee(c, n, 100);
  const std::string& s = c.contenu();
  // First baseline 20 + 4 + 0.82 x 8 = 30.56, so 69.44 in the overlay.
  const std::string attendu =
      "0.9 0 0 rg\nBT\n/HB 8 Tf\n14 69.44 Td\n(5  ) Tj\nET\n"
      "0.12 0.12 0.12 rg\nBT\n/H 8 Tf\n22.896 69.44 Td\n(premiere) Tj\nET\n"
      "BT\n/H 8 Tf\n14 59.44 Td\n(seconde) Tj\nET\n";
  // The prefix starts at 10 + 4 = 14 and is 8.896 wide, so the first line begins at 22.896; the
  // second returns to 14, one interligne of 10 lower. The grey set for the first line still holds
  // for the second, so no further rg is expected.
  EXPECT_NE(s.find(attendu), std::string::npos) << s;
  // Position 0 pins the leader to the start of the content, so that what follows is painted over
  // it. It runs from the note's edge, y = 20, to y = 5, where the dot of radius 1.6 starts at 60 +
  // 1.6 = 61.6.
  EXPECT_EQ(s.find("0.9 0 0 RG\n0.8 w\n60 80 m\n60 95 l\nS\n0.9 0 0 rg\n61.6 95 m"), 0u)
      << "leader first, then the dot at its frame end";
  EXPECT_NE(s.find("1 0.97 0.78 rg\n"), std::string::npos);
}

TEST(Canevas, TextIsEscapedAndNumbersArePlain) {
  CanevasPdf c("H", "HB");
  // 1e12 is clamped to 1e7 and the NaN is written as 0. Parentheses and the backslash get a
  // backslash before them, while Ø, byte 0xD8, and the control byte 1 become three octal digits,
  // 330 and 001.
  c.texte(Police::helvetica, 8, 1e12, std::nan(""), "(a\\b) Ø\x01");
  EXPECT_EQ(c.contenu(), "BT\n/H 8 Tf\n10000000 0 Td\n(\\(a\\\\b\\) \\330\\001) Tj\nET\n");
}

// The number as std::to_chars writes it in fixed notation with 6 decimals,
// trailing zeros and a minus zero removed: what the canvas has always written.
std::string nombre_de_reference(double v) {
  char tampon[64];
  const char* fin = std::to_chars(tampon, tampon + sizeof tampon, v, std::chars_format::fixed, 6).ptr;
  // Six decimals are printed in each case, so the removal of zeros stops at the point at the
  // latest: 10000000.000000 keeps the zeros of its integer part.
  std::string texte(tampon, static_cast<size_t>(fin - tampon));
  while (texte.back() == '0') texte.pop_back();
  if (texte.back() == '.') texte.pop_back();
  return texte == "-0" ? "0" : texte;
}

std::string nombre_ecrit(double v) {
  char tampon[32];
  return std::string(tampon, bulles::detail::ecrire_nombre(v, tampon));
}

TEST(Canevas, NumbersAreWrittenAsFixedNotationRoundedToSixDecimals) {
  struct Cas {
    double v;
    const char* attendu;
    const char* raison;
  };
  // 1 / 128 is exactly 0.0078125 and 3 / 128 exactly 0.0234375, so both are true ties at the
  // seventh decimal: the first goes down to the even 2, the second up to the even 8.
  const Cas cas[] = {
      {0, "0", "zero"},
      {-0.0, "0", "minus zero"},
      {-0.0000004, "0", "a negative rounded to zero"},
      {1.0 / 128, "0.007812", "an exact half of the last decimal goes to even"},
      {3.0 / 128, "0.023438", "an exact half of the last decimal goes to even, upwards"},
      {0.1, "0.1", "the nearest double to 0.1"},
      {2.675, "2.675", "short decimals stay short"},
      {736.96, "736.96", "a baseline"},
      {-123.0000005, "-123", "just under a half of the last decimal"},
      {0.00005, "0.00005", "zeros inside the fraction"},
      {1e7, "10000000", "the largest coordinate"},
      {-3e7, "-10000000", "clamped"},
      {std::numeric_limits<double>::infinity(), "0", "not finite"},
  };
  for (const Cas& c : cas) EXPECT_EQ(nombre_ecrit(c.v), c.attendu) << c.raison;

  // Values over every scale the canvas meets, with halves of the last decimal
  // among them, written as the general conversion writes them.
  std::mt19937_64 alea(18);
  for (int i = 0; i < 200000; ++i) {
    const double echelle = std::pow(10.0, static_cast<double>(i % 14) - 6);
    double v = std::uniform_real_distribution<double>(-echelle, echelle)(alea);
    // Such a half is seldom exact in binary, so these values mostly fall just beside a tie and
    // test the choice of side.
    if (i % 5 == 0) v = (std::floor(v * 1e6) + 0.5) / 1e6;
    // Multiples of 1/128 are exact in binary, and an odd one has seven decimals, the last of them
    // a 5, which makes a true tie. At the small scales the value becomes zero, at times minus
    // zero.
    if (i % 7 == 0) v = std::ldexp(std::round(std::ldexp(v, 7)), -7);
    ASSERT_EQ(nombre_ecrit(v), nombre_de_reference(std::clamp(v, -1e7, 1e7))) << v;
  }
}

// ---- Whole files ----------------------------------------------------------------

struct Sortie {
  std::vector<Disposition> dispo;
  Image image;
  double W = 0, H = 0;
};

// Balloons the page of `source`, renders the output with Plan and lays the same
// page out again with disposer, as the screen would.
Sortie baller(const std::filesystem::path& source, const std::filesystem::path& destination,
              const std::vector<Repere>& items) {
  ecrire_plan_bulle(source, destination, {{0, items}});
  Sortie s;
  Plan avant(source.string());
  std::tie(s.W, s.H) = avant.taille(0);
  // The writer is given no page texts here, so disposer must receive the page's words to place the
  // notes where the writer did.
  std::vector<Rect> mots;
  for (const MotSimple& m : avant.mots(0)) mots.push_back({m.x0, m.y0, m.x1, m.y1});
  s.dispo = disposer(items, s.W, s.H, mots);
  Plan apres(destination.string());
  s.image = apres.image(0, ZOOM_TEST);
  return s;
}

// Checks the first item only, and for an upright frame: the midpoints of the cadre's edges lie on
// the drawn line only when the frame has no turn.
void verifier_cadre_et_bulle(const Sortie& s, const Jeton& j, const std::string& raison) {
  const Disposition& d = s.dispo[0];
  const auto [x0, y0, x1, y1] = d.cadre;
  const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  for (const auto& [x, y] : std::vector<Point>{{mx, y0}, {mx, y1}, {x0, my}, {x1, my}})
    EXPECT_TRUE(pres_de(s.image, x, y, est_rouge)) << raison << ": frame edge at " << x << "," << y;

  // The token's ink lies inside the frame, and there is ink.
  int encre = 0;
  const auto& b = j.bbox;
  // The window reaches 8 points beyond the token on each side, so that ink displaced out of the
  // frame is met and reported. Another dark mark this close would fail the check too.
  for (int py = static_cast<int>((b[1] - 8) * ZOOM_TEST); py < (b[3] + 8) * ZOOM_TEST; ++py)
    for (int px = static_cast<int>((b[0] - 8) * ZOOM_TEST); px < (b[2] + 8) * ZOOM_TEST; ++px) {
      if (px < 0 || py < 0 || px >= s.image.largeur || py >= s.image.hauteur) continue;
      if (!est_encre(pixel(s.image, px, py))) continue;
      ++encre;
      EXPECT_TRUE(px >= x0 * ZOOM_TEST && px <= x1 * ZOOM_TEST && py >= y0 * ZOOM_TEST &&
                  py <= y1 * ZOOM_TEST)
          << raison << ": ink outside the frame at pixel " << px << "," << py;
    }
  // Without a minimum, a page rendered blank would pass the loop above.
  EXPECT_GT(encre, 20) << raison;

  const auto [cx, cy] = d.bulle.c;
  const double r = d.bulle.r;
  for (const auto& [dx, dy] : std::vector<Point>{{1, 0}, {0, 1}, {-1, 0}, {0, -1}})
    EXPECT_TRUE(pres_de(s.image, cx + dx * r, cy + dy * r, est_rouge))
        << raison << ": balloon outline";
  EXPECT_FALSE(est_rouge(pixel(s.image, static_cast<int>((cx - 0.7 * r) * ZOOM_TEST),
                               static_cast<int>(cy * ZOOM_TEST))))
      << raison << ": inside of the balloon is white";
}

TEST(EcrirePlanBulle, FramesAndBalloonsLandOnTheirTokensWhateverTheRotation) {
  DossierTemporaire dossier;
  for (int rotate : {0, 90, 180, 270}) {
    const auto source = plan_tourne(dossier.chemin(), rotate);
    const Jeton j = jeton(source, "X88");
    const auto destination = dossier.chemin() / ("bulle_" + std::to_string(rotate) + ".pdf");
    const Sortie s = baller(source, destination, {repere(j.bbox, 7, "Voir")});
    EXPECT_EQ(s.image.largeur, static_cast<int>(std::ceil(s.W * ZOOM_TEST)));
    verifier_cadre_et_bulle(s, j, "rotate " + std::to_string(rotate));
    ASSERT_TRUE(s.dispo[0].note.has_value());
    const Rect& n = s.dispo[0].note->rect;
    // Just under the top edge the fill shows without text over it, so the colour found is that of
    // the box.
    EXPECT_TRUE(pres_de(s.image, (n[0] + n[2]) / 2, n[1] + 1.5, est_jaune))
        << "rotate " << rotate << ": note box";

    // An independent reader shows the same thing.
    int statut = 0;
    const std::string check =
        test::executer("qpdf --check '" + destination.string() + "'", &statut);
    EXPECT_EQ(statut, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const auto racine = dossier.chemin() / ("ppm_" + std::to_string(rotate));
    // At 72 x 4 = 288 dots per inch pdftoppm also gives 4 pixels a point, and -cropbox makes its
    // image start at the visible page's corner, so pres_de applies unchanged. With -singlefile no
    // page number enters the name, which is the name lire_ppm then opens.
    test::executer("pdftoppm -cropbox -r " + std::to_string(72 * ZOOM_TEST) + " -singlefile '" +
                       destination.string() + "' '" + racine.string() + "'",
                   &statut);
    ASSERT_EQ(statut, 0);
    const Image poppler = lire_ppm(racine.string() + ".ppm");
    const auto [cx, cy] = s.dispo[0].bulle.c;
    EXPECT_TRUE(pres_de(poppler, cx + s.dispo[0].bulle.r, cy, est_rouge, 3))
        << "rotate " << rotate << ": pdftoppm shows the balloon at the same place";
    EXPECT_TRUE(pres_de(poppler, s.dispo[0].cadre[0],
                        (s.dispo[0].cadre[1] + s.dispo[0].cadre[3]) / 2, est_rouge, 3))
        << "rotate " << rotate << ": pdftoppm shows the frame";
  }
}

TEST(EcrirePlanBulle, TurnedFrameIsDrawnTurnedClockwise) {
  DossierTemporaire dossier;
  const auto source = plan_tourne(dossier.chemin(), 90);
  const Jeton j = jeton(source, "X88");
  const Sortie s = baller(source, dossier.chemin() / "bulle.pdf", {repere(j.bbox, 4, "", 30)});
  const auto coins = bulles::detail::coins(s.dispo[0].cadre, 30);
  for (size_t i = 0; i < 4; ++i) {
    const Point milieu{(coins[i][0] + coins[(i + 1) % 4][0]) / 2,
                       (coins[i][1] + coins[(i + 1) % 4][1]) / 2};
    EXPECT_TRUE(pres_de(s.image, milieu[0], milieu[1], est_rouge)) << "turned edge " << i;
  }
  const auto& c = s.dispo[0].cadre;
  // Red at the corner of the unturned cadre would mean that the frame was drawn upright.
  EXPECT_FALSE(pres_de(s.image, c[0], c[1], est_rouge, 1)) << "no upright corner";
}

// A two-page plan whose first page carries a link annotation, ballooned on its
// first page and on a page index it lacks.
class PlanAnnote : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfFixture pdf;
    pdf.page(600, 400).texte(100, 300, 12, 0, "A1").page(600, 400).texte(100, 300, 12, 0, "B2");
    const auto brut = pdf.ecrire(dossier.chemin() / "brut.pdf");
    QPDF q;
    q.processFile(brut.string().c_str());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    auto annotation =
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] >>");
    pages[0].getObjectHandle().replaceKey(
        "/Annots", QPDFObjectHandle::newArray({q.makeIndirectObject(annotation)}));
    QPDFWriter w(q, source.string().c_str());
    // Without a static ID qpdf would derive the file's identifier partly from the time, and the
    // source would differ between runs.
    w.setStaticID(true);
    w.write();
  }

  // The ballooned copy written to `destination`.
  void ecrire(const std::filesystem::path& destination) const {
    ecrire_plan_bulle(source, destination, reperes, 14, 8, std::map<int, std::vector<Rect>>{});
  }

  // The pages of the source and of its ballooned copy, read again.
  void relire() {
    // The copy must be written before it can be opened. A test must call relire before it uses
    // pages_avant or pages_apres, which are empty until then.
    ecrire(sortie);
    avant.processFile(source.string().c_str());
    apres.processFile(sortie.string().c_str());
    pages_avant = QPDFPageDocumentHelper(avant).getAllPages();
    pages_apres = QPDFPageDocumentHelper(apres).getAllPages();
  }

  // Only for a page whose /Contents is a single stream; a ballooned page holds an array there.
  static std::string contenu(QPDFPageObjectHelper& p) {
    return octets(p.getObjectHandle().getKey("/Contents"));
  }

  // Declared first because source and sortie are built from its path, and members are initialised
  // in order of declaration. It is also destroyed last, after the documents that were opened from
  // files in it.
  DossierTemporaire dossier;
  const std::filesystem::path source = dossier.chemin() / "source.pdf";
  const std::filesystem::path sortie = dossier.chemin() / "a.pdf";
  const std::map<int, std::vector<Repere>> reperes = {{0, {repere({100, 80, 120, 95}, 1, "n")}},
                                                      {7, {repere({1, 1, 2, 2}, 2)}}};
  QPDF avant, apres;
  std::vector<QPDFPageObjectHelper> pages_avant, pages_apres;
};

TEST_F(PlanAnnote, SameInputsGiveTheSameBytes) {
  const auto b = dossier.chemin() / "b.pdf";
  ecrire(sortie);
  ecrire(b);
  EXPECT_EQ(test::lire_tout(sortie), test::lire_tout(b)) << "same inputs, same bytes";
}

TEST_F(PlanAnnote, APageWithoutBalloonsKeepsItsContentAndFonts) {
  relire();
  ASSERT_EQ(pages_apres.size(), 2u) << "an index the document lacks is ignored";
  EXPECT_EQ(contenu(pages_avant[1]), contenu(pages_apres[1])) << "page without balloons";
  // Object numbers change in a rewrite; the fonts the page uses do not.
  auto polices_de = [](QPDFPageObjectHelper& p) {
    // unparseResolved writes the font's dictionary itself and not a reference such as 12 0 R,
    // whose number may change; the map removes the order of the entries from the comparison.
    std::map<std::string, std::string> polices;
    for (auto [nom, police] :
         p.getObjectHandle().getKey("/Resources").getKey("/Font").getDictAsMap())
      polices[nom] = police.unparseResolved();
    return polices;
  };
  EXPECT_EQ(polices_de(pages_avant[1]), polices_de(pages_apres[1]));
}

TEST_F(PlanAnnote, TheBalloonedPageKeepsItsStreamAndAnnotationsAndReferencesItsFont) {
  relire();
  ASSERT_EQ(pages_apres.size(), 2u);
  // The ballooned page keeps its own stream, byte for byte, between the wrappers.
  auto morceaux = pages_apres[0].getObjectHandle().getKey("/Contents");
  ASSERT_TRUE(morceaux.isArray());
  // One stream stands before the page's own and one after, which makes the page's own item 1. The
  // count is asserted because the next check indexes the array.
  ASSERT_EQ(morceaux.getArrayNItems(), 3);
  EXPECT_EQ(octets(morceaux.getArrayItem(1)), contenu(pages_avant[0]));
  auto annots = pages_apres[0].getObjectHandle().getKey("/Annots");
  ASSERT_TRUE(annots.isArray());
  EXPECT_EQ(annots.getArrayNItems(), 1) << "existing annotations kept";
  auto polices = pages_apres[0].getObjectHandle().getKey("/Resources").getKey("/Font");
  ASSERT_TRUE(polices.hasKey("/DzHelvB"));
  // The text is written as WinAnsi bytes, so the font must decode them by the same table or Ø
  // would show as another character.
  EXPECT_EQ(polices.getKey("/DzHelvB").getKey("/Encoding").getName(), "/WinAnsiEncoding");
  EXPECT_FALSE(polices.getKey("/DzHelvB").hasKey("/FontFile2")) << "referenced, not embedded";
}

TEST(EcrirePlanBulle, NotesAvoidThePageTextReadFromThePdfWhenNotGiven) {
  DossierTemporaire dossier;
  PdfFixture pdf;
  // A dimension and, just below it where the first note place would go, a text.
  pdf.page(600, 400).texte(250, 300, 12, 0, "X88").texte(230, 270, 12, 0, "OBSTACLE");
  const auto source = pdf.ecrire(dossier.chemin() / "source.pdf");
  const Jeton j = jeton(source, "X88");
  const std::vector<Repere> items = {repere(j.bbox, 3, "Voir")};
  const Sortie s = baller(source, dossier.chemin() / "bulle.pdf", items);
  const auto sans_texte = disposer(items, s.W, s.H);
  // Both notes must exist and then differ in place, or the pixel check below would prove nothing:
  // a writer that ignored the page's text would pass it.
  ASSERT_TRUE(s.dispo[0].note && sans_texte[0].note);
  ASSERT_NE(s.dispo[0].note->rect, sans_texte[0].note->rect) << "the text moves the note";
  const Rect& n = s.dispo[0].note->rect;
  EXPECT_TRUE(pres_de(s.image, (n[0] + n[2]) / 2, n[1] + 1.5, est_jaune))
      << "drawn where the layout with the page's texts puts it";
}

TEST(EcrirePlanBulle, FailuresLeaveThePreviousOutputInPlace) {
  DossierTemporaire dossier;
  const auto destination = dossier.chemin() / "sortie.pdf";
  test::ecrire_tout(destination, "previous good output");
  const auto faux = dossier.chemin() / "faux.pdf";
  test::ecrire_tout(faux, "this is not a PDF at all");
  EXPECT_THROW(ecrire_plan_bulle(faux, destination, {{0, {repere({1, 1, 5, 5}, 1)}}}), ErreurPdf);
  EXPECT_THROW(ecrire_plan_bulle(dossier.chemin() / "absent.pdf", destination, {}), ErreurPdf);
  EXPECT_EQ(test::lire_tout(destination), "previous good output");

  const auto source = plan_tourne(dossier.chemin(), 0);
  EXPECT_THROW(ecrire_plan_bulle(source, dossier.chemin() / "absent" / "x.pdf", {}), ErreurPdf)
      << "unwritable destination";
  size_t fichiers = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dossier.chemin()))
    ++fichiers;
  // The three are sortie.pdf, faux.pdf and plan_0.pdf; the absent folder must not have been
  // created either.
  EXPECT_EQ(fichiers, 3u) << "no temporary file left behind";
}

// The writer lays pages out with sizes read from the PDF's boxes; they must be
// the sizes the screen got from PDFium through Plan::taille, to the bit.
TEST(TaillesAffichees, EqualToWhatPlanGivesTheScreen) {
  DossierTemporaire dossier;
  PdfFixture pdf;
  // The pages vary what a size depends on: quarter turns exchange the sides, 450 counts as 90, one
  // CropBox has its corners reversed and another reaches beyond the MediaBox.
  pdf.page(600, 400).cropbox(100, 50, 500, 350).rotate(90);
  pdf.page(595.276, 841.89).rotate(-90);
  pdf.page(600, 400).cropbox(500, 350, 100, 50).rotate(450);
  pdf.page(600, 400).cropbox(-50, -20, 300, 700);
  pdf.page(612, 792).rotate(180);
  std::vector<std::filesystem::path> fichiers = {pdf.ecrire(dossier.chemin() / "f.pdf")};
  // With no corpus the list is empty and the generated file is checked alone.
  for (const auto& dessin : test::dessins_du_corpus()) fichiers.push_back(dessin);
  for (const auto& fichier : fichiers) {
    const auto tailles = bulles::detail::tailles_affichees(fichier);
    Plan plan(fichier.string());
    ASSERT_EQ(static_cast<int>(tailles.size()), plan.page_count()) << fichier;
    for (int p = 0; p < plan.page_count(); ++p)
      EXPECT_EQ(tailles[static_cast<size_t>(p)], plan.taille(p)) << fichier << " page " << p;
  }
}

}  // namespace
}  // namespace dorvane
