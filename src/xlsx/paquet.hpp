#pragma once
// Inside the workbook layer: the package held in memory, its parts and
// relationships, and the XML helpers the sheet and style code share.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/classeur.hpp"

namespace dorvane::xlsx::detail {

inline constexpr const char* NS_PRINCIPAL =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* NS_RELATIONS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* NS_PAQUET_RELATIONS =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* NS_TYPES =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* NS_DESSIN =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* NS_DRAWINGML = "http://schemas.openxmlformats.org/drawingml/2006/main";

inline constexpr const char* REL_FEUILLE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* REL_STYLES =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* REL_CHAINES =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr const char* REL_CALCUL =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
inline constexpr const char* REL_DESSIN =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* REL_IMAGE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* REL_DOCUMENT =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

inline constexpr const char* TYPE_FEUILLE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* TYPE_CHAINES =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* TYPE_STYLES =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* TYPE_CLASSEUR =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr const char* TYPE_DESSIN =
    "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr const char* TYPE_RELATIONS =
    "application/vnd.openxmlformats-package.relationships+xml";

// One member of the package: its bytes as read, and its XML tree once parsed.
// A part whose tree was changed is marked so that saving serialises it again;
// every other part is written back byte for byte.
struct Partie {
  std::string octets;
  std::unique_ptr<pugi::xml_document> xml;
  bool modifiee = false;
};

struct Relation {
  std::string id;
  std::string type;
  std::string cible;  // as written in the relationships part
  bool externe = false;
};

// A defined name of the workbook that is not a print title or print area
// managed by its sheet; kept as read.
struct NomDefini {
  pugi::xml_document element;  // a copy of the <definedName> element
  DonneesFeuille* locale = nullptr;
};

struct DonneesFeuille {
  std::string nom;
  std::string chemin;  // part name, "xl/worksheets/sheet1.xml"
  std::string rid;     // relationship id in the workbook's relationships
  std::uint32_t sheet_id = 0;
  std::string etat;  // the <sheet> state attribute ("hidden"...), empty when visible
  std::map<int, pugi::xml_node> lignes;  // rows of sheetData by number
  bool lignes_indexees = false;
  // The merged ranges of mergeCells, read once: merging thousands of ranges
  // must not parse every earlier one again.
  std::vector<std::pair<Plage, pugi::xml_node>> fusions;
  size_t fusions_illisibles = 0;  // mergeCell elements whose ref does not read, kept as they are
  bool fusions_indexees = false;
  std::optional<TitresImpression> titres;
  std::optional<Plage> zone;
};

struct Paquet {
  std::vector<std::string> ordre;  // part names in writing order
  std::map<std::string, Partie> parties;
  std::string chemin_classeur;  // "xl/workbook.xml"
  std::string chemin_styles;
  std::string chemin_chaines;                             // empty until the workbook has one
  std::vector<std::unique_ptr<DonneesFeuille>> feuilles;  // tab order
  std::vector<std::unique_ptr<NomDefini>> noms;
  std::size_t active = 0;
  bool classeur_modifie = false;  // workbook.xml must be written again
  bool onglets_modifies = false;  // tabSelected of the sheets must follow `active`
  bool parties_retirees = false;  // unreachable parts must be dropped at save
  bool formules = false;          // a formula was written: recalculate on load

  // Shared strings, indexed on first use.
  std::vector<pugi::xml_node> chaines;
  std::map<std::string, int> index_chaines;  // canonical <si> -> index
  bool chaines_indexees = false;

  // Style tables, indexed on first use.
  bool styles_indexes = false;
  std::map<std::string, int> index_xf, index_polices, index_remplissages, index_bordures;

  bool existe(const std::string& nom) const { return parties.count(nom) != 0; }
  // The parsed tree of a part; throws ErreurClasseur when it is not XML.
  pugi::xml_document& xml(const std::string& nom);
  void marquer(const std::string& nom) { parties.at(nom).modifiee = true; }
  // Adds a new part (at the end of the writing order) with an XML tree.
  pugi::xml_document& creer_xml(const std::string& nom, std::string_view texte);
  void creer_binaire(const std::string& nom, std::string octets);
  // A name "prefixeN.ext" not yet taken, N counting from 1.
  std::string nom_libre(std::string_view prefixe, std::string_view extension) const;

