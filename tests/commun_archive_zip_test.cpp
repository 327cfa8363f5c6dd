// The ZIP layer: what it writes reads back and depends on its inputs only;
// what it reads stays within its bounds whatever the file announces.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <string>
#include <vector>

#include "commun/archive_zip.hpp"
#include "support/dossiers.hpp"

namespace dorvane {
namespace {

namespace fs = std::filesystem;
using test::DossierTemporaire;

// ZIP's basic time field counts in steps of two seconds, so an odd value could read back one
// second off and break the equality on e.date.
constexpr std::time_t DATE = 1700000000;  // 2023-11-14, an even number of seconds

// GoogleTest builds a new fixture object for each test, so dossier_ is fresh every time and names
// such as "a.zip" can recur between tests without clashing.
class ArchiveZip : public ::testing::Test {
 protected:
  fs::path chemin(const std::string& nom) const { return dossier_.chemin() / nom; }

  // Writes the members given as name and content.
  fs::path ecrire(const std::string& nom,
                  const std::vector<std::pair<std::string, std::string>>& contenus) {
    std::vector<MembreEcrit> membres;
    // The third field, a source path, stays empty because these members carry their bytes in
    // memory. A member read from disk does the reverse, with empty content and a path.
    for (const auto& [nom_membre, octets] : contenus)
      membres.push_back({nom_membre, octets, {}, DEFLATE_USUEL});
    ecrire_archive(chemin(nom), membres, DATE);
    return chemin(nom);
  }

  // An archive made by libzip directly, each entry with its own Unix mode
  // (a folder entry when the name ends in "/").
  fs::path ecrire_brut(const std::string& nom,
                       const std::vector<std::pair<std::string, zip_uint32_t>>& entrees) {
    int code = 0;
    // ZIP_TRUNCATE discards what an existing file of that name holds, so the entries are just
    // those added below.
    zip_t* archive = zip_open(chemin(nom).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    for (const auto& [nom_entree, mode] : entrees) {
      // libzip keeps the pointer to the buffer and reads it at zip_close. A string literal lives
      // long enough for that, and the final 0 tells libzip not to free it. 7 is the length of
      // "contenu".
      const zip_int64_t i = nom_entree.ends_with('/')
                                ? zip_dir_add(archive, nom_entree.c_str(), 0)
                                : zip_file_add(archive, nom_entree.c_str(),
                                               zip_source_buffer(archive, "contenu", 7, 0), 0);
      // The Unix mode sits in the upper 16 bits of the external attributes, and ZIP_OPSYS_UNIX
      // tells a reader to interpret them that way. The returned index i links the mode to the
      // entry just added.
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       mode << 16);
    }
    // libzip writes the file at this call, so the path returned next is readable only once the
    // close has succeeded.
    EXPECT_EQ(zip_close(archive), 0);
    return chemin(nom);
  }

