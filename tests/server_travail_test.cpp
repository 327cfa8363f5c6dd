// The saved work file through the HTTP API: save, reopen, and the refusal of
// damaged or hostile archives.

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/fichier_travail.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::test {
namespace {

// The refusal text that the 422 cases for damaged archives share, compared in full with the
// answer's "detail". One wording stands for many causes, so the tables below give each row its own
// reason to tell which row failed.
const char* const ILLISIBLE = "Fichier de travail illisible ou endommagé.";
const char* const RECENT = "Ce fichier a été créé avec une version plus récente de l'application.";
// The leading 0100000 bits say "regular file" and 0644 gives the permissions. The refusal table
// swaps in 040755 (a folder) and 0120777 (a symbolic link) to change the type of an entry and
// nothing else about it.
constexpr zip_uint32_t MODE_FICHIER = 0100644;

// A plan of `pages` pages with `mots` words each: 8 or more are read natively.
std::string plan_a_mots(int mots, int pages = 1) {
  // Words go down the page 20 points apart from y = 700, so with nine of them the last sits at y =
  // 540, still well inside the 842-point page. Nine is just past the native-reading threshold, so
  // these tests need no OCR.
  PdfFixture pdf;
  for (int p = 0; p < pages; ++p) {
    pdf.page(595, 842);
    for (int i = 0; i < mots; ++i) pdf.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  }
  return pdf.pdf();
}

// Holds the members a save needs and leaves out the optional ones, so that stored defaults can be
// observed. The limits mix types deliberately: "mini" is a text with a decimal comma while
// "nominal" and "maxi" are numbers, and the save tests check that each keeps its type.
json item_minimal(int num) {
  return {{"bbox", {10, 20, 30, 40}},
          {"label", "Ø10"},
          {"nominal", 10},
          {"mini", "9,9"},
          {"maxi", 10.1},
          {"criticite", "Mineure"},
          {"num", num},
          {"zone", "A1"}};
}

struct Entree {
  std::string nom;
  std::string contenu;
  zip_uint32_t mode = MODE_FICHIER;  // Unix mode of the entry
  int niveau = 0;                    // Deflate level, 0 for libzip's default
};

// zip_discard closes the archive without writing anything back, which suits the read-only use in
// entrees_de. archive() keeps a raw pointer instead, because there the successful zip_close both
// writes the file and frees the handle.
struct ZipDeleter {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipP = std::unique_ptr<zip_t, ZipDeleter>;

// A ZIP archive with these entries, in this order.
std::string archive(const std::vector<Entree>& entrees) {
  DossierTemporaire dossier;
  const fs::path chemin = dossier.chemin() / "a.zip";
  int code = 0;
  zip_t* za = zip_open(chemin.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) throw std::runtime_error("zip_open");
  for (const Entree& e : entrees) {
    // The last argument, 0, leaves ownership of the bytes with the caller: libzip keeps the
    // pointer and reads through it only when zip_close runs. The strings in `entrees` must
    // therefore stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(za, e.contenu.data(), e.contenu.size(), 0);
    // Without the overwrite flag, adding a name that is already in the archive fails, so a
    // duplicate entry ends in the exception below instead of replacing the first one.
    zip_int64_t i = zip_file_add(za, e.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (i < 0) throw std::runtime_error("zip_file_add");
    auto index = static_cast<zip_uint64_t>(i);
    zip_set_file_compression(za, index, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(e.niveau));
    // For Unix entries the mode lives in the upper 16 bits of the external attributes, hence the
    // shift: 0120777 is 0xA1FF and is stored as 0xA1FF0000.
    zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, e.mode << 16);
  }
  // Compression and writing happen here, not in the loop, so the file can only be read back after
  // this call succeeds. The bytes are copied into the returned string while the temporary folder
  // object is still alive.
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  return lire_tout(chemin);
}

// Writes the two entries in the order the service itself uses, which SauvegardeComplete checks.
// The record is taken as given, with no member added, so a caller can pass an empty or wrongly
// typed object to exercise the reading rules.
std::string travail(const json& work_json, const std::string& pdf = plan_a_mots(9)) {
  return archive({{"source.pdf", pdf}, {"work.json", work_json.dump()}});
}

// The entries of a ZIP file: names in order, contents, compression methods.
struct EntreeLue {
  std::string nom;
  std::string contenu;
  zip_uint16_t methode;
};
// Walks the archive by index, so the result follows the stored order. Callers rely on that when
// they take element 1 as "work.json".
std::vector<EntreeLue> entrees_de(const fs::path& chemin) {
  int code = 0;
  ZipP za(zip_open(chemin.c_str(), ZIP_RDONLY, &code));
  if (!za) throw std::runtime_error("not a zip");
  std::vector<EntreeLue> lues;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za.get(), 0); ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_index(za.get(), index, 0, &st);
    // st.size is the uncompressed size, so the buffer is allocated in full before zip_fread
    // inflates the entry into it in one call.
    std::string contenu(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za.get(), index, 0);
    zip_fread(f, contenu.data(), contenu.size());
    zip_fclose(f);
    lues.push_back({st.name, contenu, st.comp_method});
  }
  return lues;
}

// Local time to the second, as YYYY-MM-DDTHH:MM:SS sorts.
std::string heure_locale() {
  // Each field has a fixed width and the largest unit comes first, so comparing two of these texts
  // as strings compares the times. The result has 19 characters; strftime fills the buffer before
  // the string constructor reads it, since arguments are evaluated first.
  std::time_t maintenant = std::time(nullptr);
  std::tm local{};
  localtime_r(&maintenant, &local);
  char texte[32];
  return std::string(texte, std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S", &local));
}

// Counts direct entries of any kind, files as well as folders, without descending. That lets the
// same function check both the jobs folder and its parent for stray files.
size_t nombre_de_jobs(const fs::path& jobs) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entree : fs::directory_iterator(jobs)) ++n;
  return n;
}

