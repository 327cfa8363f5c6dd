#pragma once
// The self-inspection sheet ("gamme d'auto-contrôle", GAC) that production
// operators fill in, written from its template with one table row per balloon.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commun/saisie.hpp"
#include "tableurs/decimales_ecrites.hpp"

namespace dorvane {

// File name of the template in the "templates" folder of the application folder.
inline constexpr std::string_view MODELE_GAC = "gac_vierge.xlsx";

namespace tableurs::detail {
inline constexpr int GAC_DEBUT = 12;  // first table row of the template, the model row
inline constexpr int GAC_FIN = 28;    // last table row of the template
// Template column -> output column: template columns C and E are dropped.
inline constexpr std::array<std::pair<int, int>, 19> GAC_COLONNES = {{{1, 1},
                                                                      {2, 2},
                                                                      {4, 3},
                                                                      {6, 4},
                                                                      {7, 5},
                                                                      {8, 6},
                                                                      {9, 7},
                                                                      {10, 8},
                                                                      {11, 9},
                                                                      {12, 10},
                                                                      {13, 11},
                                                                      {14, 12},
                                                                      {15, 13},
                                                                      {16, 14},
                                                                      {17, 15},
                                                                      {18, 16},
                                                                      {19, 17},
                                                                      {20, 18},
                                                                      {21, 19}}};
}  // namespace tableurs::detail

// The checking frequencies offered in the frequency column, in this order.
inline constexpr std::array<std::string_view, 10> GAC_FREQUENCES = {
    "1ère pièce", "Dernière pièce", "1/1",  "1/2",   "1/5",
    "1/10",       "1/20",           "1/50", "1/100", "Changement d'outil"};

// One characteristic of the sheet.
struct LigneGac {
  std::optional<std::int64_t> num;  // balloon number; absent sorts as 0
  std::string label;                // the dimension as read, tested for a geometric symbol
  Saisie nominal;
  Saisie mini;
  Saisie maxi;
  std::string frequence;
  std::string observations;
  std::string moyen;   // measuring means
  std::string classe;  // a fit such as H7, appended to the nominal
  FormatsEcrits formats{};  // the decimals the drawing writes, for the mean too
  bool operator==(const LigneGac&) const = default;
};

// The sheet's head; an empty text leaves the template's cell.
struct EnteteGac {
  std::string client;
  std::string ref_plan;
  std::string ind_plan;
  std::string programme;
  std::string designation;
  std::string of;   // manufacturing order
  std::string qte;  // quantity
  bool operator==(const EnteteGac&) const = default;
};

// True when `texte` is a geometric tolerance: once a leading repetition count
// ("2x ", "3 × ") and blanks are removed, it begins with one of
// SYMBOLES_GEOMETRIQUES. A count written with a capital X is not removed.
bool est_geometrique(std::string_view texte);

// The template's path inside the application folder.
std::filesystem::path modele_gac(const std::filesystem::path& dossier_application);

// Writes the GAC at `chemin` from the template `modele` (its sheet "GAC"; a
// sheet "Table" is dropped, any other sheet kept ahead of the GAC): the head
// with `meta`, one table row per characteristic by ascending number (at
// least one row), the visa block directly below, the logo in the head's logo
// block when `logo` names a readable picture. Returns the number of rows that
// did not fit: always 0.
// Throws std::runtime_error "Modèle de gamme d'auto-contrôle introuvable :
// {modele}" when the template does not exist (nothing is written); a template
// without a sheet "GAC" and other failures of the workbook layer throw
// xlsx::ErreurClasseur.
int write_gac(const std::vector<LigneGac>& rows, const std::filesystem::path& chemin,
              const std::filesystem::path& modele, const EnteteGac& meta = {},
              const std::optional<std::filesystem::path>& logo = std::nullopt);

}  // namespace dorvane
