#include "pdfdoc/plan.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "commun/erreurs.hpp"
#include "imagerie/png.hpp"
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

// Renders the displayed page at `zoom` into a largeur × hauteur raster whose
// top-left pixel is the display point (x0, y0). The matrix applies after
// PDFium's own page-to-display transform, so CropBox and /Rotate are handled
// and a region is exact to the pixel.
Image rendre(pdfium::FPDF_PAGE page, double zoom, double x0, double y0, int largeur, int hauteur) {
  if (static_cast<double>(largeur) * static_cast<double>(hauteur) > PIXELS_MAX)
    throw ErreurPdf("Image trop grande");
  const pdfium::Fonctions& f = pdfium::pdfium();
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = 3;
  image.pixels.resize(static_cast<size_t>(largeur) * static_cast<size_t>(hauteur) * 3);
  // PDFium draws straight into the raster: 3 bytes a pixel, in R, G, B order
  // once the byte order is reversed.
  pdfium::Bitmap bitmap(f.FPDFBitmap_CreateEx(largeur, hauteur, pdfium::FPDFBitmap_BGR,
                                              image.pixels.data(), largeur * 3));
  if (!bitmap) throw ErreurPdf("Mémoire insuffisante pour le rendu");
  f.FPDFBitmap_FillRect(bitmap.get(), 0, 0, largeur, hauteur, 0xFFFFFFFFul);
  float z = static_cast<float>(zoom);
  pdfium::FS_MATRIX matrice{
      z, 0.0f, 0.0f, z, static_cast<float>(-x0 * zoom), static_cast<float>(-y0 * zoom)};
  pdfium::FS_RECTF decoupe{0.0f, 0.0f, static_cast<float>(largeur), static_cast<float>(hauteur)};
  f.FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page, &matrice, &decoupe,
                                    pdfium::FPDF_ANNOT | pdfium::FPDF_REVERSE_BYTE_ORDER);
  return image;
}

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
  document_ = std::make_unique<Document>(Document{std::move(pdf), -1, {}});
}

Plan::~Plan() { close(); }

void Plan::close() {
  std::lock_guard verrou(pdfium::verrou_pdfium());
  document_.reset();
}

std::pair<double, double> Plan::taille(int pno) const {
  std::lock_guard verrou(pdfium::verrou_pdfium());
  pdfdoc::detail::verifier_page(document_ ? document_->pdf.get() : nullptr, page_count_, pno);
  // Loading the page would parse its whole content (tens of ms on a large sheet).
  pdfium::FS_SIZEF taille{};
  if (!pdfium::pdfium().FPDF_GetPageSizeByIndexF(document_->pdf.get(), pno, &taille))
    throw ErreurPdf("Page illisible: " + std::to_string(pno));
  return {taille.width, taille.height};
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
  std::lock_guard verrou(pdfium::verrou_pdfium());
  pdfium::Page page =
      pdfdoc::detail::ouvrir_page(document_ ? document_->pdf.get() : nullptr, page_count_, pno);
  const auto [largeur, hauteur] = taille_affichee(page.get());
  return rendre(page.get(), zoom, 0.0, 0.0, pixels(largeur * zoom), pixels(hauteur * zoom));
}

Image Plan::image_zone(int pno, double zoom, const std::array<double, 4>& boite) const {
  verifier_zoom(zoom);
  std::lock_guard verrou(pdfium::verrou_pdfium());
  if (!document_ || document_->numero_zone != pno) {
    pdfium::Page chargee =
        pdfdoc::detail::ouvrir_page(document_ ? document_->pdf.get() : nullptr, page_count_, pno);
    document_->page_zone = std::move(chargee);
    document_->numero_zone = pno;
  }
  const pdfium::Page& page = document_->page_zone;
  const auto [largeur, hauteur] = taille_affichee(page.get());
  if (std::any_of(boite.begin(), boite.end(), [](double v) { return std::isnan(v); }))
    throw ErreurPdf("Zone invalide");
  double x0 = std::max(0.0, boite[0]);
  double y0 = std::max(0.0, boite[1]);
  double x1 = std::min(largeur, boite[2]);
  double y1 = std::min(hauteur, boite[3]);
  if (!(x1 > x0 && y1 > y0)) throw ErreurPdf("Zone hors de la page");
  return rendre(page.get(), zoom, x0, y0, pixels((x1 - x0) * zoom), pixels((y1 - y0) * zoom));
}

std::pair<int, int> Plan::rendre_png(int pno, double zoom, const std::string& destination) const {
  Image page = image(pno, zoom);
  ecrire_png(page, destination);
  return {page.largeur, page.hauteur};
}

}  // namespace dorvane
