/*
 * Tests the helpers behind the spreadsheets: symbol runs with their own font, typed texts read as
 * numbers, pixel measures, the placing of a picture in a block of cells, the logo band above a
 * sheet, and picture decoding. Many tests are tables of cases whose reason is printed on failure.
 * The sheet tests share an in-memory workbook and a temporary folder for their pictures. The band
 * tests add content to that sheet, and one of them saves the workbook and reads it back with
 * openpyxl. The decoding tests encode small pictures in memory or write a PNG header by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagerie/decodage.hpp"
#include "imagerie/png.hpp"
#include "support/dossiers.hpp"
#include "support/openpyxl.hpp"
#include "support/raster.hpp"
#include "tableurs/logo.hpp"
#include "tableurs/valeurs_cellules.hpp"
#include "xlsx/classeur.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace dorvane {
namespace {

using test::DossierTemporaire;
namespace fs = std::filesystem;

// ---- texte_symboles

xlsx::Fragment simple(std::string texte) { return {std::move(texte), std::nullopt}; }
// Symbol runs carry a whole font while `simple` carries none, so comparing the fragments also
// checks that ordinary text gets no font of its own.
xlsx::Fragment symbole(std::string texte, double taille, bool gras) {
  xlsx::Police police;
  police.nom = "Segoe UI Symbol";
  police.taille = taille;
  police.gras = gras;
  return {std::move(texte), police};
}

TEST(TexteSymboles, RunsOfSymbolCharactersGetTheSymbolFont) {
  // A text without symbols comes back as a plain string, not as rich text with a single run.
  // Otherwise the text is cut at each change of kind, and blanks stay with the ordinary text: "2x
  // ⊥ 0.05 A ◎" gives "2x ", "⊥", " 0.05 A " and "◎".
  const struct {
    Saisie valeur;
    double taille;
    bool gras;
    xlsx::Valeur attendu;
    const char* raison;
  } cas[] = {
      {std::int64_t{12}, 10, false, std::int64_t{12}, "a number is not a text"},
      {std::string(), 10, false, std::string(), "an empty text holds no symbol"},
      {std::string("Ø12"), 10, false, std::string("Ø12"), "the letter Ø is not a symbol"},
      {std::string("⌀12"), 10, false, xlsx::TexteRiche{symbole("⌀", 10, false), simple("12")},
       "the diameter sign is"},
      {std::string("⌖⊥"), 9, true, xlsx::TexteRiche{symbole("⌖⊥", 9, true)},
       "only symbols make one run, bold as asked"},
      {std::string("⌖ Ø0.1 A B"), 9, false,
       xlsx::TexteRiche{symbole("⌖", 9, false), simple(" Ø0.1 A B")},
       "the run after the symbol starts at the blank"},
      {std::string("2x ⊥ 0.05 A ◎"), 11, false,
       xlsx::TexteRiche{simple("2x "), symbole("⊥", 11, false), simple(" 0.05 A "),
                        symbole("◎", 11, false)},
       "alternating runs"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(texte_symboles(c.valeur, c.taille, c.gras), c.attendu) << c.raison;
  }
}

TEST(TexteSymboles, AllFifteenGeometricSymbolsAndTheDiameterSign) {
  for (char32_t point : SYMBOLES_GEOMETRIQUES)
    EXPECT_TRUE(tableurs::detail::est_symbole_police(point));
  // Pins the count, since the loop above would also pass on an empty or shortened table.
  EXPECT_EQ(SYMBOLES_GEOMETRIQUES.size(), 15u);
  // The diameter sign is U+2300. The letter Ø, which looks much like it, is U+00D8 and keeps the
  // ordinary font.
  EXPECT_TRUE(tableurs::detail::est_symbole_police(U'\u2300'));
  EXPECT_FALSE(tableurs::detail::est_symbole_police(U'Ø'));
  EXPECT_FALSE(tableurs::detail::est_symbole_police(U'±'));
}

// ---- gac_num

TEST(GacNum, TextsThatReadAsNumbersBecomeNumbers) {
  // The point, or a single comma read as one, decides the type: "12.0" gives a real and " 7 " an
  // integer. The comparison covers the type as well as the value, so an integer 12 would not pass
  // for 12.0. A text that cannot be read comes back without its outer blanks but otherwise as
  // typed, which is why "1,2,3" keeps its commas.
  const struct {
    Saisie valeur;
    Saisie attendu;
    const char* raison;
  } cas[] = {
      {std::string(" 7 "), std::int64_t{7}, "blanks around an integer"},
      {std::string("-0,05"), -0.05, "decimal comma"},
      {std::string("12,5"), 12.5, "decimal comma"},
      {std::string("12.0"), 12.0, "a point makes a real"},
      {std::string("1.5e3"), 1500.0, "a point allows the exponent"},
      {std::string("+3"), std::int64_t{3}, "explicit sign"},
      {std::string(""), std::monostate{}, "empty text: no value"},
      {std::string("   "), std::monostate{}, "blank text: no value"},
      {std::string("1e3"), std::string("1e3"), "no point: read as an integer, which fails"},
      {std::string(" N/A "), std::string("N/A"), "other texts come back trimmed"},
      {std::string("12 H7"), std::string("12 H7"), "a fit stays text"},
      {std::string("1,2,3"), std::string("1,2,3"), "a list keeps its commas"},
      {std::string("1.0e999"), std::string("1.0e999"), "an infinite reading stays text"},
      {std::int64_t{4}, std::int64_t{4}, "a number stays a number"},
      {2.5, 2.5, "a real stays a real"},
      {std::monostate{}, std::monostate{}, "nothing stays nothing"},
  };
  for (const auto& c : cas) EXPECT_EQ(tableurs::detail::gac_num(c.valeur), c.attendu) << c.raison;
}

// A whole real keeps its ".0", so 12 and 12.0 give different texts, and 0.1 comes out short,
// without the further digits of its binary value.
TEST(TexteUsuel, NumbersReadAsTheyAreWritten) {
  EXPECT_EQ(tableurs::detail::texte_usuel(std::int64_t{12}), "12");
  EXPECT_EQ(tableurs::detail::texte_usuel(12.0), "12.0");
  EXPECT_EQ(tableurs::detail::texte_usuel(0.1), "0.1");
  EXPECT_EQ(tableurs::detail::texte_usuel(std::monostate{}), "");
}

// ---- pixel measures and pictures

class FeuilleVide : public ::testing::Test {
 protected:
  // `classeur` has to be declared before `feuille`: members are initialised in order of
  // declaration, and the sheet is taken from the workbook.
  xlsx::Classeur classeur = xlsx::Classeur::nouveau("F");
  xlsx::Feuille feuille = classeur.feuille(std::size_t{0});
  DossierTemporaire dossier;
  // The size is part of the name, so pictures of different sizes made in one test do not overwrite
  // each other.
  fs::path png(int largeur, int hauteur) {
    const fs::path chemin =
        dossier.chemin() / ("l" + std::to_string(largeur) + "x" + std::to_string(hauteur) + ".png");
    test::ecrire_png_uni(chemin, largeur, hauteur);
    return chemin;
  }
};

TEST_F(FeuilleVide, PixelSizesOfColumnsAndRows) {
  // Columns are set by number, from 1, and measured by letter: 2 is B and 3 is C. Column A and row
  // 1 are left alone to show the defaults.
  feuille.definir_largeur_colonne(2, 10);
  feuille.definir_largeur_colonne(3, 7.71);
  feuille.definir_hauteur_ligne(2, 52);
  feuille.definir_hauteur_ligne(3, 12.75);
  EXPECT_EQ(tableurs::detail::largeur_px(feuille, "A"), 64)
      << "8.43 characters when no width is set";
  // The widths fit characters * 7 + 5, cut to a whole number: 10 gives 75, and 7.71 gives 53.97 +
  // 5 = 58.97, so 58. The heights fit points * 96 / 72: 52 gives 69.33, so 69, and 12.75 gives
  // exactly 17.
  EXPECT_EQ(tableurs::detail::largeur_px(feuille, "B"), 75);
  EXPECT_EQ(tableurs::detail::largeur_px(feuille, "C"), 58) << "int(58.97) truncates";
  EXPECT_EQ(tableurs::detail::hauteur_px(feuille, 1), 20) << "15 points when no height is set";
  EXPECT_EQ(tableurs::detail::hauteur_px(feuille, 2), 69);
  EXPECT_EQ(tableurs::detail::hauteur_px(feuille, 3), 17);
}

TEST_F(FeuilleVide, PictureInsideABlock) {
  // Each expected anchor reads {row, column}, x offset, y offset, width and height, the last four
  // in EMU. The scale is the smaller of the two ratios between the room inside the margins and the
  // picture, and never above 1. For 400 x 100 with a margin of 6, 180 / 400 = 0.45 is less than 48
  // / 100 = 0.48, so the picture becomes 180 x 45. Centring leaves 6 pixels across and 7.5, cut to
  // 7, down.
  constexpr std::int64_t E = xlsx::EMU_PAR_PIXEL;
  // Block B2:D4 is 3 x 64 = 192 pixels wide and 3 x 20 = 60 pixels high.
  const struct {
    int largeur, hauteur, marge;
    bool centrer;
    std::string zone;
    xlsx::AncreImage attendu;
    const char* raison;
  } cas[] = {
      {400,
       100,
       6,
       true,
       "B2:D4",
       {{2, 2}, 6 * E, 7 * E, 180 * E, 45 * E},
       "shrunk by the width: f = 180 / 400"},
      {100,
       400,
       6,
       true,
       "B2:D4",
       {{2, 3}, 26 * E, 6 * E, 12 * E, 48 * E},
       "shrunk by the height and centred across: dx 90 moves one column"},
      {20,
       10,
       6,
       true,
       "B2:D4",
       {{3, 3}, 22 * E, 5 * E, 20 * E, 10 * E},
       "a small picture keeps its size; both offsets pass a cell"},
      {20,
       10,
       6,
       false,
       "B2:D4",
       {{3, 2}, 6 * E, 5 * E, 20 * E, 10 * E},
       "not centred: the margin from the left edge"},
      {10,
       10,
       100,
       false,
       "B2",
       {{2, 2}, 100 * E, 9 * E, 1 * E, 1 * E},
       "the anchor never passes the block's last column; at least one pixel"},
  };
  for (const auto& c : cas) {
    // A new workbook for each case, because pictures stay on a sheet: on a shared one the count
    // would grow and the first picture would be that of an earlier case.
    xlsx::Classeur wb = xlsx::Classeur::nouveau("F");
    xlsx::Feuille f = wb.feuille(std::size_t{0});
    // Offsets are carried over whole cells. A centred 20 x 10 picture starts at x = (192 - 20) / 2
    // = 86, which passes the 64 pixels of column B and leaves 22 in C, and at y = 25, which passes
    // the 20 pixels of row 2 and leaves 5 in row 3. Without centring, x is the margin, but y is
    // still centred.
    tableurs::detail::poser_logo_zone(f, png(c.largeur, c.hauteur), c.zone, c.marge, c.centrer);
    ASSERT_EQ(f.images().size(), 1u) << c.raison;
    EXPECT_EQ(f.images()[0], c.attendu) << c.raison;
  }
}

TEST_F(FeuilleVide, PicturesThatCannotBeReadLeaveNothing) {
  const fs::path texte = dossier.chemin() / "logo.png";
  test::ecrire_tout(texte, "ceci n'est pas une image");
  const fs::path tronque = dossier.chemin() / "tronque.png";
  // The first 40 bytes hold the 8-byte signature and the 25-byte IHDR chunk, so the size can still
  // be read and only the pixel data is missing.
  test::ecrire_tout(tronque, test::lire_tout(png(40, 40)).substr(0, 40));
  // A header announcing 20,000 x 20,000 pixels: refused before any decoding.
  std::string geant = test::lire_tout(png(1, 1));
  // 20,000 is 0x4E20, highest byte first. In a PNG the width stands at bytes 16 to 19 and the
  // height at 20 to 23, after the signature and the length and type of IHDR.
  const unsigned char cote[4] = {0x00, 0x00, 0x4E, 0x20};
  geant.replace(16, 4, reinterpret_cast<const char*>(cote), 4);
  geant.replace(20, 4, reinterpret_cast<const char*>(cote), 4);
  const fs::path enorme = dossier.chemin() / "enorme.png";
  test::ecrire_tout(enorme, geant);
  const struct {
    fs::path logo;
    const char* raison;
  } cas[] = {{dossier.chemin() / "absent.png", "missing file"},
             {fs::path(), "no path"},
             {texte, "not a picture"},
             {tronque, "damaged picture"},
             {enorme, "20,000 x 20,000 pixels"}};
  for (const auto& c : cas) {
    tableurs::detail::poser_logo_zone(feuille, c.logo, "A1:C3");
    EXPECT_TRUE(feuille.images().empty()) << c.raison;
  }
}

// ---- logo band

class Bandeau : public FeuilleVide {
 protected:
  // Puts content wherever a row number has to follow the sheet down: cells, a merge, a row height,
  // frozen panes, print titles and the print area. The column width is there to stay unchanged.
  // "Autre" is inserted in front and made active, so that "F" stands at position 1 and is inactive
  // before the band is added.
  void SetUp() override {
    feuille.ecrire({1, 1}, std::string("Titre"));
    feuille.fusionner({{1, 1}, {1, 3}});
    feuille.ecrire({7, 2}, std::string("tête"));
    feuille.ecrire({9, 3}, std::int64_t{42});
    feuille.definir_hauteur_ligne(7, 24);
    feuille.definir_largeur_colonne(2, 12);
    feuille.figer_volets({8, 1});
    feuille.definir_titres_impression(xlsx::TitresImpression{7, 7});
    feuille.definir_zone_impression(xlsx::Plage{{1, 1}, {9, 3}});
    classeur.ajouter_feuille("Autre", 0);
    classeur.definir_feuille_active(0);
  }
};

TEST_F(Bandeau, WithoutALogoFileNothingChanges) {
  // Three ways of having no logo: no value, an empty path and a path to nothing. They run on the
  // same workbook, so a band added by one would also show in the next.
  for (const auto& logo : {std::optional<fs::path>(), std::optional<fs::path>(fs::path()),
                           std::optional<fs::path>(dossier.chemin() / "absent.png")}) {
    const xlsx::Feuille rendue = tableurs::detail::bandeau_logo(classeur, feuille, logo);
    EXPECT_EQ(classeur.noms_feuilles(), (std::vector<std::string>{"Autre", "F"}));
    EXPECT_EQ(classeur.position(rendue), 1u);
    EXPECT_EQ(rendue.valeur({1, 1}), xlsx::Valeur(std::string("Titre")));
    EXPECT_EQ(rendue.volets_figes(), (xlsx::Adresse{8, 1}));
  }
}

TEST_F(Bandeau, TheSheetMovesDownOneRowUnderTheLogo) {
  const fs::path logo = png(100, 50);
  const xlsx::Feuille rendue = tableurs::detail::bandeau_logo(classeur, feuille, logo);
  const fs::path sortie = dossier.chemin() / "bandeau.xlsx";
  classeur.enregistrer(sortie);

  // Another library reads the saved file, so the test covers what is written and not just the
  // workbook in memory.
  const nlohmann::json d = test::lire_avec_openpyxl(sortie);
  EXPECT_EQ(d["sheets"], nlohmann::json({"Autre", "F"})) << "title and position kept";
  EXPECT_EQ(d["active"], 1) << "the band's sheet is made active";
  const nlohmann::json& f = d["feuilles"]["F"];
  // Each row number grows by one and the columns stay: A1 goes to A2, B7 to B8 and C9 to C10. In
  // the same way the panes frozen at A8 move to A9, the title row 7 becomes 8, and the print area
  // ends at row 10.
  EXPECT_EQ(f["cells"]["A2"]["v"], "Titre");
  EXPECT_EQ(f["cells"]["B8"]["v"], "tête");
  EXPECT_EQ(f["cells"]["C10"]["v"], 42);
  // A1 may be missing from the table or present with a null value; both mean that the band's cell
  // is empty.
  EXPECT_FALSE(f["cells"].contains("A1") && !f["cells"]["A1"]["v"].is_null());
  EXPECT_EQ(f["merged"], nlohmann::json({"A2:C2"}));
  EXPECT_EQ(f["heights"]["1"], 52.0);
  EXPECT_EQ(f["heights"]["8"], 24.0);
  EXPECT_EQ(f["widths"]["B"], 12.0);
  EXPECT_EQ(f["freeze"], "A9");
  EXPECT_EQ(test::sans_dollars(f["print_titles"]), "8:8");
  EXPECT_EQ(f["print_area"], nlohmann::json({"$A$1:$C$10"}));
  // The block A1:C1 is 64 + 89 + 64 pixels by 69: the picture keeps its size,
  // 4 pixels from the left edge, vertically centred.
  ASSERT_EQ(f["images"].size(), 1u);
  const nlohmann::json& image = f["images"][0];
  EXPECT_EQ(image["anchor"], "oneCellAnchor");
  EXPECT_EQ(image["col"], 0);
  EXPECT_EQ(image["row"], 0);
  EXPECT_EQ(image["colOff"], 4 * xlsx::EMU_PAR_PIXEL);
  // The band's 52 points make 69 pixels, and (69 - 50) / 2 = 9.5 is cut to 9.
  EXPECT_EQ(image["rowOff"], 9 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(image["cx"], 100 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(image["cy"], 50 * xlsx::EMU_PAR_PIXEL);
  EXPECT_EQ(rendue.nom(), "F");
}

// Whether the file exists decides the band, and whether it decodes decides only the picture. The
// title therefore moves to row 2 here, unlike with a missing file.
TEST_F(Bandeau, AnUnreadableLogoStillGetsAnEmptyBand) {
  const fs::path logo = dossier.chemin() / "logo.png";
  test::ecrire_tout(logo, "pas une image");
  const xlsx::Feuille rendue = tableurs::detail::bandeau_logo(classeur, feuille, logo);
  EXPECT_EQ(rendue.valeur({2, 1}), xlsx::Valeur(std::string("Titre")));
  EXPECT_EQ(rendue.hauteur_ligne(1), 52.0);
  EXPECT_TRUE(rendue.images().empty());
}

// ---- picture decoding

void ecrire_flux(void* contexte, void* donnees, int taille) {
  // The encoder may hand over one picture in several pieces, so each is appended to the string
  // given as context, which has to start empty.
  static_cast<std::string*>(contexte)->append(static_cast<const char*>(donnees),
                                              static_cast<std::size_t>(taille));
}

TEST(Decodage, FormatsSizesAndModels) {
  const int w = 5;
  const int h = 3;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3), 90);
  std::string bmp;
  std::string jpeg;
  std::string gris_alpha;
  stbi_write_bmp_to_func(ecrire_flux, &bmp, w, h, 3, rgb.data());
  stbi_write_jpg_to_func(ecrire_flux, &jpeg, w, h, 3, rgb.data(), 90);
  std::vector<unsigned char> ga(static_cast<std::size_t>(w * h * 2), 128);
  stbi_write_png_to_func(ecrire_flux, &gris_alpha, w, h, 2, ga.data(), w * 2);
  // 1 x 1 palette GIF.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      35);
  Image image{w, h, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 7)};
  const std::vector<std::uint8_t> octets_png = encoder_png(image);
  const std::string png(octets_png.begin(), octets_png.end());

  const struct {
    std::string octets;
    FormatImage format;
    // `format` is what the header says and this is what decoding gives when no channel count is
    // asked for. They can differ: grey with alpha is read as 2 channels and decoded as 4.
    int canaux_decodes;
    const char* raison;
  } cas[] = {
      {png, {w, h, 4, false}, 4, "RGBA PNG"},
      {gris_alpha, {w, h, 2, false}, 4, "grey and alpha becomes RGBA"},
      {bmp, {w, h, 3, false}, 3, "24-bit BMP"},
      {jpeg, {w, h, 3, false}, 3, "JPEG"},
      {gif, {1, 1, 4, true}, 4, "a GIF has a palette, decoded as RGBA"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(lire_format_image(c.octets), c.format) << c.raison;
    const auto decodee = decoder_image(c.octets);
    // An assertion that ends the test, because the next lines dereference the result.
    ASSERT_TRUE(decodee) << c.raison;
    EXPECT_EQ(decodee->largeur, c.format.largeur) << c.raison;
    EXPECT_EQ(decodee->canaux, c.canaux_decodes) << c.raison;
    EXPECT_EQ(decodee->pixels.size(),
              static_cast<std::size_t>(c.format.largeur * c.format.hauteur * c.canaux_decodes));
    // A count of 4 must be honoured for sources with three channels too, such as the BMP and the
    // JPEG.
    const auto rgba = decoder_image(c.octets, 4);
    ASSERT_TRUE(rgba) << c.raison;
    EXPECT_EQ(rgba->canaux, 4) << c.raison;
  }
  // Only this picture is compared byte by byte: PNG loses nothing and the source already has four
  // channels, whereas JPEG may alter values.
  EXPECT_EQ(decoder_image(png, 4)->pixels, image.pixels) << "pixels come back as encoded";
}

TEST(Decodage, WhatIsNotAPictureIsRefused) {
  DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "p.png";
  test::ecrire_png_uni(chemin, 4, 4);
  const std::string png = test::lire_tout(chemin);
  // The header of an RGB PNG: signature and IHDR, no pixel data.
  const auto avec_taille = [](std::uint32_t largeur, std::uint32_t hauteur) {
    // The explicit lengths keep the zero bytes, at which the constructor from a plain C string
    // would stop.
    std::string octets("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t v : {largeur, hauteur}) {
      // PNG stores the highest byte first: 12,000 is 0x2EE0, written 00 00 2E E0.
      for (int i = 0; i < 4; ++i) octets += static_cast<char>(v >> (24 - 8 * i));
    }
    octets += std::string("\x08\x02\0\0\0\0\0\0\0", 9);  // 8 bits, RGB, CRC not checked
    return octets;
  };
  // As RGB this is 12,000 * 100 * 3 = 3.6 million bytes, so the header reader accepts it and only
  // the limit on a side stops the decoder. The 20,000 x 20,000 header announces 1.2 billion bytes
  // and is refused by both.
  const std::string large = avec_taille(12000, 100);
  EXPECT_EQ(lire_format_image(large), (FormatImage{12000, 100, 3, false}))
      << "the header alone is read";
  EXPECT_FALSE(decoder_image(large)) << "a side over COTE_MAX_IMAGE: refused before decoding";
  EXPECT_FALSE(lire_format_image(avec_taille(20000, 20000)))
      << "over a gigabyte of pixels: refused from the header";
  EXPECT_FALSE(decoder_image(avec_taille(20000, 20000)));
  EXPECT_FALSE(decoder_image("")) << "empty";
  EXPECT_FALSE(decoder_image("%PDF-1.4 ...")) << "not a picture";
  EXPECT_FALSE(decoder_image(png.substr(0, png.size() / 2))) << "truncated";
  EXPECT_FALSE(decoder_fichier_image(dossier.chemin() / "absent.png")) << "missing file";
  // The intact file decodes, so the truncated copy is refused for what was cut off and not for the
  // picture itself.
  EXPECT_TRUE(decoder_fichier_image(chemin));
}

}  // namespace
}  // namespace dorvane
