/*
 * Builds the control report from top to bottom on the single sheet of a new workbook: title,
 * information block, table, conclusion and visa box. Each row's verdict text is reduced to a
 * category that colours the row's last three cells and feeds one of three counts, and the counts
 * then choose the conclusion. Cell formats go through a cache that returns workbook style numbers,
 * which the block writer applies. The logo band comes last, because it moves everything one row
 * lower and the row numbers used here hold only before that.
 */
#include "tableurs/rapport_controle.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "commun/utf8.hpp"
#include "tableurs/logo.hpp"
#include "tableurs/valeurs_cellules.hpp"

namespace dorvane {
namespace {

constexpr std::string_view ENCRE = "12233B";
constexpr std::string_view ACCENT = "D61F26";
constexpr std::string_view TRAIT = "C9D3DE";
constexpr std::string_view CORPS = "2B3B4E";
constexpr std::string_view GRIS = "6B7B8C";
constexpr std::string_view ZEBRE_PAIR = "FFFFFF";
constexpr std::string_view ZEBRE_IMPAIR = "FAFBFC";
constexpr std::string_view FOND_DETAIL = "EEF2F6";
constexpr std::string_view BLANC = "FFFFFF";
constexpr std::string_view POLICE = "Calibri";

// The row counts compare whole categories with ==, so these three must differ from one another in
// at least one field.
constexpr CategorieVerdict CONFORME{"CONFORME", "1E7B34", "E3F4E8"};
constexpr CategorieVerdict NON_CONFORME{"NON CONFORME", "B01515", "FBE4E4"};
constexpr CategorieVerdict A_MESURER{"À MESURER", "6B7B8C", "F2F4F7"};

// Sizes the width and heading tables below. The first eight columns are filled from values and the
// ninth, the verdict, is written apart.
constexpr int COLONNES = 9;  // A to I
constexpr int LIGNE_TITRE = 1;
constexpr int LIGNE_ACCENT = 2;
constexpr int LIGNE_INFOS = 4;
constexpr int LIGNE_ENTETES = 7;
constexpr int LIGNE_PREMIERE = 8;
constexpr int LIGNES_VISA = 3;
constexpr double HAUTEUR_TITRE = 34;
constexpr double HAUTEUR_ACCENT = 4;
constexpr double HAUTEUR_INFOS = 18;
constexpr double HAUTEUR_ENTETES = 24;
constexpr double HAUTEUR_LIGNE = 20;
constexpr double HAUTEUR_CONCLUSION = 26;
constexpr std::array<double, COLONNES> LARGEURS = {7, 8, 11, 13, 11, 11, 12, 10, 16};
constexpr std::array<std::string_view, COLONNES> ENTETES = {
    "N°", "Zone", "Criticité", "Nominal", "Mini", "Maxi", "Mesure", "Écart", "Verdict"};
constexpr std::string_view SEPARATEUR = "    •    ";
constexpr int FORMAT_A4 = 9;

struct Format {
  xlsx::Police police;
  std::string fond;
  bool bordure = false;
  xlsx::Alignement alignement;
  bool operator==(const Format&) const = default;
};

xlsx::Police police(double taille, bool gras, std::string_view couleur) {
  xlsx::Police p;
  p.nom = std::string(POLICE);
  p.taille = taille;
  p.gras = gras;
  p.couleur = std::string(couleur);
  return p;
}

const xlsx::Alignement CENTRE{"center", "center", true, 0};
const xlsx::Alignement CENTRE_SIMPLE{"center", "center", false, 0};
const xlsx::Alignement GAUCHE{"left", "center", false, 0};

// The report's few formats, each made once in the workbook.
class Styles {
 public:
  explicit Styles(xlsx::Classeur& classeur) : classeur_(classeur) {}
  // Looks for an equal format first, so a repeated one adds nothing to the workbook. A new one
  // starts from style 0 and each step derives a further style from the number returned by the step
  // before; the last number is the one remembered.
  int style(const Format& format) {
    for (const auto& [connu, numero] : connus_) {
      if (connu == format) return numero;
    }
    int s = classeur_.style_avec_police(0, format.police);
    s = classeur_.style_avec_remplissage(s, xlsx::Remplissage{format.fond});
    if (format.bordure) s = classeur_.style_avec_bordure(s, xlsx::bordure_fine(TRAIT));
    s = classeur_.style_avec_alignement(s, format.alignement);
    connus_.emplace_back(format, s);
    return s;
  }

