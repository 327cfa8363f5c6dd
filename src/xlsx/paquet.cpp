#include "xlsx/paquet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <set>
#include <sstream>

#include "commun/archive_zip.hpp"
#include "commun/nombres.hpp"

namespace dorvane::xlsx::detail {
namespace {

// Bounds of a package being read. Workbooks are our own templates and what we
// wrote, far below these; the bounds keep a damaged file from exhausting memory.
constexpr std::uint64_t PARTIES_MAX = 65535;
constexpr std::uint64_t PARTIE_MAX_OCTETS = 512ULL * 1024 * 1024;

// Every member gets this date, so that equal workbooks give equal files.
// The ZIP format stores local time: the date is built in local time too.
std::time_t date_des_membres() {
  std::tm tm{};
  tm.tm_year = 80;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::string dossier(std::string_view partie) {
  auto barre = partie.rfind('/');
  return barre == std::string_view::npos ? std::string() : std::string(partie.substr(0, barre + 1));
}

// "a/b/../c" -> "a/c".
std::string normaliser(std::string_view chemin) {
  std::vector<std::string> segments;
  std::size_t debut = 0;
  while (debut <= chemin.size()) {
    auto fin = chemin.find('/', debut);
    if (fin == std::string_view::npos) fin = chemin.size();
    std::string segment(chemin.substr(debut, fin - debut));
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    debut = fin + 1;
  }
  std::string sortie;
  for (const auto& s : segments) {
    if (!sortie.empty()) sortie += '/';
    sortie += s;
  }
  return sortie;
}

void canonique(pugi::xml_node noeud, std::string& sortie) {
  if (noeud.type() == pugi::node_pcdata || noeud.type() == pugi::node_cdata) {
    sortie += '"';
    sortie += noeud.value();
    sortie += '"';
    return;
  }
  if (noeud.type() != pugi::node_element) return;
  std::vector<std::pair<std::string, std::string>> attributs;
  for (auto a : noeud.attributes()) attributs.emplace_back(a.name(), a.value());
  std::sort(attributs.begin(), attributs.end());
  sortie += '<';
  sortie += noeud.name();
  for (const auto& [nom, valeur] : attributs) sortie += ' ' + nom + "=\"" + valeur + '"';
  sortie += '>';
  for (auto enfant : noeud.children()) canonique(enfant, sortie);
  sortie += "</>";
}

}  // namespace

const std::vector<std::string_view> ORDRE_FEUILLE = {"sheetPr",
                                                     "dimension",
                                                     "sheetViews",
                                                     "sheetFormatPr",
                                                     "cols",
                                                     "sheetData",
                                                     "sheetCalcPr",
                                                     "sheetProtection",
                                                     "protectedRanges",
                                                     "scenarios",
                                                     "autoFilter",
                                                     "sortState",
                                                     "dataConsolidate",
                                                     "customSheetViews",
                                                     "mergeCells",
                                                     "phoneticPr",
                                                     "conditionalFormatting",
                                                     "dataValidations",
                                                     "hyperlinks",
                                                     "printOptions",
                                                     "pageMargins",
                                                     "pageSetup",
                                                     "headerFooter",
                                                     "rowBreaks",
                                                     "colBreaks",
                                                     "customProperties",
                                                     "cellWatches",
                                                     "ignoredErrors",
                                                     "smartTags",
                                                     "drawing",
                                                     "legacyDrawing",
                                                     "legacyDrawingHF",
                                                     "drawingHF",
                                                     "picture",
                                                     "oleObjects",
                                                     "controls",
                                                     "webPublishItems",
                                                     "tableParts",
                                                     "extLst"};

// ---- Parts -------------------------------------------------------------------

pugi::xml_document& Paquet::xml(const std::string& nom) {
  auto it = parties.find(nom);
  if (it == parties.end()) throw ErreurClasseur("Partie absente du classeur : " + nom);
  Partie& partie = it->second;
  if (!partie.xml) {
    auto doc = std::make_unique<pugi::xml_document>();
    auto resultat = doc->load_buffer(partie.octets.data(), partie.octets.size(),
                                     pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!resultat) throw ErreurClasseur("Partie XML illisible : " + nom);
    partie.xml = std::move(doc);
  }
  return *partie.xml;
}

pugi::xml_document& Paquet::creer_xml(const std::string& nom, std::string_view texte) {
  Partie partie;
  partie.octets = std::string(texte);
  partie.modifiee = true;
  if (!parties.count(nom)) ordre.push_back(nom);
  parties[nom] = std::move(partie);
  return xml(nom);
}

void Paquet::creer_binaire(const std::string& nom, std::string octets) {
  if (!parties.count(nom)) ordre.push_back(nom);
  parties[nom] = Partie{std::move(octets), nullptr, false};
}

std::string Paquet::nom_libre(std::string_view prefixe, std::string_view extension) const {
  for (int n = 1;; ++n) {
    std::string nom = std::string(prefixe) + std::to_string(n) + std::string(extension);
    if (!parties.count(nom)) return nom;
  }
}

void Paquet::declarer_type(const std::string& nom, const char* type) {
  auto& doc = xml("[Content_Types].xml");
  auto types = doc.child("Types");
  std::string partie = "/" + nom;
  for (auto o : types.children("Override"))
    if (partie == o.attribute("PartName").value()) return;
  auto o = types.append_child("Override");
  o.append_attribute("PartName") = partie.c_str();
  o.append_attribute("ContentType") = type;
  marquer("[Content_Types].xml");
}

void Paquet::declarer_extension(const char* extension, const char* type) {
  auto& doc = xml("[Content_Types].xml");
  auto types = doc.child("Types");
  for (auto d : types.children("Default"))
    if (std::string_view(d.attribute("Extension").value()) == extension) return;
  // Defaults come before overrides in the usual layout.
  auto d = types.first_child() ? types.insert_child_before("Default", types.first_child())
                               : types.append_child("Default");
  d.append_attribute("Extension") = extension;
  d.append_attribute("ContentType") = type;
  marquer("[Content_Types].xml");
}

void Paquet::retirer_type(const std::string& nom) {
  auto& doc = xml("[Content_Types].xml");
  auto types = doc.child("Types");
  std::string partie = "/" + nom;
  for (auto o : types.children("Override")) {
    if (partie == o.attribute("PartName").value()) {
      types.remove_child(o);
      marquer("[Content_Types].xml");
      return;
    }
  }
}

// ---- Relationships -----------------------------------------------------------

std::string chemin_relations(std::string_view partie) {
  auto barre = partie.rfind('/');
  std::string_view dossier_partie =
      barre == std::string_view::npos ? "" : partie.substr(0, barre + 1);
  std::string_view nom = barre == std::string_view::npos ? partie : partie.substr(barre + 1);
  return std::string(dossier_partie) + "_rels/" + std::string(nom) + ".rels";
}

std::string resoudre_cible(std::string_view partie, std::string_view cible) {
  if (!cible.empty() && cible.front() == '/') return normaliser(cible.substr(1));
  return normaliser(dossier(partie) + std::string(cible));
}

std::string cible_relative(std::string_view depuis, std::string_view vers) {
  std::string base = dossier(depuis);
  std::string_view reste = vers;
  std::string remontees;
  // Common leading folders are skipped, the other folders of `depuis` climbed.
  while (!base.empty()) {
    if (reste.substr(0, base.size()) == base) break;
    base.pop_back();
    auto barre = base.rfind('/');
    base = barre == std::string::npos ? std::string() : base.substr(0, barre + 1);
    remontees += "../";
  }
  return remontees + std::string(reste.substr(base.size()));
}

std::vector<Relation> relations(Paquet& paquet, const std::string& partie) {
  std::vector<Relation> liste;
  std::string chemin = chemin_relations(partie);
  if (!paquet.existe(chemin)) return liste;
  for (auto r : paquet.xml(chemin).child("Relationships").children("Relationship")) {
    liste.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                     r.attribute("Target").value(),
                     std::string_view(r.attribute("TargetMode").value()) == "External"});
  }
  return liste;
}

