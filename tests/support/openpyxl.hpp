#pragma once
// Workbooks read back by an independent reader: Debian's python3-openpyxl.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dorvane::test {

// The description of the workbook printed by tests/support/openpyxl_lecture.py:
// {"feuilles": [...], "active": n, "contenu": {sheet: {"cellules": {"A1":
// {"valeur", "type", "format"}}, "riches", "fusions", "hauteurs", "largeurs",
// "titres", "zone", "volets", "validations", "images", "mise_en_page", ...}}}.
// Throws std::runtime_error when the reader fails (an unreadable workbook).
nlohmann::json lire_avec_openpyxl(const std::filesystem::path& classeur);

// Runs a Python script with Debian's interpreter (openpyxl available), the
// arguments given as sys.argv[1:]; returns its standard output. Throws
// std::runtime_error with the output when the script fails.
std::string executer_python(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace dorvane::test
