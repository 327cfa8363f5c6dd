#pragma once
// The first-article inspection Form 3 (characteristic accountability,
// NF EN 9102 / AS9102), written from its template with one table row per
// ballooned characteristic.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commun/saisie.hpp"
#include "tableurs/decimales_ecrites.hpp"
#include "xlsx/classeur.hpp"

namespace dorvane {

namespace tableurs::detail {
// Rows of the template the writer relies on.
inline constexpr int F3_DEBUT = 6;        // first table row, also the model row
inline constexpr int F3_FIN = 34;         // last table row of the template
inline constexpr int F3_COLS = 13;        // the form's width, columns A to M
inline constexpr int F3_LIGNE_DATE = 36;  // row of the date cell, column M
}  // namespace tableurs::detail

// File name of the template in the "templates" folder of the application folder.
inline constexpr std::string_view MODELE_FORM3 = "form3_vierge.xlsx";

// One characteristic: the balloon number (an integer; a text or nothing
// sorts as 0), its grid zone, its classification ("Mineure"...), and its
// nominal value and limits, numbers or texts.
struct LigneForm3 {
  Saisie num;
  std::string zone;
  std::string criticite;
  Saisie nominal;
  Saisie mini;
  Saisie maxi;
  FormatsEcrits formats{};  // the decimals the drawing writes
  bool operator==(const LigneForm3&) const = default;
};

// Boxes 1 to 4 of the form's head; an empty text leaves the template's cell.
struct EnteteForm3 {
  std::string ref;          // 1. part number
  std::string designation;  // 2. part name
  std::string serie;        // 3. serial number
  std::string rapport;      // 4. inspection report number
  bool operator==(const EnteteForm3&) const = default;
};

// The template's path inside the application folder.
std::filesystem::path modele_form3(const std::filesystem::path& dossier_application);

// Writes the Form 3 at `chemin` from the template `modele`: the head (rows 1 to
// 5), one table row per characteristic by ascending number (at least one
// row), the foot directly below, `date` (today's local date when absent) in
// the foot's date cell, a logo band above everything when `logo` names a file.
// Throws std::runtime_error "Modèle du Formulaire 3 introuvable : {modele}"
// when the template does not exist (nothing is written); failures of the
// workbook layer (xlsx::ErreurClasseur) propagate.
void write_form3(const std::vector<LigneForm3>& rows, const std::filesystem::path& chemin,
                 const std::filesystem::path& modele,
                 const std::optional<std::filesystem::path>& logo = std::nullopt,
                 const EnteteForm3& meta = {},
                 const std::optional<xlsx::Date>& date = std::nullopt);

}  // namespace dorvane
