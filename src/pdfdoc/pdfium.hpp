#pragma once
// The PDFium C functions the system calls, loaded at run time.
//
// The library is dlopen'ed with RTLD_DEEPBIND because it exports its own
// FreeType: bound globally, a GUI process would mix two FreeType copies and
// renders would change. It is looked for at $DORVANE_PDFIUM (a file path) when
// set, else beside the executable, else in the build's DORVANE_PDFIUM_DIR.
//
// PDFium is not thread-safe, even across documents: every call, including the
// release of a handle, is made with `verrou_pdfium()` held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace dorvane::pdfium {

struct fpdf_document_t;
struct fpdf_page_t;
struct fpdf_textpage_t;
struct fpdf_bitmap_t;
struct fpdf_pageobject_t;
struct fpdf_font_t;
using FPDF_DOCUMENT = fpdf_document_t*;
using FPDF_PAGE = fpdf_page_t*;
using FPDF_TEXTPAGE = fpdf_textpage_t*;
using FPDF_BITMAP = fpdf_bitmap_t*;
using FPDF_PAGEOBJECT = fpdf_pageobject_t*;
using FPDF_FONT = fpdf_font_t*;
using FPDF_BOOL = int;

struct FS_MATRIX {
  float a, b, c, d, e, f;
};
struct FS_RECTF {
  float left, top, right, bottom;
};
struct FS_SIZEF {
  float width, height;
};
struct FPDF_LIBRARY_CONFIG {
  int version;
  const char** m_pUserFontPaths;
  void* m_pIsolate;
  unsigned int m_v8EmbedderSlot;
};

inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;
inline constexpr int FPDF_PAGEOBJ_PATH = 2;
inline constexpr int FPDF_PAGEOBJ_FORM = 5;
inline constexpr int FPDFBitmap_BGR = 2;
inline constexpr int FPDFBitmap_BGRx = 3;

inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// The resolved entry points, named as in PDFium's public headers.
struct Fonctions {
  void (*FPDF_InitLibraryWithConfig)(const FPDF_LIBRARY_CONFIG*);
  unsigned long (*FPDF_GetLastError)();
  FPDF_DOCUMENT (*FPDF_LoadDocument)(const char* chemin, const char* mot_de_passe);
  void (*FPDF_CloseDocument)(FPDF_DOCUMENT);
  int (*FPDF_GetPageCount)(FPDF_DOCUMENT);
  FPDF_PAGE (*FPDF_LoadPage)(FPDF_DOCUMENT, int);
  void (*FPDF_ClosePage)(FPDF_PAGE);
  float (*FPDF_GetPageWidthF)(FPDF_PAGE);
  float (*FPDF_GetPageHeightF)(FPDF_PAGE);
  // The displayed size without loading the page's content.
  FPDF_BOOL (*FPDF_GetPageSizeByIndexF)(FPDF_DOCUMENT, int, FS_SIZEF*);
  FPDF_BOOL (*FPDF_GetPageBoundingBox)(FPDF_PAGE, FS_RECTF*);
  FPDF_BOOL (*FPDFPage_GetMediaBox)
  (FPDF_PAGE, float* gauche, float* bas, float* droite, float* haut);
  int (*FPDFPage_GetRotation)(FPDF_PAGE);
  FPDF_BITMAP (*FPDFBitmap_CreateEx)(int largeur, int hauteur, int format, void* pixels, int pas);
  void (*FPDFBitmap_Destroy)(FPDF_BITMAP);
  void* (*FPDFBitmap_GetBuffer)(FPDF_BITMAP);
  int (*FPDFBitmap_GetStride)(FPDF_BITMAP);
  void (*FPDF_RenderPageBitmapWithMatrix)(FPDF_BITMAP, FPDF_PAGE, const FS_MATRIX*,
                                          const FS_RECTF* decoupe, int options);
  FPDF_TEXTPAGE (*FPDFText_LoadPage)(FPDF_PAGE);
  void (*FPDFText_ClosePage)(FPDF_TEXTPAGE);
  int (*FPDFText_CountChars)(FPDF_TEXTPAGE);
  unsigned int (*FPDFText_GetUnicode)(FPDF_TEXTPAGE, int);
  int (*FPDFText_IsGenerated)(FPDF_TEXTPAGE, int);
  double (*FPDFText_GetFontSize)(FPDF_TEXTPAGE, int);
  unsigned long (*FPDFText_GetFontInfo)(FPDF_TEXTPAGE, int, void* tampon, unsigned long taille,
                                        int* drapeaux);
  FPDF_BOOL (*FPDFText_GetCharOrigin)(FPDF_TEXTPAGE, int, double* x, double* y);
  FPDF_BOOL (*FPDFText_GetMatrix)(FPDF_TEXTPAGE, int, FS_MATRIX*);
  FPDF_BOOL (*FPDFText_GetCharBox)
  (FPDF_TEXTPAGE, int, double* gauche, double* droite, double* bas, double* haut);
  FPDF_PAGEOBJECT (*FPDFText_GetTextObject)(FPDF_TEXTPAGE, int);
  FPDF_FONT (*FPDFTextObj_GetFont)(FPDF_PAGEOBJECT);
  FPDF_BOOL (*FPDFFont_GetGlyphWidth)(FPDF_FONT, unsigned int glyphe, float taille, float* largeur);
  FPDF_BOOL (*FPDFFont_GetDescent)(FPDF_FONT, float taille, float* descente);
  int (*FPDFPage_CountObjects)(FPDF_PAGE);
  FPDF_PAGEOBJECT (*FPDFPage_GetObject)(FPDF_PAGE, int);
  int (*FPDFPageObj_GetType)(FPDF_PAGEOBJECT);
  FPDF_BOOL (*FPDFPageObj_GetBounds)
  (FPDF_PAGEOBJECT, float* gauche, float* bas, float* droite, float* haut);
  FPDF_BOOL (*FPDFPageObj_GetMatrix)(FPDF_PAGEOBJECT, FS_MATRIX*);
  int (*FPDFFormObj_CountObjects)(FPDF_PAGEOBJECT);
  FPDF_PAGEOBJECT (*FPDFFormObj_GetObject)(FPDF_PAGEOBJECT, unsigned long);
};

// The process's mutex for every PDFium call; it adds up the time it is held.
class VerrouPdfium {
 public:
  void lock();
  void unlock();
  std::chrono::nanoseconds duree_tenue() const {
    return std::chrono::nanoseconds(tenu_ns_.load(std::memory_order_relaxed));
  }

 private:
  std::mutex mutex_;
  std::chrono::steady_clock::time_point depuis_;  // guarded by mutex_
  std::atomic<std::int64_t> tenu_ns_{0};
};
VerrouPdfium& verrou_pdfium();

// The library, loaded and initialised on first use. Throws ErreurPdf when it
// cannot be found or lacks a function. REQUIRES: verrou_pdfium() held.
const Fonctions& pdfium();

// Owners of PDFium handles. REQUIRES: verrou_pdfium() held when they release.
struct FermeDocument {
  void operator()(FPDF_DOCUMENT document) const { pdfium().FPDF_CloseDocument(document); }
};
struct FermePage {
  void operator()(FPDF_PAGE page) const { pdfium().FPDF_ClosePage(page); }
};
struct FermePageTexte {
  void operator()(FPDF_TEXTPAGE page) const { pdfium().FPDFText_ClosePage(page); }
};
struct DetruitBitmap {
  void operator()(FPDF_BITMAP bitmap) const { pdfium().FPDFBitmap_Destroy(bitmap); }
};
using Document = std::unique_ptr<fpdf_document_t, FermeDocument>;
using Page = std::unique_ptr<fpdf_page_t, FermePage>;
using PageTexte = std::unique_ptr<fpdf_textpage_t, FermePageTexte>;
using Bitmap = std::unique_ptr<fpdf_bitmap_t, DetruitBitmap>;

}  // namespace dorvane::pdfium
