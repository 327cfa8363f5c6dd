#pragma once
// Tiles: a box of a job's page rendered at any zoom, so that the interface stays
// sharp when it magnifies a page far beyond its 2.2 px/pt page image, and can
// show huge sheets without ever decoding their whole page image.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::serveur {

// Zoom bounds in pixels per point. The lower bound lets a whole /UserUnit sheet
// (some 11,000 points wide) come back as a preview of about a thousand pixels.
inline constexpr double TUILE_ZOOM_MIN = 0.05;
inline constexpr double TUILE_ZOOM_MAX = 16.0;
// Largest tile side in pixels.
inline constexpr int TUILE_COTE_MAX = 1024;

// The request of GET "/api/tuile/{job_id}/{pno}": zoom and the box (x, y, w, h)
// in points, display frame.
struct DemandeTuile {
  double z = 0.0;
  std::array<double, 4> boite{};  // x, y, w, h
};

// Reads the query parameters z, x, y, w, h; nothing when one is missing, not a
// finite number, or out of bounds (zoom outside its range, an empty box, a tile
// side above TUILE_COTE_MAX pixels).
std::optional<DemandeTuile> demande_tuile(const std::optional<std::string>& z,
                                          const std::optional<std::string>& x,
                                          const std::optional<std::string>& y,
                                          const std::optional<std::string>& w,
                                          const std::optional<std::string>& h);

// The PNG of the box rendered from `source_pdf`, page `pno`, clamped to the page
// (the tile's top-left pixel is the clamped corner). Throws ErreurPdf when the PDF
// cannot be opened, the page does not exist or nothing of the box is on the page.
std::vector<std::uint8_t> rendre_tuile(const std::filesystem::path& source_pdf, int pno,
                                       const DemandeTuile& demande);

}  // namespace dorvane::serveur
