// The service facing hostile or careless clients and other local users: private
// job files, bounded inputs, values that cannot be right.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "server/emplois.hpp"
#include "support/dossiers.hpp"
#include "support/pdf_fixture.hpp"
#include "support/server/service_test.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace dorvane::test {
namespace {

mode_t mode_de(const fs::path& chemin) {
  struct stat etat {};
  EXPECT_EQ(::lstat(chemin.c_str(), &etat), 0) << chemin;
  return etat.st_mode & 07777;
}

std::string plan_a_mots(int n) {
  PdfFixture pdf;
  pdf.page(595, 842);
  for (int i = 0; i < n; ++i) pdf.texte(100, 700 - 20.0 * i, 10, 0, "W" + std::to_string(i));
  return pdf.pdf();
}

// One raw exchange: sends `requete`, closes the sending side when asked (the
// service then sees the end of what comes), reads the answer until the service
// closes. "" when the connection fails.
std::string echange_brut(int port, const std::string& requete, bool fermer_envoi = false) {
  int prise = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(prise, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(prise);
    return "";
  }
  for (size_t envoye = 0; envoye < requete.size();) {
    ssize_t n = ::send(prise, requete.data() + envoye, requete.size() - envoye, MSG_NOSIGNAL);
    if (n <= 0) break;
    envoye += static_cast<size_t>(n);
  }
  if (fermer_envoi) ::shutdown(prise, SHUT_WR);
  std::string reponse;
  char tampon[4096];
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
  const std::string limite = "----limite7MA4YWxkTrZu0gW";
  std::string corps =
      "--" + limite + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + nom +
      "\"\r\nContent-Type: application/pdf\r\n\r\n" + fichier + "\r\n--" + limite + "--\r\n";
  const size_t annonce = longueur.value_or(corps.size());
  if (corps_coupe) corps.resize(*corps_coupe);
  return "POST /api/load HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: multipart/form-data; boundary=" + limite +
         "\r\nContent-Length: " + std::to_string(annonce) + "\r\nConnection: close\r\n\r\n" + corps;
}

int status_de(const std::string& reponse) {
  return reponse.size() > 12 ? std::atoi(reponse.c_str() + 9) : 0;
}

TEST(DossierDesJobs, CreatedPrivateAndRefusedWhenNotOurOwn) {
  DossierTemporaire racine;
  const fs::path jobs = racine.chemin() / "dorvane_manuel_jobs";

  serveur::preparer_dossier_jobs(jobs);
  EXPECT_EQ(mode_de(jobs), 0700u) << "created for this user alone";
  fs::permissions(jobs, static_cast<fs::perms>(0755));
  serveur::preparer_dossier_jobs(jobs);
  EXPECT_EQ(mode_de(jobs), 0700u) << "an earlier open folder of ours is narrowed";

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
    const std::string reponse =
        echange_brut(service.port(), envoi_multipart(service.port(), c.nom, pdf));
    ASSERT_EQ(status_de(reponse), 200) << reponse;
    const json corps = json::parse(reponse.substr(reponse.find("\r\n\r\n") + 4), nullptr, false);
    ASSERT_TRUE(corps.is_object()) << reponse;
    const std::string job = corps["job_id"];
    EXPECT_EQ(lire_tout(service.jobs() / job / "stem.txt"), c.stem);

    json item = {
        {"bbox", {10, 20, 30, 40}}, {"label", "10"}, {"nominal", 10}, {"mini", 9.9}, {"maxi", 10.1},
        {"criticite", "Mineure"},   {"num", 1},      {"zone", "A1"}};
    auto sauve = service.poster_json("/api/save", {{"job_id", job}, {"items", {item}}});
    ASSERT_TRUE(sauve);
    EXPECT_EQ(sauve->status, 200) << sauve->body;
    auto fini = service.poster_json("/api/finalize", {{"job_id", job}, {"items", {item}}});
    ASSERT_TRUE(fini);
    EXPECT_EQ(fini->status, 200) << fini->body;
    EXPECT_TRUE(fs::is_regular_file(service.jobs() / job / (c.stem + "_BULLE.pdf")));
    for (const auto& entree : fs::directory_iterator(service.jobs() / job))
      EXPECT_LE(entree.path().filename().string().size(), 255u);
  }
}