// Carries a plan through the service: ouvrir loads a PDF and gives its job id, sauver writes the
// work file into that job's folder, and rouvrir sends archive bytes back, which creates another
// job. GoogleTest builds a new fixture for each test, so each has its own service member. Tests
// use dossier to look at the files behind the answers.
class TravailParHttp : public ::testing::Test {
 protected:
  std::string ouvrir(const std::string& pdf, const std::string& nom = "plan.pdf") {
    auto r = service.charger(pdf, nom);
    // Throws rather than returning an empty id, so a test stops at the load that failed instead of
    // going on to save into a job that does not exist. The result is tested before its status
    // because a request without a response holds nothing to dereference.
    if (!r || r->status != 200) throw std::runtime_error("load failed");
    return corps_json(r)["job_id"];
  }
  // `extra` is taken by value and completed here, so "job_id" and "items" from the arguments
  // replace members of the same name in it. Other top-level fields, such as sizes or "inspection",
  // pass through as given.
  httplib::Result sauver(const std::string& job, const json& items, json extra = json::object()) {
    extra["job_id"] = job;
    extra["items"] = items;
    return service.poster_json("/api/save", extra);
  }
  httplib::Result rouvrir(const std::string& contenu, const std::string& nom = "plan_travail.dorv",
                          const std::string& suivi = "") {
    httplib::MultipartFormDataItems champs = {{"file", contenu, nom, "application/octet-stream"}};
    // The progress key is sent only when a test supplies one; an empty `suivi` leaves the field
    // out of the form altogether.
    if (!suivi.empty()) champs.push_back({"suivi", suivi, "", ""});
    return service.client().Post("/api/reopen", champs);
  }
  fs::path dossier(const std::string& job) const { return service.jobs() / job; }

  ServiceDeTest service;
};

// A two-page plan opened as "Pièce-A.pdf" and saved with a minimal balloon and
// one with every member given, sizes outside their bounds and the settings of
// both workbooks.
class SauvegardeComplete : public TravailParHttp {
 protected:
  void SetUp() override {
    job = ouvrir(pdf, "Pièce-A.pdf");
    json complet = item_minimal(2);
    complet["label"] = "Ø12 ±0,1";
    complet["page"] = 1;
    complet["note"] = "Côté opérateur";
    complet["observations"] = "à 20 °C";
    complet["bulle"] = {55.5, 60};
    complet["rot"] = 90.5;
    // The sizes lie on either side of their ranges: 40 is stored as 30 and 2 as 5. The workbook
    // settings "fmt", "gac" and "fai" are sent as top-level fields and must not appear among the
    // members of the saved record.
    const json extra = {{"taille_num", 40},
                        {"taille_note", 2},
                        {"fmt", "gac"},
                        {"gac", {{"client", "ACME"}}},
                        {"fai", {{"ref", "R1"}}}};
    // The two clock readings enclose the request. They are cut to whole seconds, like the stored
    // date, so the later check has to accept equality at both ends.
    avant = heure_locale();
    auto r = sauver(job, {item_minimal(1), complet}, extra);
    apres = heure_locale();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    reponse = corps_json(r);
  }

  fs::path fichier() const { return dossier(job) / "Pièce-A_travail.dorv"; }
  // The text of "work.json" and its record.
  std::string texte_stocke() const { return entrees_de(fichier())[1].contenu; }
  // ordered_json keeps members in file order. The plain json type sorts its keys, which would hide
  // a change in the order of the record.
  ordered_json stocke() const { return ordered_json::parse(texte_stocke()); }

  const std::string pdf = plan_a_mots(9, 2);
  std::string job;
  std::string avant, apres;  // local times around the save
  json reponse;
};

