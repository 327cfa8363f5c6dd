#pragma once
// Measured values from a measurement report (a CMM or hand-gauge export as CSV
// or XLSX): one row per characteristic, a balloon-number column and a value
// column chosen by their header names.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commun/saisie.hpp"

namespace dorvane::mesures {

// What is read of one file, whatever its form.
inline constexpr std::size_t LIGNES_MAX = 10'000;  // data rows, below the header
inline constexpr std::size_t COLONNES_MAX = 256;
inline constexpr std::size_t CELLULE_MAX_OCTETS = 4096;
// An XLSX package is refused past this much decompressed content or these many members.
inline constexpr std::uint64_t XLSX_DECOMPRESSE_MAX = 64ull * 1024 * 1024;
inline constexpr std::size_t XLSX_MEMBRES_MAX = 1000;

// A file that cannot be read as a table, or is over a bound; `what()` is the
// message for the user.
struct ErreurMesures : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The first sheet's rows (or the CSV's), the header row first, as read: texts,
// and numbers where an XLSX cell holds one. Rows wholly empty are dropped;
// `numeros` keeps each row's number in the file (from 1).
struct Tableau {
  std::vector<std::vector<Saisie>> lignes;
  std::vector<std::size_t> numeros;
  std::size_t entete = 0;  // the header row among `lignes`; the data rows follow it
};

// Reports often open with a title or a part number: the header row is the
// first of the first ENTETE_RECHERCHE rows in which both columns are named,
// else the first row.
inline constexpr std::size_t ENTETE_RECHERCHE = 20;

// A CSV text: UTF-8 (a byte-order mark is skipped) or, when it is not valid
// UTF-8, Windows-1252; fields separated by ";", tab or "," (the one the first
// row holds most of, outside quotes), quoted with '"' as RFC 4180 does.
// Throws ErreurMesures.
Tableau lire_csv(std::string_view octets);

// The first sheet of an XLSX workbook, formula cells as their stored results.
// Throws ErreurMesures.
Tableau lire_xlsx(const std::filesystem::path& chemin);

// The header names (the header row's cells as texts, trimmed).
std::vector<std::string> entetes(const Tableau& tableau);

// The columns a header names for the balloon number and for the measured
// value, compared without case, accents, spaces or punctuation; nullopt when
// no header names one.
struct Colonnes {
  std::optional<std::size_t> num;
  std::optional<std::size_t> mesure;
};
Colonnes colonnes_proposees(const std::vector<std::string>& entetes);

// A measured value: a number written with a decimal point or comma, an
// optional sign (+, -, U+2212) and surrounding spaces; nullopt for anything
// else ("OK", "12,5 mm", "1.234,5", "").
std::optional<double> valeur_mesuree(const Saisie& cellule);
// A balloon number: a positive integer, written as one (an XLSX number with
// no fraction, "12", "#12"); nullopt otherwise.
std::optional<std::int64_t> numero_de_bulle(const Saisie& cellule);

// Why a row fills nothing.
enum class Raison {
  sans_numero,       // a value without a balloon number
  numero_illisible,  // the number cell is not a balloon number
  sans_valeur,       // the value cell is empty
  valeur_texte,      // the value is not a number
  doublon,           // another row gives another value for the same balloon
};
const char* nom_raison(Raison raison);  // "sans_numero", ...

struct Mesure {
  std::int64_t num = 0;
  double valeur = 0.0;
  std::size_t ligne = 0;  // row number in the file
  bool operator==(const Mesure&) const = default;
};
struct LigneEcartee {
  std::size_t ligne = 0;
  std::optional<std::int64_t> num;
  std::string texte;  // the cell that could not be read, as text
  Raison raison = Raison::sans_valeur;
  bool operator==(const LigneEcartee&) const = default;
};

struct Import {
  std::vector<Mesure> mesures;            // one per balloon, in file order
  std::vector<Mesure> sans_bulle;         // numbers no balloon has
  std::vector<std::int64_t> sans_mesure;  // balloons no row filled, ascending
  std::vector<LigneEcartee> ecartees;     // in file order
};

// The rows below the header row, through the two columns, against the job's
// balloon numbers. Rows of one balloon that agree fill it once; rows that
// disagree fill nothing and are all listed as `doublon`.
// REQUIRES: both columns exist in the header row.
Import importer(const Tableau& tableau, std::size_t colonne_num, std::size_t colonne_mesure,
                const std::set<std::int64_t>& bulles);

// A cell's value as text, as shown in messages.
std::string texte_de(const Saisie& cellule);

}  // namespace dorvane::mesures
