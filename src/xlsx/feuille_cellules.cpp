// Cells, rows, columns and merged ranges of a sheet.

#include "xlsx/classeur.hpp"

#include <algorithm>
#include <cmath>

#include "xlsx/paquet.hpp"
#include "xlsx/textes.hpp"

namespace dorvane::xlsx {
namespace detail {

// Throws when the part has no worksheet element, so the callers use the returned root without
// testing it.
pugi::xml_node racine_feuille(Paquet& p, DonneesFeuille& f) {
  auto racine = p.xml(f.chemin).child("worksheet");
  if (!racine) throw ErreurClasseur("Feuille illisible : " + f.nom);
  return racine;
}

void marquer_feuille(Paquet& p, DonneesFeuille& f) { p.marquer(f.chemin); }

namespace {

pugi::xml_node donnees_cellules(Paquet& p, DonneesFeuille& f) {
  return enfant_ordonne(racine_feuille(p, f), "sheetData", ORDRE_FEUILLE);
}

// Builds the row number to node map once per sheet, on first need, even for a reading method. A
// row without a number takes the previous one plus 1: rows "3", none, "7" are indexed 3, 4, 7. The
// deduced number is written into the row, so a row inserted later cannot shift it.
void indexer_lignes(Paquet& p, DonneesFeuille& f) {
  if (f.lignes_indexees) return;
  int precedente = 0;
  for (auto row : donnees_cellules(p, f).children("row")) {
    int r = row.attribute("r") ? row.attribute("r").as_int() : precedente + 1;
    if (!row.attribute("r")) row.append_attribute("r") = r;
    // When two rows carry the same number, emplace keeps the first, and lookups never reach the
    // second.
    f.lignes.emplace(r, row);
    precedente = r;
  }
  f.lignes_indexees = true;
}

// Finds a row through the index. A missing one gives a null node, or is created when `creer` is
// true. A number outside the sheet throws, for reads as well as writes.
pugi::xml_node ligne(Paquet& p, DonneesFeuille& f, int r, bool creer) {
  if (r < 1 || r > LIGNES_MAX)
    throw ErreurClasseur("Ligne hors du classeur : " + std::to_string(r));
  indexer_lignes(p, f);
  // One search serves both uses: it gives the row itself or the first one after it, which is the
  // insertion point. With rows 2 and 5, asking for 3 stops at 5 and the new row goes before it, so
  // sheetData stays in ascending order.
  auto it = f.lignes.lower_bound(r);
  if (it != f.lignes.end() && it->first == r) return it->second;
  if (!creer) return {};
  auto sheet_data = donnees_cellules(p, f);
  auto row = it == f.lignes.end() ? sheet_data.append_child("row")
                                  : sheet_data.insert_child_before("row", it->second);
  row.append_attribute("r") = r;
  // The index must learn of the new row at once, since it is not rebuilt after the first pass.
  f.lignes.emplace(r, row);
  return row;
}

// Column of each <c> of a row, the reference being optional in the format.
template <typename Visiteur>
void parcourir(pugi::xml_node row, Visiteur visiteur) {
  // Calls the visitor from left to right until it returns false. A cell without a readable
  // reference sits just after the previous one: "B1", none, "F1" give columns 2, 3, 6.
  int precedente = 0;
  for (auto c : row.children("c")) {
    int colonne = precedente + 1;
    if (auto a = lire_adresse(c.attribute("r").value())) colonne = a->colonne;
    precedente = colonne;
    if (!visiteur(c, colonne)) return;
  }
}

// Finds a cell, creating it and its row if asked. Without `creer`, an absent row or cell gives a
// null node, which callers must test.
pugi::xml_node cellule(Paquet& p, DonneesFeuille& f, Adresse a, bool creer) {
  if (a.colonne < 1 || a.colonne > COLONNES_MAX)
    throw ErreurClasseur("Colonne hors du classeur : " + std::to_string(a.colonne));
  auto row = ligne(p, f, a.ligne, creer);
  if (!row) return {};
  pugi::xml_node trouvee, suivante;
  // The walk stops at the first column that is not left of the target, so at most one of the two
  // nodes is set. With cells A and D, asking for C ends on D as `suivante`.
  parcourir(row, [&](pugi::xml_node c, int colonne) {
    if (colonne == a.colonne) trouvee = c;
    if (colonne > a.colonne) suivante = c;
    return colonne < a.colonne;
  });
  if (trouvee || !creer) return trouvee;
  // Inserting here keeps the columns ascending, which the early stop above relies on. The cell
  // that follows necessarily has its own reference, because a deduced column leaves no gap to
  // insert into, so the insertion does not renumber it.
  auto c = suivante ? row.insert_child_before("c", suivante) : row.append_child("c");
  c.append_attribute("r") = texte_adresse(a).c_str();
  return c;
}

// The type attribute goes with the value because it tells how to read it. The writers then append
// a fresh "t" and would otherwise leave two. The style and any other child stay.
void effacer_valeur(pugi::xml_node c) {
  c.remove_attribute("t");
  while (auto e = c.child("f")) c.remove_child(e);
  while (auto e = c.child("v")) c.remove_child(e);
  while (auto e = c.child("is")) c.remove_child(e);
}

// The value elements of a cell come first, in this order, before any extLst.
void ajouter_valeur(pugi::xml_node c, const char* nom, const std::string& texte) {
  // Each call inserts at the front, so this suits a cell that receives a single value element. A
  // second call would place its element before the first.
  auto e = c.first_child() ? c.insert_child_before(nom, c.first_child()) : c.append_child(nom);
  e.text().set(texte.c_str());
}

void ecrire_texte(pugi::xml_node c, int index) {
  c.append_attribute("t") = "s";
  ajouter_valeur(c, "v", std::to_string(index));
}

std::vector<Plage> lire_fusions(pugi::xml_node racine) {
  std::vector<Plage> plages;
  for (auto m : racine.child("mergeCells").children("mergeCell"))
    if (auto plage = lire_plage(m.attribute("ref").value())) plages.push_back(*plage);
  return plages;
}

// Corners are inclusive: A1:B2 and B2:C3 overlap on B2, while A1:B2 and C1:D2 do not, since column
// 3 is past column 2.
bool chevauche(const Plage& a, const Plage& b) {
  return a.debut.ligne <= b.fin.ligne && b.debut.ligne <= a.fin.ligne &&
         a.debut.colonne <= b.fin.colonne && b.debut.colonne <= a.fin.colonne;
}

}  // namespace

// Recomputes the sheet's dimension from the cells present. Rows without cells and merged ranges do
// not widen it. Zero means nothing seen yet: cells B3 and D7 give "B3:D7", no cell at all gives
// "A1".
void preparer_ecriture(Paquet& p, DonneesFeuille& f) {
  auto racine = racine_feuille(p, f);
  int lignes = 0, colonnes = 0, premiere_ligne = 0, premiere_colonne = 0;
  indexer_lignes(p, f);
  for (auto [r, row] : f.lignes) {
    // Row spans are an optional hint that changed rows would contradict.
    row.remove_attribute("spans");
    parcourir(row, [&](pugi::xml_node, int colonne) {
      lignes = std::max(lignes, r);
      colonnes = std::max(colonnes, colonne);
      premiere_ligne = premiere_ligne == 0 ? r : std::min(premiere_ligne, r);
      premiere_colonne = premiere_colonne == 0 ? colonne : std::min(premiere_colonne, colonne);
      return true;
    });
  }
  std::string ref =
      lignes == 0 ? "A1" : texte_plage({{premiere_ligne, premiere_colonne}, {lignes, colonnes}});
  definir_attribut(enfant_ordonne(racine, "dimension", ORDRE_FEUILLE), "ref", ref);
}

}  // namespace detail

using namespace detail;

std::string Feuille::nom() const { return d_->nom; }

// ---- Values -----------------------------------------------------------------

Valeur Feuille::valeur(Adresse a) const {
  auto c = cellule(*p_, *d_, a, false);
  if (!c) return std::monostate{};
  // A dependent of a shared formula may hold an empty f element. It has no text to return, so its
  // stored result is given instead.
  if (auto f = c.child("f"); f && *f.text().get()) return Formule{f.text().get()};
  return valeur_affichee(a);
}

Valeur Feuille::valeur_affichee(Adresse a) const {
  auto c = cellule(*p_, *d_, a, false);
  if (!c) return std::monostate{};
  std::string_view type = c.attribute("t").value();
  auto v = c.child("v");
  // Inline text lives in the is element, so this test must come before the one that treats a
  // missing v as empty.
  if (type == "inlineStr") return valeur_de_texte(c.child("is"));
  if (!v) return std::monostate{};
  std::string_view texte = v.text().get();
  if (type == "s") return chaine_numero(*p_, v.text().as_int());
  if (type == "b") return texte == "1" || texte == "true";
  if (type == "str" || type == "e") return decoder_echappements(texte);
  // The spelling decides the kind: "12" reads as an integer, "12.0" and "1e3" as reals. A text
  // that fails as an integer is still tried as a real, and what is no number at all is returned as
  // text.
  if (texte.find_first_of(".eE") == std::string_view::npos)
    if (auto entier = lire_entier(texte)) return *entier;
  if (auto reel = lire_reel(texte)) return *reel;
  return std::string(texte);
}

// The cell is created and cleared before the value is looked at, so an empty value matches no
// branch below and leaves a bare cell. That cell still counts in the sheet's extent.
void Feuille::ecrire(Adresse a, const Valeur& valeur) {
  auto c = cellule(*p_, *d_, a, true);
  effacer_valeur(c);
  marquer_feuille(*p_, *d_);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          ajouter_valeur(c, "v", std::to_string(v));
        } else if constexpr (std::is_same_v<T, double>) {
          std::string texte = texte_nombre(v);
          if (!std::isfinite(v)) {
            // The numeric v element has no form for nan or infinity, so the text goes through the
            // shared strings.
            ecrire_texte(c, chaine_partagee(*p_, texte));
            return;
          }
          // A real keeps its kind for readers that tell 12 from 12.0.
          if (texte.find_first_of(".e") == std::string::npos) texte += ".0";
          // "12" has become "12.0", which valeur_affichee reads back as a real. A text with an
          // exponent is left alone, as a suffix would spoil it.
          ajouter_valeur(c, "v", texte);
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, TexteRiche>) {
          ecrire_texte(c, chaine_partagee(*p_, v));
        } else if constexpr (std::is_same_v<T, Formule>) {
          std::string texte = texte_sans_controles(v.texte);
          // Only one sign is dropped: "=A1" is stored as "A1", "==A1" as "=A1".
          if (!texte.empty() && texte.front() == '=') texte.erase(0, 1);
          // No result is stored beside the formula, so valeur_affichee gives an empty value for
          // this cell until another program computes and saves one.
          ajouter_valeur(c, "f", texte);
          p_->formules = true;
          p_->classeur_modifie = true;
        } else if constexpr (std::is_same_v<T, bool>) {
          c.append_attribute("t") = "b";
          ajouter_valeur(c, "v", v ? "1" : "0");
        }
      },
      valeur);
}

