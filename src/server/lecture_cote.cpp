#include "server/lecture_cote.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "commun/arrondi.hpp"
#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "lecture/assemblage.hpp"
#include "lecture/bornes.hpp"
#include "lecture/interpretation.hpp"
#include "lecture/jetons.hpp"
#include "lecture/suggestion.hpp"
#include "pdfdoc/plan.hpp"
#include "relecture/signe_trace.hpp"
#include "server/emplois.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

namespace {

// A row of the title block's table, as the page description gave it.
const Schema SCHEMA_LIGNE_TOLERANCE = {
    {"angle", Genre::booleen, false, false},
    {"decimales", Genre::entier, false, nullptr, true},
    {"de", Genre::nombre, false, nullptr, true},
    {"a", Genre::nombre, false, nullptr, true},
    {"borne_exclue", Genre::booleen, false, false},
    {"plus", Genre::nombre, true},
    {"moins", Genre::nombre, true},
};

}  // namespace

const Schema SCHEMA_TOLERANCE_LUE = {
    {"genre", Genre::texte, true},
    {"classe", Genre::texte, false, ""},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
    {"lignes", Genre::objets, false, json::array(), false, &SCHEMA_LIGNE_TOLERANCE},
};

const Schema SCHEMA_LIRE_IN = {
    {"job_id", Genre::texte, true},
    {"page", Genre::entier, false, 0},
    {"x", Genre::nombre, false, nullptr, true},
    {"y", Genre::nombre, false, nullptr, true},
    {"rect", Genre::nombres, false, nullptr, true},
    {"cls", Genre::texte, false, "m"},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
    {"tolerance_lue", Genre::objet, false, nullptr, true, &SCHEMA_TOLERANCE_LUE},
};

const Schema SCHEMA_PARSE_IN = {
    {"texts", Genre::textes, true},
    {"cls", Genre::texte, false, "m"},
    {"tol_plus", Genre::nombre, false, nullptr, true},
    {"tol_minus", Genre::nombre, false, nullptr, true},
    {"tolerance_lue", Genre::objet, false, nullptr, true, &SCHEMA_TOLERANCE_LUE},
};

namespace {

std::optional<double> nombre_ou_rien(const json& valeur) {
  if (valeur.is_number()) return valeur.get<double>();
  return std::nullopt;
}

// The suggestion beside the proposal of `textes`, after every member of the
// answer, which it leaves as it is.
void ajouter_suggestion(ordered_json& reponse, const std::vector<std::string>& textes,
                        const std::optional<EcartsEmpiles>& ecarts, const Proposition& proposition,
                        const Interpreteur& interp, const json& requete) {
  if (std::optional<Suggestion> s = suggestion_de_lecture(
          textes, ecarts, proposition, interp, tolerance_lue_depuis_json(requete["tolerance_lue"])))
    reponse["suggestion"] = suggestion_vers_json(*s);
}

}  // namespace

Interpreteur interpreteur_de(const json& requete) {
  return [cls = requete["cls"].get<std::string>(), tol_plus = nombre_ou_rien(requete["tol_plus"]),
          tol_minus = nombre_ou_rien(requete["tol_minus"])](
             const std::vector<std::string>& textes, const std::optional<EcartsEmpiles>& ecarts) {
    return parse_cote(textes, cls, tol_plus, tol_minus, ecarts);
  };
}

std::optional<Suggestion> suggestion_de_lecture(const std::vector<std::string>& textes,
                                                const std::optional<EcartsEmpiles>& ecarts,
                                                const Proposition& proposition,
                                                const Interpreteur& interp,
                                                const std::optional<ToleranceLue>& tolerance) {
  // A reading the re-reading found doubtful (it carries a warning) is never
  // completed by a suggestion.
  if (proposition.avertissement) return std::nullopt;
  return suggerer(textes, ecarts, proposition, interp, tolerance);
}

