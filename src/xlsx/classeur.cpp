/*
 * Opens, creates, edits and saves a workbook held as a package of XML parts. Opening reads the
 * workbook part into the package's lists of sheets and defined names; the sheet operations then
 * change those lists and raise flags, and saving rebuilds the workbook part from them when
 * something changed. A Feuille handle points to the package and to one sheet's data, both held by
 * unique_ptr, so it survives a reordering of the sheets or a move of the Classeur. The order of
 * the sheet list is the tab order, and `active` is a position in it that each insertion, removal
 * or move has to keep right.
 */
#include "xlsx/classeur.hpp"

#include <algorithm>

#include "commun/utf8.hpp"
#include "xlsx/paquet.hpp"

namespace dorvane::xlsx {
namespace detail {
namespace {

constexpr std::size_t NOM_FEUILLE_MAX = 31;  // UTF-16 units
constexpr std::string_view TITRES = "_xlnm.Print_Titles";
constexpr std::string_view ZONE = "_xlnm.Print_Area";

// The file format fixes the order of the children of <workbook>; elements are placed by this list
// because one out of order can make a reader reject the file.
const std::vector<std::string_view> ORDRE_CLASSEUR = {"fileVersion",    "fileSharing",
                                                      "workbookPr",     "workbookProtection",
                                                      "bookViews",      "sheets",
                                                      "functionGroups", "externalReferences",
                                                      "definedNames",   "calcPr",
                                                      "oleSize",        "customWorkbookViews",
                                                      "pivotCaches",    "smartTagPr",
                                                      "smartTagTypes",  "webPublishing",
                                                      "fileRecoveryPr", "webPublishObjects",
                                                      "extLst"};

// The smallest usable style sheet, for new workbooks and for opened ones without styles. Cells
// without a style of their own use format 0, and spreadsheet programs expect the first two fills
// to be "none" and "gray125".
constexpr const char* STYLES_DE_BASE =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// The <sheetView> matters even when empty: selectionner_onglets skips a sheet that has none, and
// the tab could then not be marked as selected.
constexpr const char* FEUILLE_VIDE =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/><sheetData/>)"
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
    R"(</worksheet>)";

// A file may bind the relations namespace to a prefix other than "r", so any prefixed attribute
// whose local name is "id" is taken. An unprefixed "id" is not.
std::string attribut_relation(pugi::xml_node e) {
  for (auto a : e.attributes()) {
    std::string_view nom = a.name();
    if (nom.find(':') != std::string_view::npos && nom_local(a.name()) == "id") return a.value();
  }
  return {};
}

// A sheet name as formulas write it: always quoted, quotes doubled.
std::string nom_cite(std::string_view nom) {
  std::string s = "'";
  for (char ch : nom) {
    if (ch == '\'') s += '\'';
    s += ch;
  }
  return s + "'";
}

// "'Nom'!$1:$5" or "Nom!$1:$5" -> rows 1 to 5, when it names `feuille`.
std::optional<std::string> reste_de_reference(std::string_view texte, std::string_view feuille) {
  // Returns the text after the "!", dollars included: "$1:$5" in the example above. A reference to
  // another sheet gives nothing.
  std::string cite = nom_cite(feuille) + "!";
  if (texte.substr(0, cite.size()) == cite) return std::string(texte.substr(cite.size()));
  std::string nu = std::string(feuille) + "!";
  if (texte.substr(0, nu.size()) == nu) return std::string(texte.substr(nu.size()));
  return std::nullopt;
}

// Accepts a single range of rows within the sheet's limits. Title columns ("$A:$B") or rows and
// columns together give nothing, and the caller then keeps the name as it was read.
std::optional<TitresImpression> lire_titres(std::string_view reste) {
  std::string s;
  for (char ch : reste)
    if (ch != '$') s += ch;
  auto deux_points = s.find(':');
  if (deux_points == std::string::npos) return std::nullopt;
  auto premiere = lire_entier(std::string_view(s).substr(0, deux_points));
  auto derniere = lire_entier(std::string_view(s).substr(deux_points + 1));
  if (!premiere || !derniere || *premiere < 1 || *derniere < *premiere || *derniere > LIGNES_MAX)
    return std::nullopt;
  return TitresImpression{static_cast<int>(*premiere), static_cast<int>(*derniere)};
}

// Both corners are written even for a single cell: B2 becomes "$B$2:$B$2".
std::string reference_plage(const Plage& plage) {
  return "$" + lettre_colonne(plage.debut.colonne) + "$" + std::to_string(plage.debut.ligne) +
         ":$" + lettre_colonne(plage.fin.colonne) + "$" + std::to_string(plage.fin.ligne);
}

// Bytes from 0x80 up belong to UTF-8 letters such as "é", so they count as part of a name.
bool caractere_de_nom(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' ||
         static_cast<unsigned char>(ch) >= 0x80;
}

// References to sheet `ancien` in a formula text now name `nouveau`.
std::string renommer_references(std::string_view texte, std::string_view ancien,
                                std::string_view nouveau) {
  // A match counts only where a name can begin, so that a longer name ending in the old one is
  // left alone. Renaming "Plan" to "Vue 2" turns "Plan!$A$1+MonPlan!B2" into "'Vue
  // 2'!$A$1+MonPlan!B2".
  std::string sortie;
  const std::string cite = nom_cite(ancien) + "!", nu = std::string(ancien) + "!";
  for (std::size_t i = 0; i < texte.size();) {
    bool debut_de_nom = i == 0 || !caractere_de_nom(texte[i - 1]);
    if (debut_de_nom && texte.substr(i, cite.size()) == cite) {
      sortie += nom_cite(nouveau) + "!";
      i += cite.size();
    } else if (debut_de_nom && texte.substr(i, nu.size()) == nu) {
      sortie += nom_cite(nouveau) + "!";
      i += nu.size();
    } else {
      sortie += texte[i++];
    }
  }
  return sortie;
}

std::size_t unites_utf16(std::string_view texte) {
  std::size_t n = 0;
  // A character above U+FFFF takes two UTF-16 units, the unit in which the limit on sheet names is
  // counted.
  for (char32_t p : decoder_utf8(texte)) n += p > 0xFFFF ? 2 : 1;
  return n;
}

// Fills the package from the workbook part. The order matters: sheets are found through the
// relations, and defined names refer to sheets by position, so relations come first, then sheets,
// then names.
void lire_classeur(Paquet& p) {
  for (const auto& r : relations(p, ""))
    if (r.type == REL_DOCUMENT) p.chemin_classeur = resoudre_cible("", r.cible);
  if (p.chemin_classeur.empty() || !p.existe(p.chemin_classeur))
    throw ErreurClasseur("Ce fichier n'est pas un classeur");
  std::map<std::string, std::string> cibles;
  for (const auto& r : relations(p, p.chemin_classeur)) {
    std::string cible = resoudre_cible(p.chemin_classeur, r.cible);
    if (r.type == REL_STYLES) p.chemin_styles = cible;
    if (r.type == REL_CHAINES) p.chemin_chaines = cible;
    cibles[r.id] = cible;
  }
  // A table whose part is absent counts as no table; table_chaines creates one when the first text
  // is written.
  if (!p.chemin_chaines.empty() && !p.existe(p.chemin_chaines)) p.chemin_chaines.clear();
  if (p.chemin_styles.empty() || !p.existe(p.chemin_styles)) {
    p.chemin_styles = "xl/styles.xml";
    p.creer_xml(p.chemin_styles, STYLES_DE_BASE);
    p.declarer_type(p.chemin_styles, TYPE_STYLES);
    ajouter_relation(p, p.chemin_classeur, REL_STYLES,
                     cible_relative(p.chemin_classeur, p.chemin_styles));
  }

  auto racine = p.xml(p.chemin_classeur).child("workbook");
  if (!racine) throw ErreurClasseur("Ce fichier n'est pas un classeur");
  for (auto sheet : racine.child("sheets").children("sheet")) {
    auto f = std::make_unique<DonneesFeuille>();
    f->nom = sheet.attribute("name").value();
    f->sheet_id = sheet.attribute("sheetId").as_uint();
    f->etat = sheet.attribute("state").value();
    f->rid = attribut_relation(sheet);
    auto it = cibles.find(f->rid);
    // A sheet without its part stops the opening, since a DonneesFeuille needs a part to read from
    // and write to.
    if (it == cibles.end() || !p.existe(it->second))
      throw ErreurClasseur("Feuille absente du classeur : " + f->nom);
    f->chemin = it->second;
    p.feuilles.push_back(std::move(f));
  }
  if (p.feuilles.empty()) throw ErreurClasseur("Classeur sans feuille");

  for (auto nom : racine.child("definedNames").children("definedName")) {
    DonneesFeuille* locale = nullptr;
    if (nom.attribute("localSheetId")) {
      // localSheetId is a position in the sheet list, not a sheetId. It becomes a pointer here, so
      // that the name follows its sheet when the tabs are reordered.
      auto i = nom.attribute("localSheetId").as_uint();
      if (i < p.feuilles.size()) locale = p.feuilles[i].get();
    }
    std::string_view cle = nom.attribute("name").value();
    std::string texte = nom.text().get();
    if (locale && (cle == TITRES || cle == ZONE)) {
      // Title rows and print areas that can be read become fields of the sheet, and the `continue`
      // keeps them out of `noms`, or saving would write them twice. Those that cannot, such as an
      // area of two ranges, fall through and are kept as raw names.
      if (auto reste = reste_de_reference(texte, locale->nom)) {
        if (cle == TITRES && !locale->titres) {
          if ((locale->titres = lire_titres(*reste))) continue;
        } else if (cle == ZONE && !locale->zone) {
          std::string sans_dollars;
          for (char ch : *reste)
            if (ch != '$') sans_dollars += ch;
          if ((locale->zone = lire_plage(sans_dollars))) continue;
        }
      }
    }
    auto n = std::make_unique<NomDefini>();
    // Each name is copied into a document of its own, because reecrire_classeur removes the
    // <definedNames> it came from.
    n->element.append_copy(nom);
    n->locale = locale;
    p.noms.push_back(std::move(n));
  }
  p.active = racine.child("bookViews").child("workbookView").attribute("activeTab").as_uint();
  // A missing activeTab reads as 0; one past the last sheet also falls back to the first.
  if (p.active >= p.feuilles.size()) p.active = 0;
}

// Rebuilds the sheet list, the defined names and the active tab in the workbook part from the
// package's state. Other elements stay as they were read.
void reecrire_classeur(Paquet& p) {
  auto& doc = p.xml(p.chemin_classeur);
  auto racine = doc.child("workbook");
  // The id attribute below must use the prefix this file binds to the relations namespace, which
  // need not be "r".
  std::string r = prefixe_relations(racine);

  auto sheets = enfant_ordonne(racine, "sheets", ORDRE_CLASSEUR);
  while (sheets.first_child()) sheets.remove_child(sheets.first_child());
  for (const auto& f : p.feuilles) {
    auto sheet = sheets.append_child("sheet");
    sheet.append_attribute("name") = f->nom.c_str();
    sheet.append_attribute("sheetId") = f->sheet_id;
    if (!f->etat.empty()) sheet.append_attribute("state") = f->etat.c_str();
    sheet.append_attribute((r + ":id").c_str()) = f->rid.c_str();
  }

  // Gives a sheet's position at the time of saving: a name local to a sheet that was moved to the
  // front is written with localSheetId 0, whatever it was when read.
  auto rang = [&](const DonneesFeuille* f) {
    for (std::size_t i = 0; i < p.feuilles.size(); ++i)
      if (p.feuilles[i].get() == f) return i;
    return p.feuilles.size();
  };
  racine.remove_child("definedNames");
  pugi::xml_node noms;
  auto nom_defini = [&](std::string_view cle, std::size_t locale, const std::string& texte) {
    // The element is created with the first name to write, so a workbook without names gets none.
    if (!noms) noms = enfant_ordonne(racine, "definedNames", ORDRE_CLASSEUR);
    auto e = noms.append_child("definedName");
    e.append_attribute("name") = std::string(cle).c_str();
    e.append_attribute("localSheetId") = locale;
    e.text().set(texte.c_str());
  };
  for (const auto& n : p.noms) {
    if (!noms) noms = enfant_ordonne(racine, "definedNames", ORDRE_CLASSEUR);
    auto e = noms.append_copy(n->element.first_child());
    if (n->locale) definir_attribut(e, "localSheetId", std::to_string(rang(n->locale)));
  }
  // Titles and areas are stored without a sheet name and take the current one here, which is why
  // renaming a sheet need not touch them.
  for (std::size_t i = 0; i < p.feuilles.size(); ++i) {
    const auto& f = *p.feuilles[i];
    if (f.titres)
      nom_defini(TITRES, i,
                 nom_cite(f.nom) + "!$" + std::to_string(f.titres->premiere_ligne) + ":$" +
                     std::to_string(f.titres->derniere_ligne));
    if (f.zone) nom_defini(ZONE, i, nom_cite(f.nom) + "!" + reference_plage(*f.zone));
  }

  auto vue =
      enfant_ordonne(enfant_ordonne(racine, "bookViews", ORDRE_CLASSEUR), "workbookView", {});
  definir_attribut(vue, "activeTab", std::to_string(p.active));
  // firstSheet is the leftmost visible tab. If it lay beyond the active one, the workbook would
  // open with its active tab scrolled out of sight.
  if (vue.attribute("firstSheet").as_uint() > p.active) definir_attribut(vue, "firstSheet", "0");
  // Asks the reader to compute all formulas again on opening instead of relying on stored results.
  if (p.formules)
    definir_attribut(enfant_ordonne(racine, "calcPr", ORDRE_CLASSEUR), "fullCalcOnLoad", "1");
  p.marquer(p.chemin_classeur);
}

// The calculation chain lists formula cells by place; once cells or sheets
// change it may name cells that are gone, which readers report as damage.
// Spreadsheet programs rebuild it when it is absent.
void retirer_chaine_de_calcul(Paquet& p) {
  for (const auto& r : relations(p, p.chemin_classeur)) {
    if (r.type != REL_CALCUL) continue;
    std::string cible = resoudre_cible(p.chemin_classeur, r.cible);
    // The relation, the content type, the part and its place in the order go together; any one
    // left behind would refer to something that is gone.
    retirer_relation(p, p.chemin_classeur, r.id);
    p.retirer_type(cible);
    p.parties.erase(cible);
    p.ordre.erase(std::remove(p.ordre.begin(), p.ordre.end(), cible), p.ordre.end());
  }
}

// Makes the active tab the one selected. Spreadsheet programs treat several selected tabs as a
// group and apply an edit to all of them, so the mark is also removed from the others.
void selectionner_onglets(Paquet& p) {
  for (std::size_t i = 0; i < p.feuilles.size(); ++i) {
    auto& f = *p.feuilles[i];
    // The root is taken whatever its name, since a chart sheet's root is not <worksheet>.
    auto vue = p.xml(f.chemin).first_child().child("sheetViews").child("sheetView");
    // Only sheets whose selection changes are written again.
    if (!vue || attribut_vrai(vue, "tabSelected", false) == (i == p.active)) continue;
    vue.remove_attribute("tabSelected");
    if (i == p.active) vue.prepend_attribute("tabSelected") = "1";
    p.marquer(f.chemin);
  }
}

}  // namespace
}  // namespace detail

