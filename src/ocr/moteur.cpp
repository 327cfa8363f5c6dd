/*
 * Finds a Tesseract executable and runs it as a child process, once per image. The search tries
 * the packaged engine, then PATH, then the usual installation paths, and its result carries the
 * exchange folder and time limits that later runs use. A run writes the raster as a PNM file under
 * a unique name, starts the engine on it, waits within a limit that grows with the image, and
 * reads back the file the engine wrote. Word tables are then parsed from TSV into rows, while
 * character boxes are returned as raw text. The run's files are removed on success and on failure
 * alike.
 */
#include "ocr/moteur.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "commun/erreurs.hpp"
#include "commun/nombres.hpp"
#include "imagerie/traitements.hpp"
#include "ocr/processus.hpp"

namespace fs = std::filesystem;

namespace dorvane::ocr {

namespace {

constexpr char SEPARATEUR_PATH = WINDOWS ? ';' : ':';
constexpr double PIXELS_PAR_MPX = 1e6;

// The error_code overload turns a missing or unreachable path into false instead of an exception.
// The regular-file test matters because directories usually carry the execute permission too.
bool executable_present(const fs::path& chemin) {
  std::error_code erreur;
  return fs::is_regular_file(chemin, erreur) && access(chemin.c_str(), X_OK) == 0;
}

// Relies on Linux's /proc; where the link cannot be read the path is empty, and parametres_ocr
// leaves it out.
fs::path dossier_executable() {
  std::error_code erreur;
  const fs::path exe = fs::read_symlink("/proc/self/exe", erreur);
  return erreur ? fs::path() : exe.parent_path();
}

fs::path temporaire_du_systeme() {
  std::error_code erreur;
  fs::path t = fs::temp_directory_path(erreur);
  return erreur ? fs::path("/tmp") : t;
}

// Empty entries are skipped, though a shell would read them as the current folder. For "/a::/b"
// with ':' as separator, `debut` goes 0, 3, 4, then 7, past the length 6, which ends the loop.
std::optional<fs::path> par_le_path(const std::string& path) {
  std::size_t debut = 0;
  while (debut <= path.size()) {
    const std::size_t fin = std::min(path.find(SEPARATEUR_PATH, debut), path.size());
    const std::string dossier = path.substr(debut, fin - debut);
    if (!dossier.empty()) {
      const fs::path candidat = fs::path(dossier) / nom_binaire_tesseract();
      if (executable_present(candidat)) return candidat;
    }
    debut = fin + 1;
  }
  return std::nullopt;
}

// The process number separates programs sharing the exchange folder, the counter separates threads
// and successive runs, and the random part guards against leftovers of an earlier process with the
// same number. Its fixed eight digits also keep one run's name from being the beginning of
// another's, on which the prefix clean-up of FichiersDuRun depends.
std::string nom_de_run() {
  static std::atomic<unsigned long> compteur{0};
  thread_local std::mt19937_64 hasard{std::random_device{}()};
  char nom[64];
  std::snprintf(nom, sizeof nom, "run_%ld_%lu_%08llx", static_cast<long>(getpid()), ++compteur,
                static_cast<unsigned long long>(hasard() & 0xFFFFFFFFull));
  return nom;
}

// The run's files: everything in the exchange folder whose name starts with
// the run's name, whatever the engine chose to write, goes on every way out.
class FichiersDuRun {
 public:
  FichiersDuRun(fs::path dossier, std::string nom) : dossier_(std::move(dossier)), nom_(std::move(nom)) {}
  ~FichiersDuRun() {
    std::error_code erreur;
    // A file that cannot be removed does not stop the sweep: increment resets `erreur` before the
    // condition reads it. Errors are dropped, as a destructor may be running during another
    // exception.
    for (fs::directory_iterator it(dossier_, erreur), fin; !erreur && it != fin; it.increment(erreur))
      if (it->path().filename().string().starts_with(nom_)) fs::remove(it->path(), erreur);
  }
  // A copy's destructor would delete the files while the run still uses them.
  FichiersDuRun(const FichiersDuRun&) = delete;
  FichiersDuRun& operator=(const FichiersDuRun&) = delete;
  fs::path chemin(const std::string& suffixe) const { return dossier_ / (nom_ + suffixe); }

