// Shared strings: every text written to a cell goes to sharedStrings.xml, so
// that readers see rich-text runs with their fonts; equal entries are shared.

#include "xlsx/paquet.hpp"

#include <cstring>

#include "xlsx/textes.hpp"

namespace dorvane::xlsx::detail {
namespace {

// Finds the shared string table, or creates it with its content type and relation when the
// workbook has none. A part already named xl/sharedStrings.xml is then one the workbook does not
// refer to, so it is left alone and a free name is taken.
pugi::xml_node table_chaines(Paquet& p) {
  if (p.chemin_chaines.empty()) {
    p.chemin_chaines = p.existe("xl/sharedStrings.xml") ? p.nom_libre("xl/sharedStrings", ".xml")
                                                        : "xl/sharedStrings.xml";
    p.creer_xml(p.chemin_chaines, std::string("<sst xmlns=\"") + NS_PRINCIPAL + "\"/>");
    p.declarer_type(p.chemin_chaines, TYPE_CHAINES);
    ajouter_relation(p, p.chemin_classeur, REL_CHAINES,
                     cible_relative(p.chemin_classeur, p.chemin_chaines));
  }
  return p.xml(p.chemin_chaines).child("sst");
}

void indexer(Paquet& p) {
  if (p.chaines_indexees) return;
  if (!p.chemin_chaines.empty()) {
    for (auto si : p.xml(p.chemin_chaines).child("sst").children("si")) {
      // Cells refer to an entry by its position, so a duplicate entry still takes its place in
      // `chaines`, while the index keeps the first position found for that text.
      p.index_chaines.emplace(forme_canonique(si), static_cast<int>(p.chaines.size()));
      p.chaines.push_back(si);
    }
  }
  p.chaines_indexees = true;
}

void ecrire_t(pugi::xml_node parent, const std::string& texte) {
  auto t = parent.append_child("t");
  // Readers trim the blanks of a <t> at either end unless told otherwise.
  if (!texte.empty() &&
      (std::strchr(" \t\n\r", texte.front()) || std::strchr(" \t\n\r", texte.back())))
    t.append_attribute("xml:space") = "preserve";
  t.text().set(texte.c_str());
}

// Returns the position of an entry equal to `modele`, adding one if needed. Indexing has to come
// first, or entries read from the file would be missed and the new position would be wrong.
int entree(Paquet& p, pugi::xml_node modele) {
  indexer(p);
  std::string cle = forme_canonique(modele);
  if (auto it = p.index_chaines.find(cle); it != p.index_chaines.end()) return it->second;
  auto sst = table_chaines(p);
  // The model lives in the caller's temporary document, so the handle kept in `chaines` must be
  // that of the copy.
  auto si = sst.append_copy(modele);
  int index = static_cast<int>(p.chaines.size());
  p.chaines.push_back(si);
  p.index_chaines.emplace(cle, index);
  // The reference count is optional and would need every sheet: only the
  // number of entries is kept.
  sst.remove_attribute("count");
  definir_attribut(sst, "uniqueCount", std::to_string(p.chaines.size()));
  p.marquer(p.chemin_chaines);
  return index;
}

}  // namespace

int chaine_partagee(Paquet& p, const std::string& texte) {
  pugi::xml_document tampon;
  auto si = tampon.append_child("si");
  std::size_t reste = TEXTE_MAX;
  ecrire_t(si, texte_de_cellule(texte, &reste));
  return entree(p, si);
}

int chaine_partagee(Paquet& p, const TexteRiche& texte) {
  pugi::xml_document tampon;
  auto si = tampon.append_child("si");
  // One allowance serves all the fragments in turn: the limit applies to the cell's whole text,
  // not to each run.
  std::size_t reste = TEXTE_MAX;
  for (const auto& fragment : texte) {
    std::string sur = texte_de_cellule(fragment.texte, &reste);
    if (sur.empty()) continue;
    auto r = si.append_child("r");
    if (fragment.police) ecrire_police(r.append_child("rPr"), *fragment.police, "rFont");
    ecrire_t(r, sur);
  }
  // When no fragment leaves any text, the entry becomes a plain empty string.
  if (!si.first_child()) ecrire_t(si, "");
  return entree(p, si);
}

Valeur valeur_de_texte(pugi::xml_node element) {
  // Only direct <t> and <r> children are read, so phonetic guides, which sit in <rPh>, stay out of
  // the value.
  if (!element.child("r")) return decoder_echappements(element.child("t").text().get());
  TexteRiche riche;
  for (auto r : element.children("r")) {
    Fragment fragment{decoder_echappements(r.child("t").text().get()), std::nullopt};
    if (auto rpr = r.child("rPr")) fragment.police = lire_police(rpr);
    riche.push_back(std::move(fragment));
  }
  return riche;
}

Valeur chaine_numero(Paquet& p, int index) {
  indexer(p);
  // An index outside the table reads as an empty cell instead of throwing.
  if (index < 0 || static_cast<std::size_t>(index) >= p.chaines.size()) return std::monostate{};
  return valeur_de_texte(p.chaines[static_cast<std::size_t>(index)]);
}

}  // namespace dorvane::xlsx::detail
