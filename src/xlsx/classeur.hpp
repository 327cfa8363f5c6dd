#pragma once
// The OOXML workbook layer: open an XLSX package (or start from nothing),
// change its sheets, cells, styles and print setup, and save it.
//
// The whole package is held in memory from `ouvrir` to `enregistrer`. Parts
// that were not touched are written back byte for byte; a touched part keeps
// every element it holds that this layer does not manage. Output is
// deterministic: fixed ZIP timestamps, parts in a stable order.
//
// Addresses are 1-based (row 1, column 1 is A1). Widths are in the format's
// character units, heights in points, picture offsets and sizes in EMU.
//
// A `Feuille` is a handle on one sheet of its `Classeur`: it stays valid while
// the workbook lives and the sheet is not removed, through renames and moves.
// Style numbers are workbook-wide (indexes of the cell formats in styles.xml),
// so a style taken from one sheet applies to any sheet of the same workbook.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dorvane::xlsx {

// Any failure of the workbook facility: unreadable package, missing part,
// unknown sheet, invalid sheet name, file not writable.
struct ErreurClasseur : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Addresses -----------------------------------------------------------

struct Adresse {
  int ligne = 1;
  int colonne = 1;
  bool operator==(const Adresse&) const = default;
};

// A rectangular block of cells, corners included.
struct Plage {
  Adresse debut;
  Adresse fin;
  bool operator==(const Plage&) const = default;
};

inline constexpr int LIGNES_MAX = 1048576;
inline constexpr int COLONNES_MAX = 16384;  // column XFD

// 1 -> "A", 27 -> "AA". REQUIRES: 1 <= colonne <= COLONNES_MAX.
std::string lettre_colonne(int colonne);
// "A" -> 1, "aa" -> 27; nullopt for anything that is not a column of the format.
std::optional<int> numero_colonne(std::string_view lettres);
// "B12" <-> {12, 2}; dollar signs are accepted and ignored when reading.
std::string texte_adresse(Adresse adresse);
std::optional<Adresse> lire_adresse(std::string_view texte);
// "A1:M5"; a one-cell block is written "A1". Reading accepts "A1" as A1:A1.
std::string texte_plage(const Plage& plage);
std::optional<Plage> lire_plage(std::string_view texte);

// ---- Cell values -----------------------------------------------------------

// Font of a rich-text run or of a cell format. An empty `nom`, an absent
// `taille` or an empty `couleur` means "not set" (the cell's or the default).
// `couleur` is RGB in hexadecimal, "1E7B34" (an ARGB "FF1E7B34" is accepted).
struct Police {
  std::string nom;
  std::optional<double> taille;  // points
  bool gras = false;
  bool italique = false;
  bool souligne = false;
  std::string couleur;
  bool operator==(const Police&) const = default;
};

// One run of a rich text. A run without a font of its own shows in the cell's font.
struct Fragment {
  std::string texte;
  std::optional<Police> police;
  bool operator==(const Fragment&) const = default;
};
using TexteRiche = std::vector<Fragment>;

// A formula, written without the leading "=" ("AVERAGE(D12,F12)"); a leading
// "=" given here is dropped. Only this type ever writes a formula: a text that
// starts with "=", "+", "-" or "@" is always stored as text.
struct Formule {
  std::string texte;
  bool operator==(const Formule&) const = default;
};

// Empty cell, integer, real, text, rich text, formula, boolean. Numbers keep
// their kind: an integer is written "12", a real "12.5" or "12.0".
// A non-finite real is stored as its text ("nan", "inf", "-inf").
using Valeur =
    std::variant<std::monostate, std::int64_t, double, std::string, TexteRiche, Formule, bool>;

// Texts written to a cell or a rich-text run are made safe: invalid UTF-8
// becomes U+FFFD; control characters other than tab and line feed are
// stored escaped as _xHHHH_ (a literal "_xHHHH_" in the text is
// protected as _x005F_xHHHH_); characters outside the BMP are kept; a text
// longer than TEXTE_MAX UTF-16 units is cut there (never inside a pair).
inline constexpr std::size_t TEXTE_MAX = 32767;

