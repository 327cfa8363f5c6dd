#pragma once
// Plan: the system's only way of looking into a PDF drawing.
//
// Everything here is in the display frame: PDF points, origin at the top-left
// corner of the page as displayed (CropBox, else MediaBox, turned by /Rotate),
// x to the right, y downward. Calls into PDFium are serialised process-wide.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imagerie/image.hpp"
#include "lecture/jeton.hpp"

namespace dorvane {

// The most pixels of one raster: an A0 sheet at 2.2 px/pt is 39 Mpx; a page of
// 14,400 pt at that zoom would be a gigapixel (3 GB), from a file of a few bytes.
inline constexpr double PIXELS_MAX = 50e6;

// The largest zoom, at most `zoom`, at which a `largeur` × `hauteur` point area
// gives a raster of at most PIXELS_MAX pixels (sides rounded up).
double zoom_borne(double largeur, double hauteur, double zoom);

// Bytes of the RGB raster that image() makes of a largeur × hauteur point page
// at `zoom`.
std::size_t octets_raster(double largeur, double hauteur, double zoom);

// The time PDFium's one lock has been held in this process, every Plan together:
// what of the work on drawings cannot run at once.
std::chrono::nanoseconds duree_sous_verrou_pdfium();

// What the opening of a drawing takes from one page.
struct PageLue {
  std::vector<Jeton> mots;                     // the page's own text as tokens
  Image image;                                 // the page raster
  std::vector<std::array<double, 4>> traits;  // boxes of its path objects
};

class Plan {
 public:
  // Opens the file. Throws ErreurPdf when PDFium cannot open it (not a PDF,
  // damaged, password-protected); nothing is left open then.
  explicit Plan(const std::string& chemin);
  ~Plan();
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  const std::string& chemin() const { return chemin_; }
  int page_count() const { return page_count_; }

  // REQUIRES for every page operation: 0 <= pno < page_count(), else ErreurPdf.

  // Displayed page size (W, H) in points.
  std::pair<double, double> taille(int pno) const;
  // RGB raster of the whole displayed page, opaque white background, annotations
  // included; each side is the page size times zoom rounded up. Throws ErreurPdf
  // for a raster over PIXELS_MAX: callers choose their zoom with zoom_borne.
  Image image(int pno, double zoom) const;
  // RGB raster of the box (x0, y0, x1, y1) clamped to the page; its top-left pixel
  // is the clamped corner. Throws ErreurPdf when no area is left after clamping,
  // and for a raster over PIXELS_MAX. The page stays loaded for the next zone
  // of the same page, until another page's zone or close().
  Image image_zone(int pno, double zoom, const std::array<double, 4>& boite) const;
  // Writes image(pno, zoom) as PNG at `destination`; returns (width, height) in pixels.
  std::pair<int, int> rendre_png(int pno, double zoom, const std::string& destination) const;
  // mots_detail(pno), image(pno, zoom) and traits(pno) together, PDFium
  // loading and parsing the page once for all three. The raster is made in
  // `memoire` when its capacity is enough (a raster let go by an earlier page).
  // The lock is let go between the reading and the render.
  PageLue lire_page(int pno, double zoom, std::vector<std::uint8_t> memoire = {}) const;
  // The page's own text as oriented tokens, numbered from 0.
  std::vector<Jeton> mots_detail(int pno) const;
  std::vector<MotSimple> mots(int pno) const;
  // The display-frame boxes (x0, y0, x1, y1) of the page's path objects, those
  // inside forms too, placed by the forms' matrices; in content order.
  std::vector<std::array<double, 4>> traits(int pno) const;
  // The page's characters as the text layer gives them, with the CropBox corner
  // (x0, top) in the same coordinates: the input of `jetons`.
  std::vector<CaracterePdf> caracteres(int pno, double* dx, double* dy) const;

  // Releases the document; harmless when called twice.
  void close();

 private:
  struct Document;
  std::string chemin_;
  int page_count_ = 0;
  // Displayed page sizes read at opening, NaN where PDFium gives none.
  std::vector<std::pair<double, double>> tailles_;
  std::atomic<bool> ouvert_{false};  // until close()
  std::unique_ptr<Document> document_;
};

}  // namespace dorvane
