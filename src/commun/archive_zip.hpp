#pragma once
// The one ZIP layer: archives read within bounds that hold whatever the file
// announces, and archives written deterministically (their bytes depend on the
// members given and nothing else).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;  // libzip's archive handle, seen only by the layer's own source

namespace dorvane {

// An archive that cannot be opened, read or written, or that passes a bound.
struct ErreurArchive : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One entry of an archive being read, as its central directory describes it.
struct EntreeArchive {
  std::string nom;
  std::uint64_t taille = 0;  // decompressed size as announced: never trusted for a read
  std::time_t date = 0;
  std::uint16_t compression = 0;  // ZIP method number (0 stored, 8 Deflate)
  // A plain file: neither a folder (by its attributes) nor a link or a device
  // (by its Unix mode, when the archive records one).
  bool fichier_simple = true;
};

// An archive open for reading.
class ArchiveLue {
 public:
  // Opens `chemin` when it is a ZIP archive of at most `entrees_max` entries.
  // The entry counts that the file's end records announce are checked before
  // the archive is parsed, so a forged count costs nothing. Throws
  // ErreurArchive otherwise.
  ArchiveLue(const std::filesystem::path& chemin, std::uint64_t entrees_max);
  ~ArchiveLue();
  ArchiveLue(ArchiveLue&&) noexcept;
  ArchiveLue& operator=(ArchiveLue&&) noexcept;

  // Entries in central-directory order; an index below is a position here.
  const std::vector<EntreeArchive>& entrees() const { return entrees_; }
  // The index of the entry named exactly `nom`.
  std::optional<std::size_t> index(std::string_view nom) const;

  // Decompresses entry `index` piece by piece into `recevoir`. Throws
  // ErreurArchive as soon as more than `octets_max` bytes have come, whatever
  // the entry announces, and when the entry is damaged (its CRC is checked at
  // its end). REQUIRES: index < entrees().size().
  void lire(std::size_t index, std::uint64_t octets_max,
            const std::function<void(std::string_view)>& recevoir) const;
  // The same, gathered into one string.
  std::string lire_tout(std::size_t index, std::uint64_t octets_max) const;

  // Discards a libzip handle without writing anything.
  struct Fermer {
    void operator()(::zip* archive) const;
  };

 private:
  std::unique_ptr<::zip, Fermer> archive_;
  std::vector<EntreeArchive> entrees_;
};

// Compression levels of Deflate: libzip's default (the strongest) and zlib's
// usual balance of speed and size.
inline constexpr int DEFLATE_DEFAUT = 0;
inline constexpr int DEFLATE_USUEL = 6;

// One member of an archive to write: its content is `octets`, or the file
// `fichier` when that is not empty (read while the archive is written).
struct MembreEcrit {
  std::string nom;
  std::string_view octets;
  std::filesystem::path fichier;
  int niveau = DEFLATE_DEFAUT;
};

// Writes `membres` in their order to `destination`, every member Deflate at its
// level, dated `date`, a plain file of mode 644, its name marked UTF-8. The
// archive is written beside `destination` and renamed over it once complete,
// so an earlier file stays whole until then. The contents of `octets` must
// live until the call returns. Throws ErreurArchive.
// REQUIRES: membres is not empty.
void ecrire_archive(const std::filesystem::path& destination,
                    const std::vector<MembreEcrit>& membres, std::time_t date);

}  // namespace dorvane
