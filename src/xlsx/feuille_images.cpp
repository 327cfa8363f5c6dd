// Pictures of a sheet: the sheet's drawing part, its relationships, the media
// part and their content types.

#include "xlsx/classeur.hpp"

#include <algorithm>

#include "xlsx/paquet.hpp"

namespace dorvane::xlsx {
namespace detail {
namespace {

constexpr std::string_view SIGNATURE_PNG = "\x89PNG\r\n\x1a\n";

// The sheet's drawing part, or empty when it has none.
std::string chemin_dessin(Paquet& p, DonneesFeuille& f) {
  auto racine = racine_feuille(p, f);
  auto drawing = racine.child("drawing");
  if (!drawing) return {};
  std::string id;
  for (auto a : drawing.attributes())
    if (nom_local(a.name()) == "id") id = a.value();
  for (const auto& r : relations(p, f.chemin))
    if (r.id == id && !r.externe) return resoudre_cible(f.chemin, r.cible);
  return {};
}

std::string creer_dessin(Paquet& p, DonneesFeuille& f) {
  std::string chemin = p.nom_libre("xl/drawings/drawing", ".xml");
  p.creer_xml(chemin, std::string("<xdr:wsDr xmlns:xdr=\"") + NS_DESSIN + "\" xmlns:a=\"" +
                          NS_DRAWINGML + "\" xmlns:r=\"" + NS_RELATIONS + "\"/>");
  p.declarer_type(chemin, TYPE_DESSIN);
  std::string id = ajouter_relation(p, f.chemin, REL_DESSIN, cible_relative(f.chemin, chemin));
  auto racine = racine_feuille(p, f);
  std::string prefixe = prefixe_relations(racine);
  enfant_ordonne(racine, "drawing", ORDRE_FEUILLE).append_attribute((prefixe + ":id").c_str()) =
      id.c_str();
  marquer_feuille(p, f);
  return chemin;
}

// The prefix bound to `uri` on the drawing's root ("xdr", "a"...), declared when missing.
std::string prefixe(pugi::xml_node racine, const char* uri, const char* souhaite) {
  for (auto a : racine.attributes()) {
    std::string_view nom = a.name();
    if (nom.substr(0, 6) == "xmlns:" && std::string_view(a.value()) == uri)
      return std::string(nom.substr(6));
  }
  racine.append_attribute((std::string("xmlns:") + souhaite).c_str()) = uri;
  return souhaite;
}

std::int64_t entier_enfant(pugi::xml_node e, std::string_view nom) {
  for (auto enfant : e.children())
    if (nom_local(enfant.name()) == nom) return enfant.text().as_llong();
  return 0;
}

pugi::xml_node enfant_local(pugi::xml_node e, std::string_view nom) {
  for (auto enfant : e.children())
    if (nom_local(enfant.name()) == nom) return enfant;
  return {};
}

// The largest drawing object id in use, for a fresh one.
unsigned plus_grand_identifiant(pugi::xml_node noeud) {
  unsigned n = 0;
  for (auto e : noeud.children()) {
    if (nom_local(e.name()) == "cNvPr") n = std::max(n, e.attribute("id").as_uint());
    n = std::max(n, plus_grand_identifiant(e));
  }
  return n;
}

}  // namespace
}  // namespace detail

using namespace detail;

void Feuille::ajouter_image(const std::string& png, const AncreImage& ancre) {
  if (png.substr(0, SIGNATURE_PNG.size()) != SIGNATURE_PNG)
    throw ErreurClasseur("Image PNG attendue");
  std::string dessin = chemin_dessin(*p_, *d_);
  if (dessin.empty()) dessin = creer_dessin(*p_, *d_);

  std::string media = p_->nom_libre("xl/media/image", ".png");
  p_->creer_binaire(media, png);
  p_->declarer_extension("png", "image/png");
  std::string id = ajouter_relation(*p_, dessin, REL_IMAGE, cible_relative(dessin, media));

  auto racine = p_->xml(dessin).first_child();
  std::string xdr = prefixe(racine, NS_DESSIN, "xdr");
  std::string a = prefixe(racine, NS_DRAWINGML, "a");
  std::string r = prefixe_relations(racine);
  auto el = [&](pugi::xml_node parent, const std::string& ns, const char* nom) {
    return parent.append_child((ns + ":" + nom).c_str());
  };
  auto texte = [&](pugi::xml_node parent, const char* nom, std::int64_t valeur) {
    el(parent, xdr, nom).text().set(static_cast<long long>(valeur));
  };
  unsigned numero = plus_grand_identifiant(racine) + 1;

  auto ancrage = el(racine, xdr, "oneCellAnchor");
  auto from = el(ancrage, xdr, "from");
  texte(from, "col", ancre.cellule.colonne - 1);
  texte(from, "colOff", ancre.decalage_x);
  texte(from, "row", ancre.cellule.ligne - 1);
  texte(from, "rowOff", ancre.decalage_y);
  auto ext = el(ancrage, xdr, "ext");
  ext.append_attribute("cx") = static_cast<long long>(ancre.largeur);
  ext.append_attribute("cy") = static_cast<long long>(ancre.hauteur);

  auto pic = el(ancrage, xdr, "pic");
  auto nv = el(pic, xdr, "nvPicPr");
  auto cnv = el(nv, xdr, "cNvPr");
  cnv.append_attribute("id") = numero;
  cnv.append_attribute("name") = ("Image " + std::to_string(numero)).c_str();
  el(el(nv, xdr, "cNvPicPr"), a, "picLocks").append_attribute("noChangeAspect") = "1";
  auto blip_fill = el(pic, xdr, "blipFill");
  el(blip_fill, a, "blip").append_attribute((r + ":embed").c_str()) = id.c_str();
  el(el(blip_fill, a, "stretch"), a, "fillRect");
  auto sp = el(pic, xdr, "spPr");
  auto xfrm = el(sp, a, "xfrm");
  auto off = el(xfrm, a, "off");
  off.append_attribute("x") = 0;
  off.append_attribute("y") = 0;
  auto taille = el(xfrm, a, "ext");
  taille.append_attribute("cx") = static_cast<long long>(ancre.largeur);
  taille.append_attribute("cy") = static_cast<long long>(ancre.hauteur);
  auto geometrie = el(sp, a, "prstGeom");
  geometrie.append_attribute("prst") = "rect";
  el(geometrie, a, "avLst");
  el(ancrage, xdr, "clientData");
  p_->marquer(dessin);
}

std::vector<AncreImage> Feuille::images() const {
  std::vector<AncreImage> liste;
  std::string dessin = chemin_dessin(*p_, *d_);
  if (dessin.empty()) return liste;
  for (auto ancrage : p_->xml(dessin).first_child().children()) {
    if (nom_local(ancrage.name()) != "oneCellAnchor" || !enfant_local(ancrage, "pic")) continue;
    auto from = enfant_local(ancrage, "from");
    auto ext = enfant_local(ancrage, "ext");
    liste.push_back({{static_cast<int>(entier_enfant(from, "row")) + 1,
                      static_cast<int>(entier_enfant(from, "col")) + 1},
                     entier_enfant(from, "colOff"),
                     entier_enfant(from, "rowOff"),
                     ext.attribute("cx").as_llong(),
                     ext.attribute("cy").as_llong()});
  }
  return liste;
}

}  // namespace dorvane::xlsx
