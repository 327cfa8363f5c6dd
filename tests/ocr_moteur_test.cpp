// The engine search and the engine runs as child processes, with stand-in
// `tesseract` scripts for the ways a run can go wrong: what the run returns or
// throws, and that no file stays in the exchange folder and no process stays
// running.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "commun/erreurs.hpp"
#include "imagerie/traitements.hpp"
#include "ocr/moteur.hpp"
#include "ocr/ocr_page.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"

namespace fs = std::filesystem;

namespace dorvane::ocr {
namespace {

using namespace std::chrono_literals;

// Shell scripts in a temporary folder take the engine's place: Banc writes one as bin/tesseract
// and lets trouver_tesseract find it through the search path. A run passes the script an image
// path as $1 and an output base as $2; the script answers by writing $2.tsv or $2.box, which the
// runner reads back before clearing the exchange folder. Failures are provoked by what the script
// does or leaves undone, and show up as ErreurOcr. The last tests call the search and its helpers
// directly, with folders and environment supplied by the test so that the machine's own setup does
// not matter.
void script(const fs::path& chemin, const std::string& corps) {
  fs::create_directories(chemin.parent_path());
  test::ecrire_tout(chemin, "#!/bin/sh\n" + corps);
  // owner_all includes the execute bit. Without it the search would pass over the script, as it
  // does for the path1 file in SearchOrder.
  fs::permissions(chemin, fs::perms::owner_all);
}

// The iterator throws when the folder is absent, so an empty result also proves that the exchange
// folder was created.
std::vector<fs::path> contenu(const fs::path& dossier) {
  std::vector<fs::path> fichiers;
  for (const auto& e : fs::directory_iterator(dossier)) fichiers.push_back(e.path().filename());
  return fichiers;
}

// A killed process whose parent is gone stays a zombie until the system reaps
// it: only a process in any other state is still running.
bool vivant(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(stat, ligne)) return false;
  // The process name stands in parentheses and may itself contain one, hence the search from the
  // end. In "123 (sleep) S 1" the last parenthesis is at index 10 and the state letter at 12.
  const auto fin_nom = ligne.rfind(')');
  const char etat = fin_nom + 2 < ligne.size() ? ligne[fin_nom + 2] : 'X';
  return etat != 'Z' && etat != 'X';
}

// An engine made of one script, with a private exchange folder.
struct Banc {
  test::DossierTemporaire dossier;
  fs::path echange() const { return dossier.chemin() / "tmp" / NOM_DOSSIER_ECHANGE; }
  MoteurTesseract moteur(const std::string& corps, std::chrono::milliseconds delai = 20s) {
    const fs::path exe = dossier.chemin() / "bin" / "tesseract";
    script(exe, corps);
    ParametresOcr p;
    // With no application folder and no usual path, the search path is the only place left, so an
    // engine installed on the machine is never picked up.
    p.dossiers_application.clear();
    p.path = (dossier.chemin() / "bin").string();
    p.chemins_usuels = std::vector<fs::path>{};
    // The search does not create this folder. If it were missing, the exchange folder would fall
    // back to the temporary path itself and echange() would name a folder that does not exist.
    fs::create_directories(dossier.chemin() / "tmp");
    p.dossier_temporaire = dossier.chemin() / "tmp";
    p.delai_base = delai;
    // With nothing added for the size of the image, the time limit is just delai.
    p.delai_par_mpx = 0ms;
    return trouver_tesseract(p);
  }
};

// Four by two pixels in one channel: eight white bytes.
const Image PETITE{4, 2, 1, std::vector<std::uint8_t>(8, 255)};

TEST(MoteurTesseract, ArgumentsAsAVectorAndTheTableReadBack) {
  Banc banc;
  const fs::path trace = banc.dossier.chemin() / "args.txt";
  // Prints each argument on its own line, checks the image is there, and
  // writes a table whose second data row has an unreadable number.
  const MoteurTesseract moteur = banc.moteur(
      "for a in \"$@\"; do echo \"[$a]\" >> '" + trace.string() + "'; done\n"
      "head -c 2 \"$1\" >> '" + trace.string() + "'\n"
      "echo \"OMP=$OMP_THREAD_LIMIT\" >> '" + trace.string() + "'\n"
      "printf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\ttop\\twidth\\theight\\tconf\\ttext\\n"
      "1\\t1\\t0\\t0\\t0\\t0\\t0\\t0\\t4\\t2\\t-1\\t\\n"
      "5\\t1\\t1\\t1\\t1\\t1\\t1\\t0\\t2\\tx\\t96.5\\tAB\\n"
      "5\\t1\\t1\\t1\\t1\\t2\\t2\\t1\\t1\\t1\\t90.25\\tØ2 ;$(x)\\n' > \"$2.tsv\"\n");
  const auto table = moteur.table_mots(PETITE, "--psm 6 -c tessedit_char_whitelist=0123");
  // The row whose height is "x" is dropped without failing the run. The accented letter and the
  // shell characters in the last row come back untouched.
  EXPECT_EQ(table, (std::vector<LigneTsv>{{0, 0, 4, 2, -1.0, ""}, {2, 1, 1, 1, 90.25, "Ø2 ;$(x)"}}));
  const std::string args = test::lire_tout(trace);
  // The first traced line is the image path in brackets, so the text between index 1 and the first
  // closing bracket is that path.
  const fs::path image = args.substr(1, args.find(']') - 1);
  EXPECT_EQ(image.parent_path(), banc.echange());
  // The output base is the image path without its extension, and tsv comes after the caller's
  // options, which were split at the spaces. P5 is the start of a grey PNM file, and OMP=1 shows
  // the engine is held to one thread.
  EXPECT_EQ(args, "[" + image.string() + "]\n[" + (image.parent_path() / image.stem()).string() +
                      "]\n[--psm]\n[6]\n[-c]\n[tessedit_char_whitelist=0123]\n[tsv]\nP5OMP=1\n");
  EXPECT_TRUE(contenu(banc.echange()).empty()) << "the run's files are gone";
}

TEST(MoteurTesseract, BoxOutputReturnedAsWritten) {
  Banc banc;
  // Only $2.box is written, so the call has to look for that file and not for a word table.
  const MoteurTesseract moteur = banc.moteur("printf 'A 1 2 3 4 0\\n' > \"$2.box\"\n");
  EXPECT_EQ(moteur.boites_caracteres(Image{2, 2, 3, std::vector<std::uint8_t>(12, 0)}, "--psm 6"),
            "A 1 2 3 4 0\n");
  EXPECT_TRUE(contenu(banc.echange()).empty());
}

TEST(MoteurTesseract, TheTurnedRasterIsWhatTheEngineReads) {
  Banc banc;
  const fs::path copie = banc.dossier.chemin() / "lu.pnm";
  // The copy is made during the run because the image is deleted afterwards. A table with only a
  // header line makes the run succeed with no words, and six of the usual twelve columns are
  // enough.
  const MoteurTesseract moteur =
      banc.moteur("cp \"$1\" '" + copie.string() +
                  "'\nprintf 'left\\ttop\\twidth\\theight\\tconf\\ttext\\n' > \"$2.tsv\"\n");
  // Taller and wider than one written band, in every orientation.
  for (int canaux : {1, 3, 4}) {
    Image page{70, 131, canaux, {}};
    // The i / 13 term stops the pattern from repeating every 256 bytes, so misplaced rows are
    // noticed: index 0 gives 0, while index 256 gives 1792 + 19, which is 19 once reduced to a
    // byte.
    for (int i = 0; i < 70 * 131 * canaux; ++i)
      page.pixels.push_back(static_cast<std::uint8_t>(i * 7 + i / 13));
    // P5 and P6 hold grey or RGB samples only, so the alpha channel has to be gone from the
    // expected raster.
    const Image sans_alpha = canaux == 4 ? convertir(page, 3) : page;
    for (int degres : {0, 90, 180, 270, -90}) {
      const Image avant = page;
      moteur.table_mots_tournee(page, degres, "--psm 11");
      const Image attendue = tourner(sans_alpha, degres);
      // The header must carry the sizes after the turn: the 70 x 131 grey page turned by 90
      // degrees gives P5, then 131 70, then 255.
      std::string pnm = (canaux == 1 ? "P5\n" : "P6\n") + std::to_string(attendue.largeur) + " " +
                        std::to_string(attendue.hauteur) + "\n255\n";
      pnm.append(attendue.pixels.begin(), attendue.pixels.end());
      EXPECT_EQ(test::lire_tout(copie), pnm) << canaux << " channels, " << degres << " degrees";
      EXPECT_EQ(page, avant) << "the shared page is left as it was";
    }
  }
  // An angle that is not a multiple of 90 is a caller's mistake, reported as invalid_argument and
  // not as an engine failure.
  EXPECT_THROW(moteur.table_mots_tournee(PETITE, 45, "--psm 11"), std::invalid_argument);
  EXPECT_TRUE(contenu(banc.echange()).empty());
}

TEST(MoteurTesseract, FailedRunsTable) {
  struct Cas {
    const char* raison;
    std::string corps;
    std::string message;
  };
  // The first script also leaves an .extra file, so cleaning up must cover more than the table.
  // The second exits with code 0, so a missing table has to count as a failure by itself. The
  // third strips the tabs from random bytes, leaving no columns to read. The last dies from a
  // signal and has no exit code, hence -1.
  const std::vector<Cas> cas = {
      {"exits non-zero after writing", "echo x > \"$2.tsv\"; echo y > \"$2.extra\"; exit 3\n",
       "tesseract : le moteur s'est arrêté en erreur (code 3)"},
      {"prints garbage and writes nothing", "echo '#@!garbage'; head -c 300 /dev/urandom\n",
       "tesseract : le moteur n'a rien écrit"},
      {"writes a garbage table", "head -c 300 /dev/urandom | tr -d '\\t' > \"$2.tsv\"\n",
       "tesseract : table de mots illisible"},
      {"killed by a signal", "kill -9 $$\n", "tesseract : le moteur s'est arrêté en erreur (code -1)"},
  };
  for (const Cas& c : cas) {
    Banc banc;
    const MoteurTesseract moteur = banc.moteur(c.corps);
    try {
      moteur.table_mots(PETITE, "--psm 11");
      ADD_FAILURE() << c.raison << ": no failure";
    } catch (const ErreurOcr& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.raison;
    }
    EXPECT_TRUE(contenu(banc.echange()).empty()) << c.raison;
  }
}

TEST(MoteurTesseract, AHangingEngineIsKilledWithWhatItStarted) {
  Banc banc;
  const fs::path pids = banc.dossier.chemin() / "pids.txt";
  // The script records its own pid and that of a background sleep, then waits far beyond the 300
  // ms limit. The partial table is there to show that a timeout is reported even when some output
  // exists.
  const MoteurTesseract moteur = banc.moteur(
      "echo $$ > '" + pids.string() + "'\nsleep 60 &\necho $! >> '" + pids.string() +
          "'\necho partial > \"$2.tsv\"\nwait\n",
      300ms);
  try {
    moteur.table_mots(PETITE, "--psm 11");
    ADD_FAILURE() << "no failure";
  } catch (const ErreurOcr& e) {
    EXPECT_EQ(std::string(e.what()), "tesseract : délai dépassé, le moteur a été arrêté");
  }
  std::ifstream lus(pids);
  pid_t shell = 0, sommeil = 0;
  lus >> shell >> sommeil;
  // A pid left at 0 would make the checks below pass for nothing, since /proc has no entry for it.
  ASSERT_GT(shell, 0);
  ASSERT_GT(sommeil, 0);
  EXPECT_FALSE(vivant(shell));
  // The engine's own child has been sent the kill; it may take the system a
  // moment to carry it out.
  for (int i = 0; i < 500 && vivant(sommeil); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(vivant(sommeil)) << "the engine's own child goes too";
  EXPECT_TRUE(contenu(banc.echange()).empty());
}

TEST(MoteurTesseract, AnEngineThatCannotStart) {
  Banc banc;
  MoteurTesseract moteur = banc.moteur("exit 0\n");
  // The path is changed after a successful search, so the failure happens when the process is
  // launched.
  moteur.executable = (banc.dossier.chemin() / "absent" / "tesseract").string();
  // EXPECT_THROW checks only the type, so the inner block looks at the message and throws the
  // exception again.
  EXPECT_THROW(
      {
        try {
          moteur.table_mots(PETITE, "--psm 11");
        } catch (const ErreurOcr& e) {
          EXPECT_NE(std::string(e.what()).find("tesseract"), std::string::npos);
          throw;
        }
      },
      ErreurOcr);
  EXPECT_TRUE(contenu(banc.echange()).empty());
}

// The page OCR over failing stand-ins: its own failure message, nothing left.
TEST(MoteurTesseract, PageOcrOverAFailingEngine) {
  // The three scripts fail by exit code, by running past 500 ms and by writing no table; callers
  // of the page OCR get the same message for them.
  for (const std::string corps : {"exit 1\n", "sleep 30\n", "echo garbage\n"}) {
    Banc banc;
    const MoteurTesseract moteur = banc.moteur(corps, 500ms);
    test::PdfFixture pdf;
    pdf.page(60, 40).rectangle(10, 10, 20, 20);
    // Declared after banc, the plan is destroyed first, before the folder holding its PDF is
    // removed.
    Plan plan(pdf.ecrire(banc.dossier.chemin() / "plan.pdf").string());
    try {
      extract_words_ocr_detail(plan, 0, moteur, {});
      ADD_FAILURE() << corps;
    } catch (const ErreurOcr& e) {
      EXPECT_STREQ(e.what(), MESSAGE_PASSE_ECHOUEE) << corps;
    }
    EXPECT_TRUE(contenu(banc.echange()).empty()) << corps;
  }
}

TEST(TrouverTesseract, SearchOrder) {
  test::DossierTemporaire d;
  const fs::path racine = d.chemin();
  script(racine / "app" / "tesseract" / "tesseract", "exit 0\n");
  fs::create_directories(racine / "app" / "tessdata");
  script(racine / "path2" / "tesseract", "exit 0\n");
  script(racine / "usuel" / "tesseract", "exit 0\n");
  fs::create_directories(racine / "path1");
  // This file has the right name and comes first on the search path, but cannot be executed, so
  // the search must go on to path2.
  test::ecrire_tout(racine / "path1" / "tesseract", "not executable");

  ParametresOcr p;
  p.dossier_temporaire = racine;
  p.dossiers_application = {racine / "vide", racine / "app"};
  p.path = (racine / "path1").string() + ":" + (racine / "path2").string();
  p.chemins_usuels = std::vector<fs::path>{racine / "absent", racine / "usuel" / "tesseract"};

  MoteurTesseract m = trouver_tesseract(p);
  EXPECT_EQ(m.executable, (racine / "app" / "tesseract" / "tesseract").string()) << "packaged first";
  EXPECT_EQ(m.donnees_langue, racine / "app" / "tessdata") << "tessdata in the folder above";
  EXPECT_EQ(m.dossier_echange, racine / NOM_DOSSIER_ECHANGE);
  EXPECT_TRUE(fs::is_directory(racine / NOM_DOSSIER_ECHANGE));

  p.dossiers_application.clear();
  m = trouver_tesseract(p);
  EXPECT_EQ(m.executable, (racine / "path2" / "tesseract").string()) << "then PATH, executables only";
  // No tessdata folder was made next to path2 or above it, so the language data folder stays
  // unset.
  EXPECT_FALSE(m.donnees_langue);

  p.path = "";
  // The usual paths name the executable itself, not a folder to look in.
  EXPECT_EQ(trouver_tesseract(p).executable, (racine / "usuel" / "tesseract").string());

  p.chemins_usuels = std::vector<fs::path>{racine / "absent"};
  try {
    trouver_tesseract(p);
    ADD_FAILURE() << "found an engine";
  } catch (const ErreurOcr& e) {
    EXPECT_STREQ(e.what(), MESSAGE_MOTEUR_INTROUVABLE);
  }
}

TEST(TrouverTesseract, ExchangeFolderFallsBackToTheTemporaryFolder) {
  test::DossierTemporaire d;
  // A plain file with the folder's name prevents the folder from being created.
  test::ecrire_tout(d.chemin() / NOM_DOSSIER_ECHANGE, "a file in the way");
  EXPECT_EQ(dossier_echange_ocr(d.chemin()), d.chemin());
  fs::remove(d.chemin() / NOM_DOSSIER_ECHANGE);
  // The earlier failure is not remembered: once the file is gone, the same call creates the
  // folder.
  EXPECT_EQ(dossier_echange_ocr(d.chemin()), d.chemin() / NOM_DOSSIER_ECHANGE) << "tried again";
  EXPECT_EQ(dossier_echange_ocr(d.chemin() / "absent"), d.chemin() / "absent")
      << "its parent is not created";
}

TEST(TrouverTesseract, UsualPathsPerSystem) {
  // The system type and the environment are passed in, so the three lists can be checked on one
  // machine. Variables other than LOCALAPPDATA read as unset.
  auto systeme = [](TypeSysteme type, std::optional<std::string> local) {
    ReglagesSysteme r;
    r.systeme = type;
    r.environnement = [local](const std::string& nom) {
      return nom == "LOCALAPPDATA" ? local : std::nullopt;
    };
    return r;
  };
  // Off Windows a backslash is an ordinary character in a path, so joining the third path with the
  // / operator would insert a slash and not match.
  EXPECT_EQ(chemins_tesseract(systeme(TypeSysteme::windows, R"(C:\Users\a\AppData\Local)")),
            (std::vector<fs::path>{R"(C:\Program Files\Tesseract-OCR\tesseract.exe)",
                                   R"(C:\Program Files (x86)\Tesseract-OCR\tesseract.exe)",
                                   R"(C:\Users\a\AppData\Local\Programs\Tesseract-OCR\tesseract.exe)"}));
  // Without LOCALAPPDATA the per-user path is left out, not built from an empty prefix.
  EXPECT_EQ(chemins_tesseract(systeme(TypeSysteme::windows, std::nullopt)).size(), 2u);
  EXPECT_EQ(chemins_tesseract(systeme(TypeSysteme::mac, std::nullopt)),
            (std::vector<fs::path>{"/opt/homebrew/bin/tesseract", "/usr/local/bin/tesseract"}));
  EXPECT_EQ(chemins_tesseract(systeme(TypeSysteme::autre, std::nullopt)),
            (std::vector<fs::path>{"/usr/bin/tesseract", "/usr/local/bin/tesseract"}));
  EXPECT_EQ(nom_binaire_tesseract(), "tesseract");
}

}  // namespace
}  // namespace dorvane::ocr
