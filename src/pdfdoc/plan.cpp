#include "pdfdoc/plan.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>

#include "commun/erreurs.hpp"
#include "commun/memoire.hpp"
#include "imagerie/png.hpp"
#include "lecture/jetons.hpp"
#include "pdfdoc/plan_interne.hpp"

namespace dorvane {

namespace {

// A side of zoom × points a hair above a whole number (595 × 2.2 is
// 1309.0000000000002) is that whole number, not one pixel more.
constexpr double TOLERANCE_PIXEL = 1e-3;
// Largest raster side; PDFium's stride (4 bytes a pixel) must fit an int.
constexpr double COTE_MAX = INT_MAX / 8;

std::string raison(unsigned long code) {
  switch (code) {
    case pdfium::FPDF_ERR_FILE:
      return "fichier introuvable ou illisible";
    case pdfium::FPDF_ERR_FORMAT:
      return "ce n'est pas un PDF, ou il est endommagé";
    case pdfium::FPDF_ERR_PASSWORD:
      return "PDF protégé par un mot de passe";
    case pdfium::FPDF_ERR_SECURITY:
      return "protection du PDF non prise en charge";
    case pdfium::FPDF_ERR_PAGE:
      return "page introuvable ou endommagée";
    default:
      return "erreur PDFium " + std::to_string(code);
  }
}

int pixels(double cote) {
  double arrondi_haut = std::ceil(cote - TOLERANCE_PIXEL);
  if (!(arrondi_haut <= COTE_MAX)) throw ErreurPdf("Image trop grande");
  return std::max(1, static_cast<int>(arrondi_haut));
}

double surface(double largeur, double hauteur, double zoom) {
  return std::max(1.0, std::ceil(largeur * zoom - TOLERANCE_PIXEL)) *
         std::max(1.0, std::ceil(hauteur * zoom - TOLERANCE_PIXEL));
}

void verifier_zoom(double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0.0) throw ErreurPdf("Zoom invalide");
}

// A white RGB raster of largeur × hauteur pixels, made before PDFium is asked
// to draw on it: filling tens of megabytes needs no PDFium lock.
void verifier_pixels(int largeur, int hauteur) {
  if (static_cast<double>(largeur) * static_cast<double>(hauteur) > PIXELS_MAX)
    throw ErreurPdf("Image trop grande");
}

// The raster is made in `memoire` when it is large enough, else in memory of
// its own, asked for with large pages.
Image raster_blanc(int largeur, int hauteur, std::vector<std::uint8_t> memoire = {}) {
  verifier_pixels(largeur, hauteur);
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = 3;
  const size_t octets = static_cast<size_t>(largeur) * static_cast<size_t>(hauteur) * 3;
  if (memoire.capacity() >= octets) {
    image.pixels = std::move(memoire);
  } else {
    image.pixels.reserve(octets);
    demander_grandes_pages(image.pixels.data(), octets);
  }
  image.pixels.assign(octets, 0xFF);
  return image;
}

// Renders the displayed page at `zoom` onto the white raster `image`, whose
// top-left pixel is the display point (x0, y0). The matrix applies after
// PDFium's own page-to-display transform, so CropBox and /Rotate are handled
// and a region is exact to the pixel. REQUIRES: verrou_pdfium() held.
void rendre(pdfium::FPDF_PAGE page, double zoom, double x0, double y0, Image& image) {
  const pdfium::Fonctions& f = pdfium::pdfium();
  // PDFium draws straight into the raster: 3 bytes a pixel, in R, G, B order
  // once the byte order is reversed.
  pdfium::Bitmap bitmap(f.FPDFBitmap_CreateEx(image.largeur, image.hauteur, pdfium::FPDFBitmap_BGR,
                                              image.pixels.data(), image.largeur * 3));
  if (!bitmap) throw ErreurPdf("Mémoire insuffisante pour le rendu");
  float z = static_cast<float>(zoom);
  pdfium::FS_MATRIX matrice{
      z, 0.0f, 0.0f, z, static_cast<float>(-x0 * zoom), static_cast<float>(-y0 * zoom)};
  pdfium::FS_RECTF decoupe{0.0f, 0.0f, static_cast<float>(image.largeur),
                           static_cast<float>(image.hauteur)};
  f.FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page, &matrice, &decoupe,
                                    pdfium::FPDF_ANNOT | pdfium::FPDF_REVERSE_BYTE_ORDER);
}

// A page kept loaded between two holds of the lock, released under it. Its
// owner must not hold the lock when it is destroyed with the page still in it.
struct PageTenue {
  std::optional<pdfdoc::detail::PageAffichee> page;
  PageTenue() = default;
  PageTenue(const PageTenue&) = delete;
  PageTenue& operator=(const PageTenue&) = delete;
  ~PageTenue() {
    if (!page) return;
    std::lock_guard verrou(pdfium::verrou_pdfium());
    page.reset();
  }
};

}  // namespace

