/*
 * Reads and writes ZIP archives through libzip, with limits on entry counts and decompressed bytes
 * when reading. Opening an archive scans the end of the file for declared counts, lets libzip
 * parse it, then copies the description of its entries into `entrees_`, whose positions are the
 * indices that the two reading methods take. One of these streams an entry in pieces and the other
 * returns it whole. Writing registers the members first and produces the file in a single closing
 * step. Failures reported by libzip while opening, decompressing or writing become ErreurArchive.
 */
#include "commun/archive_zip.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace dorvane {
namespace {

constexpr std::size_t PIECE_LECTURE = 64 * 1024;
// A regular file with mode 644, whatever the mode of a source file: the archive
// depends on its inputs only.
constexpr zip_uint32_t ATTRIBUTS_FICHIER = 0100644u << 16;
// File type bits of a Unix mode, then their value for a regular file; directories and symbolic
// links have other values there.
constexpr zip_uint32_t MODE_TYPE = 0170000u;
constexpr zip_uint32_t MODE_FICHIER = 0100000u;
constexpr zip_uint32_t ATTRIBUT_DOS_DOSSIER = 0x10u;
// End of central directory records: where libzip looks for them and their sizes.
constexpr std::size_t EOCD_TAILLE = 22;
constexpr std::size_t EOCD64_LOCALISATEUR_TAILLE = 20;
constexpr std::size_t EOCD64_TAILLE = 56;
// A comment of up to 0xFFFF bytes may follow the record, and the ZIP64 locator sits just before
// it: 65535 + 22 + 20 = 65577 bytes cover both wherever they lie.
constexpr std::size_t QUEUE_RECHERCHE = 0xFFFF + EOCD_TAILLE + EOCD64_LOCALISATEUR_TAILLE;

// libzip takes paths as UTF-8, while path::string() may use another encoding on Windows. The copy
// turns char8_t into plain char.
std::string utf8_de(const fs::path& chemin) {
  std::u8string u8 = chemin.u8string();
  return std::string(u8.begin(), u8.end());
}

// Little-endian, as ZIP stores its numbers: bytes 34 12 (hex) give 0x1234. At most 8 bytes fit the
// result.
std::uint64_t lire_le(const unsigned char* p, int octets) {
  std::uint64_t v = 0;
  for (int i = octets - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The largest entry count that any end-of-central-directory record of the file
// declares. libzip sizes its tables from these counts for every candidate record
// it finds, so they are checked before libzip sees the file. Nothing: no record.
std::optional<std::uint64_t> entrees_annoncees(const fs::path& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return std::nullopt;
  flux.seekg(0, std::ios::end);
  const auto taille = static_cast<std::uint64_t>(flux.tellg());
  if (taille < EOCD_TAILLE) return std::nullopt;
  const std::uint64_t debut = taille > QUEUE_RECHERCHE ? taille - QUEUE_RECHERCHE : 0;
  std::vector<unsigned char> queue(static_cast<std::size_t>(taille - debut));
  flux.seekg(static_cast<std::streamoff>(debut));
  flux.read(reinterpret_cast<char*>(queue.data()), static_cast<std::streamsize>(queue.size()));
  if (!flux) return std::nullopt;

  std::optional<std::uint64_t> plus_grand;
  auto retenir = [&](std::uint64_t n) { plus_grand = std::max(plus_grand.value_or(0), n); };
  // Starts at the last offset where a whole record fits and goes down to 0; a 22-byte file is
  // tested once, at p = 0. The scan does not stop at a match, because the signature may also occur
  // inside a comment.
  for (std::size_t p = queue.size() - EOCD_TAILLE + 1; p-- > 0;) {
    const unsigned char* e = queue.data() + p;
    if (!(e[0] == 'P' && e[1] == 'K' && e[2] == 5 && e[3] == 6)) continue;
    // Entries on this disk, then entries in total: the two can disagree, so the larger one counts.
    retenir(std::max(lire_le(e + 8, 2), lire_le(e + 10, 2)));
    if (p < EOCD64_LOCALISATEUR_TAILLE) continue;
    const unsigned char* l = e - EOCD64_LOCALISATEUR_TAILLE;
    if (!(l[0] == 'P' && l[1] == 'K' && l[2] == 6 && l[3] == 7)) continue;
    const std::uint64_t position = lire_le(l + 8, 8);
    // The position comes from the file and can be any 64-bit value. Subtracting from the size,
    // after checking that it is large enough, avoids the wraparound that position + 56 could
    // cause.
    if (taille < EOCD64_TAILLE || position > taille - EOCD64_TAILLE) continue;
    std::array<unsigned char, EOCD64_TAILLE> z{};
    flux.seekg(static_cast<std::streamoff>(position));
    flux.read(reinterpret_cast<char*>(z.data()), static_cast<std::streamsize>(z.size()));
    if (!flux) return std::nullopt;
    // The ZIP64 record carries the 64-bit counts, used when the 16-bit fields above are too small.
    if (z[0] == 'P' && z[1] == 'K' && z[2] == 6 && z[3] == 6)
      retenir(std::max(lire_le(z.data() + 24, 8), lire_le(z.data() + 32, 8)));
  }
  return plus_grand;
}

// The DOS directory bit excludes an entry whatever system wrote it; Unix type bits, in the upper
// half of the attributes, are consulted only for Unix entries. A type of 0 passes because it
// states nothing, while a symbolic link (0120000) is refused. Unreadable attributes also give
// false.
bool fichier_simple(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t systeme = 0;
  zip_uint32_t attributs = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &systeme, &attributs) != 0) return false;
  if (attributs & ATTRIBUT_DOS_DOSSIER) return false;
  if (systeme != ZIP_OPSYS_UNIX) return true;
  const zip_uint32_t type = (attributs >> 16) & MODE_TYPE;
  return type == 0 || type == MODE_FICHIER;
}

// Closes the entry on every way out, including an exception thrown by the caller's callback.
struct FermerEntree {
  void operator()(zip_file_t* entree) const { zip_fclose(entree); }
};
using Entree = std::unique_ptr<zip_file_t, FermerEntree>;

Entree ouvrir_entree(zip_t* archive, std::size_t index, const std::string& nom) {
  Entree entree(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!entree) throw ErreurArchive("entry cannot be opened: " + nom);
  return entree;
}

// Decompresses up to `taille` bytes of `entree` into `tampon`; 0 at the end of
// the entry, where libzip checks its CRC.
std::size_t lire_morceau(zip_file_t* entree, char* tampon, std::size_t taille,
                         const std::string& nom) {
  const zip_int64_t lus = zip_fread(entree, tampon, taille);
  if (lus < 0) throw ErreurArchive("damaged entry: " + nom);
  return static_cast<std::size_t>(lus);
}

}  // namespace