  DossierTemporaire dossier_;
};

TEST_F(ArchiveZip, WrittenMembersReadBackInTheirOrder) {
  const std::string grand(300000, 'z');
  test::ecrire_tout(chemin("source.bin"), "octets du fichier");
  ecrire_archive(chemin("a.zip"),
                 {{"b.txt", "deux", {}, DEFLATE_USUEL},
                  {"dossier/é.txt", grand, {}, DEFLATE_DEFAUT},
                  {"a.bin", {}, chemin("source.bin"), DEFLATE_DEFAUT}},
                 DATE);

  // The bound equals the number of members, which must still be accepted.
  const ArchiveLue lue(chemin("a.zip"), 3);
  ASSERT_EQ(lue.entrees().size(), 3u);
  const std::vector<std::pair<std::string, std::string>> attendu = {
      {"b.txt", "deux"}, {"dossier/é.txt", grand}, {"a.bin", "octets du fichier"}};
  for (std::size_t i = 0; i < attendu.size(); ++i) {
    const EntreeArchive& e = lue.entrees()[i];
    EXPECT_EQ(e.nom, attendu[i].first);
    EXPECT_EQ(e.taille, attendu[i].second.size()) << e.nom;
    EXPECT_EQ(e.date, DATE) << e.nom;
    // Deflate is expected even for "deux", whose four bytes gain nothing by it, so a writer that
    // stored short members would fail here.
    EXPECT_EQ(e.compression, ZIP_CM_DEFLATE) << e.nom;
    EXPECT_TRUE(e.fichier_simple) << e.nom;
    EXPECT_EQ(lue.lire_tout(i, attendu[i].second.size()), attendu[i].second) << e.nom;
  }
  EXPECT_EQ(lue.index("a.bin"), 2u);
  EXPECT_EQ(lue.index("A.bin"), std::nullopt) << "names are exact";
  // Writing "dossier/é.txt" must not add an entry for the folder itself.
  EXPECT_EQ(lue.index("dossier/"), std::nullopt);
}

TEST_F(ArchiveZip, TheSameMembersGiveTheSameBytes) {
  test::ecrire_tout(chemin("source.bin"), "contenu");
  auto ecrire_avec_source = [&](const std::string& nom) {
    ecrire_archive(chemin(nom),
                   {{"s.bin", {}, chemin("source.bin"), DEFLATE_DEFAUT},
                    {"t.txt", "texte", {}, DEFLATE_USUEL}},
                   DATE);
    return test::lire_tout(chemin(nom));
  };
  const std::string premiere = ecrire_avec_source("1.zip");
  // The source file's own mode and date must not reach the archive.
  ASSERT_EQ(chmod(chemin("source.bin").c_str(), 0700), 0);
  // Fifty hours is far beyond the two-second step of ZIP times, so a source date that leaked into
  // the archive would change its bytes.
  fs::last_write_time(chemin("source.bin"),
                      fs::file_time_type::clock::now() - std::chrono::hours(50));
  EXPECT_EQ(ecrire_avec_source("2.zip"), premiere);
}

TEST_F(ArchiveZip, AFailedWriteLeavesTheEarlierFileWhole) {
  const fs::path a = ecrire("a.zip", {{"x", "premier"}});
  const std::string avant = test::lire_tout(a);
  EXPECT_THROW(ecrire_archive(a, {}, DATE), ErreurArchive) << "no members";
  EXPECT_THROW(ecrire_archive(a, {{"x", {}, chemin("absent.bin"), DEFLATE_DEFAUT}}, DATE),
               ErreurArchive)
      << "a source file that does not exist";
  // Both refusals above targeted this existing file. Comparing its bytes, not just its entries,
  // shows that neither touched it.
  EXPECT_EQ(test::lire_tout(a), avant);
  EXPECT_THROW(ecrire_archive(chemin("absent") / "b.zip", {{"x", "y", {}, DEFLATE_USUEL}}, DATE),
               ErreurArchive)
      << "a folder that does not exist";

  ecrire("a.zip", {{"y", "second"}});
  // A bound of 1 makes the opening itself throw if the earlier member "x" were still there beside
  // "y".
  const ArchiveLue lue(a, 1);
  ASSERT_EQ(lue.entrees().size(), 1u) << "a new archive replaces the earlier one whole";
  EXPECT_EQ(lue.entrees()[0].nom, "y");
}

TEST_F(ArchiveZip, FilesThatAreNotArchivesAreRefused) {
  const fs::path a = ecrire("a.zip", {{"x", std::string(5000, 'a')}});
  const std::string octets = test::lire_tout(a);
  struct Cas {
    std::string contenu;
    const char* raison;
  };
  // A ZIP's end record closes the file, so the half archive has lost it although its first local
  // header is intact.
  for (const Cas& cas :
       {Cas{"", "an empty file"}, Cas{"PK\x03\x04 pas vraiment", "a ZIP head only"},
        Cas{octets.substr(0, octets.size() / 2), "a truncated archive"}}) {
    test::ecrire_tout(chemin("faux.zip"), cas.contenu);
    EXPECT_THROW(ArchiveLue(chemin("faux.zip"), 10), ErreurArchive) << cas.raison;
  }
  EXPECT_THROW(ArchiveLue(chemin("absent.zip"), 10), ErreurArchive);
}

TEST_F(ArchiveZip, EntryCountBound) {
  const fs::path a = ecrire("a.zip", {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  EXPECT_NO_THROW(ArchiveLue(a, 3));
  EXPECT_THROW(ArchiveLue(a, 2), ErreurArchive);

  // An end record alone that announces 65535 entries: refused from the count,
  // before any table is built for it.
  std::string fin("PK\x05\x06", 4);
  // The pieces add up to 4 + 4 + 4 + 10 = 22 bytes, the size of an end record without an archive
  // comment.
  fin += std::string(4, '\0');
  fin += std::string("\xff\xff\xff\xff", 4);  // entries on this disk, entries in all
  fin += std::string(10, '\0');
  test::ecrire_tout(chemin("annonce.zip"), fin);
  EXPECT_THROW(ArchiveLue(chemin("annonce.zip"), 64), ErreurArchive);
}

TEST_F(ArchiveZip, ReadsStopAtTheirBoundWhateverTheEntryAnnounces) {
  // 1048576 equal bytes deflate to a tiny fraction of their size, so a small file expands into a
  // large read.
  const std::string zeros(1u << 20, '\0');
  const fs::path a = ecrire("a.zip", {{"z", zeros}});
  {
    const ArchiveLue lue(a, 1);
    EXPECT_EQ(lue.lire_tout(0, zeros.size()).size(), zeros.size()) << "exactly at the bound";
    // One byte under the real size is refused with an exception, not answered with a shortened
    // string.
    EXPECT_THROW(lue.lire_tout(0, zeros.size() - 1), ErreurArchive);
  }

  // The same entry announcing 10 bytes in both its headers.
  std::string octets = test::lire_tout(a);
  // Overwrites four bytes at a given distance from the first occurrence of a signature. The
  // replacement is as long as what it replaces, so later offsets in the archive stay valid.
  auto annoncer = [&](std::string_view signature, std::size_t decalage) {
    const std::size_t p = octets.find(signature);
    ASSERT_NE(p, std::string::npos);
    // The value is 10 in little-endian order. The explicit length 4 matters: without it the string
    // would stop at the first null byte and the replacement would shrink the file.
    octets.replace(p + decalage, 4, std::string("\x0a\0\0\0", 4));
  };
  // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central directory
  // header.
  annoncer(std::string_view("PK\x03\x04", 4), 22);
  annoncer(std::string_view("PK\x01\x02", 4), 24);
  test::ecrire_tout(chemin("menteuse.zip"), octets);
  const ArchiveLue lue(chemin("menteuse.zip"), 1);
  // taille repeats what the headers announce, so callers cannot use it as a limit on what a read
  // will deliver.
  EXPECT_EQ(lue.entrees()[0].taille, 10u);
  std::size_t recus = 0;
  // Pieces may reach the callback before the exception does, so a caller has to discard what it
  // received when lire throws.
  EXPECT_THROW(lue.lire(0, 1000, [&](std::string_view piece) { recus += piece.size(); }),
               ErreurArchive);
  EXPECT_LE(recus, 1000u) << "never more than the bound is handed on";
  EXPECT_THROW(lue.lire_tout(0, 1000), ErreurArchive) << "read in one string, the same bound";
  // 2u << 20 is 2097152, twice the real size, so here the bound does not interfere.
  EXPECT_EQ(lue.lire_tout(0, 2u << 20), zeros)
      << "within the bound the whole entry, however little it announces";
}

TEST_F(ArchiveZip, ADamagedEntryFailsItsRead) {
  const fs::path a = ecrire("a.zip", {{"x", std::string(20000, 'q') + "fin"}, {"y", "intact"}});
  std::string octets = test::lire_tout(a);
  // The first local header: 30 bytes, then the name and the extra field, then the data.
  auto mot = [&](std::size_t p) {
    // Reads a 16-bit little-endian number. Going through unsigned char keeps bytes above 0x7F from
    // being sign-extended into a huge value.
    return static_cast<std::size_t>(static_cast<unsigned char>(octets[p])) |
           static_cast<std::size_t>(static_cast<unsigned char>(octets[p + 1])) << 8;
  };
  // Bytes 26 and 28 of the header hold the lengths of the name and the extra field. With the name
  // "x" and no extra field, the data would start at 30 + 1 + 0 = 31.
  const std::size_t donnees = 30 + mot(26) + mot(28);
  // XOR with a nonzero value is certain to change the byte, whatever the compressor put there.
  octets[donnees + 4] = static_cast<char>(octets[donnees + 4] ^ 0x55);
  test::ecrire_tout(chemin("abimee.zip"), octets);
  // The directory at the end of the file is untouched, so opening succeeds and the damage shows
  // when the entry is read.
  const ArchiveLue lue(chemin("abimee.zip"), 2);
  EXPECT_THROW(lue.lire_tout(0, 100000), ErreurArchive);
  // The second member has its own data, so its neighbour's damage must not spread to it.
  EXPECT_EQ(lue.lire_tout(1, 100), "intact");
}

TEST_F(ArchiveZip, FoldersAndLinksAreNotPlainFiles) {
  // The type bits of the mode count as well as the name: "faux_dossier" has no final slash but
  // carries a folder's mode. Mode 0 gives no type at all and is accepted as a plain file.
  const fs::path a = ecrire_brut("a.zip", {{"fichier", 0100644},
                                           {"sans_mode", 0},
                                           {"dossier/", 040755},
                                           {"faux_dossier", 040755},
                                           {"lien", 0120777},
                                           {"peripherique", 020644}});
  const ArchiveLue lue(a, 6);
  const std::vector<bool> attendu = {true, true, false, false, false, false};
  ASSERT_EQ(lue.entrees().size(), attendu.size());
  for (std::size_t i = 0; i < attendu.size(); ++i)
    EXPECT_EQ(lue.entrees()[i].fichier_simple, attendu[i]) << lue.entrees()[i].nom;
}

}  // namespace
}  // namespace dorvane
