// The streaming form reader: the same parts whatever the pieces the body comes
// in, and a form cut off or malformed never taken as whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/multipart.hpp"

namespace dorvane::serveur {
namespace {

// One part as the callbacks delivered it. The defaulted comparison covers the three strings, so a
// test can compare whole lists of parts at once.
struct Partie {
  std::string nom, nom_fichier, contenu;
  bool operator==(const Partie&) const = default;
};

struct Lecture {
  std::vector<Partie> parties;
  bool accepte = true;  // every piece was taken
  bool complet = false;
};

// Reads `corps` in pieces of `piece` bytes.
Lecture lire(const std::string& corps, size_t piece, const std::string& limite = "XyZ") {
  Lecture lecture;
  LecteurMultipart lecteur(
      limite,
      [&](const EntetePartie& entete) {
        // A head opens an entry with empty content, which the data callback then extends through
        // back(); data therefore has to follow a head.
        lecture.parties.push_back({entete.nom, entete.nom_fichier, ""});
        return true;
      },
      [&](const char* octets, size_t taille) {
        // The content of one part may come in several calls, so it is appended.
        lecture.parties.back().contenu.append(octets, taille);
        return true;
      });
  // The last piece is shortened to what remains: 12 bytes in pieces of 5 go as 5, 5 and 2. A
  // refusal ends the loop, and an empty body never calls recevoir.
  for (size_t debut = 0; debut < corps.size() && lecture.accepte; debut += piece)
    lecture.accepte = lecteur.recevoir(corps.data() + debut, std::min(piece, corps.size() - debut));
  lecture.complet = lecteur.complet();
  return lecture;
}

// The file's content holds two near delimiters: "--XyZ" in the middle of a line, and a line
// starting "--Xy", one letter short. Both must stay content.
const std::string FORMULAIRE =
    "preamble\r\n--XyZ\r\n"
    "Content-Disposition: form-data; name=\"suivi\"\r\n\r\n"
    "abcd1234\r\n--XyZ\r\n"
    "content-disposition: form-data; name=\"file\"; filename=\"a; b.pdf\"\r\n"
    "Content-Type: application/pdf\r\n\r\n"
    "%PDF\r\na--XyZ inside a line\r\n--Xy\r\nend\r\n--XyZ--\r\nepilogue";

TEST(LecteurMultipart, SamePartsWhateverThePieces) {
  const std::vector<Partie> attendues = {
      {"suivi", "", "abcd1234"},
      {"file", "a; b.pdf", "%PDF\r\na--XyZ inside a line\r\n--Xy\r\nend"},
  };
  // Pieces of one byte split each delimiter over several calls; the last size hands over the whole
  // form at once.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, FORMULAIRE.size()}) {
    const Lecture lecture = lire(FORMULAIRE, piece);
    EXPECT_TRUE(lecture.accepte) << piece;
    EXPECT_TRUE(lecture.complet) << piece;
    EXPECT_EQ(lecture.parties, attendues) << "pieces of " << piece;
  }
}

TEST(LecteurMultipart, CutOffOrMalformedFormsAreNeverWhole) {
  // A form cut off is still taken piece by piece, so accepte stays true and only complet reveals
  // it. A malformed one is refused outright.
  const struct {
    std::string corps;
    bool accepte;
    const char* raison;
  } cas[] = {
      {FORMULAIRE.substr(0, FORMULAIRE.find("end")), true, "cut off inside the file"},
      {FORMULAIRE.substr(0, FORMULAIRE.rfind("--XyZ--") + 5), true, "the closing dashes missing"},
      {"", true, "nothing at all"},
      {"--XyZ\r\nContent-Disposition: form-data; name=\"a\"", true, "a part head cut off"},
      {"--XyZ!!\r\n", false, "garbage after a delimiter"},
      {"--XyZ\r\n" + std::string(20 * 1024, 'h'), false, "a part head without end"},
  };
  for (const auto& c : cas) {
    const Lecture lecture = lire(c.corps, 5);
    EXPECT_EQ(lecture.accepte, c.accepte) << c.raison;
    EXPECT_FALSE(lecture.complet) << c.raison;
  }
}

TEST(LecteurMultipart, BoundaryOfTheMediaType) {
  // An empty boundary counts as a missing one, and quotes around the value are not part of it.
  const struct {
    const char* type;
    std::optional<std::string> limite;
  } cas[] = {
      {"multipart/form-data; boundary=----abc", "----abc"},
      {"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"q r\"", "q r"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"application/json; boundary=abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cas) EXPECT_EQ(limite_multipart(c.type), c.limite) << c.type;
}

}  // namespace
}  // namespace dorvane::serveur
