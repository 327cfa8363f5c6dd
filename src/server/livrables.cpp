/*
 * Types request values for workbook cells and settles what a download sends: which file of the job
 * folder, under which media type and attachment name. The functions share no state, but the same
 * `kind` steers the choice of the file and its media type. File queries take error codes, so a
 * missing folder gives no file instead of a throw.
 */
#include "server/livrables.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commun/nombres.hpp"
#include "commun/utf8.hpp"
#include "server/emplois.hpp"

namespace fs = std::filesystem;

namespace dorvane::serveur {
nlohmann::json nettoyer_valeur(const nlohmann::json& valeur) {
  if (valeur.is_number()) return valeur;
  // Null, booleans, arrays and objects go on as their JSON text: null ends as the text "null".
  std::string texte = valeur.is_string() ? valeur.get<std::string>() : valeur.dump();
  texte = sans_espaces_autour(texte);
  const std::optional<double> lu = lire_reel(texte, FORME_SAISIE);
  if (!lu) return texte;
  const double nombre = *lu;
  // Below 9.0e15, just under 2^53, a double holds each integer exactly and the cast cannot
  // overflow; a larger whole number stays a double.
  if (std::floor(nombre) == nombre && std::fabs(nombre) < 9.0e15)
    return static_cast<long long>(nombre);
  return nombre;
}

std::optional<fs::path> logo_actuel(const fs::path& donnees, const fs::path& base_dir) {
  std::error_code erreur;
  if (fs::is_regular_file(donnees / "logo.png", erreur)) return donnees / "logo.png";
  if (fs::is_regular_file(base_dir / "logo_defaut.png", erreur))
    return base_dir / "logo_defaut.png";
  return std::nullopt;
}

std::optional<fs::path> fichier_a_telecharger(const fs::path& dossier, const std::string& kind) {
  // Case matters here, unlike finit_par: the outputs are named by the service.
  auto retenu = [&](const std::string& nom) {
    // `FICHIER_SOURCE` is excluded by name, or it could be answered as the PDF output.
    if (kind == "pdf") return nom.ends_with(".pdf") && nom != FICHIER_SOURCE;
    // A control workbook also ends in ".xlsx"; it is left to the last return, which serves "ctrl".
    if (kind == "xlsx") return nom.ends_with(".xlsx") && !nom.ends_with("_CONTROLE.xlsx");
    if (kind == "dorv") return nom.ends_with(".dorv");
    if (kind == "revision") return nom.ends_with(SUFFIXE_REVISION);
    return nom.ends_with("_CONTROLE.xlsx");
  };
  std::vector<std::pair<fs::file_time_type, fs::path>> candidats;
  std::error_code erreur;
  for (fs::directory_iterator it(dossier, erreur), fin; !erreur && it != fin;
       it.increment(erreur)) {
    const std::string nom = it->path().filename().string();
    if (!retenu(nom) || !it->is_regular_file(erreur)) continue;
    candidats.emplace_back(it->last_write_time(erreur), it->path());
  }
  if (candidats.empty()) return std::nullopt;
  // The newest file wins; equal times keep the order in which the folder listed them.
  std::stable_sort(candidats.begin(), candidats.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  return candidats.front().second;
}

std::string type_de_media(const std::string& kind) {
  if (kind == "pdf") return "application/pdf";
  if (kind == "dorv") return "application/octet-stream";
  if (kind == "revision") return "text/csv; charset=utf-8";
  return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
}

std::string disposition_piece_jointe(const std::string& nom) {
  std::string ascii, encode;
  static const char HEX[] = "0123456789ABCDEF";
  for (unsigned char c : nom) {
    // A quote or backslash would break the quoted string, a line break the header. The test is per
    // byte, so "é.pdf" falls back to "__.pdf" and is encoded as "%C3%A9.pdf".
    bool simple = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    ascii += simple ? static_cast<char>(c) : '_';
    bool non_reserve = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '-' || c == '_' || c == '~';
    if (non_reserve) {
      encode += static_cast<char>(c);
    } else {
      encode += '%';
      encode += HEX[c >> 4];
      encode += HEX[c & 0x0F];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encode;
}

}  // namespace dorvane::serveur
