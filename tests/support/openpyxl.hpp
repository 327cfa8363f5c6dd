#pragma once
// Workbooks read back by an independent reader: Debian's python3-openpyxl.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dorvane::test {

// The description of the workbook printed by tests/support/openpyxl_lecture.py:
// {"sheets": [...], "active": i, "feuilles": {name: {"cells": {"A1": {"v", "t",
// "font", "fill", "numfmt", "align", "border", "border_color"}}, "runs",
// "images", "merged", "heights", "widths", "print_titles", "print_area",
// "freeze", "gridlines", "validations", "page", "margins", "print_options",
// "header", ...}}}; cells holding a value or a format are listed. Colours are
// six hexadecimal digits. Throws std::runtime_error when the reader fails (an
// unreadable workbook).
nlohmann::json lire_avec_openpyxl(const std::filesystem::path& classeur);

// The cell `adresse` of a sheet as lire_avec_openpyxl describes it; {"v": null}
// when the reader did not list it (neither a value nor a format).
nlohmann::json cellule(const nlohmann::json& feuille, const std::string& adresse);

// "$8:$8" -> "8:8": absolute and relative references name the same rows.
std::string sans_dollars(const nlohmann::json& texte);

// Runs a Python script with Debian's interpreter (openpyxl available), the
// arguments given as sys.argv[1:]; returns its standard output. Throws
// std::runtime_error with the output when the script fails.
std::string executer_python(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace dorvane::test