// A calendar date, stored as its serial number (days since 1899-12-30, the
// 1900 date system) in a cell whose number format shows it as a date.
struct Date {
  int annee = 1900;
  int mois = 1;
  int jour = 1;
  bool operator==(const Date&) const = default;
};
std::int64_t numero_de_serie(const Date& date);
Date date_locale_du_jour();

// ---- Cell formats ------------------------------------------------------------

// The alignment of a cell format as a whole. Empty texts mean "not set".
// horizontal: "left", "center", "right", "justify", "general"...;
// vertical: "top", "center", "bottom"...
struct Alignement {
  std::string horizontal;
  std::string vertical;
  bool retour_a_la_ligne = false;  // wrapText
  int retrait = 0;                 // indent, in steps of the format
  bool operator==(const Alignement&) const = default;
};

// A solid fill of one RGB colour; an empty colour means no fill at all.
struct Remplissage {
  std::string couleur;
  bool operator==(const Remplissage&) const = default;
};

// One side of a border: style "thin", "medium", "thick", "dashed", "hair",
// "double"... (empty: no line) and RGB colour (empty: automatic).
struct Trait {
  std::string style;
  std::string couleur;
  bool operator==(const Trait&) const = default;
};
struct Bordure {
  Trait gauche;
  Trait droite;
  Trait haut;
  Trait bas;
  bool operator==(const Bordure&) const = default;
};
// The four sides thin, in one colour.
Bordure bordure_fine(std::string_view couleur);

// ---- Sheet settings ------------------------------------------------------------

// Page setup (pageSetup) and the fit-to-page flag (sheetPr/pageSetUpPr).
// Absent members are not written, so the format's defaults apply.
struct MiseEnPage {
  std::string orientation;                // "portrait", "landscape" or "" (not set)
  std::optional<int> format_papier;       // paperSize: 9 is A4
  std::optional<int> pages_en_largeur;    // fitToWidth
  std::optional<int> pages_en_hauteur;    // fitToHeight; 0 means any number
  std::optional<bool> ajuster_a_la_page;  // fitToPage
  bool operator==(const MiseEnPage&) const = default;
};

// Page margins in inches.
struct Marges {
  double gauche = 0.7;
  double droite = 0.7;
  double haut = 0.75;
  double bas = 0.75;
  double entete = 0.3;
  double pied = 0.3;
  bool operator==(const Marges&) const = default;
};

struct OptionsImpression {
  bool centrer_horizontalement = false;
  bool centrer_verticalement = false;
  bool quadrillage = false;  // print gridlines
  bool entetes = false;      // print row and column headings
  bool operator==(const OptionsImpression&) const = default;
};

// Print header and footer texts, in the format's own code (&L, &C, &R, &P...).
// Line breaks are stored as real line feeds.
struct EnteteImpression {
  std::string entete_impair;
  std::string pied_impair;
  std::string entete_pair;
  std::string pied_pair;
  std::string entete_premiere;
  std::string pied_premiere;
  bool pairs_differents = false;
  bool premiere_differente = false;
  bool operator==(const EnteteImpression&) const = default;
};

// Rows repeated at the top of every printed page, inclusive.
struct TitresImpression {
  int premiere_ligne = 1;
  int derniere_ligne = 1;
  bool operator==(const TitresImpression&) const = default;
};

// A list data validation: `source` is the formula1 of the format, for a fixed
// list the items joined by commas within double quotes ("\"1/1,1/2\"").
struct ValidationListe {
  Plage plage;
  std::string source;
  bool vide_permis = true;      // allowBlank
  bool afficher_erreur = true;  // showErrorMessage: refuse other entries
  bool operator==(const ValidationListe&) const = default;
};