 private:
  xlsx::Classeur& classeur_;
  std::vector<std::pair<Format, int>> connus_;
};

// Writes a block merged over `plage`, every cell of it in `style`.
void bloc(xlsx::Feuille& feuille, const xlsx::Plage& plage, const xlsx::Valeur& valeur, int style) {
  // The style goes on every cell, not just the first, so that borders and fill cover the whole
  // merged block. The value goes in the top-left cell only, and a one-cell block is not merged.
  for (int r = plage.debut.ligne; r <= plage.fin.ligne; ++r) {
    for (int c = plage.debut.colonne; c <= plage.fin.colonne; ++c)
      feuille.definir_style({r, c}, style);
  }
  feuille.ecrire(plage.debut, valeur);
  if (plage.debut != plage.fin) feuille.fusionner(plage);
}

xlsx::Plage ligne_de(int r, int c0, int c1) { return {{r, c0}, {r, c1}}; }

std::string date_du_jour() {
  const xlsx::Date d = xlsx::date_locale_du_jour();
  std::array<char, 16> tampon{};
  std::snprintf(tampon.data(), tampon.size(), "%02d/%02d/%04d", d.jour, d.mois, d.annee);
  return tampon.data();
}

}  // namespace

CategorieVerdict categorie_verdict(std::string_view verdict) {
  // "conf" is tested at the start of the text, so "NON CONFORME" does not match it and falls to
  // the "non" test, while an empty text ends as not measured. The prefixes are plain ASCII, so
  // folding byte by byte is enough; the cast to unsigned char is needed because std::tolower is
  // undefined for negative values, which accented UTF-8 bytes can give.
  std::string texte = sans_espaces_autour(verdict);
  for (char& c : texte) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (texte.starts_with("conf")) return CONFORME;
  if (texte.starts_with("non")) return NON_CONFORME;
  return A_MESURER;
}

void write_control_report(const std::vector<LigneControle>& rows,
                          const std::filesystem::path& chemin, const EnteteControle& meta,
                          const std::optional<std::filesystem::path>& logo) {
  xlsx::Classeur classeur = xlsx::Classeur::nouveau("Contrôle");
  xlsx::Feuille feuille = classeur.feuille(std::size_t{0});
  feuille.afficher_quadrillage(false);
  Styles styles(classeur);

  bloc(feuille, ligne_de(LIGNE_TITRE, 1, COLONNES), std::string("RAPPORT DE CONTRÔLE DIMENSIONNEL"),
       styles.style(
           {police(16, true, BLANC), std::string(ENCRE), false, {"left", "center", false, 1}}));
  feuille.definir_hauteur_ligne(LIGNE_TITRE, HAUTEUR_TITRE);
  bloc(feuille, ligne_de(LIGNE_ACCENT, 1, COLONNES), std::monostate{},
       styles.style({police(11, false, ENCRE), std::string(ACCENT), false, {}}));
  feuille.definir_hauteur_ligne(LIGNE_ACCENT, HAUTEUR_ACCENT);

  const int style_etiquette = styles.style({police(8, true, GRIS), "", false, GAUCHE});
  const int style_info = styles.style({police(11, true, ENCRE), "", false, GAUCHE});
  // Kept in a local variable because the table below stores pointers to its texts, and this one
  // must live until the loop has written it.
  const std::string date = meta.date.value_or(date_du_jour());
  const struct {
    std::string_view etiquette;
    const std::string* valeur;
    int ligne;
    int debut;  // first column of the label; the value follows it
    int fin;    // last column of the value
  } infos[] = {{"Plan", &meta.plan, LIGNE_INFOS, 1, 4},
               {"Pièce / N° série", &meta.piece, LIGNE_INFOS + 1, 1, 4},
               {"Opérateur", &meta.operateur, LIGNE_INFOS, 5, 9},
               {"Date", &date, LIGNE_INFOS + 1, 5, 9}};
  // The label takes two columns and the value the rest: columns 1-2 and 3-4 on the left, 5-6 and
  // 7-9 on the right.
  for (const auto& info : infos) {
    bloc(feuille, ligne_de(info.ligne, info.debut, info.debut + 1), majuscules(info.etiquette),
         style_etiquette);
    bloc(feuille, ligne_de(info.ligne, info.debut + 2, info.fin), *info.valeur, style_info);
  }
  feuille.definir_hauteur_ligne(LIGNE_INFOS, HAUTEUR_INFOS);
  feuille.definir_hauteur_ligne(LIGNE_INFOS + 1, HAUTEUR_INFOS);

  const int style_entete = styles.style({police(9, true, BLANC), std::string(ENCRE), true, CENTRE});
  for (int c = 1; c <= COLONNES; ++c) {
    bloc(feuille, ligne_de(LIGNE_ENTETES, c, c),
         majuscules(ENTETES[static_cast<std::size_t>(c - 1)]), style_entete);
  }
  feuille.definir_hauteur_ligne(LIGNE_ENTETES, HAUTEUR_ENTETES);

  int n_ok = 0;
  int n_ko = 0;
  int n_vide = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LigneControle& ligne = rows[i];
    const int r = LIGNE_PREMIERE + static_cast<int>(i);
    const std::string zebre(i % 2 == 0 ? ZEBRE_PAIR : ZEBRE_IMPAIR);
    const CategorieVerdict categorie = categorie_verdict(ligne.verdict);
    if (categorie == CONFORME) {
      ++n_ok;
    } else if (categorie == NON_CONFORME) {
      ++n_ko;
    } else {
      ++n_vide;
    }
    // This array and the next run in column order and are read with the same index c - 1, so a new
    // column must be added at the same place in both, and in the headings and widths. An empty
    // format stands for columns that ask for none.
    const std::array<std::string_view, COLONNES - 1> formats_nombre = {
        "", "", "", ligne.formats.nominal, ligne.formats.limites, ligne.formats.limites,
        ligne.format_mesure, ligne.format_ecart};
    const std::array<const Saisie*, COLONNES - 1> valeurs = {
        &ligne.num,  &ligne.zone, &ligne.criticite, &ligne.nominal,
        &ligne.mini, &ligne.maxi, &ligne.mesure,    &ligne.ecart};
    for (int c = 1; c < COLONNES; ++c) {
      Format format{police(10, false, CORPS), zebre, true, CENTRE};
      if (c == 1) format.police = police(11, true, ACCENT);
      // Measurement and deviation take the verdict's colours, which replace the striped background
      // and the body font set just above.
      if (c >= 7)
        format = {police(11, true, categorie.police), std::string(categorie.fond), true, CENTRE};
      const Saisie& valeur = *valeurs[static_cast<std::size_t>(c - 1)];
      const auto* texte = std::get_if<std::string>(&valeur);
      // An empty text is replaced by a default Saisie, so that the cell does not receive an empty
      // string.
      const Saisie ecrite = texte != nullptr && texte->empty() ? Saisie{} : valeur;
      // The symbols' font needs the size and weight of the cell's own font to match the text
      // around them. The size can be dereferenced because police() always sets it.
      bloc(feuille, ligne_de(r, c, c),
           texte_symboles(ecrite, *format.police.taille, format.police.gras), styles.style(format));
      const std::string_view format_nombre = formats_nombre[static_cast<std::size_t>(c - 1)];
      // Must follow the call to bloc, which sets the cell's style: a number format is part of the
      // style and would be replaced if it were set first.
      if (prend_format(ecrite, format_nombre))
        feuille.definir_format_nombre({r, c}, format_nombre);
    }
    bloc(feuille, ligne_de(r, COLONNES, COLONNES), std::string(categorie.texte),
         styles.style(
             {police(9, true, categorie.police), std::string(categorie.fond), true, CENTRE}));
    feuille.definir_hauteur_ligne(r, HAUTEUR_LIGNE);
  }