namespace {

// A dimension whose own tolerance may stand beside it, left out of the assembly
// (raised a full line, or stacked too close to pair), does not get the general
// tolerance: a wrong limit proposed with confidence is worse than none. Its
// limits are left to enter, with the reason shown.
void sans_tolerance_generale_si_laissee(const Assemblage& assemblage, Proposition& proposition) {
  if (!proposition.from_general ||
      std::ranges::none_of(assemblage.laissees, [](const std::string& t) { return est_une_tolerance(t); }))
    return;
  proposition.mini = std::string();
  proposition.maxi = std::string();
  proposition.from_general = false;
  proposition.avertissement = AVERTISSEMENT_TOLERANCE_LAISSEE;
}

// The assembly's token that comes first along the reading direction of its
// first token: where a sign would stand. Tokens at another angle are passed over.
const Jeton* premier_jeton(const MotsDePage& mots, const Assemblage& assemblage) {
  constexpr double MEME_ANGLE = 0.5;  // degrees
  const Jeton* premier = nullptr;
  ZoneTexte zone_premier;
  for (const std::optional<long long>& id : assemblage.mots) {
    if (!id) continue;
    for (const Jeton& jeton : mots.jetons) {
      if (jeton.id != id) continue;
      const ZoneTexte zone = zone_du_jeton(jeton);
      const bool avant = premier != nullptr &&
                         std::abs(norm_angle(zone.a - zone_premier.a)) <= MEME_ANGLE &&
                         zone.s0 < zone_premier.s0;
      if (premier == nullptr || avant) {
        premier = &jeton;
        zone_premier = zone;
      }
    }
  }
  return premier;
}

Raison raison_signe(const std::string& signe) {
  return {
      "Signe " + signe + " lu sur les traits du dessin devant la cote : il n'y est pas écrit.",
      "Sign " + signe +
          " read from the drawing's strokes before the dimension: it is not written there.",
      "Zeichen " + signe +
          " aus den Strichen der Zeichnung vor dem Maß gelesen: es steht dort nicht als Text.",
      "Signo " + signe + " leído en los trazos del dibujo delante de la cota: no está escrito."};
}

// On a native page, a diameter or square sign drawn as strokes just before the
// dimension's first token, read on a magnified render of that one spot: the
// reading with the sign in front, as a suggestion of the rule "signe_trace", or
// of the rule that suggests something for the signed reading, its reason then
// after the sign's. Nothing when the spot holds a character, no stroke, or any
// other shape, or when the text stands in a frame; the sign is never inferred
// from what surrounds the dimension. The page's stroke boxes stored at the
// opening decide, without loading the page, whether there is anything to render.
std::optional<Suggestion> suggestion_signe(const fs::path& dossier, long long page,
                                           const MotsDePage& mots, const Assemblage& assemblage,
                                           const Interpreteur& interp,
                                           const std::optional<ToleranceLue>& tolerance,
                                           const Plan* ouvert) {
  if (mots.ocr || assemblage.textes.empty()) return std::nullopt;
  const Jeton* premier = premier_jeton(mots, assemblage);
  if (premier == nullptr || premier->text.empty() || premier->text[0] < '0' ||
      premier->text[0] > '9' || !assemblage.textes.front().starts_with(premier->text))
    return std::nullopt;
  const std::optional<ZoneTexte> place = place_du_signe(mots.jetons, *premier);
  if (!place) return std::nullopt;
  const std::optional<std::vector<std::array<double, 4>>> traits = lire_traits(dossier, page);
  const ZoneTexte planche = planche_du_signe(*place);
  if (!traits || !trait_dans(planche, *traits)) return std::nullopt;
  std::optional<std::string> signe;
  try {
    std::optional<Plan> propre;
    if (!ouvert) propre.emplace((dossier / FICHIER_SOURCE).string());
    const Plan& plan = ouvert ? *ouvert : *propre;
    const int pno = static_cast<int>(page);
    const double zoom = zoom_du_signe(place->hauteur());
    signe = signe_trace(rendre_zone(plan, pno, zoom, planche));
    const ZoneTexte jeton = zone_du_jeton(*premier);
    const ZoneTexte texte{place->a, place->s0, jeton.p0, jeton.s1, jeton.p1};
    if (signe && encadre(rendre_zone(plan, pno, zoom, planche_du_cadre(texte)))) signe.reset();
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable spot adds nothing
  }
  if (!signe) return std::nullopt;
  std::vector<std::string> textes = assemblage.textes;
  textes.front() = *signe + textes.front();
  const Proposition signee = interp(textes, assemblage.ecarts);
  Suggestion suggestion{signee.label,        signee.nominal,    signee.mini,         signee.maxi,
                        signee.from_general, REGLE_SIGNE_TRACE, raison_signe(*signe)};
  // What the rules' own suggestions make of the signed reading keeps their rule,
  // which the interface acts on (deviations contradicting a fit offer nothing to
  // take), the sign's reason put before theirs.
  if (std::optional<Suggestion> plus =
          suggerer(textes, assemblage.ecarts, signee, interp, tolerance)) {
    const Raison sienne = plus->raison;
    suggestion = *plus;
    suggestion.raison = raison_signe(*signe);
    suggestion.raison.fr += " " + sienne.fr;
    suggestion.raison.en += " " + sienne.en;
    suggestion.raison.de += " " + sienne.de;
    suggestion.raison.es += " " + sienne.es;
  }
  return suggestion;
}

}  // namespace