using namespace detail;

// Starts from an empty package, which is not yet a workbook: `ouvrir` or `nouveau` has to fill it.
Classeur::Classeur() : p_(std::make_unique<Paquet>()) {}
// The moves and the destructor are defined here, where Paquet is a complete type, as unique_ptr
// needs in order to delete it.
Classeur::Classeur(Classeur&&) noexcept = default;
Classeur& Classeur::operator=(Classeur&&) noexcept = default;
Classeur::~Classeur() = default;

Classeur Classeur::ouvrir(const std::filesystem::path& chemin) {
  Classeur classeur;
  *classeur.p_ = lire_paquet(chemin);
  lire_classeur(*classeur.p_);
  return classeur;
}

Classeur Classeur::nouveau(std::string_view nom_feuille) {
  Classeur classeur;
  Paquet& p = *classeur.p_;
  // The content types part comes first because the parts that follow are declared in it.
  p.creer_xml("[Content_Types].xml", std::string("<Types xmlns=\"") + NS_TYPES + "\"/>");
  p.declarer_extension("xml", "application/xml");
  p.declarer_extension("rels", TYPE_RELATIONS);
  p.chemin_classeur = "xl/workbook.xml";
  ajouter_relation(p, "", REL_DOCUMENT, p.chemin_classeur);
  p.creer_xml(p.chemin_classeur,
              std::string("<workbook xmlns=\"") + NS_PRINCIPAL + "\" xmlns:r=\"" + NS_RELATIONS +
                  "\"><bookViews><workbookView/></bookViews><sheets/></workbook>");
  p.declarer_type(p.chemin_classeur, TYPE_CLASSEUR);
  p.chemin_styles = "xl/styles.xml";
  p.creer_xml(p.chemin_styles, STYLES_DE_BASE);
  p.declarer_type(p.chemin_styles, TYPE_STYLES);
  ajouter_relation(p, p.chemin_classeur, REL_STYLES, "styles.xml");
  // <sheets> is still empty in the XML; the sheet goes into the package's list and reaches the
  // workbook part on saving.
  classeur.ajouter_feuille(nom_feuille);
  // The empty sheet's view carries no selection, so saving has to set it.
  p.onglets_modifies = true;
  return classeur;
}