// A picture with a one-cell anchor: its top-left corner lies at `decalage_*`
// from the top-left corner of `cellule`; its size is `largeur` x `hauteur`.
struct AncreImage {
  Adresse cellule;
  std::int64_t decalage_x = 0;  // EMU
  std::int64_t decalage_y = 0;  // EMU
  std::int64_t largeur = 0;     // EMU
  std::int64_t hauteur = 0;     // EMU
  bool operator==(const AncreImage&) const = default;
};
inline constexpr std::int64_t EMU_PAR_PIXEL = 9525;  // at 96 pixels per inch
inline constexpr std::int64_t emu_de_pixels(std::int64_t pixels) { return pixels * EMU_PAR_PIXEL; }

namespace detail {
struct Paquet;
struct DonneesFeuille;
}  // namespace detail

class Classeur;

// ---- Sheet -------------------------------------------------------------------

class Feuille {
 public:
  std::string nom() const;

  // -- Values
  // The cell's value; an absent cell is empty. Shared and inline strings read
  // as text, or as rich text when they hold runs; _xHHHH_ escapes are decoded.
  Valeur valeur(Adresse adresse) const;
  // The same, except that a formula cell gives the result its workbook stored
  // with it (empty when none was stored).
  Valeur valeur_affichee(Adresse adresse) const;
  // Writes the value and keeps the cell's format. An empty value clears the
  // value only.
  void ecrire(Adresse adresse, const Valeur& valeur);
  // Writes the date's serial number with the cell's format changed to the
  // number format `format` ("DD/MM/YYYY").
  void ecrire_date(Adresse adresse, const Date& date, std::string_view format);
  // The cell at `source` of sheet `depuis` (same workbook) is copied to
  // `cible` of this sheet: its complete format, and its value when
  // `avec_valeur` (else the target's value is left as it is). An absent
  // source cell gives the default format (and no value).
  // REQUIRES: `depuis` belongs to the same workbook.
  void copier_cellule(const Feuille& depuis, Adresse source, Adresse cible, bool avec_valeur);

  // -- Formats (style numbers of the workbook, see Classeur)
  int style(Adresse adresse) const;  // 0 for an absent cell
  void definir_style(Adresse adresse, int style);
  // Shorthands: the cell's own format with one aspect replaced.
  void aligner(Adresse adresse, const Alignement& alignement);
  void definir_police(Adresse adresse, const Police& police);
  void remplir(Adresse adresse, const Remplissage& remplissage);
  void encadrer(Adresse adresse, const Bordure& bordure);
  void definir_format_nombre(Adresse adresse, std::string_view code);

  // -- Extent: the last row and column holding a cell element (a value or a
  // format) or covered by a merged range; 0 for an empty sheet.
  int derniere_ligne() const;
  int derniere_colonne() const;

  // -- Merged ranges, in the sheet's order.
  std::vector<Plage> fusions() const;
  // Adds a merged range. Ranges overlapping it are removed first.
  void fusionner(const Plage& plage);

  // -- Rows and columns. Absent: not set (the format's default applies).
  std::optional<double> hauteur_ligne(int ligne) const;
  void definir_hauteur_ligne(int ligne, double points);
  std::optional<double> largeur_colonne(int colonne) const;
  void definir_largeur_colonne(int colonne, double largeur);
  // Every row with a height set and every column with a width set, by number.
  std::map<int, double> hauteurs_lignes() const;
  std::map<int, double> largeurs_colonnes() const;

  // -- View
  // The first cell of the scrolling part when panes are frozen ("A6" freezes
  // rows 1 to 5); nullopt when none are frozen.
  std::optional<Adresse> volets_figes() const;
  // Freezes the rows above and the columns left of `cellule`; A1 unfreezes.
  void figer_volets(Adresse cellule);
  bool quadrillage_affiche() const;  // showGridLines, true by default
  void afficher_quadrillage(bool affiche);