std::optional<Suggestion> suggestion_du_clic(const fs::path& dossier_job, long long page,
                                             const MotsDePage& mots, const Assemblage& assemblage,
                                             const Proposition& proposition,
                                             const Interpreteur& interp,
                                             const std::optional<ToleranceLue>& tolerance,
                                             const Plan* plan) {
  std::optional<Suggestion> s =
      suggestion_de_lecture(assemblage.textes, assemblage.ecarts, proposition, interp, tolerance);
  if (proposition.avertissement) return s;
  // A sign drawn before the dimension changes the reading itself: its
  // suggestion goes before the texts' own.
  if (std::optional<Suggestion> signe =
          suggestion_signe(dossier_job, page, mots, assemblage, interp, tolerance, plan))
    return signe;
  return s;
}

ordered_json reponse_de_lecture(const Assemblage& assemblage, const Proposition& proposition) {
  ordered_json reponse = proposition_vers_json(proposition);
  reponse["bbox"] = assemblage.bbox;
  reponse["rot"] = assemblage.rot.value_or(0.0);
  reponse["criticite"] = "Mineure";
  reponse["vide"] = false;
  return reponse;
}

VerificationMoteur verification_moteur(ocr::ParametresOcr parametres) {
  return [parametres = std::move(parametres)]() -> std::shared_ptr<const ocr::MoteurOcr> {
    return std::make_shared<const ocr::MoteurTesseract>(ocr::trouver_tesseract(parametres));
  };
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
  const Interpreteur interp = interpreteur_de(requete);

  Relecture lue;
  if (mots.ocr) {
    // The page-level OCR reads details badly: the zone is read again magnified.
    // Whatever fails here (engine, PDF, reading) leaves the plain assembly to answer.
    try {
      const std::shared_ptr<const ocr::MoteurOcr> engine = moteur();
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
    if (lue.assemblage) {
      lue.proposition = interp(lue.assemblage->textes, lue.assemblage->ecarts);
      sans_tolerance_generale_si_laissee(*lue.assemblage, *lue.proposition);
    }
  }
  if (!lue.assemblage || !lue.proposition) return ordered_json{{"vide", true}};
  if (mode_rectangle)
    lue.assemblage->bbox = {arrondi(zone[0], 2), arrondi(zone[1], 2), arrondi(zone[2], 2),
                            arrondi(zone[3], 2)};

  ordered_json reponse = reponse_de_lecture(*lue.assemblage, *lue.proposition);
  if (std::optional<Suggestion> s =
          suggestion_du_clic(dossier, page, mots, *lue.assemblage, *lue.proposition, interp,
                             tolerance_lue_depuis_json(requete["tolerance_lue"])))
    reponse["suggestion"] = suggestion_vers_json(*s);
  return reponse;
}

ordered_json interpreter_textes(const json& requete) {
  std::vector<std::string> textes = requete["texts"].get<std::vector<std::string>>();
  const Interpreteur interp = interpreteur_de(requete);
  const Proposition proposition = interp(textes, std::nullopt);
  ordered_json reponse = proposition_vers_json(proposition);
  reponse["criticite"] = "Mineure";
  ajouter_suggestion(reponse, textes, std::nullopt, proposition, interp, requete);
  return reponse;
}

}  // namespace dorvane::serveur
