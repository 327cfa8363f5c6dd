/*
 * Checks where the application keeps its data on each kind of system, how files of an earlier
 * folder are taken over, and how the system name, the real settings and the installed state are
 * read. The fixture builds settings from a system type, a map used as the environment and a home
 * inside a temporary folder, so the folder tests do not depend on the machine's own. Tests of the
 * path alone expect nothing on disk. Those of the take-over lay out files first, ask for the ready
 * folder, then compare names, contents, times or permissions.
 */
#include "systeme/systeme.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <sys/stat.h>

#include "support/dossiers.hpp"

namespace fs = std::filesystem;

namespace dorvane {
namespace {

using test::DossierTemporaire;
using test::ecrire_tout;
using test::lire_tout;

using Environnement = std::map<std::string, std::string>;

// `maison` and `local` are only names under the temporary folder until a test writes into them, so
// a missing folder can be tested by creating nothing.
class DossierDonnees : public ::testing::Test {
 protected:
  fs::path racine() const { return temporaire_.chemin(); }
  fs::path maison() const { return racine() / "maison"; }
  fs::path local() const { return racine() / "local"; }

  // The lookup holds its own copy of `env`, so it stays valid after this call returns. An absent
  // name gives nullopt and an empty value gives an empty string, which lets the tests set up both
  // cases.
  ReglagesSysteme reglages(TypeSysteme systeme, Environnement env = {}) const {
    return {systeme,
            [env](const std::string& nom) -> std::optional<std::string> {
              auto trouve = env.find(nom);
              if (trouve == env.end()) return std::nullopt;
              return trouve->second;
            },
            maison()};
  }

  static void fichier(const fs::path& chemin, const std::string& contenu = "x") {
    fs::create_directories(chemin.parent_path());
    ecrire_tout(chemin, contenu);
  }

  // A set, because directory_iterator promises no order. Sub-folders and links, even broken ones,
  // are listed like files.
  static std::set<std::string> noms(const fs::path& dossier) {
    std::set<std::string> vus;
    for (const auto& entree : fs::directory_iterator(dossier)) vus.insert(entree.path().filename());
    return vus;
  }

