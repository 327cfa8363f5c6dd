#pragma once
// The saved work file "{stem}_travail.dorv": a ZIP archive (Deflate) holding the
// plan as "source.pdf" and the balloons as "work.json".
//
// A work file comes from anywhere, so reading it trusts nothing that it
// announces: entry counts, sizes and types are checked, every read is bounded,
// and the stored stem is reduced to one safe file-name component.

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/emplois.hpp"
#include "server/service.hpp"

#include "server/item.hpp"

namespace dorvane::serveur {

inline constexpr int DORV_VERSION = 1;

inline constexpr const char* MESSAGE_TRAVAIL_ILLISIBLE =
    "Fichier de travail illisible ou endommagé.";
inline constexpr const char* MESSAGE_TRAVAIL_TROP_GROS =
    "Travail trop volumineux pour être enregistré (max 4 Mo).";
inline constexpr const char* MESSAGE_TRAVAIL_RECENT =
    "Ce fichier a été créé avec une version plus récente de l'application.";

// Bounds of a work file being read.
// "source.pdf" was received as an upload, so it is never larger than one.
inline constexpr long long SOURCE_MAX_OCTETS = MAX_OCTETS;
// "work.json" holds a few hundred bytes per balloon: 4 MiB is some ten thousand
// balloons, far beyond a drawing, and keeps the parsed document small.
inline constexpr long long WORK_JSON_MAX_OCTETS = 4LL * 1024 * 1024;
// Our archives hold two entries; a few more (folders, system files added by an
// archiver) are ignored, anything beyond is not a work file.
inline constexpr long long ENTREES_MAX = 64;
// Nesting and object width of "work.json" (a balloon is four levels deep and has
// seventeen members).
inline constexpr int PROFONDEUR_MAX = 32;
inline constexpr int MEMBRES_MAX = 256;

// The content of "work.json".
struct Travail {
  long long version = DORV_VERSION;
  std::string stem = "plan";
  std::optional<std::string> saved_at;  // local time, YYYY-MM-DDTHH:MM:SS
  bool ocr_used = false;                // some page was read by OCR
  bool ocr_force = false;               // the user forced OCR
  std::vector<Item> items;
  nlohmann::ordered_json tailles = nullptr;                        // {"num", "note"} or null
  // The interface's own record of the rest of the work (format, header fields,
  // tolerance class, measures...): an object kept as it came, or null for none.
  nlohmann::ordered_json inspection = nullptr;
  bool operator==(const Travail&) const = default;
};

// "work.json" members in their written order: version, stem, saved_at,
// ocr_used, ocr_force, items, tailles, then "inspection" only when it is an object.
nlohmann::ordered_json travail_vers_json(const Travail& travail);

// "work.json" as written: indented by one space per level, UTF-8 unescaped.
std::string texte_work_json(const Travail& travail);

// Writes the archive at `destination`, replacing any earlier one only once the
// new one is complete: "source.pdf" (the bytes of `source_pdf`) then
// "work.json", both Deflate, dated `date`. Throws ErreurHttp 422
// MESSAGE_TRAVAIL_TROP_GROS, before anything is written, when "work.json" would
// pass WORK_JSON_MAX_OCTETS (reopening refuses it); std::runtime_error otherwise.
void ecrire_fichier_travail(const std::filesystem::path& destination,
                            const std::filesystem::path& source_pdf, const Travail& travail,
                            std::time_t date);

// Reads the work file `archive`: checks "work.json" and writes the bytes of its
// "source.pdf" entry to `destination_pdf`. Absent members take their reading
// defaults (`ocr_force` absent is `ocr_used`); `stem` comes back as
// `stem_de_travail` of the stored one.
// Throws ErreurHttp 422 MESSAGE_TRAVAIL_RECENT for a version above DORV_VERSION,
// and 422 MESSAGE_TRAVAIL_ILLISIBLE for anything unreadable: not a ZIP, too many
// entries, an entry missing or not a plain file, an entry over its bound,
// "work.json" not a UTF-8 JSON object, a member of the wrong type. Nothing is
// written to `destination_pdf` then, unless the failure is in "source.pdf" itself.
Travail lire_fichier_travail(const std::filesystem::path& archive,
                             const std::filesystem::path& destination_pdf);

// Local date and time to the second, YYYY-MM-DDTHH:MM:SS.
std::string date_locale(std::time_t instant);

}  // namespace dorvane::serveur