// Updates the changed parts, then writes the package. Tab selection comes first because it can
// mark sheets as modified, and the loop must see those marks to prepare them. Although const, the
// method changes the package behind `p_`.
void Classeur::enregistrer(const std::filesystem::path& chemin) const {
  Paquet& p = *p_;
  // supprimer_feuille lets the last sheet go, so that a caller can remove it before adding
  // another; the rule is enforced here.
  if (p.feuilles.empty()) throw ErreurClasseur("Un classeur doit garder au moins une feuille");
  if (p.onglets_modifies) selectionner_onglets(p);
  bool change = p.classeur_modifie || p.parties_retirees;
  for (const auto& f : p.feuilles) {
    if (p.parties.at(f->chemin).modifiee) {
      preparer_ecriture(p, *f);
      // A change to cells alone is enough to rewrite the workbook part, since the calculation
      // chain may no longer match them.
      change = true;
    }
  }
  if (change) {
    retirer_chaine_de_calcul(p);
    reecrire_classeur(p);
  }
  ecrire_paquet(p, chemin);
  // The flags fall only after the write, so a save that throws leaves them raised for the next
  // attempt.
  p.onglets_modifies = false;
  p.classeur_modifie = false;
}

// ---- Sheets ---------------------------------------------------------------------

std::vector<std::string> Classeur::noms_feuilles() const {
  std::vector<std::string> noms;
  for (const auto& f : p_->feuilles) noms.push_back(f->nom);
  return noms;
}

