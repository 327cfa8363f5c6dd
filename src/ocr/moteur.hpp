#pragma once
// The OCR engine: Tesseract run as a child process.
//
// MoteurOcr is the one interface every OCR caller uses (page OCR, margin
// graduation, magnified re-reading); tests put a fake behind it. The real
// engine, MoteurTesseract, is found by trouver_tesseract (the system's
// `_ensure_tesseract`) and runs each call as its own `tesseract` process:
//
//   const MoteurTesseract moteur = trouver_tesseract(parametres_ocr());
//   std::vector<LigneTsv> lignes = moteur.table_mots(std::move(raster), "--psm 11");
//   std::string boites = moteur.boites_caracteres(std::move(planche),
//                                                 "--psm 6 -c tessedit_char_whitelist=0123");
//
// Every failure of an engine run, or of the search for the engine, is an
// ErreurOcr whose message contains "tesseract".

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imagerie/image.hpp"
#include "systeme/systeme.hpp"

namespace dorvane::ocr {

inline constexpr char NOM_DOSSIER_ECHANGE[] = "dorvane_ocr";

// The options strings of the system's runs (Tesseract command-line options,
// separated by single spaces; `--psm` is the page segmentation mode).
inline constexpr char OPTIONS_PAGE[] = "--psm 11";   // sparse text, whole page
inline constexpr char OPTIONS_BLOC[] = "--psm 6";    // one block of several lines
inline constexpr char OPTIONS_LIGNE[] = "--psm 7";   // a single line
inline constexpr char OPTION_LISTE_BLANCHE[] = "-c tessedit_char_whitelist=";  // + characters

// One row of Tesseract's TSV word table, pixels of the image given, origin
// top-left. Rows that are not words have conf -1 and an empty text; `conf` is
// -1 as well when the engine wrote no readable number.
struct LigneTsv {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  double conf = -1.0;
  std::string text;
  bool operator==(const LigneTsv&) const = default;
};

// The engine as its callers see it. Both runs take the raster by value: it is
// released as soon as it has been handed to the engine, before the engine
// reads it, so a caller that moves its raster in holds no copy while the engine
// works. Runs may be called from several threads at once.
class MoteurOcr {
 public:
  virtual ~MoteurOcr() = default;
  // The TSV word table of `image` (1, 3 or 4 channels; alpha is dropped), one
  // row per data line of the table, in the engine's order.
  virtual std::vector<LigneTsv> table_mots(Image image, const std::string& options) const = 0;
  // The table of `page` turned by `degres` counter-clockwise (a multiple of
  // 90, as tourner). The page is only read: several runs may share one
  // raster, each handed to its engine already turned. This default turns a
  // copy; the real engine writes the turned raster band by band, never holding
  // a whole turned copy.
  virtual std::vector<LigneTsv> table_mots_tournee(const Image& page, int degres,
                                                   const std::string& options) const;
  // Tesseract's box output: one line per character, "c left bottom right top
  // page", pixels from the image's bottom-left corner.
  virtual std::string boites_caracteres(Image image, const std::string& options) const = 0;
};

// Where and how the engine is looked for. Tests build their own.
struct ParametresOcr {
  // Folders searched in order for a subfolder "tesseract" holding the packaged
  // engine: the resource folder and the executable's folder when packaged, then
  // the application's root folder.
  std::vector<std::filesystem::path> dossiers_application;
  // The search path for a bare `tesseract`; the process's PATH when absent.
  std::optional<std::string> path;
  // The usual installation paths; chemins_tesseract() of the running system when absent.
  std::optional<std::vector<std::filesystem::path>> chemins_usuels;
  // The system's temporary folder, in which the exchange folder is made.
  std::filesystem::path dossier_temporaire;
  // Time allowed to one run before its process is killed and the run fails:
  // a base plus a share per million pixels of the image (a dense A4 page takes
  // about 11 s for 6.5 million pixels).
  std::chrono::milliseconds delai_base{std::chrono::seconds(60)};
  std::chrono::milliseconds delai_par_mpx{std::chrono::seconds(10)};
};

// The running program's settings: its executable's folder and the folder above
// it, the source tree of a development build, PATH, the usual paths, and the
// system temporary folder (TMPDIR, else /tmp).
ParametresOcr parametres_ocr();

// "tesseract.exe" on Windows, "tesseract" elsewhere.
std::string nom_binaire_tesseract();

// The usual installation paths of the engine on a system, in order of
// preference (Windows: Program Files, Program Files (x86), then
// LOCALAPPDATA\Programs when that variable is set; macOS: Homebrew then
// /usr/local; others: /usr/bin then /usr/local/bin).
std::vector<std::filesystem::path> chemins_tesseract(const ReglagesSysteme& systeme);
std::vector<std::filesystem::path> chemins_tesseract();

// The packaged engine's executable: `tesseract/<binary>` under the first of
// `dossiers_application` that holds one; nothing otherwise.
std::optional<std::filesystem::path> tesseract_fourni(const ParametresOcr& parametres);

// The ready engine, behaving as one Tesseract installation on this computer.
class MoteurTesseract final : public MoteurOcr {
 public:
  std::string executable;  // full path, or the bare name "tesseract" found through PATH
  std::optional<std::filesystem::path> donnees_langue;  // TESSDATA_PREFIX given to each run
  std::filesystem::path dossier_echange;  // where each run's image and output live
  std::chrono::milliseconds delai_base{std::chrono::seconds(60)};
  std::chrono::milliseconds delai_par_mpx{std::chrono::seconds(10)};

  std::vector<LigneTsv> table_mots(Image image, const std::string& options) const override;
  std::vector<LigneTsv> table_mots_tournee(const Image& page, int degres,
                                           const std::string& options) const override;
  std::string boites_caracteres(Image image, const std::string& options) const override;
};

// The system's `_ensure_tesseract`: the whole search at each call (packaged
// engine, then PATH, then the usual paths), after making the exchange folder
// ready. Throws ErreurOcr with MESSAGE_MOTEUR_INTROUVABLE when nothing is found.
MoteurTesseract trouver_tesseract(const ParametresOcr& parametres);

inline constexpr char MESSAGE_MOTEUR_INTROUVABLE[] =
    "Le moteur Tesseract OCR est introuvable. Il est normalement fourni avec l'application ; si "
    "ce message apparaît, l'installation est peut-être incomplète.";

// The exchange folder "dorvane_ocr" inside `temporaire`, created when missing
// (its parent is not); `temporaire` itself when it cannot be made.
std::filesystem::path dossier_echange_ocr(const std::filesystem::path& temporaire);

// Parses a TSV word table; rows whose numbers do not read are skipped. Throws
// ErreurOcr when the table has no header naming its columns.
std::vector<LigneTsv> lire_table_tsv(const std::string& tsv);

// Largest number of engine processes running at once in this program, shared
// by every caller: the number of cores.
int places_moteur();

}  // namespace dorvane::ocr
