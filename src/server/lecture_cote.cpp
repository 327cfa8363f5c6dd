#include "server/lecture_cote.hpp"

#include <optional>

#include "commun/arrondi.hpp"
#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "lecture/assemblage.hpp"
#include "lecture/bornes.hpp"
#include "lecture/jetons.hpp"
#include "pdfdoc/plan.hpp"
#include "server/emplois.hpp"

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

}  // namespace

std::shared_ptr<const LecteurOcr> moteur_absent() {
  throw ErreurOcr("tesseract: no engine in this build");
}

ordered_json lire_cote(const fs::path& jobs, const json& requete,
                       const VerificationMoteur& moteur) {
  const std::string job_id = requete["job_id"];
  const long long page = requete["page"];
  const fs::path dossier = dossier_du_job(jobs, job_id);
  std::error_code erreur;
  if (!fs::is_regular_file(chemin_mots(dossier, page), erreur))
    throw ErreurHttp(404, "Session introuvable.");
  MotsDePage mots = lire_mots(dossier, page);

  const json& rect = requete["rect"];
  const bool mode_rectangle = rect.is_array() && rect.size() == 4;
  const bool mode_point = requete["x"].is_number() && requete["y"].is_number();
  if (!mode_rectangle && !mode_point) throw ErreurHttp(400, "Indiquez un point ou un rectangle.");

  std::array<double, 4> zone{};
  if (mode_rectangle) {
    zone = {std::min(rect[0].get<double>(), rect[2].get<double>()),
            std::min(rect[1].get<double>(), rect[3].get<double>()),
            std::max(rect[0].get<double>(), rect[2].get<double>()),
            std::max(rect[1].get<double>(), rect[3].get<double>())};
  }
  const double x = mode_point ? requete["x"].get<double>() : 0.0;
  const double y = mode_point ? requete["y"].get<double>() : 0.0;
  const Interpreteur interp = [&](const std::vector<std::string>& textes,
                                  const std::optional<EcartsEmpiles>& ecarts) {
    return parse_cote(textes, requete["cls"].get<std::string>(),
                      nombre_ou_rien(requete["tol_plus"]), nombre_ou_rien(requete["tol_minus"]),
                      ecarts);
  };

  Relecture lue;
  if (mots.ocr) {
    // The page-level OCR reads details badly: the zone is read again magnified.
    // Whatever fails here (engine, PDF, reading) leaves the plain assembly to answer.
    try {
      const std::shared_ptr<const LecteurOcr> engine = moteur();
      Plan plan((dossier / FICHIER_SOURCE).string());
      const int pno = static_cast<int>(page);
      lue = mode_rectangle ? relire_zone(plan, pno, mots.jetons, zone, engine, interp)
                           : relire(plan, pno, mots.jetons, x, y, engine, interp);
    } catch (...) {
      lue = {};
    }
  }
  if (!lue.assemblage || !lue.proposition) {
    lue.assemblage = mode_rectangle
                         ? assembler_zone(mots.jetons, zone[0], zone[1], zone[2], zone[3])
                         : assembler(mots.jetons, x, y);
    if (lue.assemblage) lue.proposition = interp(lue.assemblage->textes, lue.assemblage->ecarts);
  }
  if (!lue.assemblage || !lue.proposition) return ordered_json{{"vide", true}};
  if (mode_rectangle)
    lue.assemblage->bbox = {arrondi(zone[0], 2), arrondi(zone[1], 2), arrondi(zone[2], 2),
                            arrondi(zone[3], 2)};

  ordered_json reponse = proposition_vers_json(*lue.proposition);
  reponse["bbox"] = lue.assemblage->bbox;
  reponse["rot"] = lue.assemblage->rot.value_or(0.0);
  reponse["criticite"] = "Mineure";
  reponse["vide"] = false;
  return reponse;
}

ordered_json interpreter_textes(const json& requete) {
  std::vector<std::string> textes = requete["texts"].get<std::vector<std::string>>();
  ordered_json reponse = proposition_vers_json(parse_cote(textes, requete["cls"].get<std::string>(),
                                                          nombre_ou_rien(requete["tol_plus"]),
                                                          nombre_ou_rien(requete["tol_minus"])));
  reponse["criticite"] = "Mineure";
  return reponse;
}

}  // namespace dorvane::serveur
