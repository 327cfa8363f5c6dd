/*
 * Round-trips rasters through the PNG encoder and decodes the bytes with libspng, checking pixels
 * and the stored colour type against the source. motif builds predictable rasters, encoder_png
 * turns them into bytes, and decoder brings them back in the channel count the source had. The
 * other tests cover greying in place, the refusal of impossible rasters and writing to disk, with
 * encoder_png giving the expected bytes.
 */
#include <gtest/gtest.h>
#include <spng.h>

#include <memory>
#include <stdexcept>

#include "imagerie/png.hpp"
#include "support/dossiers.hpp"

namespace dorvane {
namespace {

struct LibereContexte {
  void operator()(spng_ctx* contexte) const { spng_ctx_free(contexte); }
};

// Decodes with libspng into `canaux` channels; also gives the stored colour type.
Image decoder(const std::vector<std::uint8_t>& png, int canaux, int* type_stocke) {
  std::unique_ptr<spng_ctx, LibereContexte> contexte(spng_ctx_new(0));
  // ASSERT cannot be used in a function that returns a value, so a failure here is recorded and
  // the function goes on to the next call.
  EXPECT_EQ(spng_set_png_buffer(contexte.get(), png.data(), png.size()), 0);
  spng_ihdr entete{};
  EXPECT_EQ(spng_get_ihdr(contexte.get(), &entete), 0);
  *type_stocke = entete.color_type;
  // libspng converts to the format asked for: a PNG stored as grey and read as RGB8 gives three
  // equal channels, which is how a grey RGB source compares equal after the round trip.
  int format = canaux == 1 ? SPNG_FMT_G8 : canaux == 3 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
  size_t taille = 0;
  EXPECT_EQ(spng_decoded_image_size(contexte.get(), format, &taille), 0);
  Image image;
  image.largeur = static_cast<int>(entete.width);
  image.hauteur = static_cast<int>(entete.height);
  image.canaux = canaux;
  image.pixels.resize(taille);
  EXPECT_EQ(spng_decode_image(contexte.get(), image.pixels.data(), taille, format, 0), 0);
  return image;
}

Image motif(int largeur, int hauteur, int canaux, bool gris) {
  Image image{largeur, hauteur, canaux, {}};
  for (int y = 0; y < hauteur; ++y)
    for (int x = 0; x < largeur; ++x)
      for (int k = 0; k < canaux; ++k) {
        // In colour, neighbouring channels differ by 50 modulo 256, so pixel (0, 0) is 0, 50, 100.
        // In grey, k has no part and the channels are equal: x = 36, y = 10 gives 282, stored as
        // 26.
        int v = gris ? x * 7 + y * 3 : x * 7 + y * 3 + k * 50;
        image.pixels.push_back(static_cast<std::uint8_t>(v % 256));
      }
  return image;
}

TEST(PngTest, EncodedImagesDecodeToTheSamePixels) {
  struct Cas {
    const char* raison;
    Image image;
    int type_attendu;
  };
  const Cas cas[] = {
      {"colour RGB stays RGB", motif(37, 11, 3, false), SPNG_COLOR_TYPE_TRUECOLOR},
      {"grey RGB is stored as one grey channel", motif(37, 11, 3, true), SPNG_COLOR_TYPE_GRAYSCALE},
      {"greyscale", motif(5, 40, 1, false), SPNG_COLOR_TYPE_GRAYSCALE},
      {"RGBA keeps its alpha", motif(9, 9, 4, false), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA},
      {"a single pixel", motif(1, 1, 3, false), SPNG_COLOR_TYPE_TRUECOLOR},
  };
  for (const Cas& c : cas) {
    std::vector<std::uint8_t> png = encoder_png(c.image);
    int type = -1;
    Image relue = decoder(png, c.image.canaux, &type);
    EXPECT_EQ(type, c.type_attendu) << c.raison;
    EXPECT_EQ(relue, c.image) << c.raison;
  }
}

// Greyed in place, a grey RGB raster gives the very file it gave in RGB; a
// colour one, or one of another channel count, is left as it was.
TEST(PngTest, GreyingInPlaceKeepsTheFile) {
  // Widths around the sixteen pixels taken at a time, and well past them.
  for (int largeur : {1, 2, 15, 16, 17, 31, 32, 33, 37, 48, 63, 64, 65, 401}) {
    SCOPED_TRACE(largeur);
    Image gris = motif(largeur, 11, 3, true);
    // Encoded before greying, because griser_si_gris changes gris itself.
    const std::vector<std::uint8_t> attendu = encoder_png(gris);
    EXPECT_TRUE(griser_si_gris(gris));
    EXPECT_EQ(gris.canaux, 1);
    EXPECT_EQ(gris.pixels.size(), static_cast<size_t>(largeur) * 11u);
    EXPECT_EQ(gris, motif(largeur, 11, 1, true)) << "the grey of each pixel, in order";
    EXPECT_EQ(encoder_png(gris), attendu);
  }
  for (Image image : {motif(37, 11, 3, false), motif(5, 4, 1, false), motif(9, 9, 4, false)}) {
    const Image avant = image;
    EXPECT_FALSE(griser_si_gris(image));
    EXPECT_EQ(image, avant);
  }
}

// A page-sized grey raster with one pixel off grey by one channel, wherever it
// lies among the bytes tested together: never taken for grey.
TEST(PngTest, OneColouredPixelAnywhereKeepsTheRasterInColour) {
  const Image gris = motif(401, 97, 3, true);
  Image copie = gris;
  EXPECT_TRUE(griser_si_gris(copie)) << "all grey";
  const size_t pixels = gris.pixels.size() / 3;
  // 401 x 97 makes 38897 pixels, or 2431 groups of sixteen and one left over. pixels - 17 is
  // 38880, the first of the last full group, pixels - 2 is its last, and pixels - 1 is the lone
  // remainder.
  for (size_t pixel : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{1023}, size_t{1024},
                       size_t{1025}, pixels / 2, pixels - 17, pixels - 2, pixels - 1}) {
    for (size_t canal : {size_t{1}, size_t{2}}) {
      SCOPED_TRACE(testing::Message() << "pixel " << pixel << ", channel " << canal);
      Image image = gris;
      // Flipping the lowest bit moves the value by exactly one, the smallest possible difference
      // from the other two channels, with no wrap at 0 or 255.
      image.pixels[3 * pixel + canal] ^= 1;
      const Image avant = image;
      EXPECT_FALSE(griser_si_gris(image));
      EXPECT_EQ(image, avant);
      int type = 0;
      decoder(encoder_png(image), 3, &type);
      EXPECT_EQ(type, SPNG_COLOR_TYPE_TRUECOLOR);
    }
  }
}

TEST(PngTest, ImpossibleImagesAreRefused) {
  // Each raster breaks one rule: two channels with a matching 32 bytes, 47 bytes where 4 x 4 x 3
  // needs 48, and zero dimensions with a matching empty buffer.
  Image deux_canaux = motif(4, 4, 2, false);
  Image tronquee = motif(4, 4, 3, false);
  tronquee.pixels.pop_back();
  Image vide{0, 0, 3, {}};
  for (const Image* image : {&deux_canaux, &tronquee, &vide})
    EXPECT_THROW(encoder_png(*image), std::invalid_argument);
}

TEST(PngTest, EcrirePngWritesTheFileOrThrows) {
  test::DossierTemporaire dossier;
  Image image = motif(8, 8, 3, false);
  std::string chemin = (dossier.chemin() / "a.png").string();
  ecrire_png(image, chemin);
  std::string contenu = test::lire_tout(chemin);
  std::vector<std::uint8_t> attendu = encoder_png(image);
  EXPECT_EQ(std::vector<std::uint8_t>(contenu.begin(), contenu.end()), attendu);
  EXPECT_THROW(ecrire_png(image, (dossier.chemin() / "absent" / "a.png").string()),
               std::runtime_error);
}

}  // namespace
}  // namespace dorvane