TEST_F(SauvegardeComplete, TheAnswerNamesTheFileAndCountsTheBalloons) {
  EXPECT_EQ(reponse["url"], "/api/download/" + job + "/dorv");
  EXPECT_EQ(reponse["name"], "Pièce-A_travail.dorv");
  EXPECT_EQ(reponse["count"], 2);
}

TEST_F(SauvegardeComplete, TheArchiveHoldsThePlanThenTheRecordCompressed) {
  std::vector<EntreeLue> entrees = entrees_de(fichier());
  ASSERT_EQ(entrees.size(), 2u);
  EXPECT_EQ(entrees[0].nom, "source.pdf");
  EXPECT_EQ(entrees[1].nom, "work.json");
  EXPECT_EQ(entrees[0].methode, ZIP_CM_DEFLATE);
  EXPECT_EQ(entrees[1].methode, ZIP_CM_DEFLATE);
  EXPECT_EQ(entrees[0].contenu, pdf) << "the plan byte for byte";
}

TEST_F(SauvegardeComplete, TheRecordIsReadableTextWithItsMembersInOrder) {
  const std::string texte = texte_stocke();
  // rfind with position 0 can only match at the very start, so this pins the indentation, the
  // order of the first members and the unescaped accent, and stops just before the date, which
  // varies.
  EXPECT_EQ(texte.rfind("{\n \"version\": 1,\n \"stem\": \"Pièce-A\",\n \"saved_at\": \"", 0), 0u)
      << "one space per level, members in order, accents as themselves:\n"
      << texte;
  EXPECT_NE(texte.find("\"label\": \"Ø12 ±0,1\""), std::string::npos);
  EXPECT_EQ(texte.find("\\u"), std::string::npos) << "no escaped characters";
  // A named copy is needed because items() refers to the object it is called on; looping over the
  // items of a temporary would read a destroyed value.
  const ordered_json record = stocke();
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : record.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"version", "stem", "saved_at", "ocr_used",
                                               "ocr_force", "items", "tailles"}));
  const std::string saved_at = record["saved_at"];
  EXPECT_TRUE(avant <= saved_at && saved_at <= apres)
      << saved_at << " is the local time of the save";
  EXPECT_EQ(saved_at.size(), 19u);
  EXPECT_EQ(record["ocr_used"], false);
  EXPECT_EQ(record["ocr_force"], false);
  EXPECT_EQ(record["tailles"], ordered_json({{"num", 30.0}, {"note", 5.0}})) << "sizes clamped";
  // The equality above treats 30 and 30.0 as the same number, so the stored type needs its own
  // check.
  EXPECT_TRUE(record["tailles"]["num"].is_number_float());
}

TEST_F(SauvegardeComplete, EveryItemMemberIsStoredWithItsDefault) {
  const ordered_json minimal = stocke()["items"][0];
  std::vector<std::string> champs_item;
  for (const auto& [cle, valeur] : minimal.items()) champs_item.push_back(cle);
  EXPECT_EQ(champs_item,
            (std::vector<std::string>{"bbox", "label", "nominal", "mini", "maxi", "criticite",
                                      "num", "zone", "page", "frequence", "observations", "moyen",
                                      "note", "classe", "bulle", "note_pos", "rot"}))
      << "every member, defaults filled in, in the record's order";
  EXPECT_EQ(minimal["page"], 0);
  EXPECT_TRUE(minimal["bulle"].is_null());
  EXPECT_TRUE(minimal["rot"].is_number_float());
  EXPECT_EQ(minimal["nominal"], 10) << "a number stays a number";
  EXPECT_EQ(minimal["mini"], "9,9") << "a text stays a text";
}