double zoom_borne(double largeur, double hauteur, double zoom) {
  if (!(largeur > 0.0 && hauteur > 0.0) || surface(largeur, hauteur, zoom) <= PIXELS_MAX)
    return zoom;
  // The zoom at which the exact area is the budget, then down by the rounding up
  // of each side until the raster fits.
  double borne = std::sqrt(PIXELS_MAX / (largeur * hauteur));
  while (borne > 0.0 && surface(largeur, hauteur, borne) > PIXELS_MAX) borne *= 1.0 - 1e-4;
  return std::min(zoom, borne);
}

std::size_t octets_raster(double largeur, double hauteur, double zoom) {
  return static_cast<size_t>(pixels(largeur * zoom)) * static_cast<size_t>(pixels(hauteur * zoom)) *
         3;
}

std::chrono::nanoseconds duree_sous_verrou_pdfium() {
  return pdfium::verrou_pdfium().duree_tenue();
}

namespace pdfdoc::detail {

void verifier_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno) {
  if (!document) throw ErreurPdf("Plan fermé");
  if (pno < 0 || pno >= page_count) throw ErreurPdf("Page inconnue: " + std::to_string(pno));
}

pdfium::Page ouvrir_page(pdfium::FPDF_DOCUMENT document, int page_count, int pno) {
  verifier_page(document, page_count, pno);
  pdfium::Page page(pdfium::pdfium().FPDF_LoadPage(document, pno));
  if (!page) throw ErreurPdf("Page illisible: " + std::to_string(pno));
  return page;
}

PageAffichee ouvrir_page_affichee(pdfium::FPDF_DOCUMENT document, int page_count, int pno) {
  PageAffichee affichee{ouvrir_page(document, page_count, pno)};
  const pdfium::Fonctions& f = pdfium::pdfium();
  if (!f.FPDF_GetPageBoundingBox(affichee.page.get(), &affichee.visible))
    throw ErreurPdf("Page illisible: " + std::to_string(pno));
  affichee.vue = affichage(f, affichee.page.get(), affichee.visible);
  affichee.coin = coin_affiche(affichee.vue, affichee.visible);
  return affichee;
}

}  // namespace pdfdoc::detail

Plan::Plan(const std::string& chemin) : chemin_(chemin) {
  std::lock_guard verrou(pdfium::verrou_pdfium());
  const pdfium::Fonctions& f = pdfium::pdfium();
  pdfium::Document pdf(f.FPDF_LoadDocument(chemin.c_str(), nullptr));
  if (!pdf)
    throw ErreurPdf("Impossible d'ouvrir « " + chemin + " » : " + raison(f.FPDF_GetLastError()));
  page_count_ = std::max(0, f.FPDF_GetPageCount(pdf.get()));
  // Every page's size, read once: asked for before each raster and by the grid,
  // it then needs no lock while another page holds PDFium for its render.
  tailles_.reserve(static_cast<size_t>(page_count_));
  for (int pno = 0; pno < page_count_; ++pno) {
    pdfium::FS_SIZEF taille{};
    if (f.FPDF_GetPageSizeByIndexF(pdf.get(), pno, &taille))
      tailles_.emplace_back(taille.width, taille.height);
    else
      tailles_.emplace_back(std::nan(""), std::nan(""));
  }
  document_ = std::make_unique<Document>(Document{std::move(pdf), -1, {}});
  ouvert_ = true;
}

Plan::~Plan() { close(); }

void Plan::close() {
  std::lock_guard verrou(pdfium::verrou_pdfium());
  ouvert_ = false;
  document_.reset();
}

std::pair<double, double> Plan::taille(int pno) const {
  if (!ouvert_) throw ErreurPdf("Plan fermé");
  if (pno < 0 || pno >= page_count_) throw ErreurPdf("Page inconnue: " + std::to_string(pno));
  const std::pair<double, double> taille = tailles_[static_cast<size_t>(pno)];
  if (std::isnan(taille.first)) throw ErreurPdf("Page illisible: " + std::to_string(pno));
  return taille;
}

namespace {

// The displayed size of a loaded page, in points.
std::pair<double, double> taille_affichee(pdfium::FPDF_PAGE page) {
  const pdfium::Fonctions& f = pdfium::pdfium();
  return {f.FPDF_GetPageWidthF(page), f.FPDF_GetPageHeightF(page)};
}

}  // namespace

