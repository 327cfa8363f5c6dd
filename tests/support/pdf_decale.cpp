/*
 * Loads a PDF with qpdf, moves the page boxes and leaves the content streams untouched, then
 * returns the rewritten file from memory.
 */
#include "support/pdf_decale.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace dorvane::test {

std::string pdf_decale(const std::filesystem::path& source, double dx, double dy) {
  QPDF pdf;
  pdf.processFile(source.string().c_str());
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle objet = page.getObjectHandle();
    for (const char* cle : {"/MediaBox", "/CropBox"}) {
      QPDFObjectHandle boite = objet.getKey(cle);
      // A box missing from the page is skipped, not created.
      if (!boite.isRectangle()) continue;
      const QPDFObjectHandle::Rectangle r = boite.getArrayAsRectangle();
      // Moving the window left shifts the content right: with dx = 10, [0 0 600 400] becomes [-10
      // 0 590 400].
      objet.replaceKey(cle, QPDFObjectHandle::newFromRectangle(
                                {r.llx - dx, r.lly - dy, r.urx - dx, r.ury - dy}));
    }
  }
  QPDFWriter ecriture(pdf);
  ecriture.setOutputMemory();
  ecriture.write();
  auto tampon = ecriture.getBufferSharedPointer();
  // The explicit size keeps zero bytes in the binary output.
  return std::string(reinterpret_cast<const char*>(tampon->getBuffer()), tampon->getSize());
}

}  // namespace dorvane::test
