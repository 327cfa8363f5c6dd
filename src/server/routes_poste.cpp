// The workstation's routes: preferences, logo, statistics consent and updates.
// The statistics and update routes pass straight to their modules.

#include "server/routes.hpp"

#include "commun/erreurs.hpp"
#include "commun/fichiers.hpp"
#include "mise_a_jour/mise_a_jour.hpp"
#include "server/champs.hpp"
#include "server/livrables.hpp"
#include "server/preferences.hpp"
#include "server/reception.hpp"
#include "telemetrie/telemetrie.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

// `stats_accord_ecrire` reads `accepte` as a boolean with no test of its own, so this schema has
// to hold the field to that kind.
const Schema SCHEMA_ACCORD = {{"accepte", Genre::booleen, true}};

namespace {

Reponse ok() { return reponse_json(ordered_json{{"ok", true}}); }

}  // namespace

Reponse prefs_lire(Contexte& contexte, Requete&) {
  return reponse_json(lire_preferences(contexte.reglages.donnees));
}

// This route has no schema: `objet_du_corps` turns the body into the object to store, and `ok` is
// reached only when neither call throws.
Reponse prefs_ecrire(Contexte& contexte, Requete& requete) {
  ecrire_preferences(contexte.reglages.donnees, objet_du_corps(requete));
  return ok();
}

// The picture is received in memory, not in a job folder. The formulaire carries the accepted
// extensions and the size limit with the message for each, and the width and height in the answer
// are those `enregistrer_logo` reports.
Reponse logo_enregistrer(Contexte& contexte, Requete& requete) {
  const FormulaireEnMemoire formulaire{extension_logo_acceptee,
                                       "Format d'image non reconnu (PNG, JPG, GIF ou BMP attendu).",
                                       LOGO_MAX, "Image trop lourde (4 Mo maximum)."};
  const EnvoiEnMemoire envoi = recevoir_en_memoire(requete, formulaire);
  const LogoEnregistre logo =
      enregistrer_logo(contexte.reglages.donnees, envoi.nom_client, envoi.octets);
  ordered_json reponse;
  reponse["ok"] = true;
  reponse["url"] = "/api/logo";
  reponse["largeur"] = logo.largeur;
  reponse["hauteur"] = logo.hauteur;
  return reponse_json(reponse);
}

Reponse logo_lire(Contexte& contexte, Requete&) {
  // Without a logo of the user's, the default one is what the workbooks get.
  const auto logo = logo_actuel(contexte.reglages.donnees, contexte.reglages.base_dir);
  if (!logo) throw ErreurHttp(404, "Aucun logo enregistré.");
  Reponse reponse;
  reponse.corps = lire_fichier(*logo);
  // The type is fixed, so the path from `logo_actuel` has to name a PNG, although other formats
  // can be uploaded.
  reponse.type = "image/png";
  return reponse;
}

// Deleting a logo that is not there is no error. Only the user's own file goes, so `logo_lire` can
// still answer with the default one.
Reponse logo_supprimer(Contexte& contexte, Requete&) {
  std::error_code ignore;
  fs::remove(contexte.reglages.donnees / LOGO_FICHIER, ignore);
  return ok();
}

// Makes the same lookup as `logo_lire`, so a default logo counts as present too.
Reponse logo_etat(Contexte& contexte, Requete&) {
  const bool present =
      logo_actuel(contexte.reglages.donnees, contexte.reglages.base_dir).has_value();
  return reponse_json(ordered_json{{"present", present}});
}

Reponse stats_accord_lire(Contexte&, Requete&) {
  ordered_json reponse;
  reponse["propose"] = telemetrie::proposee();
  reponse["demande"] = telemetrie::accord_demande();
  reponse["accepte"] = telemetrie::active();
  return reponse_json(reponse);
}

// Answers with the value just received; it is not read back from `telemetrie`.
ordered_json stats_accord_ecrire(Contexte&, const json& requete) {
  const bool accepte = requete["accepte"].get<bool>();
  telemetrie::definir_accord(accepte);
  ordered_json reponse;
  reponse["ok"] = true;
  reponse["accepte"] = accepte;
  return reponse;
}

Reponse maj_verifier(Contexte&, Requete& requete) {
  bool forcer = false;
  if (const auto champ = requete.requete_texte.find("forcer");
      champ != requete.requete_texte.end()) {
    const auto valeur = booleen_de_formulaire(champ->second);
    if (!valeur)
      refuser_champ({"query", "forcer"}, "Input should be a valid boolean", "bool_parsing");
    // Counts on `refuser_champ` having thrown when `valeur` is empty.
    forcer = *valeur;
  }
  return reponse_json(mise_a_jour::verifier(forcer));
}

// `version` may be of any JSON type: the string "1.4" is passed on without its quotes, the number
// 3 becomes the text 3 through `dump`, and a missing key passes an empty text.
Reponse maj_ignorer(Contexte&, Requete& requete) {
  const json corps = objet_du_corps(requete);
  const auto version = corps.find("version");
  std::string texte;
  if (version != corps.end())
    texte = version->is_string() ? version->get<std::string>() : version->dump();
  mise_a_jour::ignorer(texte);
  return ok();
}

Reponse maj_installer(Contexte&, Requete&) {
  return reponse_json(mise_a_jour::lancer_installation());
}

Reponse maj_progression(Contexte&, Requete&) { return reponse_json(mise_a_jour::progression()); }

}  // namespace dorvane::serveur