 private:
  fs::path dossier_;
  std::string nom_;
};

// Rows of the turned raster written to the exchange file per band: a band of
// an A1 sheet's width is a few megabytes, however large the sheet.
constexpr int RANGEES_PAR_BANDE = 64;

// The raster turned by `degres` as binary PNM (P5 grey, P6 RGB; alpha is
// dropped): written at disk speed and read by the engine without
// decompression, one band at a time from the untouched source.
void ecrire_pnm(const Image& image, int degres, const fs::path& chemin) {
  if (image.largeur < 1 || image.hauteur < 1) throw ErreurOcr("tesseract : image vide");
  if (image.canaux != 1 && image.canaux != 3 && image.canaux != 4)
    throw ErreurOcr("tesseract : image non prise en charge");
  // An odd number of quarter turns swaps width and height in the header: 200 x 100 turned by 90 is
  // announced as 100 x 200. Comparing with 0 rather than 1 also covers negative angles, as -90 /
  // 90 % 2 is -1.
  const bool croise = ((degres / 90) % 2) != 0;
  std::ofstream sortie(chemin, std::ios::binary);
  sortie << (image.canaux == 1 ? "P5\n" : "P6\n") << (croise ? image.hauteur : image.largeur) << ' '
         << (croise ? image.largeur : image.hauteur) << "\n255\n";
  tourner_par_bandes(image, degres, RANGEES_PAR_BANDE, [&](const Image& bande) {
    // Only a band with alpha is converted; the others are written through the reference without a
    // copy.
    const Image rgb = bande.canaux == 4 ? convertir(bande, 3) : Image{};
    const Image& ecrite = bande.canaux == 4 ? rgb : bande;
    sortie.write(reinterpret_cast<const char*>(ecrite.pixels.data()),
                 static_cast<std::streamsize>(ecrite.pixels.size()));
  });
  // A failed open or write leaves the stream in error, so this one test covers every earlier step,
  // and the engine is never started on a truncated image.
  if (!sortie.flush()) throw ErreurOcr("tesseract : impossible d'écrire l'image à lire");
}

// Splits on white space alone; quotes have no special meaning, so an option value cannot contain a
// space.
std::vector<std::string> mots_des_options(const std::string& options) {
  std::vector<std::string> mots;
  std::istringstream flux(options);
  for (std::string mot; flux >> mot;) mots.push_back(mot);
  return mots;
}

std::string lire_sortie(const fs::path& chemin) {
  std::ifstream entree(chemin, std::ios::binary);
  // An engine may exit with code 0 and still leave no output file, so this is checked apart from
  // the exit code.
  if (!entree) throw ErreurOcr("tesseract : le moteur n'a rien écrit");
  std::ostringstream contenu;
  // An empty file gives an empty string here; lire_table_tsv then rejects it, while
  // boites_caracteres returns it as it is.
  contenu << entree.rdbuf();
  return contenu.str();
}

// One engine run: the raster to a file, the engine on it, its output read back.
// `liberer` is called once the raster is written: the engine reads its own
// copy from the file.
std::string lancer(const MoteurTesseract& moteur, const Image& image, int degres,
                   const std::function<void()>& liberer, const std::string& options,
                   const char* configuration, const char* extension) {
  // Declared first so that it is destroyed last: every exception below still removes the image and
  // the output.
  FichiersDuRun fichiers(moteur.dossier_echange, nom_de_run());
  const fs::path entree = fichiers.chemin(".pnm");
  // Must be computed before `liberer`, which may empty the very image this reference designates.
  const double mpx = static_cast<double>(image.largeur) * image.hauteur / PIXELS_PAR_MPX;
  ecrire_pnm(image, degres, entree);
  liberer();

  // Tesseract expects the input, then the output base name, then the options, with the
  // configuration last. It adds the extension to the base itself, which is why the base has no
  // suffix here and `extension` is added when reading.
  std::vector<std::string> arguments{moteur.executable, entree.string(), fichiers.chemin("").string()};
  for (std::string& mot : mots_des_options(options)) arguments.push_back(std::move(mot));
  arguments.emplace_back(configuration);
  // One thread per engine: several engines run at once, and more threads do
  // not make one engine faster.
  std::vector<std::string> environnement{"OMP_THREAD_LIMIT=1"};
  if (moteur.donnees_langue) environnement.push_back("TESSDATA_PREFIX=" + moteur.donnees_langue->string());
  // With the default delays, a 3000 x 2000 image is 6 million pixels and gets 60 + 6 x 10 = 120
  // seconds.
  const auto delai = moteur.delai_base + std::chrono::duration_cast<std::chrono::milliseconds>(
                                             moteur.delai_par_mpx * mpx);

  const detail::FinProcessus fin = detail::executer(arguments, environnement, delai);
  // The order matters: an exit code means something only for a process that started and ended by
  // itself.
  if (!fin.demarre)
    throw ErreurOcr("tesseract : impossible de lancer « " + moteur.executable + " » (" + fin.erreur + ")");
  if (fin.delai_depasse) throw ErreurOcr("tesseract : délai dépassé, le moteur a été arrêté");
  if (fin.code != 0)
    throw ErreurOcr("tesseract : le moteur s'est arrêté en erreur (code " + std::to_string(fin.code) + ")");
  return lire_sortie(fichiers.chemin(extension));
}

// The range is checked on the 64-bit value, before the cast could change it. On failure `valeur`
// keeps its previous content.
bool lire_nombre(std::string_view texte, int& valeur) {
  const std::optional<std::int64_t> lu = lire_entier(texte, {});
  if (!lu || *lu < std::numeric_limits<int>::min() || *lu > std::numeric_limits<int>::max())
    return false;
  valeur = static_cast<int>(*lu);
  return true;
}

bool lire_nombre(std::string_view texte, double& valeur) {
  const std::optional<double> lu = lire_reel(texte, {});
  if (lu) valeur = *lu;
  return lu.has_value();
}

// Splits on tabs and keeps empty fields, so positions stay aligned with the header: "5\t\tabc"
// gives "5", "" and "abc". The views point into the caller's text and must not outlive it.
std::vector<std::string_view> champs(std::string_view ligne) {
  std::vector<std::string_view> resultat;
  std::size_t debut = 0;
  for (;;) {
    const std::size_t tab = ligne.find('\t', debut);
    resultat.push_back(ligne.substr(debut, tab == std::string_view::npos ? std::string_view::npos : tab - debut));
    if (tab == std::string_view::npos) return resultat;
    debut = tab + 1;
  }
}

}  // namespace

std::string nom_binaire_tesseract() { return WINDOWS ? "tesseract.exe" : "tesseract"; }

std::vector<fs::path> chemins_tesseract(const ReglagesSysteme& systeme) {
  switch (systeme.systeme) {
    case TypeSysteme::windows: {
      std::vector<fs::path> chemins{R"(C:\Program Files\Tesseract-OCR\tesseract.exe)",
                                    R"(C:\Program Files (x86)\Tesseract-OCR\tesseract.exe)"};
      // The lookup function may be unset, in which case only the two fixed paths are returned.
      const auto local = systeme.environnement ? systeme.environnement("LOCALAPPDATA") : std::nullopt;
      if (local) chemins.push_back(*local + R"(\Programs\Tesseract-OCR\tesseract.exe)");
      return chemins;
    }
    case TypeSysteme::mac:
      return {"/opt/homebrew/bin/tesseract", "/usr/local/bin/tesseract"};
    case TypeSysteme::autre:
      break;
  }
  return {"/usr/bin/tesseract", "/usr/local/bin/tesseract"};
}

std::vector<fs::path> chemins_tesseract() { return chemins_tesseract(reglages_du_systeme()); }

// Leaves `path` and `chemins_usuels` absent, so trouver_tesseract reads them at each search.
// Folders that are empty or already listed are skipped, keeping the first occurrence's rank.
ParametresOcr parametres_ocr() {
  ParametresOcr p;
  const fs::path exe = dossier_executable();
  for (const fs::path& d : {exe, exe.parent_path(), fs::path(DORVANE_SOURCE_DIR)})
    if (!d.empty() && std::find(p.dossiers_application.begin(), p.dossiers_application.end(), d) ==
                          p.dossiers_application.end())
      p.dossiers_application.push_back(d);
  p.dossier_temporaire = temporaire_du_systeme();
  return p;
}

std::optional<fs::path> tesseract_fourni(const ParametresOcr& parametres) {
  for (const fs::path& dossier : parametres.dossiers_application) {
    const fs::path candidat = dossier / "tesseract" / nom_binaire_tesseract();
    if (executable_present(candidat)) return candidat;
  }
  return std::nullopt;
}

fs::path dossier_echange_ocr(const fs::path& temporaire) {
  // Tried at every engine check: a folder that could not be made once may be
  // makeable later, and one removed meanwhile is made again.
  const fs::path dossier = temporaire / NOM_DOSSIER_ECHANGE;
  std::error_code erreur;
  fs::create_directory(dossier, erreur);
  // The folder's presence decides, not the result of its creation: one that already existed, or
  // that another process made in between, is just as good.
  return fs::is_directory(dossier, erreur) ? dossier : temporaire;
}

MoteurTesseract trouver_tesseract(const ParametresOcr& parametres) {
  MoteurTesseract moteur;
  moteur.dossier_echange = dossier_echange_ocr(
      parametres.dossier_temporaire.empty() ? temporaire_du_systeme() : parametres.dossier_temporaire);
  moteur.delai_base = parametres.delai_base;
  moteur.delai_par_mpx = parametres.delai_par_mpx;

  if (const auto fourni = tesseract_fourni(parametres)) {
    moteur.executable = fourni->string();
    // The language data may sit beside the executable or one level up; the first folder found
    // wins. With neither, `donnees_langue` stays absent and lancer sets no TESSDATA_PREFIX.
    for (const fs::path& donnees : {fourni->parent_path() / "tessdata",
                                    fourni->parent_path().parent_path() / "tessdata"}) {
      std::error_code erreur;
      if (fs::is_directory(donnees, erreur)) {
        moteur.donnees_langue = donnees;
        break;
      }
    }
    return moteur;
  }
  const char* path_processus = std::getenv("PATH");
  // A path given in the parameters replaces PATH even when it is empty, which then disables this
  // step. An unset PATH counts as empty, since a string cannot be built from a null pointer.
  const std::string path = parametres.path ? *parametres.path : (path_processus ? path_processus : "");
  // The full path found is kept, so the run starts the very file the search saw.
  if (const auto trouve = par_le_path(path)) {
    moteur.executable = trouve->string();
    return moteur;
  }
  // An empty list given by the caller means no usual path at all; only an absent one brings in the
  // platform's.
  for (const fs::path& chemin : parametres.chemins_usuels ? *parametres.chemins_usuels : chemins_tesseract()) {
    if (executable_present(chemin)) {
      moteur.executable = chemin.string();
      return moteur;
    }
  }
  throw ErreurOcr(MESSAGE_MOTEUR_INTROUVABLE);
}

std::vector<LigneTsv> MoteurOcr::table_mots_tournee(const Image& page, int degres,
                                                    const std::string& options) const {
  return table_mots(tourner(page, degres), options);
}

// `image` is this method's own copy, so the callback can empty it once the file is written and
// free its memory while the engine works.
std::vector<LigneTsv> MoteurTesseract::table_mots(Image image, const std::string& options) const {
  return lire_table_tsv(lancer(
      *this, image, 0, [&] { image = Image{}; }, options, "tsv", ".tsv"));
}

std::vector<LigneTsv> MoteurTesseract::table_mots_tournee(const Image& page, int degres,
                                                          const std::string& options) const {
  // Checked before any file is written, because ecrire_pnm divides by 90 and would take 135 for a
  // single quarter turn.
  if (degres % 90 != 0) throw std::invalid_argument("Rotation d'un multiple de 90 degrés attendue");
  // The page belongs to the caller and may be shared with other runs, so nothing is released here.
  return lire_table_tsv(lancer(
      *this, page, degres, [] {}, options, "tsv", ".tsv"));
}

std::string MoteurTesseract::boites_caracteres(Image image, const std::string& options) const {
  return lancer(
      *this, image, 0, [&] { image = Image{}; }, options, "makebox", ".box");
}

// Splits the text into lines, locates the columns by their header names, then converts row by row.
// A bad header fails the whole table, a bad row only itself. The views all point into `tsv`, and
// only the word text is copied out.
std::vector<LigneTsv> lire_table_tsv(const std::string& tsv) {
  std::vector<std::string_view> lignes;
  std::string_view reste(tsv);
  while (!reste.empty()) {
    const std::size_t fin = reste.find('\n');
    std::string_view ligne = reste.substr(0, fin);
    // With Windows line ends the last header name would otherwise be "text\r" and never match.
    if (ligne.ends_with('\r')) ligne.remove_suffix(1);
    lignes.push_back(ligne);
    reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 1);
  }
  if (lignes.empty()) throw ErreurOcr("tesseract : table de mots vide");
  const std::vector<std::string_view> entete = champs(lignes.front());
  // Finding columns by name lets their order vary and extra ones appear.
  auto colonne = [&](std::string_view nom) -> std::size_t {
    for (std::size_t i = 0; i < entete.size(); ++i)
      if (entete[i] == nom) return i;
    throw ErreurOcr("tesseract : table de mots illisible");
  };
  const std::size_t c_left = colonne("left"), c_top = colonne("top"), c_width = colonne("width"),
                    c_height = colonne("height"), c_conf = colonne("conf"), c_text = colonne("text");
  // `conf` and `text` are left out on purpose: a row cut short after its box is still kept, with
  // the default values for what it lacks.
  const std::size_t c_max = std::max({c_left, c_top, c_width, c_height});
  std::vector<LigneTsv> table;
  for (std::size_t i = 1; i < lignes.size(); ++i) {
    if (lignes[i].empty()) continue;
    const std::vector<std::string_view> f = champs(lignes[i]);
    if (f.size() <= c_max) continue;
    LigneTsv ligne;
    if (!lire_nombre(f[c_left], ligne.left) || !lire_nombre(f[c_top], ligne.top) ||
        !lire_nombre(f[c_width], ligne.width) || !lire_nombre(f[c_height], ligne.height))
      continue;
    // Reset explicitly, so an unreadable confidence gives the same -1 as a row that is not a word.
    if (c_conf >= f.size() || !lire_nombre(f[c_conf], ligne.conf)) ligne.conf = -1.0;
    if (c_text < f.size()) ligne.text = std::string(f[c_text]);
    table.push_back(std::move(ligne));
  }
  return table;
}

}  // namespace dorvane::ocr