  // Content types.
  void declarer_type(const std::string& nom, const char* type);
  void declarer_extension(const char* extension, const char* type);
  void retirer_type(const std::string& nom);
};

// Relationships of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string chemin_relations(std::string_view partie);
std::vector<Relation> relations(Paquet& paquet, const std::string& partie);
// Adds a relationship and returns its id (a fresh "rIdN"). Creates the
// relationships part when needed.
std::string ajouter_relation(Paquet& paquet, const std::string& partie, const char* type,
                             const std::string& cible);
void retirer_relation(Paquet& paquet, const std::string& partie, const std::string& id);
// The part name a relationship target designates, seen from `partie`.
std::string resoudre_cible(std::string_view partie, std::string_view cible);
// The target to write for `vers`, relative to the folder of `depuis`.
std::string cible_relative(std::string_view depuis, std::string_view vers);

// Reading and writing the package file. A sheet serialised again is written
// with real line feeds in its print header and footer texts
// (entetes_en_sauts_de_ligne); parts left unchanged keep their bytes as read.
Paquet lire_paquet(const std::filesystem::path& chemin);
void ecrire_paquet(Paquet& paquet, const std::filesystem::path& chemin);

// Sheet parts are named "xl/worksheets/sheetN.xml".
inline constexpr std::string_view PREFIXE_FEUILLES = "xl/worksheets/sheet";
// In the serialised sheet `xml`, every escape "_x000a_" inside the text of a
// print header or footer element (oddHeader ... firstFooter) becomes a line
// feed; every other byte is kept.
void entetes_en_sauts_de_ligne(std::string& xml);

// XML helpers.
std::string_view nom_local(const char* nom);  // "x:row" -> "row"
// The child named `nom`, created where the order of `ordre` puts it when absent.
pugi::xml_node enfant_ordonne(pugi::xml_node parent, const char* nom,
                              const std::vector<std::string_view>& ordre);
void definir_attribut(pugi::xml_node noeud, const char* nom, std::string_view valeur);
// "1", "true" -> true; an absent attribute gives `defaut`.
bool attribut_vrai(pugi::xml_node noeud, const char* nom, bool defaut);
std::string serialiser(pugi::xml_node noeud);
// A serialisation independent of attribute order, for de-duplication.
std::string forme_canonique(pugi::xml_node noeud);
// The prefix bound to the relationships namespace on `racine`, declaring "r" when none.
std::string prefixe_relations(pugi::xml_node racine);

// Numbers written in XML, locale-independent.
std::string texte_nombre(double x);  // shortest form that reads back the same
std::optional<double> lire_reel(std::string_view texte);
std::optional<std::int64_t> lire_entier(std::string_view texte);

// Fonts: the <font> of styles.xml (face element "name") and the run
// properties <rPr> of rich texts (face element "rFont") share one form.
void ecrire_police(pugi::xml_node noeud, const Police& police, const char* nom_face);
Police lire_police(pugi::xml_node noeud);

// Derived cell formats (see Classeur::style_avec_*).
int style_avec_alignement(Paquet& paquet, int style, const Alignement& alignement);
int style_avec_police(Paquet& paquet, int style, const Police& police);
int style_avec_remplissage(Paquet& paquet, int style, const Remplissage& remplissage);
int style_avec_bordure(Paquet& paquet, int style, const Bordure& bordure);
int style_avec_format_nombre(Paquet& paquet, int style, std::string_view code);

// Shared strings. The index of the entry holding this text or rich text
// (made safe for a cell), added when new; the part is created when needed.
int chaine_partagee(Paquet& paquet, const std::string& texte);
int chaine_partagee(Paquet& paquet, const TexteRiche& texte);
// The value of entry `index`, or of a string element (<si>, <is>).
Valeur chaine_numero(Paquet& paquet, int index);
Valeur valeur_de_texte(pugi::xml_node element);

// Sheet internals shared by the sheet files.
pugi::xml_node racine_feuille(Paquet& paquet, DonneesFeuille& feuille);
void marquer_feuille(Paquet& paquet, DonneesFeuille& feuille);
// Before a changed sheet is written: its dimension follows its cells.
void preparer_ecriture(Paquet& paquet, DonneesFeuille& feuille);
extern const std::vector<std::string_view> ORDRE_FEUILLE;

}  // namespace dorvane::xlsx::detail