  const int total = static_cast<int>(rows.size());
  // One blank row separates the table from the conclusion. With 5 characteristics the table fills
  // rows 8 to 12, the conclusion is on row 14, the visa label on row 16 and its box on rows 17 to
  // 19.
  const int conclusion = LIGNE_PREMIERE + total + 1;
  // One non-conforming row outweighs any number of unmeasured ones: 8 conforming, 1 non-conforming
  // and 1 unmeasured give "PIÈCE NON CONFORME". std::pair stores each literal as a const char*, so
  // the three branches have one type despite texts of different lengths.
  const auto [texte_conclusion, couleurs] = n_ko > 0 ? std::pair{"PIÈCE NON CONFORME", NON_CONFORME}
                                            : n_vide > 0
                                                ? std::pair{"CONTRÔLE INCOMPLET", A_MESURER}
                                                : std::pair{"PIÈCE CONFORME", CONFORME};
  bloc(feuille, ligne_de(conclusion, 1, 3), std::string(texte_conclusion),
       styles.style(
           {police(12, true, couleurs.police), std::string(couleurs.fond), true, CENTRE_SIMPLE}));
  std::string detail = std::to_string(total) + " caractéristique(s)" + std::string(SEPARATEUR) +
                       std::to_string(n_ok) + " conforme(s)" + std::string(SEPARATEUR) +
                       std::to_string(n_ko) + " non conforme(s)";
  if (n_vide > 0) detail += std::string(SEPARATEUR) + std::to_string(n_vide) + " non mesurée(s)";
  bloc(feuille, ligne_de(conclusion, 4, COLONNES), detail,
       styles.style({police(10, true, ENCRE), std::string(FOND_DETAIL), true, CENTRE}));
  feuille.definir_hauteur_ligne(conclusion, HAUTEUR_CONCLUSION);