void Feuille::copier_cellule(const Feuille& depuis, Adresse source, Adresse cible,
                             bool avec_valeur) {
  // Source and target would be the same node, and its style and value would be erased before being
  // read.
  if (depuis.d_ == d_ && source == cible) return;
  auto src = cellule(*p_, *depuis.d_, source, false);
  // The target is created only when there is something to copy. If both are absent nothing
  // changes; an existing target facing an absent source is reset to the default format.
  auto dst = cellule(*p_, *d_, cible, static_cast<bool>(src));
  if (!dst) return;
  marquer_feuille(*p_, *d_);
  dst.remove_attribute("s");
  // Style numbers, like the shared string indexes in v, are workbook-wide and can be copied as
  // they are. Style 0 is expressed by leaving the attribute out.
  if (src && src.attribute("s").as_int() != 0)
    dst.append_attribute("s") = src.attribute("s").value();
  if (!avec_valeur) return;
  effacer_valeur(dst);
  if (!src) return;
  if (auto t = src.attribute("t")) dst.append_attribute("t") = t.value();
  // Value elements in their order: f, v, is.
  pugi::xml_node derniere;
  // The first element copied goes ahead of whatever the target still holds, such as an extLst; the
  // following ones line up behind it in source order.
  auto copier = [&](pugi::xml_node e) {
    derniere = derniere ? dst.insert_copy_after(e, derniere)
                        : (dst.first_child() ? dst.insert_copy_before(e, dst.first_child())
                                             : dst.append_copy(e));
    return derniere;
  };
  for (auto e : src.children()) {
    std::string_view nom = e.name();
    if (nom == "f") {
      // A shared formula only makes sense at its own place: its master is
      // copied as a plain formula, its dependents keep their last value.
      if (std::string_view(e.attribute("t").value()) == "shared") {
        // Only the f element is skipped; the v that follows is still copied.
        if (!*e.text().get()) continue;
        // The formula text is copied unchanged: relative references are not shifted to the new
        // place.
        auto f = copier(e);
        f.remove_attribute("t");
        f.remove_attribute("ref");
        f.remove_attribute("si");
      } else {
        copier(e);
      }
    } else if (nom == "v" || nom == "is") {
      copier(e);
    }
  }
}