std::string ajouter_relation(Paquet& paquet, const std::string& partie, const char* type,
                             const std::string& cible) {
  std::string chemin = chemin_relations(partie);
  if (!paquet.existe(chemin)) {
    std::string texte = std::string("<Relationships xmlns=\"") + NS_PAQUET_RELATIONS + "\"/>";
    paquet.creer_xml(chemin, texte);
    paquet.declarer_extension("rels", TYPE_RELATIONS);
  }
  auto racine = paquet.xml(chemin).child("Relationships");
  std::set<std::string> pris;
  for (auto r : racine.children("Relationship")) pris.insert(r.attribute("Id").value());
  std::string id;
  for (int n = 1;; ++n) {
    id = "rId" + std::to_string(n);
    if (!pris.count(id)) break;
  }
  auto r = racine.append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = type;
  r.append_attribute("Target") = cible.c_str();
  paquet.marquer(chemin);
  return id;
}

void retirer_relation(Paquet& paquet, const std::string& partie, const std::string& id) {
  std::string chemin = chemin_relations(partie);
  if (!paquet.existe(chemin)) return;
  auto racine = paquet.xml(chemin).child("Relationships");
  for (auto r : racine.children("Relationship")) {
    if (id == r.attribute("Id").value()) {
      racine.remove_child(r);
      paquet.marquer(chemin);
      return;
    }
  }
}

// ---- Package file --------------------------------------------------------------

Paquet lire_paquet(const std::filesystem::path& chemin) {
  Paquet paquet;
  try {
    const ArchiveLue archive(chemin, PARTIES_MAX);
    for (std::size_t i = 0; i < archive.entrees().size(); ++i) {
      const std::string& nom = archive.entrees()[i].nom;
      if (!nom.empty() && nom.back() == '/') continue;
      paquet.creer_binaire(nom, archive.lire_tout(i, PARTIE_MAX_OCTETS));
    }
  } catch (const ErreurArchive&) {
    throw ErreurClasseur("Classeur illisible : " + chemin.string());
  }
  if (!paquet.existe("[Content_Types].xml"))
    throw ErreurClasseur("Ce fichier n'est pas un classeur : " + chemin.string());
  return paquet;
}

