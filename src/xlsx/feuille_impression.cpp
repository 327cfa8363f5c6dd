// The view, page setup, print settings and data validations of a sheet.

#include "xlsx/classeur.hpp"

#include "xlsx/paquet.hpp"
#include "xlsx/textes.hpp"

namespace dorvane::xlsx {
namespace detail {
namespace {

const std::vector<std::string_view> ORDRE_PROPRIETES = {"tabColor", "outlinePr", "pageSetUpPr"};
const std::vector<std::string_view> ORDRE_VUE = {"pane", "selection", "pivotSelection", "extLst"};
const std::vector<std::string_view> ORDRE_ENTETE = {"oddHeader",  "oddFooter",   "evenHeader",
                                                    "evenFooter", "firstHeader", "firstFooter"};

pugi::xml_node vue(pugi::xml_node racine, bool creer) {
  auto vues =
      creer ? enfant_ordonne(racine, "sheetViews", ORDRE_FEUILLE) : racine.child("sheetViews");
  auto v = vues.child("sheetView");
  if (!v && creer) {
    v = vues.append_child("sheetView");
    v.append_attribute("workbookViewId") = "0";
  }
  return v;
}

void retirer_tous(pugi::xml_node parent, const char* nom) {
  while (auto e = parent.child(nom)) parent.remove_child(e);
}

// A relationship id names a part of the sheet it was read from: never copied.
bool est_relation(const pugi::xml_attribute& a) {
  std::string_view nom = a.name();
  return nom.find(':') != std::string_view::npos && nom_local(a.name()) == "id";
}

void remplacer_element(pugi::xml_node cible, pugi::xml_node source, const char* nom) {
  retirer_tous(cible, nom);
  auto modele = source.child(nom);
  if (!modele) return;
  auto e = enfant_ordonne(cible, nom, ORDRE_FEUILLE);
  for (auto a : modele.attributes())
    if (!est_relation(a)) e.append_attribute(a.name()) = a.value();
  for (auto enfant : modele.children()) e.append_copy(enfant);
}

void attribut_optionnel(pugi::xml_node e, const char* nom, const std::optional<int>& valeur) {
  e.remove_attribute(nom);
  if (valeur) e.append_attribute(nom) = *valeur;
}

std::optional<int> lire_optionnel(pugi::xml_node e, const char* nom) {
  if (!e.attribute(nom)) return std::nullopt;
  return e.attribute(nom).as_int();
}

void drapeau(pugi::xml_node e, const char* nom, bool valeur) {
  e.remove_attribute(nom);
  if (valeur) e.append_attribute(nom) = "1";
}

constexpr std::string_view ECHAPPEMENT_LF = "_x000a_";
constexpr std::string_view BALISES_ENTETE[] = {"<oddHeader", "<evenHeader", "<firstHeader",
                                               "<oddFooter", "<evenFooter", "<firstFooter"};

}  // namespace

// Each header or footer element's text runs from its opening tag up to the next
// "<". Spreadsheet programs print an escape there as it stands, so a template
// written with escaped line breaks would print "_x000a_" in its headers.
void entetes_en_sauts_de_ligne(std::string& xml) {
  if (xml.find(ECHAPPEMENT_LF) == std::string::npos) return;
  for (std::string_view balise : BALISES_ENTETE) {
    std::size_t debut = xml.find(balise);
    while (debut != std::string::npos) {
      std::size_t fin = xml.find('<', debut + 1);
      if (fin == std::string::npos) fin = xml.size();
      std::size_t p = xml.find(ECHAPPEMENT_LF, debut);
      while (p != std::string::npos && p + ECHAPPEMENT_LF.size() <= fin) {
        xml.replace(p, ECHAPPEMENT_LF.size(), "\n");
        fin -= ECHAPPEMENT_LF.size() - 1;
        p = xml.find(ECHAPPEMENT_LF, p + 1);
      }
      debut = xml.find(balise, fin);
    }
  }
}

}  // namespace detail

using namespace detail;

// ---- View -------------------------------------------------------------------

std::optional<Adresse> Feuille::volets_figes() const {
  auto pane = vue(racine_feuille(*p_, *d_), false).child("pane");
  std::string_view etat = pane.attribute("state").value();
  if (!pane || (etat != "frozen" && etat != "frozenSplit")) return std::nullopt;
  if (auto a = lire_adresse(pane.attribute("topLeftCell").value())) return a;
  return Adresse{pane.attribute("ySplit").as_int() + 1, pane.attribute("xSplit").as_int() + 1};
}

void Feuille::figer_volets(Adresse cellule) {
  auto v = vue(racine_feuille(*p_, *d_), true);
  retirer_tous(v, "pane");
  retirer_tous(v, "selection");
  marquer_feuille(*p_, *d_);
  if (cellule == Adresse{1, 1}) return;
  int colonnes = cellule.colonne - 1, lignes = cellule.ligne - 1;
  const char* panneau = colonnes > 0 && lignes > 0 ? "bottomRight"
                        : lignes > 0               ? "bottomLeft"
                                                   : "topRight";
  auto pane = enfant_ordonne(v, "pane", ORDRE_VUE);
  if (colonnes > 0) pane.append_attribute("xSplit") = colonnes;
  if (lignes > 0) pane.append_attribute("ySplit") = lignes;
  std::string adresse = texte_adresse(cellule);
  pane.append_attribute("topLeftCell") = adresse.c_str();
  pane.append_attribute("activePane") = panneau;
  pane.append_attribute("state") = "frozen";
  auto selection = v.insert_child_after("selection", pane);
  selection.append_attribute("pane") = panneau;
  selection.append_attribute("activeCell") = adresse.c_str();
  selection.append_attribute("sqref") = adresse.c_str();
}

bool Feuille::quadrillage_affiche() const {
  return attribut_vrai(vue(racine_feuille(*p_, *d_), false), "showGridLines", true);
}

void Feuille::afficher_quadrillage(bool affiche) {
  auto v = vue(racine_feuille(*p_, *d_), true);
  v.remove_attribute("showGridLines");
  if (!affiche) v.prepend_attribute("showGridLines") = "0";
  marquer_feuille(*p_, *d_);
}

// ---- Page setup -------------------------------------------------------------------

MiseEnPage Feuille::mise_en_page() const {
  auto racine = racine_feuille(*p_, *d_);
  auto ps = racine.child("pageSetup");
  MiseEnPage m;
  m.orientation = ps.attribute("orientation").value();
  m.format_papier = lire_optionnel(ps, "paperSize");
  m.pages_en_largeur = lire_optionnel(ps, "fitToWidth");
  m.pages_en_hauteur = lire_optionnel(ps, "fitToHeight");
  auto pr = racine.child("sheetPr").child("pageSetUpPr");
  if (pr.attribute("fitToPage")) m.ajuster_a_la_page = attribut_vrai(pr, "fitToPage", false);
  return m;
}

void Feuille::definir_mise_en_page(const MiseEnPage& m) {
  auto racine = racine_feuille(*p_, *d_);
  auto ps = enfant_ordonne(racine, "pageSetup", ORDRE_FEUILLE);
  ps.remove_attribute("orientation");
  if (!m.orientation.empty()) ps.append_attribute("orientation") = m.orientation.c_str();
  attribut_optionnel(ps, "paperSize", m.format_papier);
  attribut_optionnel(ps, "fitToWidth", m.pages_en_largeur);
  attribut_optionnel(ps, "fitToHeight", m.pages_en_hauteur);
  if (m.ajuster_a_la_page) {
    auto pr = enfant_ordonne(enfant_ordonne(racine, "sheetPr", ORDRE_FEUILLE), "pageSetUpPr",
                             ORDRE_PROPRIETES);
    definir_attribut(pr, "fitToPage", *m.ajuster_a_la_page ? "1" : "0");
  } else {
    racine.child("sheetPr").child("pageSetUpPr").remove_attribute("fitToPage");
  }
  marquer_feuille(*p_, *d_);
}

std::optional<Marges> Feuille::marges() const {
  auto e = racine_feuille(*p_, *d_).child("pageMargins");
  if (!e) return std::nullopt;
  return Marges{e.attribute("left").as_double(),   e.attribute("right").as_double(),
                e.attribute("top").as_double(),    e.attribute("bottom").as_double(),
                e.attribute("header").as_double(), e.attribute("footer").as_double()};
}

void Feuille::definir_marges(const Marges& m) {
  auto e = enfant_ordonne(racine_feuille(*p_, *d_), "pageMargins", ORDRE_FEUILLE);
  definir_attribut(e, "left", texte_nombre(m.gauche));
  definir_attribut(e, "right", texte_nombre(m.droite));
  definir_attribut(e, "top", texte_nombre(m.haut));
  definir_attribut(e, "bottom", texte_nombre(m.bas));
  definir_attribut(e, "header", texte_nombre(m.entete));
  definir_attribut(e, "footer", texte_nombre(m.pied));
  marquer_feuille(*p_, *d_);
}

OptionsImpression Feuille::options_impression() const {
  auto e = racine_feuille(*p_, *d_).child("printOptions");
  return {attribut_vrai(e, "horizontalCentered", false),
          attribut_vrai(e, "verticalCentered", false), attribut_vrai(e, "gridLines", false),
          attribut_vrai(e, "headings", false)};
}

void Feuille::definir_options_impression(const OptionsImpression& o) {
  auto racine = racine_feuille(*p_, *d_);
  marquer_feuille(*p_, *d_);
  if (o == OptionsImpression{}) {
    retirer_tous(racine, "printOptions");
    return;
  }
  auto e = enfant_ordonne(racine, "printOptions", ORDRE_FEUILLE);
  drapeau(e, "horizontalCentered", o.centrer_horizontalement);
  drapeau(e, "verticalCentered", o.centrer_verticalement);
  drapeau(e, "headings", o.entetes);
  drapeau(e, "gridLines", o.quadrillage);
}

EnteteImpression Feuille::entete_impression() const {
  auto e = racine_feuille(*p_, *d_).child("headerFooter");
  auto texte = [&](const char* nom) { return decoder_echappements(e.child(nom).text().get()); };
  return {texte("oddHeader"),
          texte("oddFooter"),
          texte("evenHeader"),
          texte("evenFooter"),
          texte("firstHeader"),
          texte("firstFooter"),
          attribut_vrai(e, "differentOddEven", false),
          attribut_vrai(e, "differentFirst", false)};
}

void Feuille::definir_entete_impression(const EnteteImpression& entete) {
  auto racine = racine_feuille(*p_, *d_);
  retirer_tous(racine, "headerFooter");
  marquer_feuille(*p_, *d_);
  if (entete == EnteteImpression{}) return;
  auto e = enfant_ordonne(racine, "headerFooter", ORDRE_FEUILLE);
  drapeau(e, "differentOddEven", entete.pairs_differents);
  drapeau(e, "differentFirst", entete.premiere_differente);
  const std::string* textes[] = {&entete.entete_impair,   &entete.pied_impair,
                                 &entete.entete_pair,     &entete.pied_pair,
                                 &entete.entete_premiere, &entete.pied_premiere};
  for (std::size_t i = 0; i < ORDRE_ENTETE.size(); ++i) {
    if (textes[i]->empty()) continue;
    // Line breaks stay real line feeds: the format reads them as such.
    e.append_child(std::string(ORDRE_ENTETE[i]).c_str())
        .text()
        .set(texte_sans_controles(*textes[i]).c_str());
  }
}

std::optional<TitresImpression> Feuille::titres_impression() const { return d_->titres; }

void Feuille::definir_titres_impression(const std::optional<TitresImpression>& titres) {
  d_->titres = titres;
  p_->classeur_modifie = true;
}

std::optional<Plage> Feuille::zone_impression() const { return d_->zone; }

void Feuille::definir_zone_impression(const std::optional<Plage>& zone) {
  d_->zone = zone;
  p_->classeur_modifie = true;
}

void Feuille::copier_impression(const Feuille& depuis) {
  auto cible = racine_feuille(*p_, *d_);
  auto source = racine_feuille(*p_, *depuis.d_);
  for (const char* nom : {"printOptions", "pageMargins", "pageSetup", "headerFooter"})
    remplacer_element(cible, source, nom);
  auto pr_source = source.child("sheetPr").child("pageSetUpPr");
  cible.child("sheetPr").remove_child("pageSetUpPr");
  if (pr_source) {
    auto pr = enfant_ordonne(enfant_ordonne(cible, "sheetPr", ORDRE_FEUILLE), "pageSetUpPr",
                             ORDRE_PROPRIETES);
    for (auto a : pr_source.attributes()) pr.append_attribute(a.name()) = a.value();
  }
  marquer_feuille(*p_, *d_);
  afficher_quadrillage(depuis.quadrillage_affiche());
}

// ---- Data validation -------------------------------------------------------------

std::vector<ValidationListe> Feuille::validations() const {
  std::vector<ValidationListe> liste;
  for (auto v : racine_feuille(*p_, *d_).child("dataValidations").children("dataValidation")) {
    if (std::string_view(v.attribute("type").value()) != "list") continue;
    std::string sqref = v.attribute("sqref").value();
    auto plage = lire_plage(sqref.substr(0, sqref.find(' ')));
    if (!plage) continue;
    liste.push_back({*plage, v.child("formula1").text().get(),
                     attribut_vrai(v, "allowBlank", false),
                     attribut_vrai(v, "showErrorMessage", false)});
  }
  return liste;
}

void Feuille::ajouter_validation(const ValidationListe& validation) {
  auto dv = enfant_ordonne(racine_feuille(*p_, *d_), "dataValidations", ORDRE_FEUILLE);
  auto v = dv.append_child("dataValidation");
  v.append_attribute("type") = "list";
  if (validation.vide_permis) v.append_attribute("allowBlank") = "1";
  v.append_attribute("showErrorMessage") = validation.afficher_erreur ? "1" : "0";
  v.append_attribute("sqref") = texte_plage(validation.plage).c_str();
  v.append_child("formula1").text().set(texte_sans_controles(validation.source).c_str());
  definir_attribut(dv, "count",
                   std::to_string(std::distance(dv.children("dataValidation").begin(),
                                                dv.children("dataValidation").end())));
  marquer_feuille(*p_, *d_);
}

}  // namespace dorvane::xlsx
