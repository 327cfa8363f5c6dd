// Cell formats of styles.xml: derived formats are de-duplicated against the
// existing entries (fonts, fills, borders and cell formats alike).

#include "xlsx/classeur.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "xlsx/paquet.hpp"

namespace dorvane::xlsx {
namespace detail {
namespace {

// Child order of <styleSheet>, which the schema fixes. table() hands it to enfant_ordonne so that
// a table created late still lands in its proper place, for instance numFmts ahead of fonts.
const std::vector<std::string_view> ORDRE_STYLES = {
    "numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
    "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

// Child order inside an <xf>: a new alignment has to go before a protection element that is
// already there.
const std::vector<std::string_view> ORDRE_XF = {"alignment", "protection", "extLst"};

// Number formats every reader knows by number, never listed in styles.xml.
constexpr std::array<std::pair<int, std::string_view>, 28> FORMATS_INTEGRES = {{
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/?\?"},
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
}};

// Ids below this one are reserved for built-in formats, so a workbook with no custom code gets 164
// for its first.
constexpr int PREMIER_FORMAT_LIBRE = 164;

pugi::xml_node feuille_de_styles(Paquet& p) { return p.xml(p.chemin_styles).child("styleSheet"); }

// Creates the table when it is absent, so even a lookup may add an empty element to the tree. The
// part is not marked here; that is left to the functions that add an entry.
pugi::xml_node table(Paquet& p, const char* nom) {
  return enfant_ordonne(feuille_de_styles(p), nom, ORDRE_STYLES);
}

// Position n counts from 0 among the children called `nom` only. A negative n or one past the end
// gives a null node, on which pugixml reads yield empty values instead of failing.
pugi::xml_node element_numero(pugi::xml_node parent, const char* nom, int n) {
  int i = 0;
  for (auto e : parent.children(nom))
    if (i++ == n) return e;
  return {};
}

// The last return serves "cellXfs", and would also serve a misspelt name, so a new kind of table
// needs its own line here.
std::map<std::string, int>& index_de(Paquet& p, std::string_view nom) {
  if (nom == "fonts") return p.index_polices;
  if (nom == "fills") return p.index_remplissages;
  if (nom == "borders") return p.index_bordures;
  return p.index_xf;
}

// Runs once per package; afterwards entree() keeps the maps in step with the tables, and code that
// appends to a table by another path would break the numbering.
void indexer(Paquet& p) {
  if (p.styles_indexes) return;
  for (auto [nom_table, nom_element] :
       {std::pair{"fonts", "font"}, std::pair{"fills", "fill"}, std::pair{"borders", "border"},
        std::pair{"cellXfs", "xf"}}) {
    auto& index = index_de(p, nom_table);
    int i = 0;
    // emplace keeps the first of equal entries while i still advances, so the numbers remain true
    // positions: fonts A, B, A, C give A=0, B=1, C=3.
    for (auto e : table(p, nom_table).children(nom_element)) index.emplace(forme_canonique(e), i++);
  }
  p.styles_indexes = true;
}

// The index of an entry equal to `modele` in the table, appended when new.
int entree(Paquet& p, const char* nom_table, pugi::xml_node modele) {
  indexer(p);
  auto& index = index_de(p, nom_table);
  std::string cle = forme_canonique(modele);
  // A hit leaves the tree and the part's modified mark untouched.
  if (auto it = index.find(cle); it != index.end()) return it->second;
  auto t = table(p, nom_table);
  t.append_copy(modele);
  // The entries are counted afresh instead of relying on the "count" attribute as read. With 5
  // fonts present, the append makes n = 6, count becomes "6" and the new index is 5.
  int n = static_cast<int>(
      std::distance(t.children(modele.name()).begin(), t.children(modele.name()).end()));
  definir_attribut(t, "count", std::to_string(n));
  index.emplace(cle, n - 1);
  p.marquer(p.chemin_styles);
  return n - 1;
}

// Style numbers are positions in cellXfs. Both the derivations and the getters of Classeur pass
// through here, so an unknown number throws ErreurClasseur in either case.
pugi::xml_node format_de_cellule(Paquet& p, int style) {
  auto xf = element_numero(table(p, "cellXfs"), "xf", style);
  if (!xf) throw ErreurClasseur("Style inconnu : " + std::to_string(style));
  return xf;
}

// Works on a copy in a scratch document, so cells that already use `style` keep their look. The
// changed copy is then sought in cellXfs, and the result may be an existing index. `tampon` has to
// live until entree() returns, because xf is only a handle into it.
template <typename Modifier>
int deriver(Paquet& p, int style, Modifier modifier) {
  pugi::xml_document tampon;
  auto xf = tampon.append_copy(format_de_cellule(p, style));
  modifier(xf);
  return entree(p, "cellXfs", xf);
}

// Six digits gain an opaque alpha: "ff8000" becomes "FFFF8000". Other lengths are only put in
// upper case, which lets the same colour typed in two cases match one entry.
std::string argb(std::string_view couleur) {
  std::string c(couleur);
  std::transform(c.begin(), c.end(), c.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return c.size() == 6 ? "FF" + c : c;
}

// Reverse of argb for reading: "FFFF8000" gives "FF8000", and the alpha is lost. An empty value,
// as for a colour given by theme or index, stays empty.
std::string rgb(std::string_view couleur) {
  return std::string(couleur.size() == 8 ? couleur.substr(2) : couleur);
}

// The side element is written even without a style, and a colour without a style is ignored, so
// borders that look alike share one canonical form.
void ecrire_trait(pugi::xml_node bordure, const char* cote, const Trait& trait) {
  auto e = bordure.append_child(cote);
  if (trait.style.empty()) return;
  e.append_attribute("style") = trait.style.c_str();
  if (!trait.couleur.empty())
    e.append_child("color").append_attribute("rgb") = argb(trait.couleur).c_str();
}

Trait lire_trait(pugi::xml_node e) {
  return {e.attribute("style").value(), rgb(e.child("color").attribute("rgb").value())};
}

// Returns a numFmtId, not a position in a table. Codes are compared as exact text, built-in ones
// first, so "0.00" gives 2 without touching styles.xml.
int numero_format(Paquet& p, std::string_view code) {
  for (const auto& [id, integre] : FORMATS_INTEGRES)
    if (integre == code) return id;
  // The search reads numFmts directly, since table() would create it even when nothing is added.
  auto racine = feuille_de_styles(p);
  // Starting at 163 keeps a new id at 164 or above whatever lower ids the file lists. With 164 and
  // 170 present, the new code gets 171.
  int plus_grand = PREMIER_FORMAT_LIBRE - 1;
  for (auto f : racine.child("numFmts").children("numFmt")) {
    if (code == f.attribute("formatCode").value()) return f.attribute("numFmtId").as_int();
    plus_grand = std::max(plus_grand, f.attribute("numFmtId").as_int());
  }
  auto formats = table(p, "numFmts");
  auto f = formats.append_child("numFmt");
  f.append_attribute("numFmtId") = plus_grand + 1;
  f.append_attribute("formatCode") = std::string(code).c_str();
  definir_attribut(formats, "count",
                   std::to_string(std::distance(formats.children("numFmt").begin(),
                                                formats.children("numFmt").end())));
  p.marquer(p.chemin_styles);
  return plus_grand + 1;
}

}  // namespace

// Font elements of styles.xml and run properties of rich texts share this form;
// only the face element is named differently ("name" or "rFont").
void ecrire_police(pugi::xml_node noeud, const Police& police, const char* nom_face) {
  // Only properties that are set produce an element, so a default Police leaves `noeud` without
  // children.
  if (police.gras) noeud.append_child("b");
  if (police.italique) noeud.append_child("i");
  if (police.souligne) noeud.append_child("u");
  if (police.taille)
    noeud.append_child("sz").append_attribute("val") = texte_nombre(*police.taille).c_str();
  if (!police.couleur.empty())
    noeud.append_child("color").append_attribute("rgb") = argb(police.couleur).c_str();
  if (!police.nom.empty())
    noeud.append_child(nom_face).append_attribute("val") = police.nom.c_str();
}

// Accepts both face names and prefixed elements, so it reads fonts and run properties alike. A
// bare <b/> means bold, while <b val="0"/> does not. Any underline other than "none" counts, so a
// double one reads as plain underline. A null node gives a default Police.
Police lire_police(pugi::xml_node noeud) {
  Police police;
  for (auto e : noeud.children()) {
    std::string_view nom = nom_local(e.name());
    if (nom == "b")
      police.gras = attribut_vrai(e, "val", true);
    else if (nom == "i")
      police.italique = attribut_vrai(e, "val", true);
    else if (nom == "u")
      police.souligne = std::string_view(e.attribute("val").value()) != "none";
    else if (nom == "sz")
      police.taille = lire_reel(e.attribute("val").value());
    else if (nom == "color")
      police.couleur = rgb(e.attribute("rgb").value());
    else if (nom == "name" || nom == "rFont")
      police.nom = e.attribute("val").value();
  }
  return police;
}

int style_avec_alignement(Paquet& p, int style, const Alignement& a) {
  return deriver(p, style, [&](pugi::xml_node xf) {
    // The new alignment replaces the old one whole. If the old element stayed, enfant_ordonne
    // would return it and append_attribute would add second attributes of the same name.
    xf.remove_child("alignment");
    definir_attribut(xf, "applyAlignment", "1");
    // A default alignment ends here: the xf has no alignment element but still carries
    // applyAlignment="1".
    if (a == Alignement{}) return;
    auto e = enfant_ordonne(xf, "alignment", ORDRE_XF);
    if (!a.horizontal.empty()) e.append_attribute("horizontal") = a.horizontal.c_str();
    if (!a.vertical.empty()) e.append_attribute("vertical") = a.vertical.c_str();
    if (a.retrait > 0) e.append_attribute("indent") = a.retrait;
    if (a.retour_a_la_ligne) e.append_attribute("wrapText") = "1";
  });
}

int style_avec_police(Paquet& p, int style, const Police& police) {
  pugi::xml_document tampon;
  auto font = tampon.append_child("font");
  ecrire_police(font, police, "name");
  // The font needs its index before the xf can refer to it. It is built from `police` alone, so
  // nothing of the font used by `style` carries over.
  int id = entree(p, "fonts", font);
  return deriver(p, style, [&](pugi::xml_node xf) {
    definir_attribut(xf, "fontId", std::to_string(id));
    definir_attribut(xf, "applyFont", "1");
  });
}

int style_avec_remplissage(Paquet& p, int style, const Remplissage& r) {
  pugi::xml_document tampon;
  auto motif = tampon.append_child("fill").append_child("patternFill");
  if (r.couleur.empty()) {
    motif.append_attribute("patternType") = "none";
  } else {
    motif.append_attribute("patternType") = "solid";
    // In a solid pattern the visible colour is the foreground one, which is also the one
    // Classeur::remplissage reads back.
    motif.append_child("fgColor").append_attribute("rgb") = argb(r.couleur).c_str();
    motif.append_child("bgColor").append_attribute("indexed") = "64";
  }
  // The entry to store is the whole <fill>; `motif` points to the patternFill inside it.
  int id = entree(p, "fills", tampon.first_child());
  return deriver(p, style, [&](pugi::xml_node xf) {
    definir_attribut(xf, "fillId", std::to_string(id));
    definir_attribut(xf, "applyFill", "1");
  });
}

// The sides follow the schema's order, left, right, top, bottom, then diagonal. All five elements
// are present whatever `b` holds.
int style_avec_bordure(Paquet& p, int style, const Bordure& b) {
  pugi::xml_document tampon;
  auto border = tampon.append_child("border");
  ecrire_trait(border, "left", b.gauche);
  ecrire_trait(border, "right", b.droite);
  ecrire_trait(border, "top", b.haut);
  ecrire_trait(border, "bottom", b.bas);
  border.append_child("diagonal");
  int id = entree(p, "borders", border);
  return deriver(p, style, [&](pugi::xml_node xf) {
    definir_attribut(xf, "borderId", std::to_string(id));
    definir_attribut(xf, "applyBorder", "1");
  });
}

// Unlike fonts, fills and borders, number formats are referred to by id, so entree() handles only
// the derived xf here.
int style_avec_format_nombre(Paquet& p, int style, std::string_view code) {
  int id = numero_format(p, code);
  return deriver(p, style, [&](pugi::xml_node xf) {
    definir_attribut(xf, "numFmtId", std::to_string(id));
    definir_attribut(xf, "applyNumberFormat", "1");
  });
}

}  // namespace detail

using namespace detail;

// An empty colour gives thin sides with no color element, as ecrire_trait leaves it out.
Bordure bordure_fine(std::string_view couleur) {
  Trait trait{"thin", std::string(couleur)};
  return {trait, trait, trait, trait};
}

// The detail:: prefix is required in these five methods: the member of the same name hides the
// free function, despite the using directive.
int Classeur::style_avec_alignement(int style, const Alignement& a) {
  return detail::style_avec_alignement(*p_, style, a);
}
int Classeur::style_avec_police(int style, const Police& police) {
  return detail::style_avec_police(*p_, style, police);
}
int Classeur::style_avec_remplissage(int style, const Remplissage& r) {
  return detail::style_avec_remplissage(*p_, style, r);
}
int Classeur::style_avec_bordure(int style, const Bordure& b) {
  return detail::style_avec_bordure(*p_, style, b);
}
int Classeur::style_avec_format_nombre(int style, std::string_view code) {
  return detail::style_avec_format_nombre(*p_, style, code);
}

// Follows style to xf to fontId to the font. A missing fontId reads as 0, the first font, and an
// id past the table gives a default Police.
Police Classeur::police(int style) const {
  auto xf = format_de_cellule(*p_, style);
  return lire_police(element_numero(table(*p_, "fonts"), "font", xf.attribute("fontId").as_int()));
}

// Without an alignment child, e is null and the result has empty texts, no wrapping and an indent
// of 0.
Alignement Classeur::alignement(int style) const {
  auto e = format_de_cellule(*p_, style).child("alignment");
  return {e.attribute("horizontal").value(), e.attribute("vertical").value(),
          attribut_vrai(e, "wrapText", false), e.attribute("indent").as_int()};
}

Remplissage Classeur::remplissage(int style) const {
  auto xf = format_de_cellule(*p_, style);
  auto motif = element_numero(table(*p_, "fills"), "fill", xf.attribute("fillId").as_int())
                   .child("patternFill");
  // Only solid fills are reported; a hatched or grey pattern reads as no fill.
  if (std::string_view(motif.attribute("patternType").value()) != "solid") return {};
  return {rgb(motif.child("fgColor").attribute("rgb").value())};
}

Bordure Classeur::bordure(int style) const {
  auto xf = format_de_cellule(*p_, style);
  auto b = element_numero(table(*p_, "borders"), "border", xf.attribute("borderId").as_int());
  return {lire_trait(b.child("left")), lire_trait(b.child("right")), lire_trait(b.child("top")),
          lire_trait(b.child("bottom"))};
}

// Built-in ids are resolved before numFmts, so id 9 gives "0%" whatever the file lists. An id
// found in neither place reads as "General", as does a missing one, which counts as 0.
std::string Classeur::format_nombre(int style) const {
  int id = format_de_cellule(*p_, style).attribute("numFmtId").as_int();
  for (const auto& [numero, code] : FORMATS_INTEGRES)
    if (numero == id) return std::string(code);
  for (auto f : feuille_de_styles(*p_).child("numFmts").children("numFmt"))
    if (f.attribute("numFmtId").as_int() == id) return f.attribute("formatCode").value();
  return "General";
}

}  // namespace dorvane::xlsx