  // -- Print
  MiseEnPage mise_en_page() const;
  void definir_mise_en_page(const MiseEnPage& mise_en_page);
  std::optional<Marges> marges() const;
  void definir_marges(const Marges& marges);
  OptionsImpression options_impression() const;
  void definir_options_impression(const OptionsImpression& options);
  EnteteImpression entete_impression() const;
  void definir_entete_impression(const EnteteImpression& entete);
  // Print title rows and print area, stored as the sheet's defined names; they
  // follow the sheet through renames and moves. nullopt clears them.
  std::optional<TitresImpression> titres_impression() const;
  void definir_titres_impression(const std::optional<TitresImpression>& titres);
  std::optional<Plage> zone_impression() const;
  void definir_zone_impression(const std::optional<Plage>& zone);
  // Copies from `depuis` the page setup (without printer settings), fit-to-page
  // flag, margins, print options, print header and footer and gridline flag.
  void copier_impression(const Feuille& depuis);

  // -- Data validation
  std::vector<ValidationListe> validations() const;  // list validations only
  void ajouter_validation(const ValidationListe& validation);

  // -- Pictures (PNG). `png` holds the file's bytes.
  // Throws ErreurClasseur when `png` is not a PNG file.
  void ajouter_image(const std::string& png, const AncreImage& ancre);
  // The one-cell anchors of the sheet's pictures, in drawing order.
  std::vector<AncreImage> images() const;

 private:
  friend class Classeur;
  Feuille(detail::Paquet* paquet, detail::DonneesFeuille* donnees) : p_(paquet), d_(donnees) {}
  detail::Paquet* p_;
  detail::DonneesFeuille* d_;
};

// ---- Workbook ------------------------------------------------------------------

class Classeur {
 public:
  // Reads the package at `chemin`. Throws ErreurClasseur when it cannot be
  // read or is not a workbook.
  static Classeur ouvrir(const std::filesystem::path& chemin);
  // A workbook with one empty sheet named `nom_feuille`.
  static Classeur nouveau(std::string_view nom_feuille = "Sheet1");

  Classeur(Classeur&&) noexcept;
  Classeur& operator=(Classeur&&) noexcept;
  ~Classeur();

  // Writes the package to `chemin` (through a temporary file in the same
  // folder, then a rename). Throws ErreurClasseur when it cannot be written or
  // the workbook has no sheet.
  void enregistrer(const std::filesystem::path& chemin) const;

  // -- Sheets, in tab order.
  std::vector<std::string> noms_feuilles() const;
  std::optional<Feuille> chercher_feuille(std::string_view nom);
  Feuille feuille(std::string_view nom);  // throws ErreurClasseur when absent
  Feuille feuille(std::size_t position);  // REQUIRES: position < sheet count
  std::size_t position(const Feuille& feuille) const;
  // Adds an empty sheet at `position` (at the end when absent). Sheet names are
  // 1 to 31 characters without : \ / ? * [ ], not starting or ending with an
  // apostrophe, unique regardless of case; otherwise ErreurClasseur.
  Feuille ajouter_feuille(std::string_view nom, std::optional<std::size_t> position = std::nullopt);
  // Removes the sheet with its own parts and the defined names local to it.
  void supprimer_feuille(const Feuille& feuille);
  void renommer_feuille(const Feuille& feuille, std::string_view nom);
  void deplacer_feuille(const Feuille& feuille, std::size_t position);
  std::size_t feuille_active() const;
  void definir_feuille_active(std::size_t position);

  // -- Styles. A style number is an index of the workbook's cell formats.
  // Each function returns the number of the format equal to `style` with one
  // aspect replaced, reusing an equal existing format (styles.xml stays free
  // of duplicates). REQUIRES: `style` is a style number of this workbook.
  int style_avec_alignement(int style, const Alignement& alignement);
  int style_avec_police(int style, const Police& police);
  int style_avec_remplissage(int style, const Remplissage& remplissage);
  int style_avec_bordure(int style, const Bordure& bordure);
  int style_avec_format_nombre(int style, std::string_view code);
  // Reading a format: its font (fields not set stay empty), alignment and
  // number format code ("General" when none).
  Police police(int style) const;
  Alignement alignement(int style) const;
  Remplissage remplissage(int style) const;  // empty colour unless a solid fill
  Bordure bordure(int style) const;
  std::string format_nombre(int style) const;

 private:
  friend class Feuille;
  Classeur();
  std::unique_ptr<detail::Paquet> p_;
};

}  // namespace dorvane::xlsx