  const int visa = conclusion + 2;
  bloc(feuille, ligne_de(visa, 1, 1), std::string("VISA CONTRÔLEUR"),
       styles.style({police(8, true, GRIS), "", false, {}}));
  bloc(feuille, {{visa + 1, 1}, {visa + LIGNES_VISA, 3}}, std::monostate{},
       styles.style({police(11, false, ENCRE), "", true, {}}));

  for (int c = 1; c <= COLONNES; ++c) {
    feuille.definir_largeur_colonne(c, LARGEURS[static_cast<std::size_t>(c - 1)]);
  }
  // Rows 1 to 7, down to the headings, stay visible while scrolling; no column is frozen.
  feuille.figer_volets({LIGNE_PREMIERE, 1});
  xlsx::MiseEnPage page;
  page.orientation = "portrait";
  page.format_papier = FORMAT_A4;
  page.pages_en_largeur = 1;
  // Zero leaves the number of pages in height free, so a long table runs over several pages while
  // its width still fits on one.
  page.pages_en_hauteur = 0;
  page.ajuster_a_la_page = true;
  feuille.definir_mise_en_page(page);
  feuille.definir_titres_impression(xlsx::TitresImpression{LIGNE_ENTETES, LIGNE_ENTETES});
  feuille.definir_zone_impression(xlsx::Plage{{1, 1}, {visa + LIGNES_VISA, COLONNES}});

  // With a logo, `feuille` is deleted and replaced here, so it must not be used after this call;
  // saving goes through the workbook.
  tableurs::detail::bandeau_logo(classeur, feuille, logo);
  classeur.enregistrer(chemin);
}

}  // namespace dorvane
