/*
 * Locates the PDFium shared library, loads it, fills a table of function pointers and initialises
 * the library. The first successful pdfium() call runs that whole chain, and later calls return
 * the same table. pdfium() does not take the lock defined here: callers hold it around both the
 * lookup and the calls made through the table.
 */
#include "pdfdoc/pdfium.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "commun/erreurs.hpp"

namespace dorvane::pdfium {

namespace {

constexpr const char* NOM_BIBLIOTHEQUE = "libpdfium.so";

std::filesystem::path chemin_bibliotheque() {
  // A non-empty override is returned without an existence check, so a wrong path fails in dlopen
  // instead of falling through to the other places.
  if (const char* impose = std::getenv("DORVANE_PDFIUM"); impose && *impose) return impose;
  std::error_code erreur;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", erreur);
  // The error_code overloads do not throw: a failure here only moves on to the build directory.
  if (!erreur) {
    std::filesystem::path voisine = executable.parent_path() / NOM_BIBLIOTHEQUE;
    if (std::filesystem::exists(voisine, erreur)) return voisine;
  }
  return std::filesystem::path(DORVANE_PDFIUM_DIR) / NOM_BIBLIOTHEQUE;
}

template <typename F>
void resoudre(void* poignee, const char* nom, F& fonction) {
  void* adresse = dlsym(poignee, nom);
  if (!adresse) throw ErreurPdf(std::string("PDFium: fonction absente: ") + nom);
  // dlsym gives a bare address, so the signature declared in Fonctions must match the library's
  // own.
  fonction = reinterpret_cast<F>(adresse);
}

// Never unloaded: PDFium's globals live until the process ends.
Fonctions charger() {
  std::filesystem::path chemin = chemin_bibliotheque();
  void* poignee = dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (!poignee) throw ErreurPdf("PDFium introuvable: " + chemin.string());
  Fonctions f{};
// Symbol name and member come from one word, so they cannot be mismatched.
#define DORVANE_RESOUDRE(nom) resoudre(poignee, #nom, f.nom)
  DORVANE_RESOUDRE(FPDF_InitLibraryWithConfig);
  DORVANE_RESOUDRE(FPDF_GetLastError);
  DORVANE_RESOUDRE(FPDF_LoadDocument);
  DORVANE_RESOUDRE(FPDF_CloseDocument);
  DORVANE_RESOUDRE(FPDF_GetPageCount);
  DORVANE_RESOUDRE(FPDF_LoadPage);
  DORVANE_RESOUDRE(FPDF_ClosePage);
  DORVANE_RESOUDRE(FPDF_GetPageWidthF);
  DORVANE_RESOUDRE(FPDF_GetPageHeightF);
  DORVANE_RESOUDRE(FPDF_GetPageSizeByIndexF);
  DORVANE_RESOUDRE(FPDF_GetPageBoundingBox);
  DORVANE_RESOUDRE(FPDFPage_GetMediaBox);
  DORVANE_RESOUDRE(FPDFPage_GetRotation);
  DORVANE_RESOUDRE(FPDFBitmap_CreateEx);
  DORVANE_RESOUDRE(FPDFBitmap_Destroy);
  DORVANE_RESOUDRE(FPDFBitmap_GetBuffer);
  DORVANE_RESOUDRE(FPDFBitmap_GetStride);
  DORVANE_RESOUDRE(FPDF_RenderPageBitmapWithMatrix);
  DORVANE_RESOUDRE(FPDFText_LoadPage);
  DORVANE_RESOUDRE(FPDFText_ClosePage);
  DORVANE_RESOUDRE(FPDFText_CountChars);
  DORVANE_RESOUDRE(FPDFText_GetUnicode);
  DORVANE_RESOUDRE(FPDFText_IsGenerated);
  DORVANE_RESOUDRE(FPDFText_GetFontSize);
  DORVANE_RESOUDRE(FPDFText_GetFontInfo);
  DORVANE_RESOUDRE(FPDFText_GetCharOrigin);
  DORVANE_RESOUDRE(FPDFText_GetMatrix);
  DORVANE_RESOUDRE(FPDFText_GetCharBox);
  DORVANE_RESOUDRE(FPDFText_GetTextObject);
  DORVANE_RESOUDRE(FPDFTextObj_GetFont);
  DORVANE_RESOUDRE(FPDFFont_GetGlyphWidth);
  DORVANE_RESOUDRE(FPDFFont_GetDescent);
  DORVANE_RESOUDRE(FPDFPage_CountObjects);
  DORVANE_RESOUDRE(FPDFPage_GetObject);
  DORVANE_RESOUDRE(FPDFPageObj_GetType);
  DORVANE_RESOUDRE(FPDFPageObj_GetBounds);
  DORVANE_RESOUDRE(FPDFPageObj_GetMatrix);
  DORVANE_RESOUDRE(FPDFFormObj_CountObjects);
  DORVANE_RESOUDRE(FPDFFormObj_GetObject);
#undef DORVANE_RESOUDRE
  FPDF_LIBRARY_CONFIG config{2, nullptr, nullptr, 0};
  // Runs once every pointer is resolved, so a missing function throws before PDFium is
  // initialised.
  f.FPDF_InitLibraryWithConfig(&config);
  return f;
}

}  // namespace

void VerrouPdfium::lock() {
  mutex_.lock();
  // Set after the mutex is acquired, so time spent waiting is not counted.
  depuis_ = std::chrono::steady_clock::now();
}

void VerrouPdfium::unlock() {
  // Read before the release, because the next holder overwrites depuis_. Holds of 3 ms and 2 ms
  // add up to 5,000,000 ns.
  const auto tenu = std::chrono::steady_clock::now() - depuis_;
  tenu_ns_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(tenu).count(),
                     std::memory_order_relaxed);
  mutex_.unlock();
}

VerrouPdfium& verrou_pdfium() {
  static VerrouPdfium verrou;
  return verrou;
}

const Fonctions& pdfium() {
  // A failed load throws out of the initialiser and is retried on the next call.
  static const Fonctions fonctions = charger();
  return fonctions;
}

}  // namespace dorvane::pdfium
