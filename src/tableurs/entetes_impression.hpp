#pragma once
// The repair of print header line breaks in a saved workbook.

#include <filesystem>

namespace dorvane::tableurs::detail {

// Rewrites the saved workbook at `chemin` so that the print header and footer
// texts of its sheets hold real line feeds where they hold the escape
// "_x000a_"; every other byte of every member is kept, members in the same
// order with their names, dates and compression methods. A file with nothing
// to repair is left as it is. Throws std::runtime_error when the file cannot
// be read or written.
void entete_impression_brut(const std::filesystem::path& chemin);

}  // namespace dorvane::tableurs::detail
