/*
 * Supplies the shared steps of writing workbooks: turning input values into plain or rich cell
 * values, measuring cells in pixels, fitting a logo into a block of cells, and rebuilding a sheet
 * one row lower under a logo band. The band reuses the general logo placement on its new first
 * row, so column widths and that row's height must be set beforehand. The header repair stands
 * apart and works on a saved file: it loads the whole archive into memory, edits the worksheet XML
 * and swaps in a rewritten copy. Unusable pictures are passed over silently, while archive
 * failures throw std::runtime_error.
 */
#include "tableurs/aides.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "commun/utf8.hpp"
#include "imagerie/decodage.hpp"
#include "imagerie/png.hpp"

namespace dorvane {
namespace {

constexpr char32_t SIGNE_DIAMETRE = U'\u2300';
constexpr double LARGEUR_COLONNE_DEFAUT = 8.43;  // characters
constexpr double HAUTEUR_LIGNE_DEFAUT = 15.0;    // points
constexpr int MARGE_BANDEAU = 4;                 // pixels

// Python's floor division, which the offsets are defined with.
int division_entiere(int a, int b) {
  // C++ division truncates toward zero, so an inexact quotient of operands with opposite signs is
  // lowered by one: -5 over 2 gives -3, not -2.
  const int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::optional<double> lire_reel(std::string_view s) {
  // from_chars accepts a leading minus but no plus, so one plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  double x = 0;
  const auto [fin, erreur] = std::from_chars(s.data(), s.data() + s.size(), x);
  // The reading must use up the whole text: "12.5 H7" stops after 12.5 and is refused.
  if (erreur != std::errc{} || fin != s.data() + s.size()) return std::nullopt;
  return x;
}

std::optional<std::int64_t> lire_entier(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  std::int64_t n = 0;
  const auto [fin, erreur] = std::from_chars(s.data(), s.data() + s.size(), n);
  // A number beyond 64 bits sets `erreur` and is refused, not wrapped or cut.
  if (erreur != std::errc{} || fin != s.data() + s.size()) return std::nullopt;
  return n;
}

std::optional<std::string> lire_octets(const std::filesystem::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return std::nullopt;
  std::string octets((std::istreambuf_iterator<char>(flux)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is normal here; only bad() signals a real read error.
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
  // The eight signature bytes decide, not the file's extension.
  if (octets.starts_with("\x89PNG\r\n\x1a\n")) {
    logo.octets = octets;
  } else {
    const std::vector<std::uint8_t> png = encoder_png(*image);
    logo.octets.assign(png.begin(), png.end());
  }
  return logo;
}

// ---- libzip handles

struct FermerZip {
  // zip_discard closes without writing, so an early return or an exception drops pending changes.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, FermerZip>;

struct FermerFichierZip {
  void operator()(zip_file_t* fichier) const { zip_fclose(fichier); }
};

// One archive entry held in memory, with what is needed to write it back under the same name, date
// and compression method.
struct Membre {
  std::string nom;
  std::string octets;
  time_t date = 0;
  std::int32_t compression = ZIP_CM_DEFLATE;
};

std::vector<Membre> lire_archive(const std::filesystem::path& chemin) {
  int code = 0;
  Archive archive(zip_open(chemin.c_str(), ZIP_RDONLY, &code));
  if (!archive) throw std::runtime_error("Classeur illisible : " + chemin.string());
  std::vector<Membre> membres;
  const zip_int64_t total = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < total; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t infos;
    zip_stat_init(&infos);
    if (zip_stat_index(archive.get(), index, 0, &infos) != 0) {
      throw std::runtime_error("Classeur illisible : " + chemin.string());
    }
    Membre membre;
    membre.nom = infos.name;
    membre.date = infos.mtime;
    membre.compression = static_cast<std::int32_t>(infos.comp_method);
    std::unique_ptr<zip_file_t, FermerFichierZip> fichier(zip_fopen_index(archive.get(), index, 0));
    if (!fichier) throw std::runtime_error("Classeur illisible : " + chemin.string());
    membre.octets.resize(static_cast<std::size_t>(infos.size));
    // zip_fread delivers decompressed bytes and infos.size is the decompressed size, so a shorter
    // count means a damaged or truncated entry.
    if (infos.size > 0 && zip_fread(fichier.get(), membre.octets.data(), infos.size) !=
                              static_cast<zip_int64_t>(infos.size)) {
      throw std::runtime_error("Classeur illisible : " + chemin.string());
    }
    membres.push_back(std::move(membre));
  }
  return membres;
}

void ecrire_archive(const std::filesystem::path& chemin, const std::vector<Membre>& membres) {
  std::filesystem::path provisoire = chemin;
  // The copy is written beside the target, which keeps the final rename within one folder and
  // leaves the original untouched until then.
  provisoire += ".reparation";
  int code = 0;
  Archive archive(zip_open(provisoire.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) throw std::runtime_error("Écriture impossible : " + chemin.string());
  // Removes the temporary file, then throws; the archive handle, if still owned, is discarded as
  // the stack unwinds.
  const auto echec = [&] {
    std::error_code ignore;
    std::filesystem::remove(provisoire, ignore);
    throw std::runtime_error("Écriture impossible : " + chemin.string());
  };
  for (const Membre& membre : membres) {
    zip_int64_t index = -1;
    // A name ending in "/" is a folder entry: it has no data, so no source and no compression
    // method.
    if (!membre.nom.empty() && membre.nom.back() == '/') {
      index = zip_dir_add(archive.get(), membre.nom.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 leaves the buffer owned by `membres`. libzip reads it only during zip_close,
      // so the members must stay alive and unchanged until then.
      zip_source_t* source =
          zip_source_buffer(archive.get(), membre.octets.data(), membre.octets.size(), 0);
      if (!source) echec();
      index = zip_file_add(archive.get(), membre.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
      // zip_file_add takes over the source only on success; after a failure it must be freed here.
      if (index < 0) {
        zip_source_free(source);
        echec();
      }
      if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                   membre.compression, 0) != 0) {
        echec();
      }
    }
    // Without an explicit date a new entry would be stamped with the current time.
    if (index < 0 ||
        zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), membre.date, 0) != 0) {
      echec();
    }
  }
  // zip_close writes the file; the handle is released by it on success only.
  if (zip_close(archive.get()) != 0) echec();
  // Lets go of the pointer without running the deleter, which would discard a handle that
  // zip_close has already freed.
  static_cast<void>(archive.release());
  std::error_code erreur;
  std::filesystem::rename(provisoire, chemin, erreur);
  if (erreur) echec();
}

constexpr std::string_view ECHAPPEMENT_LF = "_x000a_";
// The tags are left without their closing ">", so that elements carrying attributes match as well.
constexpr std::string_view BALISES_ENTETE[] = {"<oddHeader", "<evenHeader", "<firstHeader",
                                               "<oddFooter", "<evenFooter", "<firstFooter"};

// Replaces the escapes inside each header or footer element's text, from its
// opening tag up to the next "<".
bool reparer_entetes(std::string& xml) {
  bool change = false;
  for (std::string_view balise : BALISES_ENTETE) {
    std::size_t debut = xml.find(balise);
    while (debut != std::string::npos) {
      // The next "<" opens the closing tag and so bounds the text; escapes beyond it belong to
      // other elements and are left alone.
      std::size_t fin = xml.find('<', debut + 1);
      if (fin == std::string::npos) fin = xml.size();
      std::size_t p = xml.find(ECHAPPEMENT_LF, debut);
      while (p != std::string::npos && p + ECHAPPEMENT_LF.size() <= fin) {
        xml.replace(p, ECHAPPEMENT_LF.size(), "\n");
        // Seven characters become one, so the end of the text moves six to the left: 40 becomes
        // 34. With a stale bound, the loop could change text past the element.
        fin -= ECHAPPEMENT_LF.size() - 1;
        change = true;
        p = xml.find(ECHAPPEMENT_LF, p + 1);
      }
      debut = xml.find(balise, fin);
    }
  }
  return change;
}

}  // namespace

xlsx::Valeur valeur_cellule(const Saisie& valeur) {
  return std::visit([](const auto& v) -> xlsx::Valeur { return v; }, valeur);
}

xlsx::Valeur texte_symboles(const Saisie& valeur, double taille, bool gras) {
  const auto* texte = std::get_if<std::string>(&valeur);
  if (texte == nullptr) return valeur_cellule(valeur);
  // Symbols take several bytes in UTF-8, so the text is cut by code point and each run is encoded
  // again afterwards.
  const std::u32string points = decoder_utf8(*texte);
  // A text without symbols stays a plain string instead of a rich text with a single run.
  if (std::none_of(points.begin(), points.end(), detail::est_symbole_police)) return *texte;
  xlsx::Police police;
  police.nom = std::string(POLICE_SYMBOLES);
  police.taille = taille;
  police.gras = gras;
  xlsx::TexteRiche riche;
  std::size_t debut = 0;
  while (debut < points.size()) {
    const bool symbole = detail::est_symbole_police(points[debut]);
    // A run grows while characters stay of the same kind: "A⌖⌀B" gives "A", "⌖⌀" and "B". Starting
    // one past `debut` guarantees that each pass moves forward.
    std::size_t fin = debut + 1;
    while (fin < points.size() && detail::est_symbole_police(points[fin]) == symbole) ++fin;
    xlsx::Fragment fragment;
    fragment.texte = encoder_utf8(std::u32string_view(points).substr(debut, fin - debut));
    if (symbole) fragment.police = police;
    riche.push_back(std::move(fragment));
    debut = fin;
  }
  return riche;
}

namespace detail {

std::string texte_usuel(const Saisie& valeur) {
  if (const auto* texte = std::get_if<std::string>(&valeur)) return *texte;
  if (const auto* n = std::get_if<std::int64_t>(&valeur)) return std::to_string(*n);
  if (const auto* x = std::get_if<double>(&valeur)) {
    std::array<char, 64> tampon{};
    const auto fin = std::to_chars(tampon.data(), tampon.data() + tampon.size(), *x).ptr;
    std::string texte(tampon.data(), fin);
    // The shortest form of 12.0 is "12", which gets ".0" to show it is a real. Forms with an
    // exponent such as "1e+20", infinities and NaN are left as they are.
    if (std::isfinite(*x) && texte.find_first_of(".e") == std::string::npos) texte += ".0";
    return texte;
  }
  return {};
}

bool est_symbole_police(char32_t point) {
  return point == SIGNE_DIAMETRE || SYMBOLES_GEOMETRIQUES.find(point) != std::u32string_view::npos;
}

Saisie gac_num(const Saisie& valeur) {
  const auto* texte = std::get_if<std::string>(&valeur);
  if (texte == nullptr) return valeur;
  const std::string nettoye = sans_espaces_autour(*texte);
  // Commas are changed only in this working copy, so that a text refused as a number comes back
  // with its own.
  std::string s = nettoye;
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return std::monostate{};
  // The point chooses the type: "12,50" becomes the real 12.5 and "12" the integer 12. "1,2,3" is
  // read as "1.2.3", fails at the second point and falls through to the text.
  if (s.find('.') != std::string::npos) {
    if (const auto reel = lire_reel(s); reel && std::isfinite(*reel)) return *reel;
  } else if (const auto entier = lire_entier(s)) {
    return *entier;
  }
  return nettoye;
}

int largeur_px(const xlsx::Feuille& feuille, std::string_view lettre) {
  const auto colonne = xlsx::numero_colonne(lettre);
  const double largeur = colonne
                             ? feuille.largeur_colonne(*colonne).value_or(LARGEUR_COLONNE_DEFAUT)
                             : LARGEUR_COLONNE_DEFAUT;
  // The default width gives 8.43 x 7 + 5 = 64.01, cut to 64 pixels.
  return static_cast<int>(largeur * 7 + 5);
}

int hauteur_px(const xlsx::Feuille& feuille, int ligne) {
  const double hauteur = feuille.hauteur_ligne(ligne).value_or(HAUTEUR_LIGNE_DEFAUT);
  // Points are 1/72 inch and pixels 1/96 inch, so the default 15 points make 20 pixels.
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

  // Adds up the same truncated pixel sizes that the anchor walk below subtracts, so both agree on
  // where each cell begins.
  int largeur_bloc = 0;
  for (int c = bloc->debut.colonne; c <= bloc->fin.colonne; ++c) {
    largeur_bloc += largeur_px(feuille, xlsx::lettre_colonne(c));
  }
  int hauteur_bloc = 0;
  for (int r = bloc->debut.ligne; r <= bloc->fin.ligne; ++r) hauteur_bloc += hauteur_px(feuille, r);

  // The tighter side sets the scale, capped at 1. A 400 x 100 picture in a 212 x 112 block with
  // margin 6 gets min(200/400, 100/100, 1) = 0.5, hence 200 x 50 pixels, and centring gives dx = 6
  // and dy = 31.
  const double echelle =
      std::min({static_cast<double>(largeur_bloc - 2 * marge) / png->largeur,
                static_cast<double>(hauteur_bloc - 2 * marge) / png->hauteur, 1.0});
  // Truncation could bring a very thin picture to zero, and margins wider than the block give a
  // negative scale; one pixel is the floor.
  const int w = std::max(1, static_cast<int>(png->largeur * echelle));
  const int h = std::max(1, static_cast<int>(png->hauteur * echelle));
  int dx = centrer ? division_entiere(largeur_bloc - w, 2) : marge;
  int dy = division_entiere(hauteur_bloc - h, 2);

  // Turns the offset from the block's corner into a cell and a remainder: dx = 150 over 64-pixel
  // columns passes two of them and leaves 22 in the third. Stopping at the block's last column or
  // row keeps the anchor inside the block.
  xlsx::Adresse ancre = bloc->debut;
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
  // The old sheet still holds its title, and two sheets of a workbook cannot share one, so the new
  // sheet starts under a temporary name.
  xlsx::Feuille nouvelle = classeur.ajouter_feuille(titre + "_");
  const int lignes = feuille.derniere_ligne();
  const int colonnes = feuille.derniere_colonne();

  // Cells covered by a merged range, other than its top-left one, carry no value.
  const std::vector<xlsx::Plage> fusions = feuille.fusions();
  // One flag per cell, stored row by row: with 5 columns, row 2 column 3 is at index 1 x 5 + 2 =
  // 7.
  std::vector<char> couverte(static_cast<std::size_t>(lignes) * static_cast<std::size_t>(colonnes),
                             0);
  for (const xlsx::Plage& plage : fusions) {
    // A merged range may reach past the used range; without the two bounds the flags would be
    // written outside the vector.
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
      // Covered cells are still copied, but with `valeur` false, since their formats, such as
      // borders, matter even without a value.
      nouvelle.copier_cellule(feuille, {r, c}, {r + 1, c}, valeur);
    }
  }
  for (const xlsx::Plage& plage : fusions) {
    nouvelle.fusionner(
        {{plage.debut.ligne + 1, plage.debut.colonne}, {plage.fin.ligne + 1, plage.fin.colonne}});
  }
  for (int r = 1; r <= lignes; ++r) {
    // Only heights set explicitly are carried over; the other rows keep the default.
    if (const auto hauteur = feuille.hauteur_ligne(r))
      nouvelle.definir_hauteur_ligne(r + 1, *hauteur);
  }
  for (int c = 1; c <= colonnes; ++c) {
    if (const auto largeur = feuille.largeur_colonne(c))
      nouvelle.definir_largeur_colonne(c, *largeur);
  }

  nouvelle.copier_impression(feuille);
  if (const auto volets = feuille.volets_figes()) {
    // A split at row 5 moves to row 6, so it stays against the same content.
    nouvelle.figer_volets({volets->ligne + 1, volets->colonne});
  }
  if (const auto titres = feuille.titres_impression()) {
    nouvelle.definir_titres_impression(
        xlsx::TitresImpression{titres->premiere_ligne + 1, titres->derniere_ligne + 1});
  }
  // A sheet without used columns would give no valid column letter; it is treated as one column
  // wide.
  const int derniere_colonne = std::max(1, colonnes);
  nouvelle.definir_zone_impression(xlsx::Plage{{1, 1}, {lignes + 1, derniere_colonne}});

  // Must precede the logo placement, which scales to this height: 52 points make 69 pixels,
  // leaving 61 between the two 4-pixel margins.
  nouvelle.definir_hauteur_ligne(1, hauteur_pt);
  poser_logo_zone(nouvelle, *logo, "A1:" + xlsx::lettre_colonne(derniere_colonne) + "1",
                  MARGE_BANDEAU, false);

  // The order matters: the position is read while the old sheet still exists, and its removal
  // frees the title that the new sheet then takes.
  const std::size_t position = classeur.position(feuille);
  classeur.supprimer_feuille(feuille);
  classeur.renommer_feuille(nouvelle, titre);
  classeur.deplacer_feuille(nouvelle, position);
  classeur.definir_feuille_active(position);
  return nouvelle;
}

void entete_impression_brut(const std::filesystem::path& chemin) {
  std::vector<Membre> membres = lire_archive(chemin);
  bool change = false;
  for (Membre& membre : membres) {
    if (membre.nom.starts_with("xl/worksheets/sheet") &&
        membre.octets.find(ECHAPPEMENT_LF) != std::string::npos) {
      // The repair stands first in the "or": the other way round, one changed sheet would
      // short-circuit the call and leave later sheets unrepaired.
      change = reparer_entetes(membre.octets) || change;
    }
  }
  // An escape found only outside header and footer texts leaves `change` false, and the file is
  // not rewritten.
  if (change) ecrire_archive(chemin, membres);
}

}  // namespace detail
}  // namespace dorvane