// ---- Formats ------------------------------------------------------------------

int Feuille::style(Adresse a) const {
  auto c = cellule(*p_, *d_, a, false);
  return c ? c.attribute("s").as_int() : 0;
}

// Creates the cell if needed, even for style 0, so an absent cell then counts in the extent.
void Feuille::definir_style(Adresse a, int style) {
  auto c = cellule(*p_, *d_, a, true);
  c.remove_attribute("s");
  if (style != 0) c.append_attribute("s") = style;
  marquer_feuille(*p_, *d_);
}

// ---- Extent -----------------------------------------------------------------------

int Feuille::derniere_ligne() const {
  int n = 0;
  indexer_lignes(*p_, *d_);
  // Walks back from the highest row, passing over rows that have a height but no cell.
  for (auto it = d_->lignes.rbegin(); it != d_->lignes.rend(); ++it) {
    if (it->second.child("c")) {
      n = it->first;
      break;
    }
  }
  for (const auto& plage : lire_fusions(racine_feuille(*p_, *d_))) n = std::max(n, plage.fin.ligne);
  return n;
}

int Feuille::derniere_colonne() const {
  int n = 0;
  indexer_lignes(*p_, *d_);
  for (const auto& [r, row] : d_->lignes) {
    parcourir(row, [&](pugi::xml_node, int colonne) {
      n = std::max(n, colonne);
      return true;
    });
  }
  for (const auto& plage : lire_fusions(racine_feuille(*p_, *d_)))
    n = std::max(n, plage.fin.colonne);
  return n;
}

