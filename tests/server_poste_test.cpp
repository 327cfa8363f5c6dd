// The workstation's routes: preferences, logo, statistics consent and updates.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <sstream>

#include "mise_a_jour/mise_a_jour.hpp"
#include "server/preferences.hpp"
#include "support/commande.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
using serveur::LOGO_MAX;
namespace {

// A picture made by PIL: `code` builds `im` (Image imported).
std::string image_pil(const std::string& code, const std::string& format) {
  DossierTemporaire dossier;
  // The format is also the file's extension, from which PIL picks the encoder when it saves.
  const fs::path chemin = dossier.chemin() / ("image." + format);
  // The script is passed to the shell between single quotes, so `code` must contain none; its
  // strings use double quotes. Its lines start in the first column, as Python requires.
  const SortieCommande sortie = executer_commande("/usr/bin/python3 -c 'from PIL import Image\n" +
                                                  code + "\nim.save(\"" + chemin.string() + "\")'");
  // An exception stops the test at its real cause; otherwise it would go on with a missing
  // picture.
  if (sortie.statut != 0) throw std::runtime_error("PIL failed");
  return lire_tout(chemin);
}

// What PIL reads in a stored file: "MODE WIDTHxHEIGHT FORMAT".
std::string lu_par_pil(const fs::path& chemin) {
  // end="" removes the final newline, so the output can be compared directly with the expected
  // text.
  return executer_commande("/usr/bin/python3 -c 'from PIL import Image\nim = Image.open(\"" +
                           chemin.string() +
                           "\")\nprint(im.mode, \"%dx%d\" % im.size, im.format, end=\"\")'")
      .sortie;
}

// A PNG header announcing width x height, with no pixel data.
std::string entete_png(std::uint32_t largeur, std::uint32_t hauteur) {
  // The checksum of a PNG chunk covers its type and its data but not its length, so the type is
  // put in this string and the length is added later.
  std::string ihdr = "IHDR";
  // PNG numbers are big-endian, so the highest byte goes first: 30000 is 0x7530 and is written 00
  // 00 75 30.
  for (std::uint32_t v : {largeur, hauteur})
    for (int decalage = 24; decalage >= 0; decalage -= 8)
      ihdr += static_cast<char>((v >> decalage) & 0xFF);
  // The explicit length of 5 is needed because the literal contains zero bytes; without it the
  // string would stop after its second byte.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()));
  // The length field counts the data only: 4 + 4 + 5 = 13 bytes, or 0x0d. Its leading zero bytes
  // again call for an explicit length.
  std::string png = "\x89PNG\r\n\x1a\n" + std::string("\x00\x00\x00\x0d", 4) + ihdr;
  // The checksum closes the chunk, also with its highest byte first. It is valid, so a refusal of
  // this header cannot be put down to a corrupt chunk.
  for (int decalage = 24; decalage >= 0; decalage -= 8)
    png += static_cast<char>((crc >> decalage) & 0xFF);
  return png;
}

class Poste : public ::testing::Test {
 protected:
  // The declared type is image/png whatever the file, so the differences between the tests come
  // from the name and the content alone.
  httplib::Result envoyer_logo(const std::string& contenu, const std::string& nom) {
    return service.client().Post(
        "/api/logo", httplib::MultipartFormDataItems{{"file", contenu, nom, "image/png"}});
  }
  // The whole body is compared, so a refusal may carry nothing besides its message. A failed
  // ASSERT_TRUE leaves only this helper, and the calling test goes on.
  void attendre_refus(const httplib::Result& r, int statut, const std::string& message) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, statut) << r->body;
    EXPECT_EQ(corps_json(r), json({{"detail", message}}));
  }
  fs::path logo() const { return service.donnees() / "logo.png"; }

  ServiceDeTest service;
};

