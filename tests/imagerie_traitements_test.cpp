// Pixel operations: colour models, crop, quarter turns, paste and Lanczos
// resampling, the last checked against an independent image library.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "imagerie/decodage.hpp"
#include "imagerie/png.hpp"
#include "imagerie/traitements.hpp"
#include "support/commande.hpp"
#include "support/dossiers.hpp"

namespace dorvane {
namespace {

// A w x h greyscale picture whose pixel (x, y) is 10 y + x.
Image numerotee(int largeur, int hauteur) {
  // The initialiser order is width, height, channels, pixels. Up to ten columns wide, a value
  // names its own position: 12 is row 1, column 2.
  Image image{largeur, hauteur, 1, {}};
  for (int y = 0; y < hauteur; ++y)
    for (int x = 0; x < largeur; ++x) image.pixels.push_back(static_cast<std::uint8_t>(10 * y + x));
  return image;
}

TEST(Tourner, QuarterTurnsAreExactTranspositions) {
  const Image source = numerotee(3, 2);  // rows 0 1 2 / 10 11 12
  struct Cas {
    int degres;
    int largeur, hauteur;
    std::vector<std::uint8_t> pixels;
  };
  // Angles are taken modulo a full turn, so -90 expects the same pixels as 270, and 450 the same
  // as 90. Quarter turns also swap width and height.
  const std::vector<Cas> cas = {
      {0, 3, 2, {0, 1, 2, 10, 11, 12}},
      {90, 2, 3, {2, 12, 1, 11, 0, 10}},    // counter-clockwise: the right column goes on top
      {180, 3, 2, {12, 11, 10, 2, 1, 0}},
      {270, 2, 3, {10, 0, 11, 1, 12, 2}},   // clockwise: the left column goes on top
      {-90, 2, 3, {10, 0, 11, 1, 12, 2}},
      {450, 2, 3, {2, 12, 1, 11, 0, 10}},
  };
  for (const Cas& c : cas) {
    const Image t = tourner(source, c.degres);
    EXPECT_EQ(t.largeur, c.largeur) << c.degres;
    EXPECT_EQ(t.hauteur, c.hauteur) << c.degres;
    EXPECT_EQ(t.pixels, c.pixels) << c.degres;
  }
  EXPECT_EQ(tourner(tourner(source, 90), 270), source);
  EXPECT_THROW(tourner(source, 45), std::invalid_argument);
}

// Streams the turned picture in bands of at most the given number of rows, stacks them again and
// compares with tourner. The 23 x 70 source is not square, so a mix-up of width and height changes
// the result. A limit of 1000 exceeds both sides and must give a single band.
TEST(Tourner, BandsPutTogetherAreTheTurnedPicture) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 hasard(7);
  for (int canaux : {1, 3, 4}) {
    Image source{23, 70, canaux, {}};
    for (int i = 0; i < 23 * 70 * canaux; ++i)
      source.pixels.push_back(static_cast<std::uint8_t>(hasard()));
    for (int degres : {0, 90, 180, 270, -90, 450})
      for (int rangees : {1, 7, 23, 64, 1000}) {
        Image recolle{0, 0, canaux, {}};
        int bandes = 0;
        tourner_par_bandes(source, degres, rangees, [&](const Image& bande) {
          // A failing ASSERT here leaves the lambda, not the test, so later bands are still
          // delivered.
          ASSERT_LE(bande.hauteur, rangees);
          ASSERT_EQ(bande.canaux, canaux);
          recolle.largeur = bande.largeur;
          recolle.hauteur += bande.hauteur;
          recolle.pixels.insert(recolle.pixels.end(), bande.pixels.begin(), bande.pixels.end());
          ++bandes;
        });
        EXPECT_EQ(recolle, tourner(source, degres))
            << canaux << " channels, " << degres << " degrees, " << rangees << " rows a band";
        // Ceiling division: 70 rows in bands of 64 give 2 bands, 23 rows in bands of 7 give 4, the
        // last one shorter.
        EXPECT_EQ(bandes, (recolle.hauteur + rangees - 1) / rangees);
      }
  }
  EXPECT_THROW(tourner_par_bandes(numerotee(3, 2), 45, 8, [](const Image&) {}),
               std::invalid_argument);
  // A band must hold at least one row; zero is refused even though the angle is valid.
  EXPECT_THROW(tourner_par_bandes(numerotee(3, 2), 90, 0, [](const Image&) {}),
               std::invalid_argument);
}

TEST(Convertir, ColourModels) {
  const Image rgb{2, 1, 3, {100, 200, 50, 255, 255, 255}};
  // First pixel: 30 + 100 + 10 = 140. White stays 255 because the weights add up to 1.
  EXPECT_EQ(en_gris(rgb).pixels, (std::vector<std::uint8_t>{140, 255}))
      << "0.3 R + 0.5 G + 0.2 B, rounded";
  // The added fourth channel is filled with 255, and dropping it again restores the RGB picture
  // exactly.
  const Image rgba = convertir(rgb, 4);
  EXPECT_EQ(rgba.pixels, (std::vector<std::uint8_t>{100, 200, 50, 255, 255, 255, 255, 255}));
  EXPECT_EQ(convertir(rgba, 3), rgb);
  EXPECT_EQ(convertir(Image{1, 1, 1, {7}}, 3).pixels, (std::vector<std::uint8_t>{7, 7, 7}));
  EXPECT_THROW(convertir(rgb, 2), std::invalid_argument);
}

TEST(RecadrerEtColler, ClampedToThePicture) {
  const Image source = numerotee(4, 3);
  EXPECT_EQ(recadrer(source, 1, 1, 2, 2).pixels, (std::vector<std::uint8_t>{11, 12, 21, 22}));
  // The request covers columns 3 to 7 and rows -1 to 0; the 4 x 3 source has just column 3 of row
  // 0 there, so one pixel remains.
  const Image bord = recadrer(source, 3, -1, 5, 2);
  EXPECT_EQ(bord.largeur, 1);
  EXPECT_EQ(bord.pixels, (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(recadrer(source, 9, 9, 2, 2).largeur, 0) << "nothing inside";

  Image fond{3, 2, 1, std::vector<std::uint8_t>(6, 255)};
  // The 2 x 2 patch starts at the last column and last row, so a single pixel lands, at index 1 *
  // 3 + 2 = 5.
  coller(fond, Image{2, 2, 3, std::vector<std::uint8_t>(12, 0)}, 2, 1);
  EXPECT_EQ(fond.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 0}))
      << "cut at the edges, converted to grey";
}

TEST(Redimensionner, ConstantStaysConstant) {
  const Image gris{7, 5, 1, std::vector<std::uint8_t>(35, 93)};
  // The sizes cover shrinking, enlarging, a change of height alone and a single pixel. Filter
  // weights that did not add up to one, at the borders for instance, would shift the value 93.
  for (auto [l, h] : {std::pair{3, 2}, {20, 11}, {7, 1}, {1, 1}}) {
    const Image r = redimensionner(gris, l, h);
    EXPECT_EQ(r.largeur, l);
    EXPECT_EQ(r.hauteur, h);
    for (std::uint8_t v : r.pixels) ASSERT_EQ(v, 93) << l << "x" << h;
  }
  EXPECT_THROW(redimensionner(gris, 0, 3), std::invalid_argument);
}

// The same noise picture resized by Pillow's Lanczos filter: within one level
// (the two round between their passes in their own ways).
TEST(Redimensionner, AgreesWithPillow) {
  test::DossierTemporaire dossier;
  std::mt19937 hasard(12);
  Image bruit{37, 23, 1, {}};
  for (int i = 0; i < 37 * 23; ++i) bruit.pixels.push_back(static_cast<std::uint8_t>(hasard() % 256));
  ecrire_png(bruit, (dossier.chemin() / "source.png").string());
  // The first two sizes shrink one axis while enlarging the other, and the third keeps the width,
  // so the two directions are checked apart.
  for (auto [l, h] : {std::pair{12, 46}, {90, 9}, {37, 50}}) {
    const std::string sortie = (dossier.chemin() / "pil.png").string();
    const auto r = test::executer_commande(
        "/usr/bin/python3 -c \"from PIL import Image; Image.open('" +
        (dossier.chemin() / "source.png").string() + "').resize((" + std::to_string(l) + "," +
        std::to_string(h) + "), Image.LANCZOS).save('" + sortie + "')\"");
    // The comparison needs /usr/bin/python3 with Pillow installed; without them the command fails
    // and so does the test.
    ASSERT_EQ(r.statut, 0);
    const auto pil = decoder_fichier_image(sortie, 1);
    ASSERT_TRUE(pil);
    const Image nous = redimensionner(bruit, l, h);
    // Equal sizes must hold before the loop below, which indexes both pixel arrays together.
    ASSERT_EQ(nous.pixels.size(), pil->pixels.size());
    int ecart_max = 0;
    for (std::size_t i = 0; i < nous.pixels.size(); ++i)
      ecart_max = std::max(ecart_max, std::abs(nous.pixels[i] - pil->pixels[i]));
    EXPECT_LE(ecart_max, 1) << l << "x" << h;
  }
}

}  // namespace
}  // namespace dorvane
