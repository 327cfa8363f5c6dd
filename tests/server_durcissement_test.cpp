// The service facing hostile or careless clients and other local users: private
// job files, bounded inputs, values that cannot be right.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/emplois.hpp"
#include "server/transport.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

// Reads the mode with lstat, so a symbolic link would report its own bits and not those of its
// target. The mask 07777 keeps the setuid, setgid and sticky bits too, so a comparison with 0700
// also proves that these are clear.
mode_t mode_de(const fs::path& chemin) {
  struct stat etat {};
  EXPECT_EQ(::lstat(chemin.c_str(), &etat), 0) << chemin;
  return etat.st_mode & 07777;
}

// Builds a one-page PDF with n distinct words in a column, each 20 units below the one before:
// with n = 9, W0 is at y = 700 and W8 at y = 540. Most tests only need a drawing that the service
// accepts.
std::string plan_a_mots(int n) {
  PdfFixture pdf;
  pdf.page(595, 842);
  for (int i = 0; i < n; ++i) pdf.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  return pdf.pdf();
}

// A connected socket to the service; -1 when the connection fails.
int connecter(int port) {
  int prise = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is closed here on failure, so the caller owns a descriptor, and must close it, only
  // when the result is not negative.
  if (::connect(prise, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(prise);
    return -1;
  }
  return prise;
}

// Loops because send may take only part of the buffer. An error ends it silently: the service may
// refuse a request and close before all of it is sent, and the callers judge by the answer.
// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the test program.
void envoyer_tout(int prise, const std::string& octets) {
  for (size_t envoye = 0; envoye < octets.size();) {
    const ssize_t n =
        ::send(prise, octets.data() + envoye, octets.size() - envoye, MSG_NOSIGNAL);
    if (n <= 0) return;
    envoye += static_cast<size_t>(n);
  }
}

// One raw exchange: sends `requete`, closes the sending side when asked (the
// service then sees the end of what comes), reads the answer until the service
// closes. "" when the connection fails.
std::string echange_brut(int port, const std::string& requete, bool fermer_envoi = false) {
  const int prise = connecter(port);
  if (prise < 0) return "";
  envoyer_tout(prise, requete);
  // Closes the sending direction only, so the answer can still be read. Without it the service
  // could not tell a body that is too short from one that is still on its way.
  if (fermer_envoi) ::shutdown(prise, SHUT_WR);
  std::string reponse;
  char tampon[4096];
  // Ends on 0 (the service closed) or on an error. There is no timeout, so requests sent this way
  // should carry "Connection: close"; otherwise the read lasts until the service drops the idle
  // connection.
  for (ssize_t n; (n = ::recv(prise, tampon, sizeof tampon, 0)) > 0;)
    reponse.append(tampon, static_cast<size_t>(n));
  ::close(prise);
  return reponse;
}

// A multipart upload of `fichier` under the client name `nom`, with its head;
// `longueur` replaces the true Content-Length when given, `corps_coupe` cuts the
// body to that many bytes.
std::string envoi_multipart(int port, const std::string& nom, const std::string& fichier,
                            std::optional<size_t> longueur = std::nullopt,
                            std::optional<size_t> corps_coupe = std::nullopt) {
  // Inside the body each delimiter is this string with two more hyphens in front, and the last one
  // also has two behind it.
  const std::string limite = "----limite7MA4YWxkTrZu0gW";
  std::string corps =
      "--" + limite + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + nom +
      "\"\r\nContent-Type: application/pdf\r\n\r\n" + fichier + "\r\n--" + limite + "--\r\n";
  // The length is taken before the body is cut, so `corps_coupe` alone gives a head that announces
  // more than is sent. Passing the same number for both gives a head that agrees with a truncated
  // body.
  const size_t annonce = longueur.value_or(corps.size());
  if (corps_coupe) corps.resize(*corps_coupe);
  return "POST /api/load HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: multipart/form-data; boundary=" + limite +
         "\r\nContent-Length: " + std::to_string(annonce) + "\r\nConnection: close\r\n\r\n" + corps;
}

// In "HTTP/1.1 200 OK" the first nine characters are the version and a space, so the code starts
// at index 9 and atoi stops at the space after it. An empty or very short answer gives 0, which no
// test expects as a status.
int status_de(const std::string& reponse) {
  return reponse.size() > 12 ? std::atoi(reponse.c_str() + 9) : 0;
}

// Whether the service closed its side: the socket reads an end of stream (or
// a reset) without waiting.
bool fermee_par_le_service(int prise) {
  pollfd attente{prise, POLLIN, 0};
  // A zero timeout makes this a snapshot: nothing pending means the connection is still open.
  if (::poll(&attente, 1, 0) <= 0) return false;
  char octet = 0;
  // MSG_PEEK leaves any byte in the socket, so the check can be repeated on the same connection
  // and takes nothing from a later read. Pending data returns 1 and counts as open.
  return ::recv(prise, &octet, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// The head and body of one answer read from a kept-alive connection (the
// answer carries its Content-Length); "" on a failure.
std::string lire_une_reponse(int prise) {
  std::string reponse;
  char tampon[4096];
  for (;;) {
    // Checked again after each read, because the head and the body may arrive in several pieces.
    // With the blank line at offset 100 and a length of 20, the answer is whole at 124 bytes.
    const size_t fin_tete = reponse.find("\r\n\r\n");
    if (fin_tete != std::string::npos) {
      // The searched text is 16 characters long, hence the offset below, and stoul stops at the
      // end of the line. An answer without this header counts as having no body, which is what
      // lets a bare "100 Continue" be returned too.
      const size_t longueur = reponse.find("Content-Length: ");
      const size_t corps = longueur == std::string::npos
                               ? 0
                               : std::stoul(reponse.substr(longueur + 16));
      if (reponse.size() >= fin_tete + 4 + corps) return reponse;
    }
    const ssize_t n = ::recv(prise, tampon, sizeof tampon, 0);
    // A connection that ends early gives "" even if part of an answer came, so status_de then
    // yields 0 and the test fails.
    if (n <= 0) return "";
    reponse.append(tampon, static_cast<size_t>(n));
  }
}

// The head of what the service sends next, waiting at most 10 s for it; ""
// when nothing whole comes.
std::string lire_tete(int prise) {
  std::string tete;
  while (tete.find("\r\n\r\n") == std::string::npos) {
    pollfd attente{prise, POLLIN, 0};
    if (::poll(&attente, 1, 10'000) <= 0) return "";
    // Read one byte at a time so that nothing past the blank line is consumed: the final answer
    // may follow the interim one closely, and lire_une_reponse must find it from its first byte.
    char octet = 0;
    if (::recv(prise, &octet, 1, 0) <= 0) return "";
    tete += octet;
  }
  return tete;
}

// `entetes` is inserted as it stands, so each header in it must end with its own "\r\n". The
// length is computed from `corps`, and is 0 for a request without a body. "Connection: close" is
// what lets echange_brut read to the end of the stream.
std::string demande_brute(const std::string& methode, const std::string& chemin,
                          const std::string& hote, const std::string& entetes = "",
                          const std::string& corps = "") {
  return methode + " " + chemin + " HTTP/1.1\r\nHost: " + hote + "\r\n" + entetes +
         "Content-Length: " + std::to_string(corps.size()) + "\r\nConnection: close\r\n\r\n" +
         corps;
}

std::string detail_de(const std::string& reponse) {
  const size_t debut = reponse.find("\r\n\r\n");
  if (debut == std::string::npos) return "";
  // Parsing without exceptions gives a discarded value on bad JSON, which is not an object. Such a
  // body, or a `detail` that is a list as in a 422 answer, yields "" and fails the comparison
  // instead of throwing.
  const json corps = json::parse(reponse.substr(debut + 4), nullptr, false);
  return corps.is_object() && corps["detail"].is_string() ? corps["detail"].get<std::string>()
                                                           : "";
}

// Counts the direct entries of the folder, one for each job, so tests can show that a refused or
// abandoned upload left nothing behind.
size_t nombre_de_jobs(const fs::path& jobs) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entree : fs::directory_iterator(jobs)) ++n;
  return n;
}

TEST(DossierDesJobs, CreatedPrivateAndRefusedWhenNotOurOwn) {
  DossierTemporaire racine;
  const fs::path jobs = racine.chemin() / "dorvane_manuel_jobs";

  serveur::preparer_dossier_jobs(jobs);
  EXPECT_EQ(mode_de(jobs), 0700u) << "created for this user alone";
  // Opened up by hand, so the second call meets an existing folder with the wrong mode and has to
  // correct it rather than create one.
  fs::permissions(jobs, static_cast<fs::perms>(0755));
  serveur::preparer_dossier_jobs(jobs);
  EXPECT_EQ(mode_de(jobs), 0700u) << "an earlier open folder of ours is narrowed";

  // The target is a valid folder with mode 0755. If the link were followed, the call would succeed
  // and narrow the target to 0700, and the last check of this block would show it.
  const fs::path ailleurs = racine.chemin() / "ailleurs";
  fs::create_directory(ailleurs);
  fs::permissions(ailleurs, static_cast<fs::perms>(0755));
  const fs::path lien = racine.chemin() / "lien_jobs";
  fs::create_directory_symlink(ailleurs, lien);
  EXPECT_THROW(serveur::preparer_dossier_jobs(lien), std::runtime_error) << "a symbolic link";
  EXPECT_EQ(mode_de(ailleurs), 0755u) << "its target is left alone";

  const fs::path fichier = racine.chemin() / "fichier_jobs";
  ecrire_tout(fichier, "x");
  EXPECT_THROW(serveur::preparer_dossier_jobs(fichier), std::runtime_error) << "not a folder";

  // Giving a folder to another user takes root rights, so this case runs only for root and is
  // passed over otherwise. The chown is asserted because without it the folder would still be ours
  // and the refusal would prove nothing.
  if (::geteuid() == 0) {
    const fs::path etranger = racine.chemin() / "etranger_jobs";
    fs::create_directory(etranger);
    ASSERT_EQ(::chown(etranger.c_str(), 65534, 65534), 0);
    EXPECT_THROW(serveur::preparer_dossier_jobs(etranger), std::runtime_error)
        << "owned by another user";
  }
}

TEST(DossierDesJobs, JobFoldersAndFilesArePrivate) {
  ServiceDeTest service;
  auto reponse = service.charger(plan_a_mots(9));
  ASSERT_TRUE(reponse);
  ASSERT_EQ(reponse->status, 200) << reponse->body;
  const std::string job = corps_json(reponse)["job_id"];
  const fs::path dossier = service.jobs() / job;
  EXPECT_EQ(mode_de(dossier), 0700u);
  // Counted so that the loop cannot pass on an empty folder: the mode checks below mean nothing
  // unless the expected files are there.
  size_t fichiers = 0;
  for (const auto& entree : fs::directory_iterator(dossier)) {
    EXPECT_EQ(mode_de(entree.path()), 0600u) << entree.path().filename();
    ++fichiers;
  }
  EXPECT_GE(fichiers, 4u) << "source, stem, image and tokens";
}

TEST(Envois, ClientFileNamesAreCleanedAsStoredStemsAre) {
  ServiceDeTest service;
  const std::string pdf = plan_a_mots(9);
  // The first three names cannot be kept and fall back to "plan", the long one is cut to
  // STEM_MAX_OCTETS bytes, and the valid UTF-8 one is kept with its accents. The name with a NUL
  // needs its explicit length of 7, or the string would stop after "x".
  const struct {
    std::string nom;
    std::string stem;
  } cas[] = {
      {"Pl\xE9n-7.pdf", "plan"},             // Latin-1, not UTF-8
      {"a\x01b.pdf", "plan"},                // a control character
      {std::string("x\0y.pdf", 7), "plan"},  // a NUL
      {std::string(300, 'e') + ".pdf", std::string(serveur::STEM_MAX_OCTETS, 'e')},
      {"Plan \xC3\xA9t\xC3\xA9.pdf", "Plan \xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cas) {
    // Sent over a raw socket, so the bytes of the name reach the service exactly as written in the
    // table.
    const std::string reponse =
        echange_brut(service.port(), envoi_multipart(service.port(), c.nom, pdf));
    ASSERT_EQ(status_de(reponse), 200) << reponse;
    const json corps = json::parse(reponse.substr(reponse.find("\r\n\r\n") + 4), nullptr, false);
    ASSERT_TRUE(corps.is_object()) << reponse;
    const std::string job = corps["job_id"];
    // The stored stem is used again when the final file is named, so it is checked here first and
    // then through save and finalize.
    EXPECT_EQ(lire_tout(service.jobs() / job / "stem.txt"), c.stem);

    // A valid item, with its nominal 10 between 9.9 and 10.1, so that only the file name could
    // make the two calls below fail.
    json item = {
        {"bbox", {10, 20, 30, 40}}, {"label", "10"}, {"nominal", 10}, {"mini", 9.9}, {"maxi", 10.1},
        {"criticite", "Mineure"},   {"num", 1},      {"zone", "A1"}};
    auto sauve = service.poster_json("/api/save", {{"job_id", job}, {"items", {item}}});
    ASSERT_TRUE(sauve);
    EXPECT_EQ(sauve->status, 200) << sauve->body;
    auto fini = service.poster_json("/api/finalize", {{"job_id", job}, {"items", {item}}});
    ASSERT_TRUE(fini);
    EXPECT_EQ(fini->status, 200) << fini->body;
    // The suffix adds 10 bytes to the stem. The cut at STEM_MAX_OCTETS must leave room for it, as
    // common file systems refuse names over 255 bytes; the loop below checks that bound for each
    // file of the job.
    EXPECT_TRUE(fs::is_regular_file(service.jobs() / job / (c.stem + "_BULLE.pdf")));
    for (const auto& entree : fs::directory_iterator(service.jobs() / job))
      EXPECT_LE(entree.path().filename().string().size(), 255u);
  }
}

class Budgets : public ::testing::Test {
 protected:
  // A valid item that differs only by its number. Tests change one field of it, so a refusal can
  // only come from that field.
  static json item(int num) {
    return {
        {"bbox", {10, 20, 30, 40}}, {"label", "10"}, {"nominal", 10}, {"mini", 9.9}, {"maxi", 10.1},
        {"criticite", "Mineure"},   {"num", num},    {"zone", "A1"}};
  }
  // The `loc` lists of a 422 answer.
  static std::vector<json> lieux(const httplib::Result& r) {
    std::vector<json> resultat;
    // A request that got no answer gives an empty list, which differs from the expected one, so
    // the caller's comparison fails without a crash here.
    if (!r) return resultat;
    EXPECT_EQ(r->status, 422) << r->body.substr(0, 300);
    const json corps = corps_json(r);
    if (corps.is_object() && corps["detail"].is_array())
      for (const json& faute : corps["detail"]) resultat.push_back(faute["loc"]);
    return resultat;
  }
  // GoogleTest builds a new fixture for each test, so each one has its own service and its own
  // jobs folder.
  ServiceDeTest service;
};

TEST_F(Budgets, BodiesListsAndTextsAreBoundedAndFaultsCounted) {
  // One byte past 16 MiB, that is 16,777,217 bytes. The content is only spaces, which is not valid
  // JSON either, so the 413 shows that the size is judged before the content.
  auto trop_gros = service.client().Post("/api/parse", std::string(16 * 1024 * 1024 + 1, ' '),
                                         "application/json");
  ASSERT_TRUE(trop_gros);
  EXPECT_EQ(trop_gros->status, 413);
  EXPECT_EQ(corps_json(trop_gros)["detail"], "Requête trop volumineuse.");

  // With 10,001 entries the fault belongs to the list itself, so its place stops at "texts" and
  // has no index.
  json longue = json::array();
  for (int i = 0; i < 10'001; ++i) longue.push_back("1");
  EXPECT_EQ(lieux(service.poster_json("/api/parse", {{"texts", longue}})),
            std::vector<json>{json({"body", "texts"})});
  // Dropping one entry leaves exactly 10,000, the largest list accepted: the two calls together
  // fix the limit on both sides.
  longue.erase(longue.end() - 1);
  auto juste = service.poster_json("/api/parse", {{"texts", longue}});
  ASSERT_TRUE(juste);
  EXPECT_EQ(juste->status, 200) << "10,000 items are accepted";

  // The second text has 65,537 characters, one past 64 KiB. The index 1 in the expected place
  // shows that the fault names the text and not the whole list.
  EXPECT_EQ(
      lieux(service.poster_json("/api/parse", {{"texts", {"1", std::string(64 * 1024 + 1, '1')}}})),
      std::vector<json>{json({"body", "texts", 1})});
  EXPECT_EQ(lieux(service.poster_json(
                "/api/parse", {{"texts", {"1"}}, {"cls", std::string(64 * 1024 + 1, 'm')}})),
            std::vector<json>{json({"body", "cls"})});

  // Numbers where texts are expected give 9,000 faults. The answer lists the first 50 in order,
  // indexes 0 to 49, then one entry for the remaining 9,000 - 50 = 8,950.
  json fautifs = json::array();
  for (int i = 0; i < 9'000; ++i) fautifs.push_back(i);
  auto r = service.poster_json("/api/parse", {{"texts", fautifs}});
  ASSERT_TRUE(r);
  const json detail = corps_json(r)["detail"];
  ASSERT_EQ(detail.size(), 51u) << "50 faults and one that counts the others";
  EXPECT_EQ(detail[49]["loc"], json({"body", "texts", 49}));
  EXPECT_EQ(detail[50]["msg"], "8950 more faults not listed");
}

TEST_F(Budgets, ValuesThatCannotBeRightNameTheirField) {
  const std::string job = corps_json(service.charger(plan_a_mots(9)))["job_id"];
  json grand = item(1);
  // One more than a signed 64-bit integer can hold, so it has to be stored as unsigned. A
  // conversion that wrapped or truncated would hide the bad value instead of naming the field.
  grand["num"] = 9223372036854775808ull;  // 2^63
  json negatif = item(1);
  // One below the smallest signed 32-bit integer, -2147483648.
  negatif["num"] = -2147483649LL;
  json page = item(1);
  // The drawing has a single page, so 99 points past the end. It is a sound integer, and can only
  // be refused by comparing it with the job.
  page["page"] = 99;
  json page_negative = item(1);
  page_negative["page"] = -1;
  json rot = item(1);
  // A finite double and valid JSON, so it gets through parsing and must be stopped by a check on
  // its range.
  rot["rot"] = 1e308;
  const struct {
    json item;
    json lieu;
  } cas[] = {
      {grand, {"body", "items", 0, "num"}}, {negatif, {"body", "items", 0, "num"}},
      {page, {"body", "items", 0, "page"}}, {page_negative, {"body", "items", 0, "page"}},
      {rot, {"body", "items", 0, "rot"}},
  };
  // Both routes take the same items, so each bad value is tried on each of them and must be
  // reported at the same place.
  for (const char* route : {"/api/save", "/api/finalize"})
    for (const auto& c : cas)
      EXPECT_EQ(lieux(service.poster_json(route, {{"job_id", job}, {"items", {c.item}}})),
                std::vector<json>{c.lieu})
          << route << " " << c.item.dump();

  // The accepted side of the limits: these values must pass, so that the checks above are not
  // stricter than intended.
  json limites = item(2147483647);
  limites["rot"] = -360;
  auto r = service.poster_json("/api/finalize", {{"job_id", job}, {"items", {limites}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << "the largest 32-bit number and a full turn are fine: " << r->body;
}

TEST(Envois, IncompleteUploadsAre400AndLeaveNoFolder) {
  ServiceDeTest service;
  const std::string pdf = plan_a_mots(9);
  const std::string complet = envoi_multipart(service.port(), "plan.pdf", pdf);
  // The untouched request must succeed first. Otherwise the 400 answers below could come from a
  // badly built form and not from the missing bytes.
  ASSERT_EQ(status_de(echange_brut(service.port(), complet)), 200) << "the raw form itself is sound";
  // Counted after the successful upload, whose folder stays, so each refused upload must bring the
  // number back to this value.
  const size_t jobs = nombre_de_jobs(service.jobs());

  // The size of the body alone: the whole request less its head and the 4 bytes of the blank line.
  const size_t corps = complet.size() - complet.find("\r\n\r\n") - 4;
  // The first two cases announce more than they send. In the last two the length agrees with what
  // is sent, so only the missing closing delimiter reveals the cut. Taking 4 bytes off removes the
  // final "--\r\n", which leaves an ordinary delimiter at the end.
  const struct {
    std::string requete;
    const char* raison;
  } cas[] = {
      {envoi_multipart(service.port(), "plan.pdf", pdf, corps + 500),
       "shorter than its Content-Length"},
      {envoi_multipart(service.port(), "plan.pdf", pdf, std::nullopt, corps / 2),
       "cut off mid-file, the length announced"},
      {envoi_multipart(service.port(), "plan.pdf", pdf, corps / 2, corps / 2),
       "cut off mid-file, the length matching what came"},
      {envoi_multipart(service.port(), "plan.pdf", pdf, corps - 4, corps - 4),
       "the closing boundary cut off"},
  };
  for (const auto& c : cas) {
    // The sending side is closed after the request; otherwise the service would go on waiting for
    // the announced bytes and the answer would be late.
    const std::string reponse = echange_brut(service.port(), c.requete, true);
    EXPECT_EQ(status_de(reponse), 400) << c.raison << "\n" << reponse.substr(0, 300);
    EXPECT_EQ(detail_de(reponse), "Envoi incomplet.") << c.raison;
    EXPECT_EQ(nombre_de_jobs(service.jobs()), jobs) << c.raison << ": the folder is deleted";
  }
  // A JSON body shorter than its length is refused the same way.
  const std::string hote = "127.0.0.1:" + std::to_string(service.port());
  std::string court = demande_brute("POST", "/api/parse", hote,
                                    "Content-Type: application/json\r\n", R"({"texts": ["1"]})");
  // Cut after the length was written into the head: 16 bytes are announced and 13 are sent.
  court.resize(court.size() - 3);
  const std::string reponse = echange_brut(service.port(), court, true);
  EXPECT_EQ(status_de(reponse), 400) << reponse;
  EXPECT_EQ(detail_de(reponse), "Envoi incomplet.");
}

// Only this service's own pages may call it: a page of another site (its
// Origin) or a name rebound to 127.0.0.1 (its Host) is refused before any
// route runs, and a JSON route takes JSON only, which a plain form cannot send.
TEST(Origines, HostOriginAndMediaTypeAreChecked) {
  ServiceDeTest service;
  const std::string p = std::to_string(service.port());
  // Both names carry the port, because the Host header is compared with it as well: the cases
  // below refuse the right address with no port or with another one.
  const std::string ip = "127.0.0.1:" + p, nom = "localhost:" + p;
  const std::string json_ = "Content-Type: application/json\r\n";
  const std::string corps = R"({"texts": ["10"]})";
  // Each case changes one header of a request that is otherwise accepted, so the status can be
  // traced to that header. The accepted cases matter as much: they keep the checks from shutting
  // out the service's own page.
  const struct {
    std::string requete;
    int status;
    const char* detail;  // nullptr: not checked
    const char* raison;
  } cas[] = {
      {demande_brute("GET", "/api/progression/abcd1234", ip), 200, nullptr, "the address"},
      {demande_brute("GET", "/api/progression/abcd1234", nom), 200, nullptr, "the name"},
      {demande_brute("GET", "/api/progression/abcd1234", "LocalHost:" + p), 200, nullptr,
       "a host name has no case"},
      {demande_brute("GET", "/api/progression/abcd1234", "attaque.example:" + p), 403,
       "Origine refusée.", "a rebound name"},
      {demande_brute("GET", "/api/progression/abcd1234", "127.0.0.1"), 403, "Origine refusée.",
       "no port"},
      {demande_brute("GET", "/api/progression/abcd1234", "127.0.0.1:1"), 403,
       "Origine refusée.", "another port"},
      {"GET /api/progression/abcd1234 HTTP/1.1\r\nConnection: close\r\n\r\n", 403,
       "Origine refusée.", "no Host at all"},
      {demande_brute("POST", "/api/parse", ip, json_ + "Origin: http://" + ip + "\r\n", corps),
       200, nullptr, "the service's own page"},
      {demande_brute("POST", "/api/parse", ip, json_ + "Origin: http://" + nom + "\r\n", corps),
       200, nullptr, "the service's own page by name"},
      {demande_brute("POST", "/api/parse", ip, json_ + "Origin: http://attaque.example\r\n",
                     corps),
       403, "Origine refusée.", "another site's page"},
      {demande_brute("POST", "/api/parse", ip, json_ + "Origin: null\r\n", corps), 403,
       "Origine refusée.", "an opaque origin"},
      {demande_brute("POST", "/api/parse", ip, json_ + "Origin: https://" + ip + "\r\n", corps),
       403, "Origine refusée.", "another scheme"},
      {demande_brute("POST", "/api/parse", ip, "Content-Type: text/plain\r\n", corps), 415,
       serveur::MESSAGE_TYPE_REFUSE, "a plain text body"},
      {demande_brute("POST", "/api/parse", ip,
                     "Content-Type: application/x-www-form-urlencoded\r\n", corps),
       415, serveur::MESSAGE_TYPE_REFUSE, "a form"},
      {demande_brute("POST", "/api/parse", ip, "", corps), 415, serveur::MESSAGE_TYPE_REFUSE,
       "no media type"},
      {demande_brute("POST", "/api/parse", ip, "Content-Type: Application/JSON; charset=utf-8\r\n",
                     corps),
       200, nullptr, "a media type has no case and may carry parameters"},
      {demande_brute("POST", "/api/prefs", ip, "Content-Type: text/plain\r\n", "{}"), 415,
       serveur::MESSAGE_TYPE_REFUSE, "every JSON route"},
      {demande_brute("DELETE", "/api/logo", "attaque.example:" + p), 403, "Origine refusée.",
       "a route without a body"},
  };
  for (const auto& c : cas) {
    const std::string reponse = echange_brut(service.port(), c.requete);
    EXPECT_EQ(status_de(reponse), c.status) << c.raison << "\n" << reponse.substr(0, 300);
    if (c.detail) {
      EXPECT_EQ(detail_de(reponse), c.detail) << c.raison;
    }
  }
  // A refused upload never reaches its route: no job folder.
  const std::string envoi = envoi_multipart(service.port(), "plan.pdf", plan_a_mots(9));
  const std::string autre = "Host: attaque.example:" + p;
  std::string detourne = envoi;
  detourne.replace(detourne.find("Host: " + ip), ("Host: " + ip).size(), autre);
  EXPECT_EQ(status_de(echange_brut(service.port(), detourne)), 403);
  // No upload was accepted earlier in this test, so the folder must be empty.
  EXPECT_EQ(nombre_de_jobs(service.jobs()), 0u);
}

// curl as a user would type it: the page, and a JSON call.
TEST(Origines, CurlKeepsWorking) {
  ServiceDeTest service;
  const std::string adresse = "http://127.0.0.1:" + std::to_string(service.port());
  // Runs the command through the shell and returns what it wrote to standard output. "" means that
  // the pipe could not be opened or that nothing was printed.
  const auto executer = [](const std::string& commande) {
    std::string sortie;
    FILE* tube = ::popen(commande.c_str(), "r");
    if (!tube) return sortie;
    char tampon[4096];
    for (size_t n; (n = std::fread(tampon, 1, sizeof tampon, tube)) > 0;) sortie.append(tampon, n);
    ::pclose(tube);
    return sortie;
  };
  if (executer("command -v curl").empty()) GTEST_SKIP() << "no curl";
  // The page is discarded and only the status code is printed, so the whole output can be compared
  // with "200".
  const std::string page = executer("curl -s -o /dev/null -w '%{http_code}' " + adresse + "/");
  EXPECT_EQ(page, "200");
  // With -d curl sends a POST and labels it as a form by default, which the JSON routes answer
  // with 415, so the header has to be given.
  const std::string lu = executer("curl -s -H 'Content-Type: application/json' -d '{\"texts\": [\"10\"]}' " +
                                  adresse + "/api/parse");
  const json corps = json::parse(lu, nullptr, false);
  ASSERT_TRUE(corps.is_object()) << lu;
  EXPECT_EQ(corps["nominal"], 10.0) << lu;
  const std::string nom = executer("curl -s -o /dev/null -w '%{http_code}' http://localhost:" +
                                   std::to_string(service.port()) + "/api/prefs");
  EXPECT_EQ(nom, "200");
  // An upload as curl sends a large one: the body waits for "100 Continue",
  // longer here than the service waits for a body.
  DossierTemporaire dossier;
  const fs::path plan = dossier.chemin() / "plan.pdf";
  ecrire_tout(plan, plan_a_mots(9));
  // By default curl waits about a second for "100 Continue" and then sends the body anyway, which
  // would hide a service that never says it. With 60 seconds, the upload succeeds only if the
  // service really answers the expectation.
  const std::string envoi = executer(
      "curl -s -o /dev/null -w '%{http_code}' --expect100-timeout 60 -H 'Expect: "
      "100-continue' -F 'file=@" +
      plan.string() + "' " + adresse + "/api/load");
  EXPECT_EQ(envoi, "200");
}

// Slow and idle connections cost no worker: while 64 clients send a request
// head one byte at a time and 300 kept-alive connections sit idle, a progress
// poll is answered at once; the connections waiting longest are the ones
// closed to stay within the cap, and a head that never ends is cut off.
TEST(Transport, SlowAndIdleConnectionsCostNoWorker) {
  ServiceDeTest service;
  const std::string hote = "127.0.0.1:" + std::to_string(service.port());
  std::vector<int> inactives;
  // Each connection gets its answer before the next is opened, so the order in `inactives` is also
  // the order in which they became idle. The check on the oldest ones below relies on that.
  for (int i = 0; i < 300; ++i) {
    const int prise = connecter(service.port());
    ASSERT_GE(prise, 0);
    envoyer_tout(prise, "GET /api/progression/abcd1234 HTTP/1.1\r\nHost: " + hote + "\r\n\r\n");
    ASSERT_EQ(status_de(lire_une_reponse(prise)), 200) << "idle connection " << i;
    inactives.push_back(prise);
  }
  // The blank line that ends a head is missing on purpose: even when all these bytes are sent, the
  // request is still incomplete.
  const std::string tete =
      "POST /api/parse HTTP/1.1\r\nHost: " + hote + "\r\nContent-Type: application/json\r\n";
  std::vector<int> lentes;
  for (int i = 0; i < 64; ++i) {
    const int prise = connecter(service.port());
    ASSERT_GE(prise, 0);
    lentes.push_back(prise);
  }
  std::atomic<bool> fin{false};
  // Sends the same byte to all the slow connections, then waits 20 times 100 ms, so 2 s between
  // bytes. The wait is split so that `fin` is noticed within about 100 ms and the join does not
  // drag.
  std::thread goutte([&] {
    for (size_t octet = 0; !fin && octet < tete.size(); ++octet) {
      for (int prise : lentes) ::send(prise, &tete[octet], 1, MSG_NOSIGNAL);
      for (int i = 0; i < 20 && !fin; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  // Leaves time for the first byte to reach the service, so the poll is timed while the slow heads
  // are under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto debut = std::chrono::steady_clock::now();
  httplib::Client client("127.0.0.1", service.port());
  auto poll = client.Get("/api/progression/abcd1234");
  const auto duree = std::chrono::steady_clock::now() - debut;
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->status, 200);
  EXPECT_LT(duree, std::chrono::seconds(1)) << "the poll waited for the slow connections";

  // 300 + 64 + 1 connections against a cap: the first idle ones went.
  const size_t a_fermer = 300 + 64 + 1 - serveur::CONNEXIONS_MAX;
  size_t fermees = 0;
  for (int prise : inactives) fermees += fermee_par_le_service(prise) ? 1 : 0;
  EXPECT_EQ(fermees, a_fermer);
  for (size_t i = 0; i < a_fermer; ++i)
    EXPECT_TRUE(fermee_par_le_service(inactives[i])) << "the oldest idle first: " << i;
  // The slow connections were opened after the idle ones, so making room must not touch them. That
  // also makes the next step sound: their closing is due to the deadline and not to the cap.
  for (int prise : lentes) EXPECT_FALSE(fermee_par_le_service(prise));

  // Still one byte every 2 s: the head deadline cuts every slow connection.
  const auto limite = std::chrono::steady_clock::now() + serveur::DELAI_ENTETE * 3;
  size_t coupees = 0;
  while (coupees < lentes.size() && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Counted again from zero on each pass, since the check is a snapshot and a connection already
    // cut would otherwise be added twice.
    coupees = 0;
    for (int prise : lentes) coupees += fermee_par_le_service(prise) ? 1 : 0;
  }
  // The thread is stopped and joined before the sockets are closed, because it still sends on them
  // and a closed descriptor number could be reused.
  fin = true;
  goutte.join();
  EXPECT_EQ(coupees, lentes.size()) << "a head that never ends is cut off";
  for (int prise : inactives) ::close(prise);
  for (int prise : lentes) ::close(prise);
}

// A client that waits for "100 Continue" before it sends its body (curl does
// past 1 MiB) is told to go on once its head is accepted, and gets its
// refusal at once when the head is refused.
TEST(Transport, AClientExpectingContinueIsToldToGoOnOrRefused) {
  ServiceDeTest service;
  const std::string p = std::to_string(service.port());
  const std::string hote = "127.0.0.1:" + p;
  const std::string json_ = "Content-Type: application/json\r\n";
  const std::string corps = R"({"texts": ["10"]})";
  // `continuer` tells whether the head should be accepted. The oversized case sends no body at
  // all: its announced 16,777,217 bytes, one past 16 MiB, are enough to refuse it.
  const struct {
    std::string requete;
    bool continuer;
    int status;
    const char* raison;
  } cas[] = {
      {demande_brute("POST", "/api/parse", hote, json_, corps), true, 200, "a JSON body"},
      {envoi_multipart(service.port(), "plan.pdf", plan_a_mots(9)), true, 200, "an upload"},
      {"POST /api/parse HTTP/1.1\r\nHost: " + hote + "\r\n" + json_ +
           "Content-Length: 16777217\r\n\r\n",
       false, 413, "a body over its limit"},
      {demande_brute("POST", "/api/parse", "attaque.example:" + p, json_, corps), false, 403,
       "another host"},
      {demande_brute("POST", "/api/parse", hote, "Content-Type: text/plain\r\n", corps), false, 415,
       "not JSON"},
  };
  for (const auto& c : cas) {
    const size_t fin_tete = c.requete.find("\r\n\r\n");
    // Rebuilds the head with one more header before the blank line. The body is held back, as a
    // client that waits for permission would do.
    const std::string tete = c.requete.substr(0, fin_tete) + "\r\nExpect: 100-continue\r\n\r\n";
    const int prise = connecter(service.port());
    ASSERT_GE(prise, 0);
    envoyer_tout(prise, tete);
    if (c.continuer) {
      EXPECT_EQ(lire_tete(prise), "HTTP/1.1 100 Continue\r\n\r\n") << c.raison;
      envoyer_tout(prise, c.requete.substr(fin_tete + 4));
    }
    // When a refusal is expected this is the first read on the connection, so a wrong "100
    // Continue" would be taken as the answer and its status 100 would fail the comparison.
    EXPECT_EQ(status_de(lire_une_reponse(prise)), c.status) << c.raison;
    ::close(prise);
  }
}

// Uploads run on workers of their own: while every upload worker is held by a
// long preparation and more uploads wait behind them, as many as there are
// route workers in all, a poll is still answered.
TEST(Transport, BusyUploadsLeaveTheRouteWorkersFree) {
  // Guards `en_cours` and `relache`, which the upload handlers and the test thread share.
  std::mutex verrou;
  std::condition_variable signal;
  size_t en_cours = 0;
  bool relache = false;
  // Each upload counts itself, wakes the test and then holds its worker until the release. Waiting
  // gives up the lock, so other handlers can enter and be counted. One that starts after the
  // release finds the condition already true and returns at once.
  const serveur::Gestionnaire envoi = [&](serveur::Requete&) {
    std::unique_lock garde(verrou);
    ++en_cours;
    signal.notify_all();
    signal.wait(garde, [&] { return relache; });
    return serveur::reponse_json({{"recu", true}});
  };
  const serveur::Gestionnaire sonde = [](serveur::Requete&) {
    return serveur::reponse_json({{"pret", true}});
  };
  // Declared after the mutex, the condition and the counters that its handler captures by
  // reference, so it is destroyed before them.
  serveur::ServeurHttp serveur({{"POST", "/envoi", serveur::Corps::flux, envoi},
                                {"GET", "/sonde", serveur::Corps::entier, sonde}},
                               [](const std::string&) {}, false, 0);
  serveur.demarrer();
  // The flag is set under the lock, so a handler cannot check it, miss the signal and then sleep
  // for good.
  const auto relacher = [&] {
    std::lock_guard garde(verrou);
    relache = true;
    signal.notify_all();
  };

  // As many uploads as there are route workers, each sent whole: on one shared
  // pool they would all be running in a moment, and the poll would wait.
  const std::string hote = "127.0.0.1:" + std::to_string(serveur.port());
  std::vector<int> envois;
  for (size_t i = 0; i < serveur::OUVRIERS; ++i) {
    const int prise = connecter(serveur.port());
    // Leaves the loop instead of asserting, and the checks that follow are EXPECT for the same
    // reason: returning from the test here would leave handlers blocked with nobody to release
    // them.
    if (prise < 0) break;
    envoyer_tout(prise, demande_brute("POST", "/envoi", hote,
                                      "Content-Type: application/octet-stream\r\n", "contenu"));
    envois.push_back(prise);
  }
  EXPECT_EQ(envois.size(), serveur::OUVRIERS);
  bool occupes = false;
  {
    // The first wait ends once every upload worker is busy. The second is expected to run its full
    // 2 s, since its condition, one upload too many, must not come true.
    std::unique_lock garde(verrou);
    occupes = signal.wait_for(garde, std::chrono::seconds(60),
                              [&] { return en_cours >= serveur::OUVRIERS_ENVOIS; });
    // A moment for any further upload to start, as it would on a shared pool.
    signal.wait_for(garde, std::chrono::seconds(2),
                    [&] { return en_cours > serveur::OUVRIERS_ENVOIS; });
  }
  EXPECT_TRUE(occupes) << "every upload worker is held";

  httplib::Client client("127.0.0.1", serveur.port());
  // If the poll were stuck behind the uploads, this turns it into a failed request after 20 s, and
  // the test still reaches the release.
  client.set_read_timeout(20, 0);
  auto poll = client.Get("/sonde");
  const bool repondu = poll && poll->status == 200;
  // Copied before the release, because the waiting uploads then get their turn and the counter
  // goes on rising.
  size_t pendant = 0;
  {
    std::lock_guard garde(verrou);
    pendant = en_cours;
  }
  relacher();
  EXPECT_TRUE(repondu) << "the poll waited for the uploads";
  EXPECT_EQ(pendant, serveur::OUVRIERS_ENVOIS) << "uploads at once: as many as their workers";
  for (int prise : envois) {
    EXPECT_EQ(status_de(lire_une_reponse(prise)), 200) << "the uploads that waited are served too";
    ::close(prise);
  }
  serveur.arreter();
}

// A client that goes away while its drawing is being prepared: the preparation
// stops and the half-prepared job folder is deleted.
TEST(Transport, PreparationStopsWhenTheClientHasGone) {
  ServiceDeTest service;
  PdfFixture fixture;
  // 400 pages of words make the preparation long enough for the client to leave while it is still
  // running.
  for (int p = 0; p < 400; ++p) {
    fixture.page(595, 842);
    for (int i = 0; i < 9; ++i) fixture.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  }
  const int prise = connecter(service.port());
  ASSERT_GE(prise, 0);
  envoyer_tout(prise, envoi_multipart(service.port(), "long.pdf", fixture.pdf()));
  // Gone once the second page image is written.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool commence = false;
  while (!commence && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const auto& job : fs::directory_iterator(service.jobs()))
      commence = commence || fs::exists(serveur::chemin_image(job.path(), 1));
  }
  // Without this the test could pass for the wrong reason: a preparation that never began has no
  // folder to delete.
  ASSERT_TRUE(commence) << "the preparation started";
  ::close(prise);
  while (nombre_de_jobs(service.jobs()) > 0 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop above also ends at the deadline, so the count is checked again here.
  EXPECT_EQ(nombre_de_jobs(service.jobs()), 0u) << "the job folder is deleted";

  // The service is free for the next client.
  EXPECT_EQ(corps_json(service.charger(plan_a_mots(9)))["n_pages"], 1);
}

}  // namespace
}  // namespace dorvane::test
