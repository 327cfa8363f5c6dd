#pragma once
// The general tolerance printed in a page's title block, found among the page's
// tokens: an ISO 2768 class, one deviation for every size, a table of deviations
// by size range, or a table by number of decimal places. It is offered to the
// user, never applied by itself.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lecture/jeton.hpp"

namespace dorvane {

// One row of a table read in the title block. The deviations are magnitudes:
// the limits are the nominal minus `moins` and plus `plus`.
struct LigneTolerance {
  std::optional<double> de;      // sizes above this (mm); absent: from 0 (ranges only)
  std::optional<double> a;       // sizes up to and including this; absent: no bound
  bool borne_exclue = false;     // `a` itself excluded ("< 20")
  std::optional<int> decimales;  // number of decimal places (decimal-place tables only)
  bool angle = false;            // the row gives angles, in degrees
  double plus = 0.0;
  double moins = 0.0;
  bool operator==(const LigneTolerance&) const = default;
};

struct ToleranceLue {
  // "iso2768" (`classe` f, m, c or v), "custom" (`plus` / `moins` for every size),
  // "plages" (rows by size range) or "decimales" (rows by decimal places).
  std::string genre;
  std::string classe;              // iso2768 only
  std::string classe_geometrique;  // iso2768 only: "H", "K", "L" when printed, else ""
  std::optional<double> plus;      // custom only
  std::optional<double> moins;     // custom only
  std::vector<LigneTolerance> lignes;
  std::vector<std::string> textes;  // the tokens it was read from, in reading order
  std::array<double, 4> bbox{};     // their union, points, display frame
  bool operator==(const ToleranceLue&) const = default;
};

// The general tolerance printed on the page, or nullopt. A statement that is
// incomplete (a table with a row whose deviation is missing, several deviations
// on one row, overlapping ranges, two values for one number of decimals) is
// not read at all: an offer must be exactly what the drawing prints.
std::optional<ToleranceLue> chercher_tolerance_lue(const std::vector<Jeton>& jetons);

// Members: genre, then classe and classe_geometrique (iso2768), tol_plus and
// tol_minus (custom) or lignes (tables), then textes and bbox.
nlohmann::ordered_json tolerance_lue_vers_json(const ToleranceLue& tolerance);

// The record as the interface sends it back with a reading request (the tables
// only carry what the bounds need); nullopt for null or a record that is not
// one of the four kinds.
std::optional<ToleranceLue> tolerance_lue_depuis_json(const nlohmann::json& valeur);

// The limits (mini, maxi) of a value `v` of kind `genre` ("linear", "radius" or
// "angle") written with `decimales` decimal places, by a table ("plages" or
// "decimales"); nullopt when no row applies or the record is not a table. Each
// limit is rounded to 4 decimals.
std::optional<std::pair<double, double>> bornes_lues(const ToleranceLue& tolerance, double v,
                                                     std::string_view genre, int decimales);

// The row of the table that gives those limits, for naming it to the user.
std::optional<LigneTolerance> ligne_lue(const ToleranceLue& tolerance, double v,
                                        std::string_view genre, int decimales);

}  // namespace dorvane