class Budgets : public ::testing::Test {
 protected:
  static json item(int num) {
    return {
        {"bbox", {10, 20, 30, 40}}, {"label", "10"}, {"nominal", 10}, {"mini", 9.9}, {"maxi", 10.1},
        {"criticite", "Mineure"},   {"num", num},    {"zone", "A1"}};
  }
  // The `loc` lists of a 422 answer.
  static std::vector<json> lieux(const httplib::Result& r) {
    std::vector<json> resultat;
    if (!r) return resultat;
    EXPECT_EQ(r->status, 422) << r->body.substr(0, 300);
    const json corps = corps_json(r);
    if (corps.is_object() && corps["detail"].is_array())
      for (const json& faute : corps["detail"]) resultat.push_back(faute["loc"]);
    return resultat;
  }
  ServiceDeTest service;
};

TEST_F(Budgets, BodiesListsAndTextsAreBoundedAndFaultsCounted) {
  auto trop_gros = service.client().Post("/api/parse", std::string(16 * 1024 * 1024 + 1, ' '),
                                         "application/json");
  ASSERT_TRUE(trop_gros);
  EXPECT_EQ(trop_gros->status, 413);
  EXPECT_EQ(corps_json(trop_gros)["detail"], "Requête trop volumineuse.");

  json longue = json::array();
  for (int i = 0; i < 10'001; ++i) longue.push_back("1");
  EXPECT_EQ(lieux(service.poster_json("/api/parse", {{"texts", longue}})),
            std::vector<json>{json({"body", "texts"})});
  longue.erase(longue.end() - 1);
  auto juste = service.poster_json("/api/parse", {{"texts", longue}});
  ASSERT_TRUE(juste);
  EXPECT_EQ(juste->status, 200) << "10,000 items are accepted";

  EXPECT_EQ(
      lieux(service.poster_json("/api/parse", {{"texts", {"1", std::string(64 * 1024 + 1, '1')}}})),
      std::vector<json>{json({"body", "texts", 1})});
  EXPECT_EQ(lieux(service.poster_json(
                "/api/parse", {{"texts", {"1"}}, {"cls", std::string(64 * 1024 + 1, 'm')}})),
            std::vector<json>{json({"body", "cls"})});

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
  grand["num"] = 9223372036854775808ull;  // 2^63
  json negatif = item(1);
  negatif["num"] = -2147483649LL;
  json page = item(1);
  page["page"] = 99;
  json page_negative = item(1);
  page_negative["page"] = -1;
  json rot = item(1);
  rot["rot"] = 1e308;
  const struct {
    json item;
    json lieu;
  } cas[] = {
      {grand, {"body", "items", 0, "num"}}, {negatif, {"body", "items", 0, "num"}},
      {page, {"body", "items", 0, "page"}}, {page_negative, {"body", "items", 0, "page"}},
      {rot, {"body", "items", 0, "rot"}},
  };
  for (const char* route : {"/api/save", "/api/finalize"})
    for (const auto& c : cas)
      EXPECT_EQ(lieux(service.poster_json(route, {{"job_id", job}, {"items", {c.item}}})),
                std::vector<json>{c.lieu})
          << route << " " << c.item.dump();

  json limites = item(2147483647);
  limites["rot"] = -360;
  auto r = service.poster_json("/api/finalize", {{"job_id", job}, {"items", {limites}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << "the largest 32-bit number and a full turn are fine: " << r->body;
}

}  // namespace
}  // namespace dorvane::test
