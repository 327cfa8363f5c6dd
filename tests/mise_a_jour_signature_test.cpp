// The signed content of the update manifest, its Ed25519 signature and version
// numbers.

#include <gtest/gtest.h>

#include "mise_a_jour/mise_a_jour.hpp"
#include "support/commande.hpp"
#include "support/dossiers.hpp"
#include "support/mise_a_jour/cles.hpp"

using nlohmann::json;

namespace dorvane::test {
namespace {

using mise_a_jour::contenu_signe;
using mise_a_jour::detail::comparer_versions;
using mise_a_jour::detail::signature_valide;
using mise_a_jour::detail::version_tuple;

// contenu_signe yields the exact bytes that the signature covers. A single difference in spacing,
// key order or escaping would make a genuine manifest fail, so the texts are compared byte for
// byte.
TEST(ContenuSigne, CanonicalForm) {
  struct Cas {
    json manifeste;
    std::string attendu;
    const char* raison;
  };
  // In the escaping case the expected text is raw, so \n there is a backslash and a letter, while
  // "\x7f" is cut out of it to stand as the byte itself: 0x7F is not escaped, 0x01 and 0x1F are.
  // For the keys, Z (U+005A) comes before z (U+007A) and é (U+00E9) last.
  const std::vector<Cas> cas = {
      {json::parse(R"({"version":"1.6.0","signature":"abc","url":"https://x/y"})"),
       R"({"url":"https://x/y","version":"1.6.0"})", "signature left out, keys sorted"},
      {json::parse(R"({"b":{"z":1,"a":[true,false,null]},"a":2})"),
       R"({"a":2,"b":{"a":[true,false,null],"z":1}})", "nested objects sorted, no white space"},
      {json{{"notes", "Nouveautés : « ça » ✓"}}, "{\"notes\":\"Nouveautés : « ça » ✓\"}",
       "non-ASCII as itself"},
      {json{{"t", std::string("q\"b\\n\nr\rt\tb\bf\fu\x01\x1f\x7f")}},
       R"({"t":"q\"b\\n\nr\rt\tb\bf\fu\u0001\u001f)"
       "\x7f"
       R"("})",
       "only quote, backslash and controls escaped, \\u in lower case"},
      {json{{"é", 1}, {"z", 2}, {"Z", 3}}, "{\"Z\":3,\"z\":2,\"é\":1}", "keys by code point"},
      {json{{"taille", 123456789012LL}, {"x", -5}}, R"({"taille":123456789012,"x":-5})",
       "integers in decimal"},
  };
  for (const Cas& c : cas) EXPECT_EQ(contenu_signe(c.manifeste), c.attendu) << c.raison;
}

TEST(VersionTuple, NumbersAndOrder) {
  // Parts of a version hold their digits as text, which leaves their length unlimited.
  auto n = [](const std::string& chiffres) {
    return mise_a_jour::detail::NombreVersion{false, chiffres};
  };
  EXPECT_EQ(version_tuple(" 1.5.0 "), (std::vector{n("1"), n("5"), n("0")}));
  // One unreadable part spoils the whole version: the result is {0}, not {1, 0}. An empty text or
  // an empty part ends the same way.
  EXPECT_EQ(version_tuple("1.x"), std::vector{n("0")});
  EXPECT_EQ(version_tuple(""), std::vector{n("0")});
  EXPECT_EQ(version_tuple("1..2"), std::vector{n("0")});
  // Leading zeros are dropped, so "010" equals 10.
  EXPECT_EQ(version_tuple("01.010"), (std::vector{n("1"), n("10")}));

  struct Cas {
    const char* a;
    const char* b;
    int ordre;
  };
  // Parts compare as numbers, so 1.10 is above 1.9 although text order says the opposite. Between
  // the two very long parts, the one with more digits is the greater. "abc" is read as {0} and
  // therefore equals "0".
  const std::vector<Cas> cas = {
      {"1.5", "1.5.0", -1},  // a prefix is the smaller
      {"1.10", "1.9", 1},
      {"1.5.0", "1.5.0", 0},
      {"2.0.0", "1.99.99", 1},
      {"1.5.0.999999999999999999999", "1.5.0", 1},  // beyond 64 bits, still a number
      {"1.5.0.999999999999999999999", "1.5.0.1000000000000000000000", -1},
      {"1.-1", "1.0", -1},
      {"abc", "0", 0},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(comparer_versions(version_tuple(c.a), version_tuple(c.b)), c.ordre)
        << c.a << " " << c.b;
}

TEST(Base64, UrlSafeWithOrWithoutPadding) {
  // The characters stand for 62, 63 and 60, that is 111110 111111 111100. The first 16 bits give
  // FB FF and the two left over are zero.
  EXPECT_EQ(mise_a_jour::detail::decoder_base64("-_8"), std::string("\xfb\xff"));
  EXPECT_EQ(mise_a_jour::detail::decoder_base64("-_8="), std::string("\xfb\xff"));
  // Empty input is a success with no bytes, distinct from the failures below, which hold no value.
  EXPECT_EQ(mise_a_jour::detail::decoder_base64(""), std::string());
  EXPECT_FALSE(mise_a_jour::detail::decoder_base64("ab*d"));
  EXPECT_FALSE(mise_a_jour::detail::decoder_base64("a"));  // a lone character ends no byte
}

// Each test gets a new key pair and an unsigned manifest mixing texts, accents, a number and a
// nested object; a test signs it with cles.signe before verifying.
class Signature : public ::testing::Test {
 protected:
  PaireDeCles cles;
  json manifeste = {{"version", "1.6.0"},
                    {"date", "2026-12-01"},
                    {"taille", 1234},
                    {"notes", {{"fr", "Corrections « importantes »"}, {"en", "Fixes"}}},
                    {"url", "https://editeur.example/DorvaneZureva_Setup_1.6.0.exe"},
                    {"sha256", std::string(64, 'a')}};
};

TEST_F(Signature, VerifiesWhateverTheKeyOrder) {
  const json signe = cles.signe(manifeste);
  EXPECT_TRUE(signature_valide(signe, cles.publique_b64()));
  // The same members written in another order, as another tool would.
  json inverse =
      json::parse(R"({"signature":")" + signe["signature"].get<std::string>() + R"(","sha256":")" +
                  std::string(64, 'a') +
                  R"(","url":"https://editeur.example/DorvaneZureva_Setup_1.6.0.exe",)"
                  R"("notes":{"en":"Fixes","fr":"Corrections « importantes »"},"taille":1234,)"
                  R"("date":"2026-12-01","version":"1.6.0"})");
  EXPECT_TRUE(signature_valide(inverse, cles.publique_b64()));
  // Padding on the signature and the key is optional.
  json rembourre = signe;
  // An Ed25519 signature is 64 bytes, or 86 Base64 characters, so two "=" complete the last group
  // of four. A key of 32 bytes takes 43 characters and needs one.
  rembourre["signature"] = signe["signature"].get<std::string>() + "==";
  EXPECT_TRUE(signature_valide(rembourre, cles.publique_b64() + "="));
}

TEST_F(Signature, RefusesEveryAlterationAndMalformedInput) {
  const json signe = cles.signe(manifeste);
  const std::string cle = cles.publique_b64();
  const std::string signature = signe["signature"];
  struct Cas {
    json manifeste;
    std::string cle;
    const char* raison;
  };
  // Changes one member of a copy without signing it again, so the signature still belongs to the
  // original content.
  auto avec = [&](const char* membre, json valeur) {
    json m = signe;
    m[membre] = std::move(valeur);
    return m;
  };
  json sans = signe;
  sans.erase("signature");
  PaireDeCles autre;
  // Even an added member whose value is null changes the signed content. The signature with "AAAA"
  // appended has 90 characters and decodes to 67 bytes instead of 64: it must be refused, not cut
  // to length.
  const std::vector<Cas> cas = {
      {avec("version", "1.6.1"), cle, "version changed"},
      {avec("taille", 1235), cle, "size changed"},
      {avec("url", "https://ailleurs.example/x.exe"), cle, "address changed"},
      {avec("ajout", nullptr), cle, "member added"},
      {sans, cle, "no signature"},
      {avec("signature", signature.substr(0, 42)), cle, "signature of the wrong length"},
      {avec("signature", signature + "AAAA"), cle, "signature too long"},
      {avec("signature", "!!" + signature.substr(2)), cle, "signature not Base64"},
      {avec("signature", 12), cle, "signature not a text"},
      {signe, autre.publique_b64(), "another publisher's key"},
      {signe, "", "no key configured"},
      {signe, cle.substr(0, 40), "key of the wrong length"},
      {json::array({signe}), cle, "not an object"},
      {json("texte"), cle, "not an object"},
  };
  // Wrong types and a manifest that is not an object must give false too; an exception would fail
  // the test.
  for (const Cas& c : cas) EXPECT_FALSE(signature_valide(c.manifeste, c.cle)) << c.raison;
}

// The publisher's tool writes the same signed content as the program reads.
TEST_F(Signature, PublisherToolSignsWhatTheProgramVerifies) {
  DossierTemporaire dossier;
  cles.ecrire_privee_pem(dossier.chemin() / "prive.pem");
  ecrire_tout(dossier.chemin() / "setup.exe", "installateur de test");
  json m = manifeste;
  // These notes gather the characters on which two JSON writers most easily differ: line break,
  // tab, quotes, backslash, a control character and accents. The 0.1 below does the same for
  // decimal numbers.
  m["notes"] = {{"fr", "Ligne 1\nLigne 2\t« \"guillemets\" » \\ \x01"}, {"de", "Änderungen"}};
  m["coefficient"] = 0.1;
  ecrire_tout(dossier.chemin() / "manifeste.json", m.dump());
  const std::string script = std::string(DORVANE_SOURCE_DIR) + "/scripts/publier_manifeste.py";
  // The paths are put in single quotes so that a space in one does not split the argument.
  const SortieCommande sortie = executer_commande(
      "/usr/bin/python3 '" + script + "' --cle '" + (dossier.chemin() / "prive.pem").string() +
      "' --installateur '" + (dossier.chemin() / "setup.exe").string() + "' '" +
      (dossier.chemin() / "manifeste.json").string() + "'");
  // Stops here on failure, because the output is parsed as JSON next.
  ASSERT_EQ(sortie.statut, 0);
  const json publie = json::parse(sortie.sortie);
  EXPECT_TRUE(signature_valide(publie, cles.publique_b64()));
  // The manifest given to the tool said 1234; 20 is the length of "installateur de test", so the
  // size is taken from the installer itself.
  EXPECT_EQ(publie["taille"], 20);
  EXPECT_EQ(publie["sha256"].get<std::string>().size(), 64u);
  json altere = publie;
  // One letter changed inside a nested object is enough, which shows that the signature reaches
  // below the top level.
  altere["notes"]["de"] = "Anderungen";
  EXPECT_FALSE(signature_valide(altere, cles.publique_b64()));
}

}  // namespace
}  // namespace dorvane::test