// Discarding writes nothing, so an archive being built is abandoned if ecrire_archive throws
// before it is closed.
void ArchiveLue::Fermer::operator()(zip_t* archive) const { zip_discard(archive); }

ArchiveLue::ArchiveLue(const fs::path& chemin, std::uint64_t entrees_max) {
  const std::string nom = chemin.string();
  const std::optional<std::uint64_t> annoncees = entrees_annoncees(chemin);
  if (!annoncees) throw ErreurArchive("not a ZIP archive: " + nom);
  if (*annoncees > entrees_max) throw ErreurArchive("too many entries: " + nom);
  int code = 0;
  archive_.reset(zip_open(utf8_de(chemin).c_str(), ZIP_RDONLY, &code));
  if (!archive_) throw ErreurArchive("not a readable ZIP archive: " + nom);
  const zip_int64_t total = zip_get_num_entries(archive_.get(), 0);
  // The earlier test covered declared counts; this one covers what libzip actually found, before
  // memory is reserved for it.
  if (total < 0 || static_cast<std::uint64_t>(total) > entrees_max)
    throw ErreurArchive("too many entries: " + nom);
  entrees_.reserve(static_cast<std::size_t>(total));
  for (zip_int64_t i = 0; i < total; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t infos;
    zip_stat_init(&infos);
    // Only the name is required. Any other field that libzip does not mark as valid keeps the
    // default of EntreeArchive.
    if (zip_stat_index(archive_.get(), index, 0, &infos) != 0 || !(infos.valid & ZIP_STAT_NAME))
      throw ErreurArchive("unreadable entry: " + nom);
    EntreeArchive entree;
    entree.nom = infos.name;
    if (infos.valid & ZIP_STAT_SIZE) entree.taille = infos.size;
    if (infos.valid & ZIP_STAT_MTIME) entree.date = infos.mtime;
    if (infos.valid & ZIP_STAT_COMP_METHOD) entree.compression = infos.comp_method;
    entree.fichier_simple = fichier_simple(archive_.get(), index);
    entrees_.push_back(std::move(entree));
  }
}

ArchiveLue::~ArchiveLue() = default;
ArchiveLue::ArchiveLue(ArchiveLue&&) noexcept = default;
ArchiveLue& ArchiveLue::operator=(ArchiveLue&&) noexcept = default;