// ---- Merged ranges -----------------------------------------------------------------

std::vector<Plage> Feuille::fusions() const { return lire_fusions(racine_feuille(*p_, *d_)); }

void Feuille::fusionner(const Plage& plage) {
  auto racine = racine_feuille(*p_, *d_);
  auto merge_cells = enfant_ordonne(racine, "mergeCells", ORDRE_FEUILLE);
  // The list pairs each range with its node and is filled once, then kept in step with the XML.
  // Unreadable references stay in the sheet and are only counted, so that the count attribute
  // matches the elements.
  if (!d_->fusions_indexees) {
    for (auto m : merge_cells.children("mergeCell")) {
      if (auto existante = lire_plage(m.attribute("ref").value()))
        d_->fusions.emplace_back(*existante, m);
      else
        ++d_->fusions_illisibles;
    }
    d_->fusions_indexees = true;
  }
  // Merging B2:C3 into a sheet holding A1:B2 and D1:E1 removes the first, keeps the second and
  // ends with a count of 2.
  std::erase_if(d_->fusions, [&](const std::pair<Plage, pugi::xml_node>& existante) {
    if (!chevauche(existante.first, plage)) return false;
    merge_cells.remove_child(existante.second);
    return true;
  });
  auto nouvelle = merge_cells.append_child("mergeCell");
  nouvelle.append_attribute("ref") = texte_plage(plage).c_str();
  d_->fusions.emplace_back(plage, nouvelle);
  definir_attribut(merge_cells, "count",
                   std::to_string(d_->fusions.size() + d_->fusions_illisibles));
  marquer_feuille(*p_, *d_);
}

