#pragma once
// The dimensional control report: one sheet built from nothing, listing each
// characteristic with its limits, measurement, deviation and verdict, an
// overall conclusion and a visa box, laid out for A4.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commun/saisie.hpp"
#include "tableurs/decimales_ecrites.hpp"

namespace dorvane {

// One characteristic, written in the given order. `ecart` is the signed
// deviation or nothing; only the category of `verdict` is shown.
struct LigneControle {
  Saisie num;
  Saisie zone;
  Saisie criticite;
  Saisie nominal;
  Saisie mini;
  Saisie maxi;
  Saisie mesure;
  Saisie ecart;
  std::string verdict;
  FormatsEcrits formats{};    // the decimals written for the nominal and limits
  std::string format_mesure{};  // the decimals typed for the measurement
  std::string format_ecart{};   // those of the limits or of the measurement, the more
  bool operator==(const LigneControle&) const = default;
};

// The report's information block; `date` is today's local date ("%d/%m/%Y")
// when absent.
struct EnteteControle {
  std::string plan;
  std::string piece;
  std::string operateur;
  std::optional<std::string> date;
  bool operator==(const EnteteControle&) const = default;
};

// The category of a verdict text and how it shows.
struct CategorieVerdict {
  std::string_view texte;   // "CONFORME", "NON CONFORME" or "À MESURER"
  std::string_view police;  // font colour, RGB
  std::string_view fond;    // fill colour, RGB
  bool operator==(const CategorieVerdict&) const = default;
};
// Trimmed and lower-cased, a text beginning with "conf" conforms, one
// beginning with "non" does not, anything else is not measured.
CategorieVerdict categorie_verdict(std::string_view verdict);

// Writes the report at `chemin` (sheet "Contrôle"), with a logo band above it
// when `logo` names a file. Failures of the workbook layer propagate.
void write_control_report(const std::vector<LigneControle>& rows,
                          const std::filesystem::path& chemin, const EnteteControle& meta = {},
                          const std::optional<std::filesystem::path>& logo = std::nullopt);

}  // namespace dorvane