// Compares names byte for byte and returns the first match, so later entries with the same name
// are reachable only by their index.
std::optional<std::size_t> ArchiveLue::index(std::string_view nom) const {
  for (std::size_t i = 0; i < entrees_.size(); ++i)
    if (entrees_[i].nom == nom) return i;
  return std::nullopt;
}

// `recevoir` gets views into one reused buffer, valid only during the call. Damage may show up
// only at the end of the entry, so what was received is not confirmed until this method returns.
// An index out of range throws std::out_of_range.
void ArchiveLue::lire(std::size_t index, std::uint64_t octets_max,
                      const std::function<void(std::string_view)>& recevoir) const {
  const std::string& nom = entrees_.at(index).nom;
  const Entree entree = ouvrir_entree(archive_.get(), index, nom);
  // Filled by each read before it is looked at: no need to clear it first.
  const auto piece = std::make_unique_for_overwrite<char[]>(PIECE_LECTURE);
  std::uint64_t total = 0;
  while (const std::size_t lus = lire_morceau(entree.get(), piece.get(), PIECE_LECTURE, nom)) {
    total += lus;
    // Tested before the piece is passed on: the receiver never gets more than `octets_max` bytes,
    // though it may already hold earlier pieces when this throws.
    if (total > octets_max) throw ErreurArchive("entry over its bound: " + nom);
    recevoir(std::string_view(piece.get(), lus));
  }
}

std::string ArchiveLue::lire_tout(std::size_t index, std::uint64_t octets_max) const {
  const std::string& nom = entrees_.at(index).nom;
  const Entree entree = ouvrir_entree(archive_.get(), index, nom);
  // Read in place. The announced size only sizes the first read, within the
  // bound, one byte over so that the entry's end is seen: it is never trusted.
  const std::uint64_t borne = std::min<std::uint64_t>(octets_max, SIZE_MAX / 2);
  std::string octets;
  // With 10 bytes announced and a bound of 100, the buffer has 11: ten are read, and the next read
  // returns 0 without any growth.
  std::size_t place = static_cast<std::size_t>(std::min(entrees_[index].taille, borne)) + 1;
  std::size_t total = 0;
  for (;;) {
    octets.resize(place);
    const std::size_t lus = lire_morceau(entree.get(), octets.data() + total, place - total, nom);
    if (lus == 0) break;
    total += lus;
    if (total > borne) throw ErreurArchive("entry over its bound: " + nom);
    // A full buffer means more data than announced. With 0 announced and a bound of 5 it grows 1,
    // 2, 4, 6, and a sixth byte triggers the throw above. Capping the bound at SIZE_MAX / 2 keeps
    // the doubling from overflowing.
    if (total == place) place = static_cast<std::size_t>(std::min<std::uint64_t>(place * 2, borne + 1));
  }
  octets.resize(total);
  return octets;
}

void ecrire_archive(const fs::path& destination, const std::vector<MembreEcrit>& membres,
                    std::time_t date) {
  const std::string nom = destination.string();
  // libzip removes the file when an archive without entries is closed.
  if (membres.empty()) throw ErreurArchive("an archive needs members: " + nom);
  int code = 0;
  std::unique_ptr<zip_t, ArchiveLue::Fermer> archive(
      zip_open(utf8_de(destination).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) throw ErreurArchive("archive cannot be created: " + nom);
  for (const MembreEcrit& membre : membres) {
    // The buffer source refers to `octets` without copying or owning them, and the data is read
    // only by zip_close, so members and their files must stay unchanged until then.
    zip_source_t* source =
        membre.fichier.empty()
            ? zip_source_buffer(archive.get(), membre.octets.data(), membre.octets.size(), 0)
            : zip_source_file(archive.get(), utf8_de(membre.fichier).c_str(), 0, -1);
    if (!source) throw ErreurArchive("member cannot be read: " + membre.nom);
    const zip_int64_t index =
        zip_file_add(archive.get(), membre.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes ownership of the source only when it succeeds.
      zip_source_free(source);
      throw ErreurArchive("member cannot be added: " + membre.nom);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), i, ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(membre.niveau)) != 0 ||
        zip_file_set_mtime(archive.get(), i, date, 0) != 0 ||
        zip_file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_UNIX, ATTRIBUTS_FICHIER) !=
            0)
      throw ErreurArchive("member cannot be set up: " + membre.nom);
  }
  // zip_close writes a temporary file beside the destination and renames it; on
  // success it has released the handle.
  if (zip_close(archive.get()) != 0) throw ErreurArchive("archive cannot be written: " + nom);
  // Without this the deleter would discard a handle already freed. When zip_close fails the handle
  // is still owned, and the deleter frees it during the throw.
  static_cast<void>(archive.release());
}

}  // namespace dorvane
