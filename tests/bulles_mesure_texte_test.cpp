/*
 * Checks text measurement from single glyphs up to wrapped notes. The width tables come first,
 * then widths in points, the conversion of characters to the one-byte code that indexes those
 * tables, and last the wrapping, whose expected widths are sums of the same glyph widths. The case
 * tables carry a raison that is printed on failure, and no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulles/mesure_texte.hpp"
#include "bulles/metriques_polices.hpp"

namespace dorvane {
namespace {

TEST(Metriques, PublishedWidthsOfBothFonts) {
  for (char chiffre = '0'; chiffre <= '9'; ++chiffre) {
    // The tables are indexed by byte value, so the index must be unsigned: a plain char may be
    // signed, and a byte such as 0xD8 would then become negative.
    const auto octet = static_cast<unsigned char>(chiffre);
    EXPECT_EQ(LARGEURS_HELVETICA[octet], 556) << chiffre;
    EXPECT_EQ(LARGEURS_HELVETICA_BOLD[octet], 556) << chiffre;
  }
  struct Cas {
    unsigned char octet;
    int helvetica, gras;
    const char* raison;
  };
  const Cas cas[] = {
      {' ', 278, 278, "space"},
      {'i', 222, 278, "narrow letter differs between the weights"},
      {'W', 944, 944, "widest capital"},
      {'@', 1015, 975, "at sign"},
      {0x85, 1000, 1000, "ellipsis of Windows-1252"},
      {0xD8, 778, 778, "O slash (diameter)"},
      {0xB1, 584, 584, "plus-minus"},
      {0xB0, 400, 400, "degree"},
      {0x80, 556, 556, "euro"},
      {0xA0, 278, 278, "no-break space shows the space"},
      {0x81, 0, 0, "undefined byte has no glyph"},
      {'\t', 0, 0, "control byte has no glyph"},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(LARGEURS_HELVETICA[c.octet], c.helvetica) << c.raison;
    EXPECT_EQ(LARGEURS_HELVETICA_BOLD[c.octet], c.gras) << c.raison;
  }
}

// A width is the sum of the glyph widths, in thousandths, times the size: "12" in bold at 14 is
// (556 + 556) x 14 / 1000 = 15.568, and "Ø20" at 10 is (778 + 556 + 556) x 10 / 1000 = 18.9.
TEST(Mesure, WidthsInPoints) {
  struct Cas {
    std::string texte;
    Police police;
    double taille, attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {"12", Police::helvetica_bold, 14, 15.568, "balloon number 12"},
      {"5  ", Police::helvetica_bold, 8, 8.896, "note prefix"},
      {"7", Police::helvetica_bold, 14, 7.784, "one digit"},
      {"", Police::helvetica, 8, 0.0, "empty text"},
      {"Ø20", Police::helvetica, 10, 18.9, "non-ASCII character measured by its WinAnsi glyph"},
      {"⌀", Police::helvetica, 10, 5.56, "a character outside WinAnsi counts as its question mark"},
  };
  for (const Cas& c : cas)
    EXPECT_NEAR(largeur_police(c.texte, c.police, c.taille), c.attendu, 1e-9) << c.raison;
  EXPECT_DOUBLE_EQ(largeur_texte("12", 14), largeur_texte(12, 14));
  // Two bold i of 278 give 5.56; the regular weight, at 222, would give 4.44.
  EXPECT_DOUBLE_EQ(largeur_texte("ii", 10), 5.56) << "largeur_texte measures in Helvetica-Bold";
}

TEST(Mesure, WinAnsiBytes) {
  EXPECT_EQ(octets_winansi("Ø±°…€"), "\xD8\xB1\xB0\x85\x80");
  EXPECT_EQ(octets_winansi("a⌀b"), "a?b");
  EXPECT_EQ(octet_winansi(0x20AC), static_cast<unsigned char>(0x80));
  // Being below 0x100 is not enough: bytes 0x80 to 0x9F do not stand for the code points of the
  // same value, as the euro, 0x20AC, at byte 0x80 shows.
  EXPECT_FALSE(octet_winansi(0x81).has_value()) << "C1 control absent from Windows-1252";
  EXPECT_FALSE(octet_winansi(0x100).has_value());
}

// The result here is still UTF-8, unlike that of octets_winansi. Replacement counts characters and
// not bytes: the three bytes of ⌀ and the four of the emoji each become a single question mark.
TEST(TextePdf, KeepsWindows1252AndReplacesTheRest) {
  struct Cas {
    std::string entree, attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {"Ø20 ±0,1 45° …", "Ø20 ±0,1 45° …", "diameter, plus-minus, degree, ellipsis stay"},
      {"⌀12", "?12", "the diameter sign of Unicode is not in Windows-1252"},
      {"□ 0,05", "? 0,05", "square sign"},
      {"€ Œ œ Ÿ", "€ Œ œ Ÿ", "characters of the 0x80-0x9F range stay"},
      {"\xC2\x81", "?", "U+0081 is undefined in Windows-1252"},
      {"a\xFF"
       "b",
       "a?b", "an invalid UTF-8 byte becomes one question mark"},
      {"😀", "?", "one character outside the BMP gives one question mark"},
      {"a\tb\nc", "a\tb\nc", "controls are representable"},
  };
  for (const Cas& c : cas) EXPECT_EQ(bulles::detail::texte_pdf(c.entree), c.attendu) << c.raison;
}

// Digits without a space form one word, n x 4.448 wide at size 8.
std::string zeros(int n) { return std::string(static_cast<size_t>(n), '0'); }

// Without a prefix a line at size 8 holds 33 digits: 33 x 4.448 = 146.784 fits in 150, while 34
// give 151.232. Beside the prefix of 8.896 only 31 fit, as 31 x 4.448 + 8.896 = 146.784 and one
// more digit passes 150.
TEST(CouperNote, Wrapping) {
  using L = std::vector<std::string>;
  struct Cas {
    std::string texte, prefixe;
    double taille;
    L lignes;
    // The widest line, with the prefix added to the first one only.
    double largeur;
    const char* raison;
  };
  // At size 8 a digit is 4.448 wide, a space 2.224, the prefix "5  " 8.896.
  const Cas cas[] = {
      {"A B", "5  ", 8, {"A B"}, 8.896 + 12.896, "short note on one line, the prefix counted"},
      {"", "5  ", 8, {}, 0.0, "empty note gives no line"},
      {zeros(10) + " " + zeros(10) + " " + zeros(10) + " " + zeros(2),
       "",
       16,
       {zeros(10) + " " + zeros(10) + " " + zeros(10) + " " + zeros(2)},
       298.016,
       "at size 16 the maximum width is 300"},
      {zeros(10) + " " + zeros(10) + " " + zeros(10) + " " + zeros(3),
       "",
       8,
       {zeros(10) + " " + zeros(10) + " " + zeros(10), zeros(3)},
       30 * 4.448 + 2 * 2.224,
       "the same words at size 8 wrap under 150"},
      {"a\n\nb", "", 8, {"a", "", "b"}, 4.448, "a blank paragraph keeps its empty line"},
      {"a\n \n\n", "", 8, {"a"}, 4.448, "empty lines at the end disappear"},
      {"a\r\nb", "", 8, {"a", "b"}, 4.448, "carriage returns are removed"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10",
       "",
       8,
       {"1", "2", "3", "4", "5", "6", "7", "…"},
       8.0,
       "10 paragraphs: the 8th loses its last character"},
      {"1\n2\n3\n4\n5\n6\n7\nab c\nd",
       "",
       8,
       {"1", "2", "3", "4", "5", "6", "7", "ab…"},
       4.448 * 2 + 8.0,
       "white space before the removed character goes too"},
      {"1\n2\n3\n4\n5\n6\n7\n\n9",
       "",
       8,
       {"1", "2", "3", "4", "5", "6", "7", "…"},
       8.0,
       "an empty 8th line becomes the ellipsis"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n\n",
       "",
       8,
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       4.448,
       "trailing blank lines do not make the note too long"},
      {zeros(40),
       "5  ",
       8,
       {zeros(31), zeros(9)},
       31 * 4.448 + 8.896,
       "a long first word is cut, its first piece beside the prefix"},
      {"ab " + zeros(40),
       "5  ",
       8,
       {"ab", zeros(40)},
       40 * 4.448,
       "a long word after a short one moves whole; the width exceeds the maximum"},
      {zeros(70),
       "",
       8,
       {zeros(33), zeros(33), zeros(4)},
       33 * 4.448,
       "a word cut twice at the full width once the first line is done"},
      {"x " + zeros(20),
       "12345678901234567890123456789012345  ",
       8,
       {"x", zeros(20)},
       160.128 + 4.0,
       "a prefix wider than the line still keeps its first word"},
  };
  for (const Cas& c : cas) {
    NoteCoupee note = bulles::detail::couper_note(c.texte, c.prefixe, c.taille);
    EXPECT_EQ(note.lignes, c.lignes) << c.raison;
    EXPECT_NEAR(note.largeur, c.largeur, 1e-9) << c.raison;
  }
}

// Long inputs must end in a last line that carries the ellipsis, the sign that text was cut.
// Leading line feeds keep their empty lines, so the eighth empty line is what turns into the
// ellipsis.
TEST(CouperNote, HostileInputStillGivesAtMostEightLines) {
  struct Cas {
    std::string texte;
    const char* raison;
  };
  std::string mots_courts;
  for (int i = 0; i < 25000; ++i) mots_courts += "ab ";
  const Cas cas[] = {
      {std::string(100000, 'W'), "one word of 100,000 characters"},
      {mots_courts, "100,000 characters of short words"},
      {std::string(100000, '\n') + "x", "100,000 line feeds"},
  };
  for (const Cas& c : cas) {
    NoteCoupee note = bulles::detail::couper_note(c.texte, "1  ", 8);
    ASSERT_FALSE(note.lignes.empty()) << c.raison;
    EXPECT_LE(note.lignes.size(), 8u) << c.raison;
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes; on a shorter line the
    // subtraction would wrap and substr would throw.
    EXPECT_EQ(note.lignes.back().substr(note.lignes.back().size() - 3), "…") << c.raison;
  }
  // Bytes 1 to 3 have no glyph and so no width, which leaves the 8.896 of the prefix as the whole
  // width.
  NoteCoupee controles = bulles::detail::couper_note("\x01\x02\x03", "1  ", 8);
  EXPECT_EQ(controles.lignes, std::vector<std::string>{"\x01\x02\x03"})
      << "control characters are no white space: one line without width";
  EXPECT_NEAR(controles.largeur, largeur_texte("1  ", 8), 1e-9);
}

}  // namespace
}  // namespace dorvane