TEST_F(Poste, PreferencesMergeOnlyTheirFourMembers) {
  // Nothing has been saved yet, and that reads as an empty object, not as an error.
  EXPECT_EQ(corps_json(service.client().Get("/api/prefs")), json::object());
  auto r = service.poster_json("/api/prefs",
                               {{"langue", "de"}, {"theme", "sombre"}, {"taille_num", 12}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"ok":true})");
  // The second request omits "theme", which must keep its value; "intrus" is not a known member
  // and is dropped. A null is stored as a value and does not erase the member.
  r = service.poster_json("/api/prefs",
                          {{"langue", "fr"}, {"intrus", "non"}, {"taille_note", nullptr}});
  ASSERT_TRUE(r);
  const json attendu = {
      {"langue", "fr"}, {"theme", "sombre"}, {"taille_num", 12}, {"taille_note", nullptr}};
  EXPECT_EQ(corps_json(service.client().Get("/api/prefs")), attendu);
  // One line, non-ASCII escaped.
  service.poster_json("/api/prefs", {{"langue", "español ✓"}});
  // The file is read as raw text, since parsing it would undo the escapes that are being checked.
  const std::string fichier = lire_tout(service.donnees() / "prefs.json");
  EXPECT_EQ(fichier.find('\n'), std::string::npos);
  EXPECT_NE(fichier.find(R"("espa\u00f1ol \u2713")"), std::string::npos) << fichier;
}