// The name must match exactly: "plan" does not find "Plan", even though valider_nom refuses to
// have both in one workbook.
std::optional<Feuille> Classeur::chercher_feuille(std::string_view nom) {
  for (const auto& f : p_->feuilles)
    if (f->nom == nom) return Feuille(p_.get(), f.get());
  return std::nullopt;
}

Feuille Classeur::feuille(std::string_view nom) {
  if (auto f = chercher_feuille(nom)) return *f;
  throw ErreurClasseur("Feuille introuvable : " + std::string(nom));
}

Feuille Classeur::feuille(std::size_t position) {
  if (position >= p_->feuilles.size())
    throw ErreurClasseur("Feuille introuvable : " + std::to_string(position));
  return Feuille(p_.get(), p_->feuilles[position].get());
}

// Sheets are compared by identity, not by name, so a handle from another workbook throws even if
// the names are equal. Removing and moving a sheet rely on this check.
std::size_t Classeur::position(const Feuille& feuille) const {
  for (std::size_t i = 0; i < p_->feuilles.size(); ++i)
    if (p_->feuilles[i].get() == feuille.d_) return i;
  throw ErreurClasseur("Feuille d'un autre classeur");
}

namespace {

// `elle_meme` is the sheet being renamed, or null for a new one. Leaving it out of the comparison
// allows a change of case alone, "plan" to "Plan".
void valider_nom(const Paquet& p, std::string_view nom, const DonneesFeuille* elle_meme) {
  std::size_t longueur = unites_utf16(nom);
  // The length test has to stay first: front() and back() must not be called on an empty name.
  bool valide = longueur >= 1 && longueur <= NOM_FEUILLE_MAX &&
                nom.find_first_of(":\\/?*[]") == std::string_view::npos && nom.front() != '\'' &&
                nom.back() != '\'' && std::none_of(nom.begin(), nom.end(), [](char ch) {
                  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is
                  // signed, and accented names would be refused as control characters.
                  return static_cast<unsigned char>(ch) < 0x20;
                });
  if (!valide) throw ErreurClasseur("Nom de feuille invalide : " + std::string(nom));
  std::string cle = majuscules(nom);
  for (const auto& f : p.feuilles)
    if (f.get() != elle_meme && majuscules(f->nom) == cle)
      throw ErreurClasseur("Une feuille porte déjà ce nom : " + std::string(nom));
}

}  // namespace