Image Plan::image(int pno, double zoom) const {
  verifier_zoom(zoom);
  // The raster is sized from the page size, which PDFium gives without loading
  // the page, and made white outside the lock; the loaded page's own size
  // decides, should it ever differ.
  const auto [largeur, hauteur] = taille(pno);
  Image image = raster_blanc(pixels(largeur * zoom), pixels(hauteur * zoom));
  std::lock_guard verrou(pdfium::verrou_pdfium());
  pdfium::Page page =
      pdfdoc::detail::ouvrir_page(document_ ? document_->pdf.get() : nullptr, page_count_, pno);
  const auto [l, h] = taille_affichee(page.get());
  if (pixels(l * zoom) != image.largeur || pixels(h * zoom) != image.hauteur)
    image = raster_blanc(pixels(l * zoom), pixels(h * zoom));
  rendre(page.get(), zoom, 0.0, 0.0, image);
  return image;
}

Image Plan::image_zone(int pno, double zoom, const std::array<double, 4>& boite) const {
  verifier_zoom(zoom);
  const auto [largeur, hauteur] = taille(pno);
  if (std::any_of(boite.begin(), boite.end(), [](double v) { return std::isnan(v); }))
    throw ErreurPdf("Zone invalide");
  // As for the whole page: the raster made white outside the lock, from the
  // page size that needs no loading, and made again should the loaded page differ.
  auto dimensions = [&](double w, double h) {
    double x0 = std::max(0.0, boite[0]);
    double y0 = std::max(0.0, boite[1]);
    double x1 = std::min(w, boite[2]);
    double y1 = std::min(h, boite[3]);
    if (!(x1 > x0 && y1 > y0)) throw ErreurPdf("Zone hors de la page");
    return std::array<double, 4>{x0, y0, x1, y1};
  };
  std::array<double, 4> zone = dimensions(largeur, hauteur);
  Image image =
      raster_blanc(pixels((zone[2] - zone[0]) * zoom), pixels((zone[3] - zone[1]) * zoom));
  std::lock_guard verrou(pdfium::verrou_pdfium());
  if (!document_ || document_->numero_zone != pno) {
    pdfium::Page chargee =
        pdfdoc::detail::ouvrir_page(document_ ? document_->pdf.get() : nullptr, page_count_, pno);
    document_->page_zone = std::move(chargee);
    document_->numero_zone = pno;
  }
  const pdfium::Page& page = document_->page_zone;
  const auto [l, h] = taille_affichee(page.get());
  if (l != largeur || h != hauteur) {
    zone = dimensions(l, h);
    image = raster_blanc(pixels((zone[2] - zone[0]) * zoom), pixels((zone[3] - zone[1]) * zoom));
  }
  rendre(page.get(), zoom, zone[0], zone[1], image);
  return image;
}

PageLue Plan::lire_page(int pno, double zoom, std::vector<std::uint8_t> memoire) const {
  verifier_zoom(zoom);
  const auto [largeur, hauteur] = taille(pno);
  PageLue lue;
  verifier_pixels(pixels(largeur * zoom), pixels(hauteur * zoom));
  // The white raster is made on another thread while PDFium loads the page and
  // reads its text; should it take longer, the lock is let go meanwhile, so
  // that the fill of a large sheet's raster never keeps other pages waiting.
  std::future<Image> blanc = std::async(std::launch::async, raster_blanc, pixels(largeur * zoom),
                                        pixels(hauteur * zoom), std::move(memoire));
  double dx = 0, dy = 0;
  std::vector<CaracterePdf> caracteres;
  PageTenue tenue;
  {
    std::lock_guard verrou(pdfium::verrou_pdfium());
    tenue.page = pdfdoc::detail::ouvrir_page_affichee(document_ ? document_->pdf.get() : nullptr,
                                                      page_count_, pno);
    caracteres = pdfdoc::detail::caracteres_de_page(*tenue.page, pno, &dx, &dy);
    lue.traits = pdfdoc::detail::traits_de_page(*tenue.page);
  }
  lue.image = blanc.get();
  {
    std::lock_guard verrou(pdfium::verrou_pdfium());
    const pdfium::FPDF_PAGE page = tenue.page->page.get();
    const auto [l, h] = taille_affichee(page);
    if (pixels(l * zoom) != lue.image.largeur || pixels(h * zoom) != lue.image.hauteur)
      lue.image = raster_blanc(pixels(l * zoom), pixels(h * zoom));
    rendre(page, zoom, 0.0, 0.0, lue.image);
    tenue.page.reset();
  }
  lue.mots = jetons(caracteres, dx, dy);
  return lue;
}

std::pair<int, int> Plan::rendre_png(int pno, double zoom, const std::string& destination) const {
  Image page = image(pno, zoom);
  ecrire_png(page, destination);
  return {page.largeur, page.hauteur};
}

}  // namespace dorvane
