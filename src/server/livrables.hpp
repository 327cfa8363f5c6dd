#pragma once
// The deliverables of a job: typed values for workbook cells, the logo, and the
// choice of the file a download answers.

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::serveur {

// A value made ready for a workbook cell: a number stays as it is; a text that
// reads as a finite decimal number (comma or point) becomes that number, an
// integer when it has no fractional part ("12,0" -> 12); anything else is the
// trimmed text.
nlohmann::json nettoyer_valeur(const nlohmann::json& valeur);

// The records of a request in order of their `num`, equal numbers in request order.
template <typename Enregistrement>
std::vector<const Enregistrement*> par_numero(const std::vector<Enregistrement>& items) {
  std::vector<const Enregistrement*> ordonnes;
  for (const Enregistrement& item : items) ordonnes.push_back(&item);
  std::stable_sort(
      ordonnes.begin(), ordonnes.end(),
      [](const Enregistrement* a, const Enregistrement* b) { return a->num < b->num; });
  return ordonnes;
}

// The user's "logo.png" of the data folder, else "logo_defaut.png" of the
// interface folder, else nothing.
std::optional<std::filesystem::path> logo_actuel(const std::filesystem::path& donnees,
                                                 const std::filesystem::path& base_dir);

// The change list of a carry-over to a new revision: "{stem}_REVISION.csv".
inline constexpr const char* SUFFIXE_REVISION = "_REVISION.csv";

// The file a download of `kind` answers from the job folder, or nothing.
// REQUIRES: kind is one of "pdf", "xlsx", "dorv", "ctrl", "revision".
std::optional<std::filesystem::path> fichier_a_telecharger(const std::filesystem::path& dossier,
                                                           const std::string& kind);

// The media type of a download kind.
std::string type_de_media(const std::string& kind);

// Content-Disposition of an attachment: an ASCII fallback name and the exact
// UTF-8 name in RFC 5987 form.
std::string disposition_piece_jointe(const std::string& nom);

}  // namespace dorvane::serveur