Feuille Classeur::ajouter_feuille(std::string_view nom, std::optional<std::size_t> position) {
  Paquet& p = *p_;
  // The name is checked before anything is created, so a refused one leaves the package unchanged.
  valider_nom(p, nom, nullptr);
  auto f = std::make_unique<DonneesFeuille>();
  f->nom = std::string(nom);
  f->chemin = p.nom_libre("xl/worksheets/sheet", ".xml");
  p.creer_xml(f->chemin, FEUILLE_VIDE);
  p.declarer_type(f->chemin, TYPE_FEUILLE);
  f->rid = ajouter_relation(p, p.chemin_classeur, REL_FEUILLE,
                            cible_relative(p.chemin_classeur, f->chemin));
  // A sheetId must be unique but says nothing of the position: with sheets 1 and 4, the new one
  // gets 5.
  for (const auto& autre : p.feuilles) f->sheet_id = std::max(f->sheet_id, autre->sheet_id);
  ++f->sheet_id;
  std::size_t rang = std::min(position.value_or(p.feuilles.size()), p.feuilles.size());
  // Inserting at or before the active tab moves it one place right: active 1, insertion at 0,
  // active 2. The first sheet of a workbook is the exception and stays at 0.
  if (rang <= p.active && !p.feuilles.empty()) ++p.active;
  // Taken before the move below empties `f`; the sheet's data itself stays at the same address.
  auto* donnees = f.get();
  p.feuilles.insert(p.feuilles.begin() + static_cast<std::ptrdiff_t>(rang), std::move(f));
  p.classeur_modifie = true;
  return Feuille(p_.get(), donnees);
}

