/*
 * Assembles PDF files by hand from pages described through chained calls. Each drawing call
 * appends operators to the content of the last page added, so a page must be started before
 * anything else. Nothing is numbered or laid out until the file is requested; then objects are
 * numbered, serialized in that order, and their byte offsets gathered for the xref table. Numbers
 * and text pass through shared helpers that keep them valid PDF syntax.
 */
#include "support/pdf_fixture.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "commun/utf8.hpp"

namespace dorvane::test {

namespace {

// The WinAnsi bytes 0x80-0x9F, which are not Latin-1 there.
struct Special {
  char32_t point;
  unsigned char octet;
};
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no entry, so no character maps to them.
constexpr Special SPECIAUX[] = {
    {U'\u20AC', 0x80}, {U'\u201A', 0x82}, {U'\u0192', 0x83}, {U'\u201E', 0x84}, {U'\u2026', 0x85},
    {U'\u2020', 0x86}, {U'\u2021', 0x87}, {U'\u02C6', 0x88}, {U'\u2030', 0x89}, {U'\u0160', 0x8A},
    {U'\u2039', 0x8B}, {U'\u0152', 0x8C}, {U'\u017D', 0x8E}, {U'\u2018', 0x91}, {U'\u2019', 0x92},
    {U'\u201C', 0x93}, {U'\u201D', 0x94}, {U'\u2022', 0x95}, {U'\u2013', 0x96}, {U'\u2014', 0x97},
    {U'\u02DC', 0x98}, {U'\u2122', 0x99}, {U'\u0161', 0x9A}, {U'\u203A', 0x9B}, {U'\u0153', 0x9C},
    {U'\u017E', 0x9E}, {U'\u0178', 0x9F},
};

// A number as PDF syntax wants it: plain decimal, never an exponent.
std::string nombre(double valeur) {
  // Fixed notation with six decimals; a value too long for the buffer is reported as an error and
  // throws instead of being cut.
  char tampon[64];
  auto [fin, erreur] =
      std::to_chars(tampon, tampon + sizeof tampon, valeur, std::chars_format::fixed, 6);
  if (erreur != std::errc{}) throw std::invalid_argument("nombre hors limites");
  // Trailing zeros are dropped up to the decimal point, which protects the zeros of the integer
  // part: 600.000000 becomes 600 and 12.500000 becomes 12.5.
  std::string texte(tampon, fin);
  while (texte.back() == '0') texte.pop_back();
  if (texte.back() == '.') texte.pop_back();
  // Tiny negatives round to -0.000000 and are trimmed to -0; rotation matrices produce such
  // values.
  if (texte == "-0") texte = "0";
  return texte;
}

std::string tableau(const std::array<double, 4>& boite) {
  return "[" + nombre(boite[0]) + " " + nombre(boite[1]) + " " + nombre(boite[2]) + " " +
         nombre(boite[3]) + "]";
}

// A literal string: the delimiters and the backslash are escaped.
std::string chaine(const std::string& octets) {
  std::string sortie = "(";
  for (char octet : octets) {
    if (octet == '(' || octet == ')' || octet == '\\') sortie += '\\';
    sortie += octet;
  }
  return sortie + ")";
}

}  // namespace

std::string vers_winansi(const std::string& utf8) {
  std::string octets;
  for (char32_t point : decoder_utf8(utf8)) {
    // In these two ranges the code point equals the byte. Control characters, line breaks
    // included, fall outside both and the table, so they throw.
    if ((point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF)) {
      octets += static_cast<char>(point);
      continue;
    }
    bool trouve = false;
    for (const Special& special : SPECIAUX) {
      if (special.point == point) {
        octets += static_cast<char>(special.octet);
        trouve = true;
        break;
      }
    }
    if (!trouve) {
      char hexa[16];
      auto fin = std::to_chars(hexa, hexa + sizeof hexa, static_cast<unsigned>(point), 16).ptr;
      throw std::invalid_argument("caractère absent de WinAnsi: U+" + std::string(hexa, fin));
    }
  }
  return octets;
}

// The page that the drawing calls modify. The reference must not be kept across a call to page(),
// which may reallocate the vector.
PdfFixture::Page& PdfFixture::courante() {
  if (pages_.empty()) throw std::logic_error("PdfFixture: page() d'abord");
  return pages_.back();
}

PdfFixture& PdfFixture::page(double largeur, double hauteur) {
  pages_.push_back(Page{});
  pages_.back().mediabox = {0.0, 0.0, largeur, hauteur};
  return *this;
}

PdfFixture& PdfFixture::mediabox(double x0, double y0, double x1, double y1) {
  courante().mediabox = {x0, y0, x1, y1};
  return *this;
}

PdfFixture& PdfFixture::cropbox(double x0, double y0, double x1, double y1) {
  courante().cropbox = std::array<double, 4>{x0, y0, x1, y1};
  return *this;
}

PdfFixture& PdfFixture::rotate(int degres) {
  courante().rotate = degres;
  return *this;
}

PdfFixture& PdfFixture::texte(double x, double y, double taille, double angle,
                              const std::string& texte) {
  double r = angle * std::numbers::pi / 180.0;
  // At 90 degrees the matrix starts 0 1 -1 0, so the baseline runs up the page.
  return texte_matrice({std::cos(r), std::sin(r), -std::sin(r), std::cos(r), x, y}, taille, texte,
                       false);
}

PdfFixture& PdfFixture::texte_gras(double x, double y, double taille, double angle,
                                   const std::string& texte) {
  double r = angle * std::numbers::pi / 180.0;
  return texte_matrice({std::cos(r), std::sin(r), -std::sin(r), std::cos(r), x, y}, taille, texte,
                       true);
}

PdfFixture& PdfFixture::texte_matrice(const std::array<double, 6>& tm, double taille,
                                      const std::string& texte, bool gras) {
  std::string& contenu = courante().contenu;
  // F1 and F2 must match the font names that pdf() puts in each page's resources.
  contenu += "BT /" + std::string(gras ? "F2 " : "F1 ") + nombre(taille) + " Tf ";
  for (double valeur : tm) contenu += nombre(valeur) + " ";
  contenu += "Tm " + chaine(vers_winansi(texte)) + " Tj ET\n";
  return *this;
}

PdfFixture& PdfFixture::rectangle(double x0, double y0, double x1, double y1, double gris) {
  // The corners may come in any order: re receives the lower-left corner and positive sizes, so
  // (260, 140) and (200, 100) give 200 100 60 40. The q and Q pair keeps the grey from reaching
  // later operators.
  courante().contenu += "q " + nombre(gris) + " g " + nombre(std::min(x0, x1)) + " " +
                        nombre(std::min(y0, y1)) + " " + nombre(std::abs(x1 - x0)) + " " +
                        nombre(std::abs(y1 - y0)) + " re f Q\n";
  return *this;
}

PdfFixture& PdfFixture::ligne(double x0, double y0, double x1, double y1, double epaisseur) {
  courante().contenu += "q 0 G " + nombre(epaisseur) + " w " + nombre(x0) + " " + nombre(y0) +
                        " m " + nombre(x1) + " " + nombre(y1) + " l S Q\n";
  return *this;
}

PdfFixture& PdfFixture::image(double x0, double y0, double x1, double y1, const Image& image) {
  // pdf() picks DeviceGray or DeviceRGB from this count, so other layouts are refused here.
  if (image.canaux != 1 && image.canaux != 3)
    throw std::invalid_argument("PdfFixture::image: 1 ou 3 canaux");
  Page& page = courante();
  page.images.push_back(image);
  // An image fills the unit square, which cm stretches to the box. The name uses the count after
  // insertion, so the first image is Im1, as in pdf(). Unlike rectangle(), reversed corners give a
  // negative scale and mirror the image.
  page.contenu += "q " + nombre(x1 - x0) + " 0 0 " + nombre(y1 - y0) + " " + nombre(x0) + " " +
                  nombre(y0) + " cm /Im" + std::to_string(page.images.size()) + " Do Q\n";
  return *this;
}

PdfFixture& PdfFixture::operateurs(const std::string& operateurs) {
  // Not wrapped in q and Q, so a state change made here lasts for later calls on the page unless
  // the operators restore it.
  courante().contenu += operateurs + "\n";
  return *this;
}

std::string PdfFixture::pdf() const {
  if (pages_.empty()) throw std::logic_error("PdfFixture: aucune page");
  // Objects: 1 catalog, 2 page tree, 3 Helvetica, 4 Helvetica-Bold, then for each
  // page its page object, its content stream and its images.
  std::vector<std::string> objets(4);
  std::vector<int> numeros_pages;
  int prochain = 5;
  for (const Page& page : pages_) {
    // Numbers are handed out in the order the objects are pushed below: page, content, images.
    // With two images, the first page takes 5 to 8 and the next page starts at 9. Changing one
    // order without the other would break the references.
    int numero_page = prochain++;
    int numero_contenu = prochain++;
    numeros_pages.push_back(numero_page);
    std::string xobjets;
    // Held back until the page and its content have been pushed, since the images carry later
    // numbers.
    std::vector<std::string> images;
    for (size_t i = 0; i < page.images.size(); ++i) {
      const Image& image = page.images[i];
      int numero = prochain++;
      xobjets += "/Im" + std::to_string(i + 1) + " " + std::to_string(numero) + " 0 R ";
      std::string donnees(image.pixels.begin(), image.pixels.end());
      images.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.largeur) +
                       " /Height " + std::to_string(image.hauteur) + " /ColorSpace " +
                       (image.canaux == 1 ? "/DeviceGray" : "/DeviceRGB") +
                       " /BitsPerComponent 8 /Length " + std::to_string(donnees.size()) +
                       " >>\nstream\n" + donnees + "\nendstream");
    }
    std::string objet = "<< /Type /Page /Parent 2 0 R /MediaBox " + tableau(page.mediabox);
    if (page.cropbox) objet += " /CropBox " + tableau(*page.cropbox);
    if (page.rotate) objet += " /Rotate " + std::to_string(*page.rotate);
    objet += " /Resources << /Font << /F1 3 0 R /F2 4 0 R >>";
    if (!xobjets.empty()) objet += " /XObject << " + xobjets + ">>";
    objet += " >> /Contents " + std::to_string(numero_contenu) + " 0 R >>";
    objets.push_back(objet);
    // The length excludes the line break added before endstream.
    objets.push_back("<< /Length " + std::to_string(page.contenu.size()) + " >>\nstream\n" +
                     page.contenu + "\nendstream");
    for (std::string& image : images) objets.push_back(std::move(image));
  }
  objets[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  for (int numero : numeros_pages) kids += std::to_string(numero) + " 0 R ";
  objets[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(numeros_pages.size()) + " >>";
  objets[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  objets[3] =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";

  // The bytes above 127 in the second line mark the file as binary for tools that would otherwise
  // treat it as text.
  std::string fichier = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> positions;
  for (size_t i = 0; i < objets.size(); ++i) {
    // The offset is taken before the object is appended, so it points at its number. The header is
    // 15 bytes long, so object 1 starts at 15.
    positions.push_back(fichier.size());
    fichier += std::to_string(i + 1) + " 0 obj\n" + objets[i] + "\nendobj\n";
  }
  size_t debut_xref = fichier.size();
  // The table also counts object 0, the head of the free list, hence the + 1 here and in Size.
  fichier += "xref\n0 " + std::to_string(objets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t position : positions) {
    std::string decalage = std::to_string(position);
    // Each entry must be exactly 20 bytes, so the offset is padded to ten digits: 15 is written
    // 0000000015. The space before the line break is part of that length.
    fichier += std::string(10 - decalage.size(), '0') + decalage + " 00000 n \n";
  }
  fichier += "trailer\n<< /Size " + std::to_string(objets.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(debut_xref) + "\n%%EOF\n";
  return fichier;
}

std::filesystem::path PdfFixture::ecrire(const std::filesystem::path& chemin) const {
  std::ofstream sortie(chemin, std::ios::binary | std::ios::trunc);
  sortie << pdf();
  // Flushing here makes a failed open or write show up before the path is returned.
  if (!sortie.flush()) throw std::runtime_error("écriture impossible: " + chemin.string());
  return chemin;
}

}  // namespace dorvane::test
