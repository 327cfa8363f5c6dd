#include "server/lecture_cote.hpp"

#include <optional>

#include "commun/arrondi.hpp"
#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "lecture/assemblage.hpp"
#include "lecture/jetons.hpp"
#include "server/emplois.hpp"
#include "lecture/bornes.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

const Schema SCHEMA_LIRE_IN = {
    {"job_id", Genre::texte, true},
    {"page", Genre::entier, false, 0},
    {"x", Genre::nombre, false, nullptr, true},
    {"y", Genre::nombre, false, nullptr, true},
    {"rect", Genre::nombres, false, nullptr, true},
    {"cls", Genre::texte, false, "m"},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
};

const Schema SCHEMA_PARSE_IN = {
    {"texts", Genre::textes, true},
    {"cls", Genre::texte, false, "m"},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
};

namespace {

std::optional<double> nombre_ou_rien(const json& valeur) {
  if (valeur.is_number()) return valeur.get<double>();
  return std::nullopt;
}

Proposition interpreter_assemblage(const Assemblage& assemblage, const json& requete) {
  return parse_cote(assemblage.textes, requete["cls"].get<std::string>(),
                    nombre_ou_rien(requete["tol_plus"]), nombre_ou_rien(requete["tol_minus"]),
                    assemblage.ecarts);
}

}  // namespace

ordered_json lire_cote(const fs::path& jobs, const json& requete) {
  const std::string job_id = requete["job_id"];
  const long long page = requete["page"];
  const fs::path dossier = dossier_du_job(jobs, job_id);
  std::error_code erreur;
  if (!fs::is_regular_file(chemin_mots(dossier, page), erreur)) throw ErreurHttp(404, "Session introuvable.");
  MotsDePage mots = lire_mots(dossier, page);

  const json& rect = requete["rect"];
  const bool mode_rectangle = rect.is_array() && rect.size() == 4;
  const bool mode_point = requete["x"].is_number() && requete["y"].is_number();
  if (!mode_rectangle && !mode_point) throw ErreurHttp(400, "Indiquez un point ou un rectangle.");

  // On pages read by OCR, the magnified re-reading of the zone comes first; this
  // build has none, so the plain assembly on the stored tokens answers, exactly
  // as when the re-reading finds nothing.
  std::optional<Assemblage> assemblage;
  if (mode_rectangle) {
    double x0 = std::min(rect[0].get<double>(), rect[2].get<double>());
    double x1 = std::max(rect[0].get<double>(), rect[2].get<double>());
    double y0 = std::min(rect[1].get<double>(), rect[3].get<double>());
    double y1 = std::max(rect[1].get<double>(), rect[3].get<double>());
    assemblage = assembler_zone(mots.jetons, x0, y0, x1, y1);
    if (assemblage)
      assemblage->bbox = {arrondi(x0, 2), arrondi(y0, 2), arrondi(x1, 2), arrondi(y1, 2)};
  } else {
    assemblage = assembler(mots.jetons, requete["x"].get<double>(), requete["y"].get<double>());
  }
  if (!assemblage) return ordered_json{{"vide", true}};

  ordered_json reponse = proposition_vers_json(interpreter_assemblage(*assemblage, requete));
  reponse["bbox"] = assemblage->bbox;
  reponse["rot"] = assemblage->rot.value_or(0.0);
  reponse["criticite"] = "Mineure";
  reponse["vide"] = false;
  return reponse;
}

ordered_json interpreter_textes(const json& requete) {
  std::vector<std::string> textes = requete["texts"].get<std::vector<std::string>>();
  ordered_json reponse = proposition_vers_json(
      parse_cote(textes, requete["cls"].get<std::string>(), nombre_ou_rien(requete["tol_plus"]),
                 nombre_ou_rien(requete["tol_minus"])));
  reponse["criticite"] = "Mineure";
  return reponse;
}

}  // namespace dorvane::serveur
