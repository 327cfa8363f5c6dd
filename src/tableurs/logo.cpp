/*
 * Measures cells in pixels, fits a picture into a block of cells, and rebuilds a finished sheet
 * one row lower to make room for a logo band. A picture file is read whole, decoded and held as
 * PNG bytes before it is placed; when one of these steps fails, no picture is added. The band is
 * built on a second sheet, which receives the logo through the same fitting code and then takes
 * over the title and position of the first, which is deleted.
 */
#include "tableurs/logo.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "imagerie/decodage.hpp"
#include "imagerie/png.hpp"

namespace dorvane {
namespace {

constexpr double LARGEUR_COLONNE_DEFAUT = 8.43;  // characters
constexpr double HAUTEUR_LIGNE_DEFAUT = 15.0;    // points
constexpr int MARGE_BANDEAU = 4;                 // pixels

// Python's floor division, which the offsets are defined with.
int division_entiere(int a, int b) {
  // C++ division truncates toward zero, so one is taken off when there is a remainder and the
  // signs differ: -3 / 2 gives -1, and -2 is returned.
  const int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::optional<std::string> lire_octets(const std::filesystem::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return std::nullopt;
  std::string octets((std::istreambuf_iterator<char>(flux)), std::istreambuf_iterator<char>());
  if (flux.bad()) return std::nullopt;
  return octets;
}

// A logo ready for a workbook: PNG bytes and the picture's size in pixels.
struct LogoPng {
  std::string octets;
  int largeur = 0;
  int hauteur = 0;
};

// The picture is decoded in full, so that a damaged file never reaches a
// workbook; a PNG keeps its own bytes, other formats are re-encoded as PNG.
std::optional<LogoPng> png_du_logo(const std::string& octets) {
  const auto image = decoder_image(octets);
  if (!image) return std::nullopt;
  LogoPng logo{{}, image->largeur, image->hauteur};
  if (octets.starts_with("\x89PNG\r\n\x1a\n")) {
    logo.octets = octets;
  } else {
    const std::vector<std::uint8_t> png = encoder_png(*image);
    logo.octets.assign(png.begin(), png.end());
  }
  return logo;
}

}  // namespace

namespace tableurs::detail {

int largeur_px(const xlsx::Feuille& feuille, std::string_view lettre) {
  const auto colonne = xlsx::numero_colonne(lettre);
  const double largeur = colonne
                             ? feuille.largeur_colonne(*colonne).value_or(LARGEUR_COLONNE_DEFAUT)
                             : LARGEUR_COLONNE_DEFAUT;
  // The cast drops the fraction: the default 8.43 gives 64.01, hence 64 pixels.
  return static_cast<int>(largeur * 7 + 5);
}

int hauteur_px(const xlsx::Feuille& feuille, int ligne) {
  const double hauteur = feuille.hauteur_ligne(ligne).value_or(HAUTEUR_LIGNE_DEFAUT);
  // 15 points give 20 pixels, and 52 points give 69.33, cut to 69.
  return static_cast<int>(hauteur * 96 / 72);
}

void poser_logo_zone(xlsx::Feuille& feuille, const std::filesystem::path& logo,
                     std::string_view zone, int marge, bool centrer) {
  std::error_code erreur;
  if (logo.empty() || !std::filesystem::is_regular_file(logo, erreur)) return;
  const auto octets = lire_octets(logo);
  if (!octets) return;
  const auto png = png_du_logo(*octets);
  if (!png) return;
  const auto bloc = xlsx::lire_plage(zone);
  if (!bloc) return;

  int largeur_bloc = 0;
  for (int c = bloc->debut.colonne; c <= bloc->fin.colonne; ++c) {
    largeur_bloc += largeur_px(feuille, xlsx::lettre_colonne(c));
  }
  int hauteur_bloc = 0;
  for (int r = bloc->debut.ligne; r <= bloc->fin.ligne; ++r) hauteur_bloc += hauteur_px(feuille, r);

  // The tighter direction sets one scale for both, which keeps the proportions. In a block of 738
  // by 69 pixels with a margin of 4, a picture of 244 by 122 gets min(730 / 244, 61 / 122, 1.0) =
  // 0.5 and is placed at 122 by 61.
  const double echelle =
      std::min({static_cast<double>(largeur_bloc - 2 * marge) / png->largeur,
                static_cast<double>(hauteur_bloc - 2 * marge) / png->hauteur, 1.0});
  // A block smaller than its two margins makes the scale zero or negative; at least one pixel is
  // kept in each direction.
  const int w = std::max(1, static_cast<int>(png->largeur * echelle));
  const int h = std::max(1, static_cast<int>(png->hauteur * echelle));
  int dx = centrer ? division_entiere(largeur_bloc - w, 2) : marge;
  int dy = division_entiere(hauteur_bloc - h, 2);

  xlsx::Adresse ancre = bloc->debut;
  // Turns the offset from the block's edge into a cell and an offset within it: with columns of 64
  // pixels, 150 moves two columns on and leaves 22. The last column is never passed, so the anchor
  // stays inside the block even when the offset is too large.
  while (ancre.colonne != bloc->fin.colonne) {
    const int px = largeur_px(feuille, xlsx::lettre_colonne(ancre.colonne));
    if (dx < px) break;
    dx -= px;
    ++ancre.colonne;
  }
  while (ancre.ligne != bloc->fin.ligne) {
    const int px = hauteur_px(feuille, ancre.ligne);
    if (dy < px) break;
    dy -= px;
    ++ancre.ligne;
  }
  feuille.ajouter_image(png->octets,
                        xlsx::AncreImage{ancre, xlsx::emu_de_pixels(dx), xlsx::emu_de_pixels(dy),
                                         xlsx::emu_de_pixels(w), xlsx::emu_de_pixels(h)});
}

xlsx::Feuille bandeau_logo(xlsx::Classeur& classeur, xlsx::Feuille feuille,
                           const std::optional<std::filesystem::path>& logo, double hauteur_pt) {
  std::error_code erreur;
  if (!logo || logo->empty() || !std::filesystem::exists(*logo, erreur)) return feuille;

  const std::string titre = feuille.nom();
  // The old sheet still holds the title and a workbook cannot have two sheets of one name, so a
  // temporary name serves until the swap.
  xlsx::Feuille nouvelle = classeur.ajouter_feuille(titre + "_");
  const int lignes = feuille.derniere_ligne();
  const int colonnes = feuille.derniere_colonne();

  // Cells covered by a merged range, other than its top-left one, carry no value.
  const std::vector<xlsx::Plage> fusions = feuille.fusions();
  // One flag per cell, row after row: with 5 columns, row 2 column 3 is at index 7. The loops
  // below clip merges to the used range, which keeps the index inside the vector.
  std::vector<char> couverte(static_cast<std::size_t>(lignes) * static_cast<std::size_t>(colonnes),
                             0);
  for (const xlsx::Plage& plage : fusions) {
    for (int r = plage.debut.ligne; r <= std::min(plage.fin.ligne, lignes); ++r) {
      for (int c = plage.debut.colonne; c <= std::min(plage.fin.colonne, colonnes); ++c) {
        if (r != plage.debut.ligne || c != plage.debut.colonne) {
          couverte[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(colonnes) +
                   static_cast<std::size_t>(c - 1)] = 1;
        }
      }
    }
  }
  for (int r = 1; r <= lignes; ++r) {
    for (int c = 1; c <= colonnes; ++c) {
      const bool valeur =
          couverte[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(colonnes) +
                   static_cast<std::size_t>(c - 1)] == 0;
      nouvelle.copier_cellule(feuille, {r, c}, {r + 1, c}, valeur);
    }
  }
  for (const xlsx::Plage& plage : fusions) {
    nouvelle.fusionner(
        {{plage.debut.ligne + 1, plage.debut.colonne}, {plage.fin.ligne + 1, plage.fin.colonne}});
  }
  for (int r = 1; r <= lignes; ++r) {
    if (const auto hauteur = feuille.hauteur_ligne(r))
      nouvelle.definir_hauteur_ligne(r + 1, *hauteur);
  }
  for (int c = 1; c <= colonnes; ++c) {
    if (const auto largeur = feuille.largeur_colonne(c))
      nouvelle.definir_largeur_colonne(c, *largeur);
  }

  nouvelle.copier_impression(feuille);
  if (const auto volets = feuille.volets_figes()) {
    nouvelle.figer_volets({volets->ligne + 1, volets->colonne});
  }
  if (const auto titres = feuille.titres_impression()) {
    nouvelle.definir_titres_impression(
        xlsx::TitresImpression{titres->premiere_ligne + 1, titres->derniere_ligne + 1});
  }
  const int derniere_colonne = std::max(1, colonnes);
  nouvelle.definir_zone_impression(xlsx::Plage{{1, 1}, {lignes + 1, derniere_colonne}});

  // The height must be set before the logo is placed, because the fitting reads it back from the
  // sheet.
  nouvelle.definir_hauteur_ligne(1, hauteur_pt);
  poser_logo_zone(nouvelle, *logo, "A1:" + xlsx::lettre_colonne(derniere_colonne) + "1",
                  MARGE_BANDEAU, false);

  // The position is read while the old sheet still exists, and the deletion frees the title before
  // the new sheet takes it. Handles to the old sheet must not be used afterwards.
  const std::size_t position = classeur.position(feuille);
  classeur.supprimer_feuille(feuille);
  classeur.renommer_feuille(nouvelle, titre);
  classeur.deplacer_feuille(nouvelle, position);
  classeur.definir_feuille_active(position);
  return nouvelle;
}
}  // namespace tableurs::detail
}  // namespace dorvane