 private:
  DossierTemporaire temporaire_;
};

TEST_F(DossierDonnees, PlaceBySystem) {
  const std::string local_ = local().string();
  const std::string xdg = (racine() / "xdg").string();
  // An empty variable must count as an unset one: `windows` with LOCALAPPDATA "" gives the same
  // `.dorvane` under the home as with no variable, and an empty XDG_DATA_HOME gives the
  // `.local/share` path rather than a relative one.
  const struct {
    TypeSysteme systeme;
    Environnement env;
    fs::path attendu;
    const char* raison;
  } cas[] = {
      {TypeSysteme::windows, {{"LOCALAPPDATA", local_}}, local() / "DorvaneZureva",
       "Windows with LOCALAPPDATA"},
      {TypeSysteme::windows, {}, maison() / ".dorvane", "Windows without LOCALAPPDATA"},
      {TypeSysteme::windows, {{"LOCALAPPDATA", ""}}, maison() / ".dorvane",
       "Windows with an empty LOCALAPPDATA"},
      {TypeSysteme::mac, {{"LOCALAPPDATA", local_}, {"XDG_DATA_HOME", xdg}},
       maison() / "Library" / "Application Support" / "DorvaneZureva",
       "macOS reads no variable"},
      {TypeSysteme::autre, {{"XDG_DATA_HOME", xdg}}, racine() / "xdg" / "DorvaneZureva",
       "other system with XDG_DATA_HOME"},
      {TypeSysteme::autre, {{"XDG_DATA_HOME", ""}},
       maison() / ".local" / "share" / "DorvaneZureva", "other system, empty XDG_DATA_HOME"},
      {TypeSysteme::autre, {{"LOCALAPPDATA", local_}},
       maison() / ".local" / "share" / "DorvaneZureva",
       "other system without XDG_DATA_HOME; LOCALAPPDATA does not place it"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(dossier_donnees(reglages(c.systeme, c.env)), c.attendu) << c.raison;
    EXPECT_FALSE(fs::exists(c.attendu)) << c.raison << ": the path alone touches nothing";
  }
}

// The earlier folder follows LOCALAPPDATA even on `autre`, where the data folder ignores it. With
// the variable unset or empty, it falls back to the home.
TEST_F(DossierDonnees, EarlierFolder) {
  EXPECT_EQ(ancien_dossier(reglages(TypeSysteme::mac)), maison() / ".dorvane");
  EXPECT_EQ(ancien_dossier(reglages(TypeSysteme::autre, {{"LOCALAPPDATA", local().string()}})),
            local() / ".dorvane");
  EXPECT_EQ(ancien_dossier(reglages(TypeSysteme::windows, {{"LOCALAPPDATA", ""}})),
            maison() / ".dorvane");
}

// Three files stand in the earlier folder and two arrive. Listing the earlier folder afterwards
// shows that they were copied, not moved.
TEST_F(DossierDonnees, WindowsTakeOverLeavesTheLogoBehind) {
  const fs::path ancien = local() / ".dorvane";
  fichier(ancien / "prefs.json", R"({"theme":"sombre"})");
  fichier(ancien / "logo.png", "png");
  fichier(ancien / "stats.json", "{}");

  fs::path dossier = dossier_donnees_pret(reglages(TypeSysteme::windows,
                                                   {{"LOCALAPPDATA", local().string()}}));
  EXPECT_EQ(dossier, local() / "DorvaneZureva");
  EXPECT_EQ(noms(dossier), (std::set<std::string>{"prefs.json", "stats.json"}));
  EXPECT_EQ(lire_tout(dossier / "prefs.json"), R"({"theme":"sombre"})");
  EXPECT_EQ(noms(ancien), (std::set<std::string>{"logo.png", "prefs.json", "stats.json"}))
      << "the earlier folder is left untouched";
}

TEST_F(DossierDonnees, TakeOverKeepsTimesAndPermissions) {
  const fs::path ancien = maison() / ".dorvane";
  fichier(ancien / "mise_a_jour.json", "{}");
  // This is 0640, whereas a new file under the common umask 022 gets 0644, so a copy that loses
  // the permissions is noticed.
  fs::permissions(ancien / "mise_a_jour.json", fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read);
  // Going back 400 days keeps a copy stamped with the current time from matching by chance.
  const auto instant = fs::last_write_time(ancien / "mise_a_jour.json") - std::chrono::hours(24 * 400);
  fs::last_write_time(ancien / "mise_a_jour.json", instant);

  fs::path dossier = dossier_donnees_pret(reglages(TypeSysteme::mac));
  EXPECT_EQ(dossier, maison() / "Library" / "Application Support" / "DorvaneZureva");
  ASSERT_TRUE(fs::exists(dossier / "mise_a_jour.json")) << "macOS takes over ~/.dorvane";
  EXPECT_EQ(fs::last_write_time(dossier / "mise_a_jour.json"), instant);
  EXPECT_EQ(fs::status(dossier / "mise_a_jour.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The take-over is all or nothing: one entry in the target stops it, even for names that the
// target lacks.
TEST_F(DossierDonnees, TargetWithAnyEntryReceivesNothing) {
  const fs::path ancien = maison() / ".dorvane";
  fichier(ancien / "prefs.json", "ancien");
  fichier(ancien / "stats.json", "ancien");
  const fs::path cible = maison() / ".local" / "share" / "DorvaneZureva";
  fichier(cible / "prefs.json", "nouveau");

  dossier_donnees_pret(reglages(TypeSysteme::autre));
  EXPECT_EQ(noms(cible), std::set<std::string>{"prefs.json"}) << "stats.json is not taken over";
  EXPECT_EQ(lire_tout(cible / "prefs.json"), "nouveau");

  // The sub-folder must be the target's only entry here. The earlier folder still holds both
  // files, so they would arrive if only files were counted as entries.
  fs::remove(cible / "prefs.json");
  fs::create_directory(cible / "vide");
  dossier_donnees_pret(reglages(TypeSysteme::autre));
  EXPECT_EQ(noms(cible), std::set<std::string>{"vide"}) << "an empty sub-folder is an entry too";
}

TEST_F(DossierDonnees, OnlyRegularFilesDirectlyInsideAreCopied) {
  const fs::path ancien = maison() / ".dorvane";
  fichier(ancien / "prefs.json");
  fichier(ancien / "sous" / "dedans.json");
  // Two links that differ only in what they resolve to: this one reaches a regular file, the next
  // one nothing.
  fs::create_symlink(ancien / "prefs.json", ancien / "lien.json");
  fs::create_symlink(racine() / "nulle_part", ancien / "casse.json");
  // Opening a pipe for reading blocks until a writer comes, so an attempt to copy this one would
  // hang the test. It has to be ruled out by its type.
  ASSERT_EQ(::mkfifo((ancien / "tube").c_str(), 0600), 0);

  fs::path dossier = dossier_donnees_pret(reglages(TypeSysteme::autre, {{"XDG_DATA_HOME",
                                                                        (racine() / "xdg").string()}}));
  EXPECT_EQ(noms(dossier), (std::set<std::string>{"lien.json", "prefs.json"}))
      << "no sub-folder, no broken link, no pipe; a link to a file is copied as a file";
  // `noms` lists links and files alike, so the set above cannot tell whether a link was copied as
  // a link.
  EXPECT_FALSE(fs::is_symlink(dossier / "lien.json"));
}

// Source and target are the same folder here, so nothing may be copied onto itself or filtered
// out.
TEST_F(DossierDonnees, WindowsWithoutLocalAppDataTakesNothingOver) {
  const fs::path dossier_attendu = maison() / ".dorvane";
  fichier(dossier_attendu / "logo.png", "png");
  fichier(dossier_attendu / "prefs.json", "{}");

  EXPECT_EQ(dossier_donnees_pret(reglages(TypeSysteme::windows)), dossier_attendu);
  EXPECT_EQ(noms(dossier_attendu), (std::set<std::string>{"logo.png", "prefs.json"}))
      << "the earlier folder is the data folder itself: the logo stays";
}

// A plain file at the earlier path counts as no folder: nothing is copied and no error escapes,
// yet the data folder is created.
TEST_F(DossierDonnees, NoEarlierFolderGivesAnEmptyDataFolder) {
  fichier(maison() / ".dorvane");  // a file where the earlier folder would be
  fs::path dossier = dossier_donnees_pret(reglages(TypeSysteme::mac));
  ASSERT_TRUE(fs::is_directory(dossier));
  EXPECT_TRUE(noms(dossier).empty());
}

TEST_F(DossierDonnees, FailuresAreIgnored) {
  // A regular file cannot have children, so creating a folder below it fails whatever the rights
  // of the user running the tests.
  fichier(racine() / "bloque", "un fichier");
  const ReglagesSysteme r =
      reglages(TypeSysteme::autre, {{"XDG_DATA_HOME", (racine() / "bloque").string()}});
  fs::path dossier;
  EXPECT_NO_THROW(dossier = dossier_donnees_pret(r));
  EXPECT_EQ(dossier, racine() / "bloque" / "DorvaneZureva")
      << "a folder that cannot be created is still returned";

  // Calling an empty std::function throws, so the path must be found without a lookup: the result
  // is the one for an unset variable.
  ReglagesSysteme sans_environnement{TypeSysteme::windows, nullptr, maison()};
  EXPECT_EQ(dossier_donnees(sans_environnement), maison() / ".dorvane");
}

TEST(Systeme, NamesAndVersion) {
  EXPECT_EQ(nom_systeme(TypeSysteme::windows), "Windows");
  EXPECT_EQ(nom_systeme(TypeSysteme::mac), "macOS");
#if defined(__linux__)
  EXPECT_EQ(nom_systeme(TypeSysteme::autre), "Linux");
  EXPECT_EQ(nom_systeme(), "Linux");
  EXPECT_FALSE(WINDOWS || MAC);
#endif
  EXPECT_STREQ(VERSION, "1.5.0");
  EXPECT_STREQ(NOM_APP, "DorvaneZureva");
}

TEST(Systeme, RealSettingsReadTheProcessEnvironment) {
  const ReglagesSysteme r = reglages_du_systeme();
  ASSERT_TRUE(r.environnement);
  EXPECT_FALSE(r.maison.empty());
  const char* path = std::getenv("PATH");
  // A std::string cannot be built from a null pointer, so an unset PATH is turned into nullopt
  // before the comparison.
  EXPECT_EQ(r.environnement("PATH"), path ? std::optional<std::string>(path) : std::nullopt);
  EXPECT_EQ(r.environnement("DORVANE_VARIABLE_QUI_N_EXISTE_PAS"), std::nullopt);
}

TEST(Systeme, InstalledWhenTheMarkerStandsBesideTheExecutable) {
  DossierTemporaire dossier;
  const fs::path installe = dossier.chemin() / "lib" / "dorvane";
  const fs::path arbre = dossier.chemin() / "build";
  fs::create_directories(installe);
  fs::create_directories(dossier.chemin() / "bin");
  fs::create_directories(arbre);
  ecrire_tout(installe / "dorvane-service", "programme");
  ecrire_tout(installe / MARQUE_INSTALLATION, "Dorvane ZUREVA");
  ecrire_tout(arbre / "dorvane-service", "programme");
  // The target is relative to the link's own folder: from `bin` it leads to `installe`. No marker
  // stands in `bin`, so the answer is true only if the link is resolved before looking beside the
  // program.
  fs::create_symlink("../lib/dorvane/dorvane-service",
                     dossier.chemin() / "bin" / "dorvane-service");
  // The marker one level up, or a folder of that name, does not make a build tree installed.
  ecrire_tout(dossier.chemin() / MARQUE_INSTALLATION, "");
  fs::create_directories(arbre / "sous" / MARQUE_INSTALLATION);
  ecrire_tout(arbre / "sous" / "dorvane-service", "programme");

  EXPECT_TRUE(programme_installe(installe / "dorvane-service"));
  EXPECT_TRUE(programme_installe(dossier.chemin() / "bin" / "dorvane-service"))
      << "started through its link in bin";
  EXPECT_FALSE(programme_installe(arbre / "dorvane-service"));
  EXPECT_FALSE(programme_installe(arbre / "sous" / "dorvane-service"));
  // A program that does not exist gives false, not an exception.
  EXPECT_FALSE(programme_installe(dossier.chemin() / "absent" / "dorvane-service"));
}

}  // namespace
}  // namespace dorvane
