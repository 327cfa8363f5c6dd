/*
 * Builds the control sheet by copying the template's "GAC" sheet, column by column through
 * GAC_COLONNES, onto a new sheet that then takes its place. Columns absent from that map are
 * dropped, so merged ranges are recomputed and `ancres` records where the top-left cell of each
 * kept one landed. The logo and the head texts are given by template address and find their output
 * cell through that record, which must therefore be filled first. The rows are then written by
 * ascending number, with limits, their mean as a formula, and a drop-down of frequencies.
 */
#include "tableurs/gac.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "commun/utf8.hpp"
#include "tableurs/logo.hpp"
#include "tableurs/valeurs_cellules.hpp"

namespace dorvane {
namespace {

using tableurs::detail::GAC_COLONNES;
using tableurs::detail::GAC_DEBUT;
using tableurs::detail::GAC_FIN;

constexpr int GAC_LIGNES_MODELE = GAC_FIN - GAC_DEBUT + 1;  // 17
constexpr int GAC_DERNIERE_COLONNE = 19;                    // S
constexpr double LARGEUR_NOMINAL = 14.0;                    // output column C
constexpr double TAILLE_POLICE_DEFAUT = 10.0;
// This is a template address, translated through `ancres`, while LOGO_DEFAUT and LOGO_FIN are
// addresses on the output sheet.
constexpr xlsx::Adresse LOGO_MODELE{4, 12};  // L4
constexpr xlsx::Adresse LOGO_DEFAUT{4, 10};  // J4
constexpr xlsx::Adresse LOGO_FIN{8, 13};     // M8
constexpr int LOGO_MARGE = 6;
constexpr std::string_view NON_APPLICABLE = "N/A";

// Columns of the output sheet, counted from 1, not those of the template. The enum is unscoped so
// that they serve directly as the int an address takes.
enum Colonne { B = 2, C = 3, D = 4, E = 5, F = 6, G = 7, H = 8, I = 9 };

// Gives nullopt for a template column that the output does not keep.
std::optional<int> colonne_sortie(int colonne_modele) {
  for (const auto& [modele, sortie] : GAC_COLONNES) {
    if (modele == colonne_modele) return sortie;
  }
  return std::nullopt;
}

bool est_nombre(const Saisie& valeur) {
  return std::holds_alternative<std::int64_t>(valeur) || std::holds_alternative<double>(valeur);
}

// The value must satisfy est_nombre; on a text or nothing, std::get throws
// std::bad_variant_access.
double en_reel(const Saisie& nombre) {
  if (const auto* n = std::get_if<std::int64_t>(&nombre)) return static_cast<double>(*n);
  return std::get<double>(nombre);
}

// The mean of two limits shows as many decimals as they do, or the one more
// that halving can add (6,6 and 6,9 average 6,75), never a rounded mean.
std::string format_moyenne(const Saisie& bas, const Saisie& haut, const std::string& limites) {
  const int des_limites = decimales_du_format(limites);
  const Saisie moyenne = (en_reel(bas) + en_reel(haut)) / 2.0;
  const int de_la_moyenne = decimales_de(moyenne).value_or(des_limites);
  // The lower bound keeps the mean as precise as its limits: with limits in "0.0", a mean of 7
  // shows 7.0. The upper bound stops at the single decimal a division by two can add.
  return format_decimales(std::clamp(de_la_moyenne, des_limites, des_limites + 1));
}

// A list validation takes its choices as one quoted text separated by commas, so a frequency that
// contained a comma would split into two choices.
std::string liste_frequences() {
  std::string liste = "\"";
  for (std::size_t i = 0; i < GAC_FREQUENCES.size(); ++i) {
    if (i > 0) liste += ',';
    liste += GAC_FREQUENCES[i];
  }
  return liste + "\"";
}

}  // namespace

// Tells whether the first meaningful character is a geometric symbol. The text is decoded first,
// because such symbols take several bytes in UTF-8 and must be compared as whole code points.
bool est_geometrique(std::string_view texte) {
  const std::u32string points = decoder_utf8(texte);
  std::size_t i = 0;
  const auto blancs = [&](std::size_t p) {
    while (p < points.size() && est_espace(points[p])) ++p;
    return p;
  };
  // A leading repetition count, "2x" or "3 ×", is removed only when complete.
  std::size_t p = blancs(0);
  const std::size_t chiffres = p;
  while (p < points.size() && est_chiffre_decimal(points[p])) ++p;
  if (p > chiffres) {
    p = blancs(p);
    // `i` moves only when the digits are followed by a lowercase "x" or "×". For "2x" the test
    // goes on after the "x"; for "12 H7" it stays at the start and falls on the "1".
    if (p < points.size() && (points[p] == U'x' || points[p] == U'\u00D7')) i = p + 1;
  }
  i = blancs(i);
  return i < points.size() && SYMBOLES_GEOMETRIQUES.find(points[i]) != std::u32string_view::npos;
}

std::filesystem::path modele_gac(const std::filesystem::path& dossier_application) {
  return dossier_application / "templates" / MODELE_GAC;
}

int write_gac(const std::vector<LigneGac>& rows, const std::filesystem::path& chemin,
              const std::filesystem::path& modele, const EnteteGac& meta,
              const std::optional<std::filesystem::path>& logo) {
  std::error_code erreur;
  if (!std::filesystem::exists(modele, erreur)) {
    throw std::runtime_error("Modèle de gamme d'auto-contrôle introuvable : " + modele.string());
  }
  xlsx::Classeur classeur = xlsx::Classeur::ouvrir(modele);
  xlsx::Feuille source = classeur.feuille("GAC");
  xlsx::Feuille sortie = classeur.ajouter_feuille("GAC_nouvelle");

  std::vector<LigneGac> lignes = rows;
  // A row without a number sorts as 0, ahead of the positive ones, and ties keep their given
  // order.
  std::stable_sort(lignes.begin(), lignes.end(), [](const LigneGac& a, const LigneGac& b) {
    return a.num.value_or(0) < b.num.value_or(0);
  });
  const int n = std::max(1, static_cast<int>(lignes.size()));
  // Shift of everything below the table: 20 rows give 20 - 17 = +3, 5 rows give -12. Rows of the
  // template table itself must not go through ligne_cible.
  const int decalage = n - GAC_LIGNES_MODELE;
  const auto ligne_cible = [decalage](int r) { return r < GAC_DEBUT ? r : r + decalage; };
  const int derniere = source.derniere_ligne();

  const auto copier = [&](int r_src, int r_dst) {
    // Inside the table only the style is taken, so the model row's sample values do not repeat.
    // The height is copied in both cases.
    const bool valeurs = r_src < GAC_DEBUT || r_src > GAC_FIN;
    for (const auto& [c_modele, c_sortie] : GAC_COLONNES) {
      sortie.copier_cellule(source, {r_src, c_modele}, {r_dst, c_sortie}, valeurs);
    }
    if (const auto h = source.hauteur_ligne(r_src)) sortie.definir_hauteur_ligne(r_dst, *h);
  };
  for (int r = 1; r < GAC_DEBUT; ++r) copier(r, r);
  for (int k = 0; k < n; ++k) copier(GAC_DEBUT, GAC_DEBUT + k);
  // One row past the template's last is copied too; the print area set below ends on that same
  // row.
  for (int r = GAC_FIN + 1; r <= derniere + 1; ++r) copier(r, ligne_cible(r));

  // Template address of a merged range's top-left cell -> output cell that
  // received its value.
  std::map<std::pair<int, int>, xlsx::Adresse> ancres;
  for (const xlsx::Plage& plage : source.fusions()) {
    // Merges that start in the template table are not carried over.
    if (plage.debut.ligne >= GAC_DEBUT && plage.debut.ligne <= GAC_FIN) continue;
    std::optional<int> gauche;
    std::optional<int> droite;
    // Finds the output columns of the first and last template columns of the range that are kept.
    // A range lying wholly in dropped columns leaves both empty and is skipped.
    for (int c = plage.debut.colonne; c <= plage.fin.colonne; ++c) {
      if (const auto o = colonne_sortie(c)) {
        if (!gauche) gauche = *o;
        droite = *o;
      }
    }
    if (!gauche) continue;
    const int r0 = ligne_cible(plage.debut.ligne);
    const int r1 = ligne_cible(plage.fin.ligne);
    const xlsx::Adresse ancre{r0, *gauche};
    // The range's value sits in its top-left cell, whose column may be a dropped one. Copying it
    // again into the first kept column keeps it from being lost.
    sortie.copier_cellule(source, plage.debut, ancre, true);
    ancres[{plage.debut.ligne, plage.debut.colonne}] = ancre;
    // A range reduced to a single cell is not merged, but its anchor has been recorded all the
    // same.
    if (*droite > *gauche || r1 > r0) sortie.fusionner({ancre, {r1, *droite}});
  }
  // Falls back on `defaut` when the address is not the top-left cell of a merge that was kept.
  const auto ancre_de = [&](xlsx::Adresse modele_adresse, xlsx::Adresse defaut) {
    const auto trouvee = ancres.find({modele_adresse.ligne, modele_adresse.colonne});
    return trouvee == ancres.end() ? defaut : trouvee->second;
  };

  for (const auto& [c_modele, c_sortie] : GAC_COLONNES) {
    if (const auto largeur = source.largeur_colonne(c_modele)) {
      sortie.definir_largeur_colonne(c_sortie, *largeur);
    }
  }
  // Comes after the loop so that it overrides the width taken from the template.
  sortie.definir_largeur_colonne(C, LARGEUR_NOMINAL);

  // The print settings of the template, without its header and footer and
  // with the default gridline display.
  sortie.copier_impression(source);
  sortie.definir_entete_impression({});
  sortie.afficher_quadrillage(true);
  xlsx::MiseEnPage page = source.mise_en_page();
  // One page across, with 0 leaving the number of pages down free for a long table.
  page.pages_en_largeur = 1;
  page.pages_en_hauteur = 0;
  sortie.definir_mise_en_page(page);
  sortie.definir_zone_impression(
      xlsx::Plage{{1, 1}, {ligne_cible(derniere) + 1, GAC_DERNIERE_COLONNE}});

  const xlsx::Adresse ancre_logo = ancre_de(LOGO_MODELE, LOGO_DEFAUT);
  // The template's own content and fill at the logo's place are cleared even when no logo is
  // given.
  sortie.ecrire(ancre_logo, std::monostate{});
  sortie.remplir(ancre_logo, xlsx::Remplissage{});
  if (logo) {
    tableurs::detail::poser_logo_zone(sortie, *logo, xlsx::texte_plage({ancre_logo, LOGO_FIN}),
                                      LOGO_MARGE, true);
  }

  // Addresses as in the template. One that has no recorded anchor is used unchanged on the output
  // sheet, and an empty text leaves the cell as copied.
  const std::pair<xlsx::Adresse, const std::string*> entete[] = {
      {{4, 5}, &meta.client},    {{5, 5}, &meta.ref_plan},    {{5, 9}, &meta.ind_plan},
      {{6, 5}, &meta.programme}, {{6, 9}, &meta.designation}, {{8, 5}, &meta.of},
      {{8, 10}, &meta.qte}};
  for (const auto& [adresse, valeur] : entete) {
    if (!valeur->empty()) sortie.ecrire(ancre_de(adresse, adresse), *valeur);
  }

  // Covers the n table rows, including the one blank row kept for an empty list.
  sortie.ajouter_validation(xlsx::ValidationListe{
      {{GAC_DEBUT, G}, {GAC_DEBUT + n - 1, G}}, liste_frequences(), true, false});

  for (std::size_t i = 0; i < lignes.size(); ++i) {
    const LigneGac& ligne = lignes[i];
    const int r = GAC_DEBUT + static_cast<int>(i);
    Saisie nominal = ligne.nominal;
    const std::string texte_nominal = tableurs::detail::texte_usuel(nominal);
    // The class is added only if the nominal's text does not contain it already: "12" with "H7"
    // becomes "12 H7", while "12 H7" stays as it is. With no nominal, the class stands alone.
    if (!ligne.classe.empty() && texte_nominal.find(ligne.classe) == std::string::npos) {
      nominal = texte_nominal.empty() ? ligne.classe : texte_nominal + " " + ligne.classe;
    }
    // A missing number is replaced by the row's rank in the sorted list, counted from 1.
    sortie.ecrire({r, B}, ligne.num.value_or(static_cast<std::int64_t>(i) + 1));
    const xlsx::Police police = classeur.police(sortie.style({r, C}));
    const Saisie nominal_ecrit = tableurs::detail::gac_num(nominal);
    sortie.ecrire(
        {r, C},
        texte_symboles(nominal_ecrit, police.taille.value_or(TAILLE_POLICE_DEFAUT), police.gras));
    if (prend_format(nominal_ecrit, ligne.formats.nominal))
      sortie.definir_format_nombre({r, C}, ligne.formats.nominal);
    // Either the label or the nominal can mark the row as geometric. Its limits and mean then read
    // "N/A", whatever limits were supplied.
    if (est_geometrique(ligne.label) || est_geometrique(tableurs::detail::texte_usuel(nominal))) {
      for (int c : {D, E, F}) sortie.ecrire({r, c}, std::string(NON_APPLICABLE));
    } else {
      const Saisie bas = tableurs::detail::gac_num(ligne.mini);
      const Saisie haut = tableurs::detail::gac_num(ligne.maxi);
      sortie.ecrire({r, D}, valeur_cellule(bas));
      if (prend_format(bas, ligne.formats.limites))
        sortie.definir_format_nombre({r, D}, ligne.formats.limites);
      if (prend_format(haut, ligne.formats.limites))
        sortie.definir_format_nombre({r, F}, ligne.formats.limites);
      // The mean needs two numeric limits; with a text or nothing on either side the cell reads
      // "N/A".
      if (est_nombre(bas) && est_nombre(haut)) {
        const std::string ligne_texte = std::to_string(r);
        // A formula, not a computed value, so the mean follows when someone edits D or F in the
        // workbook. Only its number format is fixed from the present limits.
        sortie.ecrire({r, E}, xlsx::Formule{"AVERAGE(D" + ligne_texte + ",F" + ligne_texte + ")"});
        if (!ligne.formats.limites.empty())
          sortie.definir_format_nombre({r, E}, format_moyenne(bas, haut, ligne.formats.limites));
      } else {
        sortie.ecrire({r, E}, std::string(NON_APPLICABLE));
      }
      sortie.ecrire({r, F}, valeur_cellule(haut));
    }
    const std::pair<int, const std::string*> textes[] = {
        {G, &ligne.frequence}, {H, &ligne.observations}, {I, &ligne.moyen}};
    for (const auto& [c, texte] : textes) {
      if (!texte->empty()) sortie.ecrire({r, c}, *texte);
    }
  }

  classeur.supprimer_feuille(source);
  // The "Table" sheet is optional in the template. The drop-down written above carries its choices
  // itself and does not refer to it.
  if (const auto table = classeur.chercher_feuille("Table")) classeur.supprimer_feuille(*table);
  // The new sheet can take the name "GAC" only once the template sheet that bears it has been
  // deleted, since two sheets cannot share a name.
  classeur.renommer_feuille(sortie, "GAC");
  classeur.definir_feuille_active(0);
  classeur.enregistrer(chemin);
  return 0;
}

}  // namespace dorvane