TEST_F(Poste, PreferencesFileOrBodyThatIsNotAnObject) {
  // Valid JSON of the wrong kind counts as no preferences, and the next save simply replaces it.
  ecrire_tout(service.donnees() / "prefs.json", "[1, 2]");
  EXPECT_EQ(corps_json(service.client().Get("/api/prefs")), json::object());
  service.poster_json("/api/prefs", {{"theme", "clair"}});
  EXPECT_EQ(corps_json(service.client().Get("/api/prefs")), json({{"theme", "clair"}}));
  // A file that cannot be parsed is treated in the same way: the route still answers with an empty
  // object.
  ecrire_tout(service.donnees() / "prefs.json", "{pas du json");
  EXPECT_EQ(corps_json(service.client().Get("/api/prefs")), json::object());
  // An array, a bare string and text that is not JSON: the body of a request must be an object,
  // and here the caller is told so.
  for (const char* corps : {"[1]", "\"langue\"", "pas du json"}) {
    auto r = service.client().Post("/api/prefs", corps, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << corps;
  }
}

TEST_F(Poste, PreferencesAndLogoSurviveARestart) {
  DossierTemporaire racine;
  // The settings are built by hand because two services, one after the other, must share the same
  // folders.
  serveur::ReglagesService reglages;
  reglages.base_dir = fs::path(DORVANE_SOURCE_DIR) / "app";
  reglages.jobs = racine.chemin() / "jobs";
  reglages.donnees = racine.chemin() / "donnees";
  // Only the jobs folder is created here. The data folder is left to the service, which has to
  // create it for the saved files to be found afterwards.
  fs::create_directories(reglages.jobs);
  const std::string png = image_pil("im = Image.new(\"RGB\", (5, 3), (200, 10, 10))", "png");
  {
    // The inner block destroys the first service before the second starts, so whatever the second
    // knows comes from the disk. Port 0 lets the system choose a free port, which port() then
    // gives.
    serveur::ServiceLocal premier(reglages, 0);
    httplib::Client client("127.0.0.1", premier.port());
    client.Post("/api/prefs", R"({"langue":"es"})", "application/json");
    client.Post("/api/logo",
                httplib::MultipartFormDataItems{{"file", png, "logo.png", "image/png"}});
  }
  serveur::ServiceLocal second(reglages, 0);
  httplib::Client client("127.0.0.1", second.port());
  EXPECT_EQ(corps_json(client.Get("/api/prefs")), json({{"langue", "es"}}));
  auto r = client.Get("/api/logo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  // Compared with the stored file and not with the uploaded bytes, because an accepted logo is
  // converted and may be encoded differently.
  EXPECT_EQ(r->body, lire_tout(reglages.donnees / "logo.png"));
}

TEST_F(Poste, LogoConvertedToPngWithItsSize) {
  // code and format make the picture, nom is the name it is sent under, and lu is what PIL must
  // read in the stored file.
  struct Cas {
    std::string code;
    std::string format;
    std::string nom;
    std::string lu;
  };
  // The names mix upper and lower case, so the extension must be recognised in either. RGB and
  // RGBA pictures keep their mode, while palette and grey ones are stored as RGBA.
  const std::vector<Cas> cas = {
      {"im = Image.new(\"RGB\", (7, 4), (10, 200, 30)).convert(\"P\")", "gif", "logo.gif",
       "RGBA 7x4 PNG"},
      {"im = Image.new(\"RGB\", (6, 5), (10, 200, 30))", "png", "logo.PNG", "RGB 6x5 PNG"},
      {"im = Image.new(\"RGBA\", (3, 9), (10, 200, 30, 128))", "png", "Logo.Png", "RGBA 3x9 PNG"},
      {"im = Image.new(\"L\", (8, 2), 90)", "png", "gris.png", "RGBA 8x2 PNG"},
      {"im = Image.new(\"RGB\", (12, 10), (250, 120, 0))", "jpeg", "photo.JPEG", "RGB 12x10 PNG"},
      {"im = Image.new(\"RGB\", (4, 4), (0, 0, 255)).convert(\"P\")", "bmp", "ancien.bmp",
       "RGBA 4x4 PNG"},
  };
  for (const Cas& c : cas) {
    auto r = envoyer_logo(image_pil(c.code, c.format), c.nom);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << c.nom << " " << r->body;
    const json reponse = corps_json(r);
    // The size in the reply is rebuilt as "7x4" and searched for in the expected text with a space
    // on each side, so it cannot match part of a longer number such as "17x4".
    const std::string taille = std::to_string(reponse["largeur"].get<int>()) + "x" +
                               std::to_string(reponse["hauteur"].get<int>());
    // 28 characters reach just past the address, so this fixes the order of the first members and
    // leaves the two sizes out.
    EXPECT_EQ(r->body.substr(0, 28), R"({"ok":true,"url":"/api/logo")") << c.nom;
    EXPECT_EQ(lu_par_pil(logo()), c.lu) << c.nom;
    EXPECT_NE(c.lu.find(" " + taille + " "), std::string::npos) << c.nom;
  }
}

// Four 16-pixel bands of CMYK inks: cyan, red (magenta and yellow), half
// black, no ink; saved by PIL as Adobe's programs do (inks inverted, Adobe's
// marker), or as plain inks without that marker.
std::string jpeg_cmjn(bool adobe) {
  DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "cmjn.jpg";
  // Without the marker the inks are inverted before saving, which cancels the inversion made by
  // PIL and leaves plain inks in the file. The marker's segment is then cut out: its two marker
  // bytes plus the length in the next two, which counts itself, so a length of 14 removes 16
  // bytes.
  const std::string code =
      "import io\n"
      "encres = [(255, 0, 0, 0), (0, 255, 255, 0), (0, 0, 0, 128), (0, 0, 0, 0)]\n"
      "adobe = " +
      std::string(adobe ? "True" : "False") +
      "\n"
      "im = Image.new(\"CMYK\", (64, 16))\n"
      "for i, c in enumerate(encres):\n"
      "  im.paste(c if adobe else tuple(255 - v for v in c), (16 * i, 0, 16 * i + 16, 16))\n"
      "tampon = io.BytesIO()\n"
      "im.save(tampon, \"JPEG\", quality=95)\n"
      "o = tampon.getvalue()\n"
      "if not adobe:\n"
      "  i = o.index(b\"\\xff\\xee\")\n"
      "  o = o[:i] + o[i + 2 + int.from_bytes(o[i + 2:i + 4], \"big\"):]\n"
      "open(\"" +
      chemin.string() + "\", \"wb\").write(o)";
  // 2>&1 adds Python's error text to the captured output, and the exception below can then show
  // it.
  const SortieCommande sortie =
      executer_commande("/usr/bin/python3 -c 'from PIL import Image\n" + code + "' 2>&1");
  if (sortie.statut != 0) throw std::runtime_error("PIL failed: " + sortie.sortie);
  return lire_tout(chemin);
}

TEST_F(Poste, CmykLogoStoredAsRgbaInItsColours) {
  // Light left on the paper by each band's inks.
  const std::vector<std::array<int, 3>> attendues = {
      {0, 255, 255}, {255, 0, 0}, {127, 127, 127}, {255, 255, 255}};
  // Both files must give the same colours: the reader has to notice from the marker whether the
  // inks are inverted.
  for (const bool adobe : {true, false}) {
    const std::string jpeg = jpeg_cmjn(adobe);
    // Checks the fixture itself. If the marker were present or absent in both files, the two
    // rounds would test the same case.
    ASSERT_EQ(jpeg.find("\xFF\xEE") != std::string::npos, adobe) << "fixture's marker";
    auto r = envoyer_logo(jpeg, "logo.jpg");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(lu_par_pil(logo()), "RGBA 64x16 PNG") << "adobe " << adobe;
    // One pixel is read at the centre of each band, at x = 8, 24, 40 and 56. This keeps clear of
    // the borders, where JPEG compression mixes neighbouring colours.
    const std::string pixels =
        executer_commande("/usr/bin/python3 -c 'from PIL import Image\nim = Image.open(\"" +
                          logo().string() +
                          "\")\nprint(\" \".join(\"%d,%d,%d,%d\" % im.getpixel((16 * i + 8, 8)) "
                          "for i in range(4)), end=\"\")'")
            .sortie;
    std::istringstream lu(pixels);
    for (const std::array<int, 3>& attendue : attendues) {
      // A pixel arrives as "0,255,255,255", and the commas are read into virgule and dropped.
      // Output that is too short or not numeric puts the stream in error, which the assertion
      // catches.
      int rouge = -1, vert = -1, bleu = -1, alpha = -1;
      char virgule = 0;
      lu >> rouge >> virgule >> vert >> virgule >> bleu >> virgule >> alpha;
      ASSERT_TRUE(lu) << pixels;
      // JPEG is lossy: a few levels either way.
      EXPECT_NEAR(rouge, attendue[0], 8) << "adobe " << adobe << ": " << pixels;
      EXPECT_NEAR(vert, attendue[1], 8) << "adobe " << adobe << ": " << pixels;
      EXPECT_NEAR(bleu, attendue[2], 8) << "adobe " << adobe << ": " << pixels;
      // JPEG has no transparency, so the alpha is added by the conversion and is exact, unlike the
      // colours.
      EXPECT_EQ(alpha, 255);
    }
  }
}

TEST_F(Poste, LogoRefusals) {
  const std::string png = image_pil("im = Image.new(\"RGB\", (5, 3), (200, 10, 10))", "png");
  // The content is a valid PNG, so the refusal rests on the extension alone. A name without any
  // extension is refused in the same way.
  attendre_refus(envoyer_logo(png, "logo.webp"), 422,
                 "Format d'image non reconnu (PNG, JPG, GIF ou BMP attendu).");
  attendre_refus(envoyer_logo(png, "logo"), 422,
                 "Format d'image non reconnu (PNG, JPG, GIF ou BMP attendu).");
  // The extension is accepted but the content cannot be decoded, hence another message than for an
  // unknown format.
  attendre_refus(envoyer_logo("abîmé", "logo.jpg"), 422, "Déposez une image PNG.");
  // A picture announcing 30,000 x 30,000 pixels is refused from its header.
  attendre_refus(envoyer_logo(entete_png(30000, 30000), "immense.gif"), 422,
                 "Déposez une image PNG.");
  // One byte over the limit. The size rule also holds for a .png name, although undecodable
  // content under that name is otherwise kept, as the next test shows.
  attendre_refus(envoyer_logo(std::string(static_cast<size_t>(LOGO_MAX) + 1, 'x'), "lourd.png"),
                 422, "Image trop lourde (4 Mo maximum).");
  // Checked after all the refusals above: not one of them may have written the file.
  EXPECT_FALSE(fs::exists(logo()));
  auto r =
      service.client().Post("/api/logo", httplib::MultipartFormDataItems{{"autre", "x", "", ""}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
}

TEST_F(Poste, UndecodablePngKeptAsItCame) {
  // Three contents that give no picture: plain text, a header announcing too many pixels, and
  // exactly LOGO_MAX bytes, which is still within the limit. Under a .png name they are stored
  // byte for byte, and a width and height of 0 tell the caller that the size is unknown.
  for (const std::string& contenu : {std::string("pas une image"), entete_png(30000, 30000),
                                     std::string(static_cast<size_t>(LOGO_MAX), 'x')}) {
    auto r = envoyer_logo(contenu, "logo.png");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"ok":true,"url":"/api/logo","largeur":0,"hauteur":0})");
    EXPECT_EQ(lire_tout(logo()), contenu);
  }
}

TEST_F(Poste, DeletingTheLogoLeavesTheDefaultOne) {
  envoyer_logo(image_pil("im = Image.new(\"RGB\", (5, 3), (200, 10, 10))", "png"), "logo.png");
  // Makes sure that there is a logo to delete; without it the check after the deletion would prove
  // nothing.
  ASSERT_TRUE(fs::exists(logo()));
  auto r = service.client().Delete("/api/logo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_FALSE(fs::exists(logo()));
  EXPECT_TRUE(fs::exists(fs::path(DORVANE_SOURCE_DIR) / "app" / "logo_defaut.png"));
  // "present" means that some logo can be served. It stays true after the deletion because the
  // default one from the interface folder takes over.
  EXPECT_EQ(corps_json(service.client().Get("/api/logo-etat")), json({{"present", true}}));
  r = service.client().Get("/api/logo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, lire_tout(fs::path(DORVANE_SOURCE_DIR) / "app" / "logo_defaut.png"));
  EXPECT_EQ(service.client().Delete("/api/logo")->status, 200) << "nothing to delete is fine";
}

TEST(PosteSansLogoParDefaut, NoLogoAtAll) {
  DossierTemporaire interface;
  // The interface folder is empty, so there is no default logo to fall back on.
  ServiceDeTest service({}, interface.chemin());
  EXPECT_EQ(corps_json(service.client().Get("/api/logo-etat")), json({{"present", false}}));
  auto r = service.client().Get("/api/logo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(corps_json(r), json({{"detail", "Aucun logo enregistré."}}));
}

TEST_F(Poste, StatisticsConsent) {
  // The shipped settings have no collection address.
  EXPECT_EQ(service.client().Get("/api/stats-accord")->body,
            R"({"propose":false,"demande":false,"accepte":false})");
  // The reply repeats the choice that was made. The next read shows "demande" true, since the
  // question has now been answered, but "accepte" still false, because nothing can be collected
  // without an address.
  auto r = service.poster_json("/api/stats-accord", {{"accepte", true}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"ok":true,"accepte":true})");
  EXPECT_EQ(service.client().Get("/api/stats-accord")->body,
            R"({"propose":false,"demande":true,"accepte":false})");
  // The file keeps the user's real choice, which takes effect once an address is configured, as
  // the end of this test shows.
  EXPECT_EQ(json::parse(lire_tout(service.donnees() / "stats.json")), json({{"accepte", true}}));
  // An absent member, a string and a null are all refused: consent must be an explicit true or
  // false.
  for (const json& corps :
       {json::object(), json{{"accepte", "peut-être"}}, json{{"accepte", nullptr}}}) {
    r = service.poster_json("/api/stats-accord", corps);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << corps.dump();
  }
  // With an address, the same routes show collection as offered and active.
  telemetrie::ReglagesStatistiques reglages;
  reglages.collecte_url = "http://127.0.0.1:1/collecte";
  // The same file as the service's, so the consent saved above is found again without asking.
  reglages.fichier = service.donnees() / "stats.json";
  // The settings belong to the module and not to one service, so the service already running
  // answers with them at once.
  telemetrie::configurer(reglages);
  EXPECT_EQ(service.client().Get("/api/stats-accord")->body,
            R"({"propose":true,"demande":true,"accepte":true})");
}

TEST_F(Poste, UpdateRoutesPassToTheirModule) {
  EXPECT_EQ(service.client().Get("/api/maj")->body,
            R"({"version_actuelle":"1.5.0","statut":"desactive"})");
  // Forcing the check does not enable updates that are disabled: the answer is the same as without
  // it.
  EXPECT_EQ(service.client().Get("/api/maj?forcer=true")->body,
            R"({"version_actuelle":"1.5.0","statut":"desactive"})");
  EXPECT_EQ(service.client().Get("/api/maj?forcer=peut-etre")->status, 422);
  // A body without a version is accepted and stores an empty string, so no version is ignored.
  auto r = service.poster_json("/api/maj/ignorer", json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_EQ(json::parse(lire_tout(service.donnees() / "mise_a_jour.json")),
            json({{"ignoree", ""}}));
  // Only the version is kept; the unknown member does not reach the file.
  service.poster_json("/api/maj/ignorer", {{"version", "1.6.0"}, {"autre", 1}});
  EXPECT_EQ(json::parse(lire_tout(service.donnees() / "mise_a_jour.json")),
            json({{"ignoree", "1.6.0"}}));
  EXPECT_EQ(service.client().Post("/api/maj/ignorer", "[]", "application/json")->status, 422);
  // The refusal is an ordinary reply with "ok" false and a message to show. The expected text
  // holds wherever these tests run outside Windows.
  EXPECT_EQ(
      service.client().Post("/api/maj/installer")->body,
      R"({"ok":false,"detail":"La mise à jour automatique n'est disponible que sous Windows."})");
  EXPECT_EQ(service.client().Get("/api/maj/progression")->body,
            R"({"etat":"inactif","pct":0,"detail":""})");
}

// Opening and finalisation record their usage events when collection is on.
TEST_F(Poste, OpeningAndFinalisationRecordTheirEvents) {
  telemetrie::ReglagesStatistiques reglages;
  reglages.collecte_url = "http://127.0.0.1:1/collecte";  // nobody listens: the queue stays
  reglages.fichier = service.donnees() / "stats.json";
  telemetrie::configurer(reglages);
  // Collection needs both an address and the user's consent, so the two are set before the plan is
  // opened.
  telemetrie::definir_accord(true);
  PdfFixture pdf;
  pdf.page(842, 595).texte(100, 290, 10, 0, "Ø10");
  auto r = service.charger(pdf.pdf(), "plan.pdf");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string job = corps_json(r)["job_id"];
  // One complete item, used once or twice below so that the number of items differs between the
  // two finalisations.
  const json item = {{"bbox", {100, 280, 130, 292}},
                     {"label", "Ø10"},
                     {"nominal", 10},
                     {"mini", 9.9},
                     {"maxi", 10.1},
                     {"num", 1},
                     {"zone", ""},
                     {"criticite", "Mineure"}};
  // No "fmt" is given, so this is the default export, recorded as export_form3. The item is sent
  // twice to make the recorded count 2.
  r = service.poster_json("/api/finalize", {{"job_id", job}, {"items", {item, item}}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  r = service.poster_json("/api/finalize", {{"job_id", job}, {"items", {item}}, {"fmt", "gac"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  std::vector<std::pair<std::string, long long>> evenements;
  // The events waiting to be sent are kept in the same file as the consent, and they are read here
  // in the order in which they were recorded.
  const json etat = json::parse(lire_tout(reglages.fichier));
  for (const json& e : etat["file"]) evenements.emplace_back(e["e"], e["v"]);
  // One page without a graduation: its grid falls back; OCR may run on it (few words).
  std::erase_if(evenements, [](const auto& e) { return e.first == "plan_ocr"; });
  // The order matters too: the grid's event comes before the opening's, and each export comes
  // before its number of items, 2 and then 1.
  EXPECT_EQ(evenements, (std::vector<std::pair<std::string, long long>>{{"grille_repli", 1},
                                                                        {"plan_ouvert", 1},
                                                                        {"export_form3", 1},
                                                                        {"repere_pose", 2},
                                                                        {"export_gac", 1},
                                                                        {"repere_pose", 1}}));
}

}  // namespace
}  // namespace dorvane::test