namespace {

// Parts reachable from the package's relationships; the others are dropped
// once a sheet has been removed.
std::set<std::string> parties_atteintes(Paquet& paquet) {
  std::set<std::string> atteintes{"[Content_Types].xml"};
  std::vector<std::string> a_voir{""};  // the package itself: _rels/.rels
  while (!a_voir.empty()) {
    std::string partie = a_voir.back();
    a_voir.pop_back();
    std::string rels = chemin_relations(partie);
    if (!paquet.existe(rels)) continue;
    atteintes.insert(rels);
    for (const auto& r : relations(paquet, partie)) {
      if (r.externe) continue;
      std::string cible = resoudre_cible(partie, r.cible);
      if (paquet.existe(cible) && atteintes.insert(cible).second) a_voir.push_back(cible);
    }
  }
  return atteintes;
}

// A part changed since it was read is serialised again; the others keep their
// bytes as read.
const std::string& octets_de(const std::string& nom, Partie& partie) {
  if (partie.xml && partie.modifiee) {
    std::ostringstream flux;
    flux << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    partie.xml->save(flux, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    partie.octets = flux.str();
    if (nom.starts_with(PREFIXE_FEUILLES)) entetes_en_sauts_de_ligne(partie.octets);
    partie.modifiee = false;
  }
  return partie.octets;
}

}  // namespace

void ecrire_paquet(Paquet& paquet, const std::filesystem::path& chemin) {
  if (paquet.parties_retirees) {
    auto atteintes = parties_atteintes(paquet);
    std::vector<std::string> gardees;
    for (const auto& nom : paquet.ordre) {
      if (atteintes.count(nom)) {
        gardees.push_back(nom);
      } else {
        paquet.retirer_type(nom);
        paquet.parties.erase(nom);
      }
    }
    paquet.ordre = std::move(gardees);
    paquet.parties_retirees = false;
  }

  // The members point at the parts' own bytes, which outlive the writing.
  std::vector<MembreEcrit> membres;
  membres.reserve(paquet.ordre.size());
  for (const auto& nom : paquet.ordre)
    membres.push_back({nom, octets_de(nom, paquet.parties.at(nom)), {}, DEFLATE_USUEL});
  try {
    ecrire_archive(chemin, membres, date_des_membres());
  } catch (const ErreurArchive&) {
    throw ErreurClasseur("Impossible d'écrire le classeur : " + chemin.string());
  }
}

// ---- XML helpers -----------------------------------------------------------------

std::string_view nom_local(const char* nom) {
  std::string_view s(nom);
  auto deux_points = s.find(':');
  return deux_points == std::string_view::npos ? s : s.substr(deux_points + 1);
}

pugi::xml_node enfant_ordonne(pugi::xml_node parent, const char* nom,
                              const std::vector<std::string_view>& ordre) {
  if (auto existant = parent.child(nom)) return existant;
  auto rang = [&](std::string_view n) {
    auto it = std::find(ordre.begin(), ordre.end(), n);
    return it == ordre.end() ? ordre.size() : static_cast<std::size_t>(it - ordre.begin());
  };
  std::size_t le_mien = rang(nom);
  for (auto enfant : parent.children()) {
    if (enfant.type() == pugi::node_element && rang(nom_local(enfant.name())) > le_mien)
      return parent.insert_child_before(nom, enfant);
  }
  return parent.append_child(nom);
}

void definir_attribut(pugi::xml_node noeud, const char* nom, std::string_view valeur) {
  auto a = noeud.attribute(nom);
  if (!a) a = noeud.append_attribute(nom);
  a.set_value(std::string(valeur).c_str());
}

bool attribut_vrai(pugi::xml_node noeud, const char* nom, bool defaut) {
  auto a = noeud.attribute(nom);
  if (!a) return defaut;
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

std::string serialiser(pugi::xml_node noeud) {
  std::ostringstream flux;
  noeud.print(flux, "", pugi::format_raw);
  return flux.str();
}

std::string forme_canonique(pugi::xml_node noeud) {
  std::string sortie;
  canonique(noeud, sortie);
  return sortie;
}

std::string prefixe_relations(pugi::xml_node racine) {
  for (auto a : racine.attributes()) {
    std::string_view nom = a.name();
    if (nom.substr(0, 6) == "xmlns:" && std::string_view(a.value()) == NS_RELATIONS)
      return std::string(nom.substr(6));
  }
  std::string prefixe = "r";
  while (racine.attribute(("xmlns:" + prefixe).c_str())) prefixe += "r";
  racine.append_attribute(("xmlns:" + prefixe).c_str()) = NS_RELATIONS;
  return prefixe;
}

// ---- Numbers ------------------------------------------------------------------------

std::string texte_nombre(double x) {
  char tampon[64];
  auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, x);
  return std::string(tampon, fin);
}

std::optional<double> lire_reel(std::string_view texte) {
  return dorvane::lire_reel(texte, FORME_XML);
}

std::optional<std::int64_t> lire_entier(std::string_view texte) {
  return dorvane::lire_entier(texte, FORME_XML);
}

}  // namespace dorvane::xlsx::detail