TEST_F(SauvegardeComplete, ReopeningRestoresTheBalloonsAndPreparesThePagesAgain) {
  const ordered_json record = stocke();
  // The extension is in capitals here, which shows that the name check ignores case.
  auto rr = rouvrir(lire_tout(fichier()), "Pièce-A_travail.DORV");
  ASSERT_TRUE(rr);
  ASSERT_EQ(rr->status, 200) << rr->body;
  json rouvert = corps_json(rr);
  const std::string nouveau = rouvert["job_id"];
  EXPECT_NE(nouveau, job);
  EXPECT_EQ(rouvert["zoom"], 2.2);
  EXPECT_EQ(rouvert["n_pages"], 2);
  ASSERT_EQ(rouvert["pages"].size(), 2u);
  EXPECT_EQ(rouvert["pages"][1]["image_url"], "/api/image/" + nouveau + "/1");
  EXPECT_EQ(rouvert["pages"][1]["words"].size(), 9u);
  EXPECT_FALSE(rouvert.contains("ocr_failed"));
  EXPECT_EQ(rouvert["saved_at"], record["saved_at"]);
  // The record was parsed as ordered_json and the answer as json; converting first makes the
  // comparison one of content, without regard to member order.
  EXPECT_EQ(rouvert["tailles"], json(record["tailles"]));
  ASSERT_EQ(rouvert["items"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const ordered_json& attendu = record["items"][i];
    // Comparing the sizes first means an extra member in the answer fails too; the loop below
    // would notice only absent or changed ones.
    EXPECT_EQ(rouvert["items"][i].size(), attendu.size());
    for (const auto& [cle, valeur] : attendu.items())
      EXPECT_EQ(rouvert["items"][i][cle], json(valeur)) << "item " << i << " member " << cle;
  }
  EXPECT_EQ(rouvert["items"][1]["label"], "Ø12 ±0,1");
  EXPECT_EQ(rouvert["items"][1]["rot"], 90.5);

  const fs::path nouveau_dossier = dossier(nouveau);
  EXPECT_EQ(lire_tout(nouveau_dossier / "source.pdf"), pdf);
  EXPECT_EQ(lire_tout(nouveau_dossier / "stem.txt"), "Pièce-A");
  EXPECT_TRUE(fs::exists(nouveau_dossier / "page_1.png"));
  EXPECT_TRUE(fs::exists(nouveau_dossier / "mots_1.json"));
  EXPECT_FALSE(fs::exists(nouveau_dossier / "upload.dorv")) << "deleted after a reopen";
  EXPECT_TRUE(fs::exists(fichier())) << "the saved job is untouched";
}

TEST_F(TravailParHttp, TheInterfacesOwnRecordIsKeptOnSaveAndGivenBackOnReopen) {
  const std::string job = ouvrir(plan_a_mots(9));
  // The content is nested and includes an empty text and accents, since the record has to come
  // back equal to what was sent, not merely be present.
  const json inspection = {{"fmt", "gac"},
                           {"gac", {{"client", "Société Ø"}}},
                           {"cls", "custom"},
                           {"mesures", {{"1", {{"mesure", "10,02"}, {"verdict", ""}}}}}};
  auto r = sauver(job, json::array({item_minimal(1)}), {{"inspection", inspection}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const fs::path fichier = dossier(job) / "plan_travail.dorv";
  ordered_json stocke = ordered_json::parse(entrees_de(fichier)[1].contenu);
  std::vector<std::string> membres;
  for (const auto& [cle, valeur] : stocke.items()) membres.push_back(cle);
  EXPECT_EQ(membres, (std::vector<std::string>{"version", "stem", "saved_at", "ocr_used",
                                               "ocr_force", "items", "tailles", "inspection"}));
  auto rr = rouvrir(lire_tout(fichier));
  ASSERT_TRUE(rr);
  ASSERT_EQ(rr->status, 200) << rr->body;
  EXPECT_EQ(corps_json(rr)["inspection"], inspection);

  // Not an object: refused as a field that does not fit. Null: nothing is kept,
  // and the file reads as one written without it.
  auto texte = sauver(job, json::array({item_minimal(1)}), {{"inspection", "texte"}});
  ASSERT_TRUE(texte);
  EXPECT_EQ(texte->status, 422);
  EXPECT_EQ(corps_json(texte)["detail"][0]["loc"], json({"body", "inspection"}));
  // This saves over the first file of the same job, which did hold "inspection". Finding no such
  // member afterwards shows that the file was replaced and that null is not stored as a null
  // member.
  auto sans = sauver(job, json::array({item_minimal(1)}), {{"inspection", nullptr}});
  ASSERT_TRUE(sans);
  ASSERT_EQ(sans->status, 200) << sans->body;
  EXPECT_FALSE(ordered_json::parse(entrees_de(fichier)[1].contenu).contains("inspection"));
  auto rs = rouvrir(lire_tout(fichier));
  ASSERT_TRUE(rs);
  EXPECT_FALSE(corps_json(rs).contains("inspection"));

  // A stored member of another type is a damaged file, as for every other member.
  auto faux = rouvrir(travail({{"inspection", {1, 2}}}));
  ASSERT_TRUE(faux);
  EXPECT_EQ(faux->status, 422);
  EXPECT_EQ(corps_json(faux)["detail"], ILLISIBLE);
}

TEST_F(TravailParHttp, SaveTakesTheFlagsOfTheJobAndReplacesTheEarlierFile) {
  struct Cas {
    bool ocr_flag;
    bool force_flag;
    int items;
    const char* raison;
  };
  const Cas cas[] = {
      {false, false, 0, "an empty list is saved as it comes"},
      {true, false, 3, "OCR used on some page, not forced"},
      {true, true, 1, "OCR forced and used"},
      {false, true, 2, "OCR forced, the engine failed"},
  };
  const std::string job = ouvrir(plan_a_mots(9), "plan.pdf");
  for (const Cas& c : cas) {
    // The service reads these two settings from the existence of marker files, so markers left by
    // the previous row must go first. Otherwise the last row, with only the force flag, would
    // still find the "ocr.flag" written for the row before it.
    fs::remove(dossier(job) / "ocr.flag");
    fs::remove(dossier(job) / "ocr_force.flag");
    if (c.ocr_flag) ecrire_tout(dossier(job) / "ocr.flag", "");
    if (c.force_flag) ecrire_tout(dossier(job) / "ocr_force.flag", "");
    json items = json::array();
    // The counts run 0, 3, 1, 2. Going from three items down to one would expose a save that added
    // to the earlier record instead of replacing it.
    for (int i = 0; i < c.items; ++i) items.push_back(item_minimal(i + 1));
    auto r = sauver(job, items);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << c.raison << ": " << r->body;
    EXPECT_EQ(corps_json(r)["count"], c.items) << c.raison;
    std::vector<EntreeLue> entrees = entrees_de(dossier(job) / "plan_travail.dorv");
    ASSERT_EQ(entrees.size(), 2u) << c.raison;
    json stocke = json::parse(entrees[1].contenu);
    EXPECT_EQ(stocke["ocr_used"], c.ocr_flag) << c.raison;
    EXPECT_EQ(stocke["ocr_force"], c.force_flag) << c.raison;
    EXPECT_EQ(stocke["items"].size(), static_cast<size_t>(c.items))
        << c.raison << ": the file is rewritten";
    EXPECT_EQ(stocke["tailles"], json({{"num", 14.0}, {"note", 8.0}}))
        << c.raison << ": default sizes";
  }
}

TEST_F(TravailParHttp, SaveRefusals) {
  const std::string job = ouvrir(plan_a_mots(9));
  json sans_label = item_minimal(1);
  sans_label.erase("label");
  struct Cas {
    std::string corps;
    int status;
    const char* raison;
  };
  // The rows hold finished body texts rather than json values, because one of them is not valid
  // JSON. They are posted directly for the same reason, bypassing sauver, which would always
  // supply both "job_id" and "items".
  const Cas cas[] = {
      {json({{"job_id", "ab-cd"}, {"items", json::array()}}).dump(), 404,
       "a hyphen fails the job check"},
      {json({{"job_id", "0123456789ab"}, {"items", json::array()}}).dump(), 404,
       "no such job folder"},
      {json({{"job_id", job}}).dump(), 422, "items are required"},
      {json({{"job_id", job}, {"items", {sans_label}}}).dump(), 422, "an item without its label"},
      {"{not json", 422, "a body that is not JSON"},
  };
  for (const Cas& c : cas) {
    auto r = service.client().Post("/api/save", c.corps, "application/json");
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison;
    json corps = corps_json(r);
    // The two refusals have different shapes: "detail" is a plain text for an unknown job and an
    // array of faulty fields for a body that does not fit.
    if (c.status == 404) {
      EXPECT_EQ(corps["detail"], "Session introuvable.") << c.raison;
    } else {
      EXPECT_TRUE(corps["detail"].is_array()) << c.raison << ": the faulty fields are listed";
    }
  }
  for (const auto& entree : fs::directory_iterator(dossier(job)))
    EXPECT_NE(entree.path().extension(), ".dorv") << "nothing saved by a refused request";
}

// A work.json whose item carries a member nested `profondeur` levels deep.
std::string item_profond(size_t profondeur) {
  // Works on text so that the test never builds or dumps a deeply nested json value itself. The
  // closing brace is removed, the member appended and the brace put back: a depth of 2 gives
  // "x":[[]] at the end of the item.
  json item = item_minimal(1);
  std::string texte = item.dump();
  texte.pop_back();
  texte += ",\"x\":" + std::string(profondeur, '[') + std::string(profondeur, ']') + "}";
  return "{\"items\":[" + texte + "]}";
}

TEST_F(TravailParHttp, DamagedOrHostileWorkFilesAreRefusedAndLeaveNoFolder) {
  const std::string pdf = plan_a_mots(9);
  const json valide = {{"version", 1}, {"stem", "p"}, {"items", {item_minimal(1)}}};
  // Replaces one member of a valid record, so the refusal of such a row can only come from that
  // member.
  auto avec = [&](const char* cle, const json& valeur) {
    json w = valide;
    w[cle] = valeur;
    return travail(w, pdf);
  };
  json item_faux = item_minimal(1);
  item_faux["num"] = "un";
  // A complete, valid archive, used in rows where only the client name is wrong or where the bytes
  // are cut in half. The cut removes the ZIP central directory, which stands at the end of the
  // file.
  const std::string correct = travail(valide, pdf);

  // Both required entries are present and valid, so only the 100,000 empty ones added after them
  // give a reason to refuse this archive.
  std::vector<Entree> nombreuses = {{"source.pdf", pdf}, {"work.json", valide.dump()}};
  for (int i = 0; i < 100000; ++i) nombreuses.push_back({"f" + std::to_string(i), ""});

  struct Cas {
    std::string contenu;
    std::string nom;
    int status;
    std::string message;
    const char* raison;
  };
  // The last oversized rows are built to pass the earlier checks. Leading blanks are legal JSON,
  // so only the 64 MiB size condemns that record. The 26 MiB of line feeds after the plan compress
  // to a small upload, so the answer is 422 for the unpacked size and not 413 for the request.
  const Cas cas[] = {
      {correct, "plan_travail.zip", 400, "Le fichier doit être un .dorv (travail enregistré).",
       "the client name must end in .dorv"},
      {std::string(25u * 1024 * 1024 + 1, 'x'), "gros.dorv", 413,
       "Fichier trop volumineux (max 25 Mo).", "one byte over the upload limit"},
      {"PK\x03\x04 not really", "a.dorv", 422, ILLISIBLE, "not a ZIP archive"},
      {correct.substr(0, correct.size() / 2), "a.dorv", 422, ILLISIBLE, "a truncated archive"},
      {archive({{"work.json", valide.dump()}}), "a.dorv", 422, ILLISIBLE, "only work.json"},
      {archive({{"source.pdf", pdf}}), "a.dorv", 422, ILLISIBLE, "only source.pdf"},
      {archive({{"Source.PDF", pdf}, {"work.json", valide.dump()}}), "a.dorv", 422, ILLISIBLE,
       "entry names are exact"},
      {archive({{"source.pdf", pdf}, {"work.json", "{\"items\": ["}}), "a.dorv", 422, ILLISIBLE,
       "work.json is not JSON"},
      {archive({{"source.pdf", pdf}, {"work.json", "[1, 2]"}}), "a.dorv", 422, ILLISIBLE,
       "work.json is not an object"},
      {archive({{"source.pdf", pdf}, {"work.json", "{\"stem\": \"\xff\xfe\"}"}}), "a.dorv", 422,
       ILLISIBLE, "work.json is not UTF-8"},
      {avec("version", 2), "a.dorv", 422, RECENT, "a newer format"},
      {avec("version", "1"), "a.dorv", 422, ILLISIBLE, "a version that is not a number"},
      {avec("items", {{"label", "x"}}), "a.dorv", 422, ILLISIBLE, "items is not an array"},
      {avec("items", {5}), "a.dorv", 422, ILLISIBLE, "an item that is not an object"},
      {avec("items", {item_faux}), "a.dorv", 422, ILLISIBLE, "an item member of the wrong type"},
      {avec("stem", 5), "a.dorv", 422, ILLISIBLE, "a stem that is not a text"},
      {avec("ocr_used", "yes"), "a.dorv", 422, ILLISIBLE, "a flag that is not a boolean"},
      {avec("ocr_force", 1), "a.dorv", 422, ILLISIBLE, "a flag that is not a boolean"},
      {avec("saved_at", 3), "a.dorv", 422, ILLISIBLE, "a date that is not a text"},
      {avec("tailles", json::array()), "a.dorv", 422, ILLISIBLE, "sizes that are not an object"},
      {avec("tailles", {{"num", "grand"}}), "a.dorv", 422, ILLISIBLE,
       "a size that is not a number"},
      {archive({{"source.pdf", pdf}, {"work.json", item_profond(100000)}}), "a.dorv", 422,
       ILLISIBLE, "nesting deep enough to exhaust the stack"},
      {archive({{"source.pdf", pdf, 040755}, {"work.json", valide.dump()}}), "a.dorv", 422,
       ILLISIBLE, "source.pdf marked as a folder"},
      {archive({{"source.pdf", "/etc/passwd", 0120777}, {"work.json", valide.dump()}}), "a.dorv",
       422, ILLISIBLE, "source.pdf is a symbolic link"},
      {archive({{"source.pdf", pdf},
                {"work.json", std::string(64u << 20, ' ') + valide.dump(), MODE_FICHIER, 1}}),
       "a.dorv", 422, ILLISIBLE, "a valid work.json far over its bound (64 MiB of blanks first)"},
      {archive({{"source.pdf", pdf + std::string(26u << 20, '\n'), MODE_FICHIER, 1},
                {"work.json", valide.dump()}}),
       "a.dorv", 422, ILLISIBLE, "source.pdf larger than any upload"},
      {archive(nombreuses), "a.dorv", 422, ILLISIBLE, "a hundred thousand entries"},
  };
  for (const Cas& c : cas) {
    const std::string suivi = "abcd1234";
    auto r = rouvrir(c.contenu, c.nom, suivi);
    ASSERT_TRUE(r) << c.raison;
    EXPECT_EQ(r->status, c.status) << c.raison << ": " << r->body;
    EXPECT_EQ(corps_json(r)["detail"], c.message) << c.raison;
    // Checked inside the loop, so a folder left by one row is reported against that row and not at
    // the end of the table.
    EXPECT_EQ(nombre_de_jobs(service.jobs()), 0u) << c.raison << ": the job folder is deleted";
    // The 400 and 413 rows are left out: the progress state is only expected to reach "fin" for
    // uploads that were received and then refused for their content.
    if (c.status == 422) {
      auto etat = corps_json(service.client().Get(("/api/progression/" + suivi).c_str()));
      EXPECT_EQ(etat["etape"], "fin")
          << c.raison << ": the progress ends once the upload was received";
    }
  }
  EXPECT_EQ(nombre_de_jobs(service.jobs().parent_path()), 2u)
      << "nothing written beside the jobs folder";
}

TEST_F(TravailParHttp, MissingMembersTakeTheirReadingDefaults) {
  struct Cas {
    json work_json;
    const char* raison;
  };
  // Absent and null members read alike, and version numbers below the current one are accepted,
  // even a negative one. Sizes come back as null here, whereas a save without sizes stores 14 and
  // 8.
  const Cas cas[] = {
      {json::object(), "every member absent"},
      {{{"version", 0}}, "an older version is accepted"},
      {{{"version", -3}, {"saved_at", nullptr}, {"tailles", nullptr}}, "explicit nulls"},
  };
  for (const Cas& c : cas) {
    auto r = rouvrir(travail(c.work_json));
    ASSERT_TRUE(r) << c.raison;
    ASSERT_EQ(r->status, 200) << c.raison << ": " << r->body;
    json corps = corps_json(r);
    EXPECT_EQ(corps["items"], json::array()) << c.raison;
    EXPECT_TRUE(corps["saved_at"].is_null()) << c.raison;
    EXPECT_TRUE(corps["tailles"].is_null()) << c.raison;
    EXPECT_EQ(lire_tout(dossier(corps["job_id"]) / "stem.txt"), "plan") << c.raison;
  }
}

TEST_F(TravailParHttp, OcrRequestOfAReopen) {
  struct Cas {
    // Optional rather than a plain flag, because an absent member and a false one lead to
    // different results: with OCR used, an absent "ocr_force" means forced, but an explicit false
    // means not forced.
    std::optional<bool> ocr_used;
    std::optional<bool> ocr_force;
    bool force_attendu;
    const char* raison;
  };
  const Cas cas[] = {
      {true, std::nullopt, true, "a file older than ocr_force: forced when OCR was used"},
      {false, std::nullopt, false, "older file without OCR: pages choose by their native tokens"},
      {std::nullopt, std::nullopt, false, "no flags at all"},
      {true, false, false, "OCR used but not forced"},
      {false, true, true, "OCR forced though the engine had failed"},
  };
  for (const Cas& c : cas) {
    json w = json::object();
    if (c.ocr_used) w["ocr_used"] = *c.ocr_used;
    if (c.ocr_force) w["ocr_force"] = *c.ocr_force;
    auto r = rouvrir(travail(w));
    ASSERT_TRUE(r) << c.raison;
    ASSERT_EQ(r->status, 200) << c.raison << ": " << r->body;
    json corps = corps_json(r);
    const fs::path d = dossier(corps["job_id"]);
    EXPECT_EQ(fs::exists(d / "ocr_force.flag"), c.force_attendu) << c.raison;
    // The expected value is derived from the pages in the answer, so the checks hold whether or
    // not OCR was actually used on a page during this run.
    bool une_page_ocr = false;
    for (const json& page : corps["pages"]) une_page_ocr = une_page_ocr || page["ocr"].get<bool>();
    EXPECT_EQ(corps["ocr_used"], une_page_ocr) << c.raison << ": from this preparation";
    EXPECT_EQ(fs::exists(d / "ocr.flag"), une_page_ocr)
        << c.raison << ": the marker follows this preparation, not the saved flag";
  }
}

TEST_F(TravailParHttp, StoredStemsStayInsideTheNewJobFolder) {
  struct Cas {
    std::string stem;
    std::string attendu;
    const char* raison;
  };
  std::string long_accent;
  // "é" takes two bytes in UTF-8, so the name is 600 bytes long and the expected 120 bytes are
  // exactly 60 whole characters.
  for (int i = 0; i < 300; ++i) long_accent += "é";
  // Only the part after the last separator, of either kind, is kept, and the character rules apply
  // to that part: the colon of "C:" is gone by then, while "a:b" falls back to "plan". The NUL row
  // passes its length explicitly, since a plain literal would end at the NUL.
  const Cas cas[] = {
      {"Plan-Ø 12", "Plan-Ø 12", "an ordinary name"},
      {"../../evil", "evil", "parent folders"},
      {"..\\..\\evil", "evil", "Windows separators"},
      {"/etc/passwd", "passwd", "an absolute path"},
      {"C:\\Users\\x\\Plan 7", "Plan 7", "a Windows absolute path"},
      {"..", "plan", "the parent folder itself"},
      {"....", "plan", "only dots"},
      {"dossier/", "plan", "nothing after the last separator"},
      {"   ", "plan", "blank"},
      {std::string("a\0b", 3), "plan", "a NUL character"},
      {"a:b", "plan", "a character some systems refuse"},
      {long_accent, long_accent.substr(0, 120), "a very long name, cut between characters"},
  };
  for (const Cas& c : cas) {
    auto r = rouvrir(travail({{"stem", c.stem}}));
    ASSERT_TRUE(r) << c.raison;
    ASSERT_EQ(r->status, 200) << c.raison << ": " << r->body;
    const std::string job = corps_json(r)["job_id"];
    EXPECT_EQ(lire_tout(dossier(job) / "stem.txt"), c.attendu) << c.raison;
    // Saving from the reopened job shows where the cleaned stem ends up: "../../evil" must give
    // "evil_travail.dorv" directly in the job's folder.
    auto s = sauver(job, json::array());
    ASSERT_TRUE(s) << c.raison;
    ASSERT_EQ(s->status, 200) << c.raison;
    EXPECT_EQ(corps_json(s)["name"], c.attendu + "_travail.dorv") << c.raison;
    EXPECT_TRUE(fs::is_regular_file(dossier(job) / (c.attendu + "_travail.dorv"))) << c.raison;
  }
  for (const auto& entree : fs::directory_iterator(service.jobs()))
    EXPECT_TRUE(entree.is_directory()) << entree.path() << ": only job folders in the jobs folder";
  EXPECT_EQ(nombre_de_jobs(service.jobs().parent_path()), 2u)
      << "nothing written beside the jobs folder";
}

TEST_F(TravailParHttp, APdfThatCannotBeOpenedKeepsTheFolder) {
  // The archive itself is well formed, so it gets past the structure checks and fails only when
  // the plan is opened. Unlike a refused archive, whose folder is deleted, this one leaves its
  // folder and the uploaded file in place.
  auto r = rouvrir(travail(json::object(), "%PDF-1.4 not really"), "a.dorv", "abcd1234");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  // Has to be an assertion that stops the test: the next statement dereferences a directory
  // iterator, which is valid only if the folder has an entry.
  ASSERT_EQ(nombre_de_jobs(service.jobs()), 1u);
  const fs::path d = fs::directory_iterator(service.jobs())->path();
  EXPECT_TRUE(fs::exists(d / "upload.dorv"));
  auto etat = corps_json(service.client().Get("/api/progression/abcd1234"));
  EXPECT_EQ(etat["etape"], "fin");
  EXPECT_EQ(etat["pct"], 100.0);
}

}  // namespace
}  // namespace dorvane::test

namespace dorvane::test {
namespace {

TEST_F(TravailParHttp, AMillionEmptyItemsAreRefusedInLinearTime) {
  // 3.5 KB of Deflate for 3 MB of "{}," : the structure check runs once over it.
  std::string items = "[";
  // The first item has no comma before it, which keeps the array valid. With its brackets the text
  // is 3,000,001 bytes, below the 4 MiB that the next test gives for a work file, so size is not
  // the reason for the refusal.
  for (int i = 0; i < 1'000'000; ++i) items += i ? ",{}" : "{}";
  items += "]";
  const std::string work_json = R"({"version": 1, "stem": "p", "items": )" + items + "}";
  const size_t avant = nombre_de_jobs(service.jobs());
  auto r = rouvrir(travail(json::parse(work_json)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(corps_json(r)["detail"], serveur::MESSAGE_TRAVAIL_ILLISIBLE);
  EXPECT_EQ(nombre_de_jobs(service.jobs()), avant);
}

TEST_F(TravailParHttp, ASaveThatReopeningWouldRefuseIsNotWritten) {
  const std::string job = ouvrir(plan_a_mots(9));
  json items = json::array();
  // 80 texts of 61,440 bytes make 4,915,200 bytes, past the 4,194,304 of the limit even before the
  // other members are counted.
  for (int i = 1; i <= 80; ++i) {
    json item = item_minimal(i);
    item["observations"] = std::string(60 * 1024, 'o');  // each within the text budget
    items.push_back(item);
  }
  auto r = sauver(job, items);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422) << "80 x 60 KiB is past the 4 MiB of a work file";
  EXPECT_EQ(corps_json(r)["detail"], serveur::MESSAGE_TRAVAIL_TROP_GROS);
  for (const auto& entree : fs::directory_iterator(dossier(job)))
    EXPECT_NE(entree.path().extension(), ".dorv");

  // Keeps the first 40 balloons, about 2.4 million bytes of text. The same job is used again,
  // which shows that the refused save did not prevent a later one.
  items.erase(items.begin() + 40, items.end());
  r = sauver(job, items);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << "40 x 60 KiB fits";
  auto rouvert = rouvrir(lire_tout(dossier(job) / "plan_travail.dorv"));
  ASSERT_TRUE(rouvert);
  EXPECT_EQ(rouvert->status, 200) << "what was saved reopens";
}

}  // namespace
}  // namespace dorvane::test