void Classeur::supprimer_feuille(const Feuille& feuille) {
  Paquet& p = *p_;
  std::size_t rang = position(feuille);
  retirer_relation(p, p.chemin_classeur, feuille.d_->rid);
  // Names local to the sheet go with it, and must go before the erase below frees the data their
  // `locale` points to. Handles to this sheet must not be used afterwards.
  std::erase_if(p.noms, [&](const auto& n) { return n->locale == feuille.d_; });
  p.feuilles.erase(p.feuilles.begin() + static_cast<std::ptrdiff_t>(rang));
  // With active 2 of three sheets, removing sheet 0 gives 1, the same sheet; removing sheet 2 also
  // gives 1, the new last one. Removing an active sheet that is not last leaves the number alone,
  // and the next sheet takes its place.
  if (rang < p.active || (p.active > 0 && p.active >= p.feuilles.size())) --p.active;
  p.parties_retirees = true;
  p.classeur_modifie = true;
}

void Classeur::renommer_feuille(const Feuille& feuille, std::string_view nom) {
  Paquet& p = *p_;
  valider_nom(p, nom, feuille.d_);
  // Runs before the sheet takes its new name, because the references are searched by the old one.
  for (const auto& n : p.noms) {
    auto e = n->element.first_child();
    e.text().set(renommer_references(e.text().get(), feuille.d_->nom, nom).c_str());
  }
  feuille.d_->nom = std::string(nom);
  p.classeur_modifie = true;
}

void Classeur::deplacer_feuille(const Feuille& feuille, std::size_t position_voulue) {
  Paquet& p = *p_;
  std::size_t rang = position(feuille);
  // Remembered by address, since the positions shift below and the same sheet must stay active.
  DonneesFeuille* active = p.feuilles[p.active].get();
  auto f = std::move(p.feuilles[rang]);
  p.feuilles.erase(p.feuilles.begin() + static_cast<std::ptrdiff_t>(rang));
  // The position counts after the removal: in A, B, C, moving A to 1 gives B, A, C. One past the
  // end puts the sheet last.
  std::size_t cible = std::min(position_voulue, p.feuilles.size());
  p.feuilles.insert(p.feuilles.begin() + static_cast<std::ptrdiff_t>(cible), std::move(f));
  for (std::size_t i = 0; i < p.feuilles.size(); ++i)
    if (p.feuilles[i].get() == active) p.active = i;
  p.classeur_modifie = true;
}

std::size_t Classeur::feuille_active() const { return p_->active; }

void Classeur::definir_feuille_active(std::size_t position_voulue) {
  if (position_voulue >= p_->feuilles.size())
    throw ErreurClasseur("Feuille introuvable : " + std::to_string(position_voulue));
  p_->active = position_voulue;
  // The choice is stored in two places, hence two flags: the selection mark in the sheets and
  // activeTab in the workbook part.
  p_->onglets_modifies = true;
  p_->classeur_modifie = true;
}

}  // namespace dorvane::xlsx
