#pragma once
// Progress of the long operations (opening, reopening, finalising, control
// report), published under a key that the interface chose and polls.
//
// One in-memory store for the whole process, guarded by one lock held only for
// the store update. A key's state lives 600 s after its last publication; stale
// states are removed during a publication, never during a read, oldest first
// and without looking at the others. At most progression::detail::CLES_MAX keys are kept.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Stage codes, translated by the interface.
inline constexpr std::string_view ETAPE_RECEPTION = "reception";
inline constexpr std::string_view ETAPE_TEXTE = "texte";
inline constexpr std::string_view ETAPE_OCR = "ocr";
inline constexpr std::string_view ETAPE_IMAGE = "image";
inline constexpr std::string_view ETAPE_ZONES = "zones";
inline constexpr std::string_view ETAPE_PDF = "pdf";
inline constexpr std::string_view ETAPE_EXCEL = "excel";
inline constexpr std::string_view ETAPE_FIN = "fin";

// Answer of the polling route for a key that is not of the key form (status 400).
inline constexpr std::string_view MESSAGE_CLE_INVALIDE = "Clé invalide.";

// The progress state of one key, as the interface reads it.
struct EtatAvancement {
  double pct = 0.0;          // progress reached, 0 to 100, one decimal
  double plafond = 0.0;      // end of the stage under way, pct to 100, one decimal
  std::string etape;         // stage code
  std::optional<int> page;   // page being prepared, from 1
  std::optional<int> pages;  // page count of the plan
  bool operator==(const EtatAvancement&) const = default;
};

// {"pct", "plafond", "etape", "page", "pages"} in this order; absent page labels are null.
nlohmann::ordered_json etat_vers_json(const EtatAvancement& etat);

// True for 8 to 32 lowercase hexadecimal digits.
bool cle_valide(std::string_view cle);

// Records the state of `cle`; does nothing for an invalid key and never throws.
// pct is limited to 0..100; the ceiling is pct when absent, else at least pct and
// at most 100. Progress never goes backwards under one key: a smaller pct keeps
// the stored one (and the ceiling is raised to it), while the stage and page
// labels are always replaced.
void publier(std::string_view cle, double pct, std::optional<double> plafond = std::nullopt,
             std::string_view etape = "", std::optional<int> page = std::nullopt,
             std::optional<int> pages = std::nullopt);

// The state of `cle`, or nothing when the store holds none.
std::optional<EtatAvancement> lire(std::string_view cle);

// Publishes 100 with ceiling 100 and stage "fin", without page labels.
void terminer(std::string_view cle);

// The body of GET /api/progression/{cle}: the state's JSON, or {"pct": null}
// when the store holds no state for the key. Nothing for an invalid key: the
// route answers 400 with MESSAGE_CLE_INVALIDE then.
std::optional<nlohmann::ordered_json> avancement_json(std::string_view cle);

// A slice [debut, fin] of the progress bar, in percent, for one key and optional
// page labels. Stages are given as fractions of the slice.
class Segment {
 public:
  Segment(std::string cle, double debut, double fin, std::optional<int> page = std::nullopt,
          std::optional<int> pages = std::nullopt);

  // Publishes the position of fraction `de` with the ceiling at fraction `a`.
  void etape(std::string_view code, double de, double a) const;
  // The sub-slice from fraction `de` to fraction `a`, same key and labels.
  Segment sous(double de, double a) const;

 private:
  // debut + (fin - debut) * fraction, the fraction limited to 0..1.
  double pos(double fraction) const;

  std::string cle_;
  double debut_;
  double fin_;
  std::optional<int> page_;
  std::optional<int> pages_;
};

namespace progression::detail {

inline constexpr std::chrono::seconds DUREE_VIE{600};
// The most keys the store holds; a new key beyond it replaces the key published
// longest ago. An interface polls one key at a time.
inline constexpr size_t CLES_MAX = 10'000;

using Horloge = std::function<std::chrono::steady_clock::time_point()>;
// Replaces the store's monotonic clock and returns the previous one; an empty
// function restores the steady clock. For tests.
Horloge remplacer_horloge(Horloge horloge);

// Called under the store's lock with every state stored, key first; an empty
// function removes it. Returns the previous one. For tests that follow the
// publications of an operation.
using Observateur = std::function<void(std::string_view cle, const EtatAvancement& etat)>;
Observateur remplacer_observateur(Observateur observateur);

}  // namespace progression::detail

}  // namespace dorvane
