#pragma once
// Text measure and note wrapping in the two PDF standard fonts that draw the
// balloons: the layout and the printed PDF use these same widths, so that what
// the screen shows is what is printed, to the point.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

enum class Police { helvetica, helvetica_bold };

inline constexpr const char* POLICE = "Helvetica-Bold";  // numbers, note prefixes
inline constexpr const char* POLICE_NOTE = "Helvetica";  // note text
inline constexpr double TAILLE_NOTE = 8.0;               // reference type size of notes
inline constexpr double LARGEUR_NOTE = 150.0;            // widest note line at TAILLE_NOTE, points
inline constexpr int LIGNES_NOTE = 8;                    // most lines a note keeps

// The Windows-1252 byte of a code point; none when the encoding cannot show it.
std::optional<unsigned char> octet_winansi(char32_t point);

// The UTF-8 text as WinAnsi bytes, every character the encoding lacks as "?":
// the bytes a content stream shows with the standard fonts.
std::string octets_winansi(std::string_view texte);

// Width in points of a UTF-8 text in `police` at size `taille`: the sum of the
// characters' advance widths (thousandths) times taille / 1000. A character
// outside Windows-1252 counts as the "?" that replaces it when drawn.
double largeur_police(std::string_view texte, Police police, double taille);

// Width in points of the text in POLICE (Helvetica-Bold), the balloon numbers' font.
double largeur_texte(std::string_view texte, double taille);
double largeur_texte(long long nombre, double taille);

// Lines of a wrapped note and the width of its widest line.
struct NoteCoupee {
  std::vector<std::string> lignes;  // UTF-8, at most LIGNES_NOTE, possibly none
  double largeur = 0.0;             // points; the first line counts the prefix
  bool operator==(const NoteCoupee&) const = default;
};

namespace bulles::detail {

// The text with every character that Windows-1252 cannot represent replaced by
// one "?" (invalid UTF-8 bytes included). "Ø", "±", "°", "…" stay.
std::string texte_pdf(std::string_view texte);

// Wraps a note (already trimmed by the caller) under 150 x taille / 8 points,
// the first line beginning after `prefixe` printed in Helvetica-Bold; the text
// in Helvetica. Line feeds separate paragraphs, blank paragraphs give empty
// lines (trailing ones dropped); a word too wide for an empty line is cut; a
// word that does not fit after others moves whole to the next line, which may
// then be wider than the maximum. Over LIGNES_NOTE lines, the 8th ends in "…".
NoteCoupee couper_note(std::string_view texte, std::string_view prefixe,
                       double taille = TAILLE_NOTE);

}  // namespace bulles::detail
}  // namespace dorvane
