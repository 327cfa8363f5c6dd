#pragma once
// The ballooned PDF: a copy of the drawing in which every page that carries
// balloons gets, over its own content, the frames, leaders, numbered balloons
// and notes exactly as `disposer` lays them out for the screen.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bulles/canevas_pdf.hpp"
#include "bulles/disposition.hpp"

namespace dorvane {

inline constexpr Couleur ROUGE{0.9, 0, 0};              // frames, leaders, balloons, numbers
inline constexpr Couleur BLANC{1, 1, 1};                // inside of balloons
inline constexpr Couleur JAUNE_NOTE{1, 0.97, 0.78};     // inside of note boxes
inline constexpr Couleur ENCRE_NOTE{0.12, 0.12, 0.12};  // note text
inline constexpr double EPAISSEUR_CADRE = 1.0;          // frames and balloon leaders
inline constexpr double EPAISSEUR_BULLE = 1.6;          // balloon outlines at TAILLE_NUM
inline constexpr double EPAISSEUR_NOTE = 0.8;           // note leaders and outlines
inline constexpr double RAYON_POINT_NOTE = 1.6;         // dot at the frame end of a note leader
inline constexpr double RAYON_COIN_NOTE = 3.0;          // corner radius of note boxes

// Writes `destination` (created or replaced): the pages of `source`, in order,
// those with balloons in `reperes_par_page` (page index from 0) overlaid with
// their layout, the others copied untouched. Sizes are already limited to their
// ranges. `mots_par_page` gives the text boxes that automatic notes avoid; a
// page with a note and no entry there has its text read from the PDF (none if
// that fails). Page indices the document does not have are ignored. Fonts are
// referenced with WinAnsiEncoding, never embedded; the output is deterministic.
// The file is written beside `destination` then renamed over it, so a failure
// leaves any previous file in place. Throws ErreurPdf when the source cannot be
// read or the destination cannot be written.
void ecrire_plan_bulle(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const std::map<int, std::vector<Repere>>& reperes_par_page, double taille_num = TAILLE_NUM,
    double taille_note = TAILLE_NOTE,
    const std::optional<std::map<int, std::vector<Rect>>>& mots_par_page = std::nullopt);

// Displayed page size and the overlay-to-page transformation (a b c d e f): a
// point (u, v) of the overlay (origin bottom-left, y up) lands at
// (a u + c v + e, b u + d v + f) in page user space.
struct MatriceCalque {
  double W = 0, H = 0;
  std::array<double, 6> matrice{};
  bool operator==(const MatriceCalque&) const = default;
};

namespace bulles::detail {

// From the page's visible box (left, bottom, right, top in user space: the
// CropBox, else the MediaBox) and its /Rotate entry (any integer).
MatriceCalque matrice_calque(const Rect& visible, long long rotate);

// The displayed size of every page as the PDF writer lays it out: the visible
// box (the CropBox within the MediaBox) turned by /Rotate, in PDFium's single
// precision, equal to what Plan::taille gives the screen.
std::vector<std::pair<double, double>> tailles_affichees(const std::filesystem::path& pdf);

// How a content stream leaves the graphics-state stack: restores with no save
// to match (`orphelins`, which viewers ignore) and saves still open at the end
// (`ouverts`). The page's content is wrapped accordingly, so that the balloons
// start from the page's initial state, never under a transformation or a clip
// that an unbalanced page left in effect.
struct PileGraphique {
  long long orphelins = 0;         // restores without a save before them
  long long ouverts = 0;           // saves still open at the end
  bool texte_ouvert = false;       // the content ends inside a text object (BT without ET)
  long long marques_ouvertes = 0;  // marked-content sequences still open (BMC/BDC without EMC)
  bool operator==(const PileGraphique&) const = default;
};

// Counts the q, Q, BT, ET, BMC, BDC and EMC operators of decoded content;
// operators inside strings, comments, names and inline image data are none.
PileGraphique pile_graphique(std::string_view contenu);

// What one of a page's content streams does to the stack, whatever state it
// starts from, so that a page's streams are counted one by one, never joined.
struct BilanFlux {
  PileGraphique pile;                   // from the initial state
  std::optional<bool> texte;            // the state its last BT or ET leaves; none without
  long long fins_de_marque_seules = 0;  // EMC without a BMC or BDC of its own before
  // False when the stream ends inside a string or inline image data: read
  // alone, it would not be read as it is within the page's whole content.
  bool entier = true;
  bool operator==(const BilanFlux&) const = default;
};
BilanFlux bilan_flux(std::string_view contenu);

// The state after the content read so far (`avant`) followed by a stream.
// For streams that end whole, enchaining their balances gives pile_graphique of
// their concatenation.
PileGraphique enchainer(const PileGraphique& avant, const BilanFlux& apres);

// How the content of each page of `pdf` leaves the stack, read as the writer
// reads it (its streams inflated and counted one by one on other threads, the
// whole content decoded by qpdf and counted as one where that cannot be done).
// Throws when qpdf cannot read the file.
std::vector<PileGraphique> piles_des_pages(const std::filesystem::path& pdf);

// Frame, leader, balloon and number of one Disposition, on an overlay of height H
// drawn in the display frame turned over (display (x, y) at (x, H - y)).
void dessiner_disposition(CanevasPdf& c, const Disposition& d, long long numero, double H);
// The note: leader, dot, box, bold red prefix, then the lines in dark grey.
void dessiner_note_disposee(CanevasPdf& c, const NoteDisposee& n, double H);

}  // namespace bulles::detail
}  // namespace dorvane
