/*
 * Builds the filled form on a new sheet beside the template's, then deletes the template sheet and
 * saves under the new path. The head is copied row for row, the model row is repeated once per
 * characteristic, and the foot is shifted by the difference between the real and the template
 * table length. Merges, widths and print settings are carried over next, then the head texts, the
 * date and the table values are written onto the copied styles. Row numbers count from the sheet's
 * top throughout, so the logo band comes after these steps.
 */
#include "tableurs/form3.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "commun/utf8.hpp"
#include "tableurs/logo.hpp"
#include "tableurs/valeurs_cellules.hpp"

namespace dorvane {
namespace {

using tableurs::detail::F3_COLS;
using tableurs::detail::F3_DEBUT;
using tableurs::detail::F3_FIN;
using tableurs::detail::F3_LIGNE_DATE;

constexpr int F3_LIGNES_MODELE = F3_FIN - F3_DEBUT + 1;  // 29
constexpr int F3_LIGNES_TETE = 5;
constexpr int COLONNE_COMMENTAIRE = 11;  // K, merged with L and M on every row
constexpr int COLONNE_DATE = 13;         // M
constexpr int COLONNES_VALEURS = 6;      // A to F
constexpr double TAILLE_POLICE_DEFAUT = 9.0;
constexpr double LARGEUR_LIMITE_DEFAUT = 7.71;  // column F when E has no width
constexpr double LARGEUR_COLONNE_DEFAUT = 8.0;  // for the row-height estimate
constexpr double HAUTEUR_LIGNE = 12.75;         // points per line of text
constexpr double CARACTERES_PAR_LARGEUR = 1.05;
constexpr std::string_view FORMAT_DATE = "DD/MM/YYYY";

double cle_de_tri(const Saisie& num) {
  if (const auto* n = std::get_if<std::int64_t>(&num)) return static_cast<double>(*n);
  if (const auto* x = std::get_if<double>(&num)) return *x;
  return 0.0;
}

// Length of the value's text for the row-height estimate; zero and nothing
// count as no text at all.
std::size_t longueur_affichee(const Saisie& valeur) {
  const auto* n = std::get_if<std::int64_t>(&valeur);
  const auto* x = std::get_if<double>(&valeur);
  if ((n != nullptr && *n == 0) || (x != nullptr && *x == 0.0)) return 0;
  return longueur_utf8(tableurs::detail::texte_usuel(valeur));
}

// Zero is not empty here: it is written to its cell, although longueur_affichee gives it no
// length.
bool est_vide(const Saisie& valeur) {
  if (std::holds_alternative<std::monostate>(valeur)) return true;
  const auto* texte = std::get_if<std::string>(&valeur);
  return texte != nullptr && texte->empty();
}

xlsx::Alignement centre_enveloppe() { return {"center", "center", true, 0}; }

}  // namespace

std::filesystem::path modele_form3(const std::filesystem::path& dossier_application) {
  return dossier_application / "templates" / MODELE_FORM3;
}

void write_form3(const std::vector<LigneForm3>& rows, const std::filesystem::path& chemin,
                 const std::filesystem::path& modele,
                 const std::optional<std::filesystem::path>& logo, const EnteteForm3& meta,
                 const std::optional<xlsx::Date>& date) {
  // With an error_code the existence check does not throw filesystem_error.
  std::error_code erreur;
  if (!std::filesystem::exists(modele, erreur)) {
    throw std::runtime_error("Modèle du Formulaire 3 introuvable : " + modele.string());
  }
  xlsx::Classeur classeur = xlsx::Classeur::ouvrir(modele);
  xlsx::Feuille source = classeur.feuille(std::size_t{0});
  xlsx::Feuille cible_feuille = classeur.ajouter_feuille("Form3_neuf");

  std::vector<LigneForm3> lignes = rows;
  // The sort is stable, so rows with equal keys, among them those without a numeric number, keep
  // the order they were given in.
  std::stable_sort(lignes.begin(), lignes.end(), [](const LigneForm3& a, const LigneForm3& b) {
    return cle_de_tri(a.num) < cle_de_tri(b.num);
  });
  // An empty list still gets one table row, styled but blank.
  const int n = std::max(1, static_cast<int>(lignes.size()));
  // Rows the foot moves by, negative for a short table: 3 characteristics give 3 - 29 = -26, so
  // the date row 36 lands on row 10; 40 give +11, so it lands on row 47.
  const int decalage = n - F3_LIGNES_MODELE;
  // Only for rows outside the table. A row from 6 to 34 has no single target, since the model row
  // alone stands for them all.
  const auto cible = [decalage](int r) { return r < F3_DEBUT ? r : r + decalage; };
  const int derniere = source.derniere_ligne();

  // Cells covered by a merged range, other than its top-left one, carry no value.
  std::set<std::pair<int, int>> couvertes;
  const std::vector<xlsx::Plage> fusions = source.fusions();
  for (const xlsx::Plage& plage : fusions) {
    for (int r = plage.debut.ligne; r <= plage.fin.ligne; ++r) {
      for (int c = plage.debut.colonne; c <= std::min(plage.fin.colonne, F3_COLS); ++c) {
        if (r != plage.debut.ligne || c != plage.debut.colonne) couvertes.emplace(r, c);
      }
    }
  }
  // Copies one row's cells across columns A to M. The values of cells hidden under a merge are
  // left out, and the height is copied only when the template row has one.
  const auto copier = [&](int r_src, int r_dst, bool valeurs, bool hauteur) {
    for (int c = 1; c <= F3_COLS; ++c) {
      cible_feuille.copier_cellule(source, {r_src, c}, {r_dst, c},
                                   valeurs && !couvertes.contains({r_src, c}));
    }
    if (hauteur) {
      if (const auto h = source.hauteur_ligne(r_src))
        cible_feuille.definir_hauteur_ligne(r_dst, *h);
    }
  };
  for (int r = 1; r <= F3_LIGNES_TETE; ++r) copier(r, r, true, true);
  for (int k = 0; k < n; ++k) {
    // The model row gives its styles only. Its values would otherwise repeat on each line, and its
    // height is replaced further down by one estimated from the text.
    copier(F3_DEBUT, F3_DEBUT + k, false, false);
    cible_feuille.fusionner({{F3_DEBUT + k, COLONNE_COMMENTAIRE}, {F3_DEBUT + k, F3_COLS}});
  }
  for (int r = F3_FIN + 1; r <= derniere; ++r) copier(r, cible(r), true, true);

  for (const xlsx::Plage& plage : fusions) {
    // Merges that start in the table are dropped, since each new row already received its own K to
    // M merge. The others move with their rows.
    const bool dans_la_table = plage.debut.ligne >= F3_DEBUT && plage.debut.ligne <= F3_FIN;
    if (dans_la_table || plage.debut.colonne > F3_COLS) continue;
    const xlsx::Plage deplacee{{cible(plage.debut.ligne), plage.debut.colonne},
                               {cible(plage.fin.ligne), std::min(plage.fin.colonne, F3_COLS)}};
    // Clipping at column M can shrink a range to one cell, for example M1:O1 to M1, which needs no
    // merge.
    if (deplacee.debut != deplacee.fin) cible_feuille.fusionner(deplacee);
  }

  for (int c = 1; c <= F3_COLS; ++c) {
    const auto largeur = source.largeur_colonne(c);
    if (largeur && *largeur != 0.0) cible_feuille.definir_largeur_colonne(c, *largeur);
  }
  constexpr int COLONNE_MINI = 5;
  constexpr int COLONNE_MAXI = 6;
  // Both limit columns get the same width. This must follow the loop above, which gives column F
  // the template's own width.
  cible_feuille.definir_largeur_colonne(
      COLONNE_MAXI, cible_feuille.largeur_colonne(COLONNE_MINI).value_or(LARGEUR_LIMITE_DEFAUT));

  cible_feuille.copier_impression(source);
  xlsx::MiseEnPage page = source.mise_en_page();
  // The form is fitted to one page across; a height of 0 leaves the number of pages down free, as
  // the table's length varies.
  page.pages_en_largeur = 1;
  page.pages_en_hauteur = 0;
  cible_feuille.definir_mise_en_page(page);
  cible_feuille.definir_titres_impression(xlsx::TitresImpression{1, F3_LIGNES_TETE});
  // The print area stops one row short of the template's last row, once shifted.
  cible_feuille.definir_zone_impression(xlsx::Plage{{1, 1}, {cible(derniere - 1), F3_COLS}});
  cible_feuille.figer_volets({F3_DEBUT, 1});

  // These cells are in row 2, above the table, so their addresses need no shift.
  const std::pair<xlsx::Adresse, const std::string*> cases[] = {{{2, 1}, &meta.ref},
                                                                {{2, 7}, &meta.designation},
                                                                {{2, 11}, &meta.serie},
                                                                {{2, 12}, &meta.rapport}};
  for (const auto& [adresse, valeur] : cases) {
    if (valeur->empty()) continue;
    cible_feuille.ecrire(adresse, *valeur);
    cible_feuille.aligner(adresse, centre_enveloppe());
  }

  // The date cell belongs to the foot and moves with it: with 12 rows the shift is -17 and it
  // lands on row 19.
  const xlsx::Adresse cellule_date{cible(F3_LIGNE_DATE), COLONNE_DATE};
  cible_feuille.ecrire_date(cellule_date, date.value_or(xlsx::date_locale_du_jour()), FORMAT_DATE);
  cible_feuille.aligner(cellule_date, {"center", "center", false, 0});

  for (std::size_t k = 0; k < lignes.size(); ++k) {
    const LigneForm3& ligne = lignes[k];
    const int r = F3_DEBUT + static_cast<int>(k);
    // The position in this array is the column, A to F, and `formats` below follows the same
    // order. A change to one must be made in the other.
    const std::array<Saisie, COLONNES_VALEURS> valeurs = {ligne.num,
                                                          Saisie{ligne.zone},
                                                          Saisie{ligne.criticite},
                                                          tableurs::detail::gac_num(ligne.nominal),
                                                          tableurs::detail::gac_num(ligne.mini),
                                                          tableurs::detail::gac_num(ligne.maxi)};
    const std::array<std::string_view, COLONNES_VALEURS> formats = {
        "", "", "", ligne.formats.nominal, ligne.formats.limites, ligne.formats.limites};
    std::size_t lignes_de_texte = 1;
    for (int c = 1; c <= COLONNES_VALEURS; ++c) {
      const Saisie& valeur = valeurs[static_cast<std::size_t>(c - 1)];
      const xlsx::Adresse adresse{r, c};
      if (!est_vide(valeur)) {
        // The font comes from the style copied from the model row; texte_symboles needs its size
        // and weight to prepare the value.
        const xlsx::Police police = classeur.police(cible_feuille.style(adresse));
        cible_feuille.ecrire(
            adresse,
            texte_symboles(valeur, police.taille.value_or(TAILLE_POLICE_DEFAUT), police.gras));
        const std::string_view format = formats[static_cast<std::size_t>(c - 1)];
        if (prend_format(valeur, format)) cible_feuille.definir_format_nombre(adresse, format);
      }
      cible_feuille.aligner(adresse, centre_enveloppe());
      // Estimates how many characters fit on a line of this column. At the default width, 8 × 1.05
      // = 8.4, so a text of 20 characters takes ceil(20 / 8.4) = 3 lines and the row becomes 38.25
      // points high.
      const double largeur = cible_feuille.largeur_colonne(c).value_or(LARGEUR_COLONNE_DEFAUT) *
                             CARACTERES_PAR_LARGEUR;
      // The divisor is held at 1 or more, so a very narrow or zero width cannot blow up the count.
      // An empty value gives 0 lines, but the row keeps at least one.
      const auto lignes_valeur = static_cast<std::size_t>(
          std::ceil(static_cast<double>(longueur_affichee(valeur)) / std::max(1.0, largeur)));
      lignes_de_texte = std::max(lignes_de_texte, lignes_valeur);
    }
    cible_feuille.definir_hauteur_ligne(r, HAUTEUR_LIGNE * static_cast<double>(lignes_de_texte));
  }

  // The deletion comes before the renaming so that the final name is free even if the template's
  // sheet bears it.
  classeur.supprimer_feuille(source);
  classeur.renommer_feuille(cible_feuille, "Form3");
  classeur.definir_feuille_active(0);

  tableurs::detail::bandeau_logo(classeur, cible_feuille, logo);
  classeur.enregistrer(chemin);
}

}  // namespace dorvane