// ---- Rows and columns -----------------------------------------------------------------

std::optional<double> Feuille::hauteur_ligne(int r) const {
  auto row = ligne(*p_, *d_, r, false);
  if (!row || !row.attribute("ht")) return std::nullopt;
  return lire_reel(row.attribute("ht").value());
}

void Feuille::definir_hauteur_ligne(int r, double points) {
  auto row = ligne(*p_, *d_, r, true);
  definir_attribut(row, "ht", texte_nombre(points));
  // Without this flag, spreadsheet programs may treat the height as automatic and recompute it.
  definir_attribut(row, "customHeight", "1");
  marquer_feuille(*p_, *d_);
}

std::optional<double> Feuille::largeur_colonne(int colonne) const {
  // One col element covers the columns from min to max, and the first that contains the column
  // decides.
  for (auto col : racine_feuille(*p_, *d_).child("cols").children("col")) {
    if (col.attribute("min").as_int() <= colonne && colonne <= col.attribute("max").as_int()) {
      if (!col.attribute("width")) return std::nullopt;
      return lire_reel(col.attribute("width").value());
    }
  }
  return std::nullopt;
}

std::map<int, double> Feuille::hauteurs_lignes() const {
  std::map<int, double> hauteurs;
  indexer_lignes(*p_, *d_);
  for (const auto& [r, row] : d_->lignes)
    if (auto ht = lire_reel(row.attribute("ht").value())) hauteurs[r] = *ht;
  return hauteurs;
}

std::map<int, double> Feuille::largeurs_colonnes() const {
  std::map<int, double> largeurs;
  for (auto col : racine_feuille(*p_, *d_).child("cols").children("col")) {
    auto largeur = lire_reel(col.attribute("width").value());
    if (!largeur) continue;
    // Bounds are clamped to the sheet's columns so that a range read from the file cannot make the
    // loop run past them. A range 2 to 4 gives three entries.
    int fin = std::min(col.attribute("max").as_int(), COLONNES_MAX);
    for (int c = std::max(1, col.attribute("min").as_int()); c <= fin; ++c) largeurs[c] = *largeur;
  }
  return largeurs;
}

void Feuille::definir_largeur_colonne(int colonne, double largeur) {
  if (colonne < 1 || colonne > COLONNES_MAX)
    throw ErreurClasseur("Colonne hors du classeur : " + std::to_string(colonne));
  auto cols = enfant_ordonne(racine_feuille(*p_, *d_), "cols", ORDRE_FEUILLE);
  pugi::xml_node la_mienne;
  // Looks for the range holding the column. For column 4 in a range 2 to 6, the result is 2 to 3,
  // 4 alone and 5 to 6, the outer two keeping the old width and attributes.
  for (auto col : cols.children("col")) {
    int min = col.attribute("min").as_int(), max = col.attribute("max").as_int();
    // The column falls in a gap before this range, so its element goes here to keep the ranges
    // ascending.
    if (min > colonne) {
      la_mienne = cols.insert_child_before("col", col);
      break;
    }
    if (colonne > max) continue;
    // A range of columns is split so that only this column changes.
    if (min < colonne) {
      // The copies must be made while the range still has its old bounds and width, which are
      // overwritten after the loop.
      auto avant = cols.insert_copy_before(col, col);
      definir_attribut(avant, "max", std::to_string(colonne - 1));
    }
    if (max > colonne) {
      auto apres = cols.insert_copy_after(col, col);
      definir_attribut(apres, "min", std::to_string(colonne + 1));
    }
    la_mienne = col;
    break;
  }
  if (!la_mienne) la_mienne = cols.append_child("col");
  definir_attribut(la_mienne, "min", std::to_string(colonne));
  definir_attribut(la_mienne, "max", std::to_string(colonne));
  definir_attribut(la_mienne, "width", texte_nombre(largeur));
  definir_attribut(la_mienne, "customWidth", "1");
  marquer_feuille(*p_, *d_);
}

}  // namespace dorvane::xlsx
