// POST "/api/mesures": measured values read from a measurement report, through
// the columns the inspector confirms, against the job's balloons.

#include "server/routes.hpp"

#include <fstream>
#include <set>

#include "commun/erreurs.hpp"
#include "commun/utf8.hpp"
#include "mesures/mesures.hpp"
#include "server/champs.hpp"
#include "server/emplois.hpp"
#include "server/reception.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {

namespace {

// A measurement report of 10,000 rows is well under a megabyte.
constexpr long long MESURES_MAX_OCTETS = 8 * 1024 * 1024;
// A fixed name inside the job folder, so two workbooks sent for the same job use the same path.
constexpr const char* FICHIER_MESURES_RECU = "mesures_recues.xlsx";

bool est_xlsx(const std::string& nom) { return finit_par(nom, ".xlsx"); }
bool extension_mesures(const std::string& nom) {
  return est_xlsx(nom) || finit_par(nom, ".csv") || finit_par(nom, ".txt") ||
         finit_par(nom, ".tsv");
}

// A field that was not sent and one sent empty look the same to the callers.
std::string champ(const EnvoiEnMemoire& envoi, const std::string& nom) {
  auto trouve = envoi.champs.find(nom);
  return trouve == envoi.champs.end() ? std::string() : trouve->second;
}

// The balloon numbers of the form: a JSON array of integers.
std::set<std::int64_t> bulles_du_formulaire(const std::string& texte) {
  // A blank field means no balloons, not an error.
  if (sans_espaces_autour(texte).empty()) return {};
  // With exceptions turned off, malformed text gives a discarded value, which is not an array and
  // so meets the same refusal as a wrong type.
  const json valeur = json::parse(texte, nullptr, false);
  if (!valeur.is_array() || valeur.size() > ELEMENTS_MAX)
    refuser_champ({"body", "nums"}, "Input should be a valid list", "list_type");
  std::set<std::int64_t> bulles;
  for (const json& n : valeur) {
    // A number written with a decimal point is refused even when whole: 3 passes, 3.0 does not.
    // Repeats then merge in the set, so [1, 2, 2] gives two balloons.
    if (!n.is_number_integer())
      refuser_champ({"body", "nums"}, "Input should be a valid integer", "int_type");
    bulles.insert(n.get<std::int64_t>());
  }
  return bulles;
}

mesures::Tableau lire_tableau(const fs::path& dossier, const EnvoiEnMemoire& envoi) {
  // The file name alone decides: whatever does not end in ".xlsx" is read as delimited text,
  // straight from memory.
  if (!est_xlsx(envoi.nom_client)) return mesures::lire_csv(envoi.octets);
  // The workbook layer reads a package from a file: kept in the job folder
  // for the time of the reading only.
  const fs::path chemin = dossier / FICHIER_MESURES_RECU;
  // Declared before the file is written, so the copy is removed on each way out, including a
  // failed write or a workbook that cannot be read. Errors of the removal are ignored, since a
  // destructor must not throw during unwinding.
  struct Effacer {
    fs::path chemin;
    ~Effacer() {
      std::error_code ignore;
      fs::remove(chemin, ignore);
    }
  } effacer{chemin};
  {
    // The inner block closes the stream, and so flushes it, before lire_xlsx opens the same path.
    // Without it the reader could find a truncated package.
    std::ofstream flux(chemin, std::ios::binary | std::ios::trunc);
    flux.write(envoi.octets.data(), static_cast<std::streamsize>(envoi.octets.size()));
    if (!flux) throw std::runtime_error("cannot write the measurement file");
  }
  return mesures::lire_xlsx(chemin);
}

std::optional<std::size_t> colonne_nommee(const std::vector<std::string>& entetes,
                                          const std::string& nom) {
  // The match is exact, including case and spaces, and the first of two identical headers wins. A
  // name that is not found throws, so the returned optional always holds an index.
  for (std::size_t i = 0; i < entetes.size(); ++i)
    if (entetes[i] == nom) return i;
  throw ErreurHttp(422, "Colonne introuvable : " + nom + ".");
}

ordered_json mesure_json(const mesures::Mesure& m) {
  return {{"num", m.num}, {"mesure", m.valeur}, {"ligne", m.ligne}};
}

}  // namespace

// Reads the form, parses the report, settles the two columns, then matches values to balloons. It
// can be called first without column names to learn the headers and the proposal, and again with
// the names the user chose.
Reponse importer_mesures(Contexte& contexte, Requete& requete) {
  const FormulaireEnMemoire formulaire{
      extension_mesures, "Le fichier de mesures doit être un .csv ou un .xlsx.", MESURES_MAX_OCTETS,
      "Fichier de mesures trop volumineux (8 Mo maximum)."};
  const EnvoiEnMemoire envoi = recevoir_en_memoire(requete, formulaire);
  const std::string job_id = champ(envoi, "job_id");
  requete.job_id = job_id;
  const fs::path dossier = dossier_du_job(contexte.reglages.jobs, job_id);
  const std::set<std::int64_t> bulles = bulles_du_formulaire(champ(envoi, "nums"));

  mesures::Tableau tableau;
  // Only ErreurMesures becomes a 422 with its own message; other failures, such as the copy that
  // cannot be written, pass through unchanged.
  try {
    tableau = lire_tableau(dossier, envoi);
  } catch (const mesures::ErreurMesures& e) {
    throw ErreurHttp(422, e.what());
  }
  if (tableau.lignes.empty()) throw ErreurHttp(422, "Fichier de mesures vide.");
  const std::vector<std::string> entetes = mesures::entetes(tableau);

  mesures::Colonnes colonnes = mesures::colonnes_proposees(entetes);
  const std::string nom_num = champ(envoi, "colonne_num");
  const std::string nom_mesure = champ(envoi, "colonne_mesure");
  // A name sent by the client replaces the proposal for that column only; the other keeps its
  // proposed index.
  if (!nom_num.empty()) colonnes.num = colonne_nommee(entetes, nom_num);
  if (!nom_mesure.empty()) colonnes.mesure = colonne_nommee(entetes, nom_mesure);
  // The first test matters: two columns that are both unknown compare equal, and that case must go
  // on to return the headers.
  if (colonnes.num && colonnes.num == colonnes.mesure)
    throw ErreurHttp(422, "Choisissez deux colonnes différentes.");

  ordered_json reponse;
  reponse["entetes"] = entetes;
  reponse["colonne_num"] = colonnes.num ? json(entetes[*colonnes.num]) : json(nullptr);
  reponse["colonne_mesure"] = colonnes.mesure ? json(entetes[*colonnes.mesure]) : json(nullptr);
  // Counts the rows after the header row, whose index is entete: twelve rows with the header at
  // index 2 give 12 - 2 - 1 = 9.
  reponse["lignes"] = tableau.lignes.size() - tableau.entete - 1;
  ordered_json remplies = ordered_json::array(), sans_bulle = ordered_json::array(),
               ecartees = ordered_json::array();
  // Created as arrays so that they are sent as [] and not null when nothing is imported.
  json sans_mesure = json::array();
  // With a column still undecided the import is skipped, but the answer succeeds with the headers
  // and empty lists, which is enough to ask for a choice.
  if (colonnes.num && colonnes.mesure) {
    const mesures::Import import =
        mesures::importer(tableau, *colonnes.num, *colonnes.mesure, bulles);
    for (const auto& m : import.mesures) remplies.push_back(mesure_json(m));
    for (const auto& m : import.sans_bulle) sans_bulle.push_back(mesure_json(m));
    sans_mesure = import.sans_mesure;
    // Rows set aside are returned with their line, text and reason; num is null when the row gave
    // no balloon number.
    for (const auto& e : import.ecartees)
      ecartees.push_back({{"ligne", e.ligne},
                          {"num", e.num ? json(*e.num) : json(nullptr)},
                          {"texte", e.texte},
                          {"raison", mesures::nom_raison(e.raison)}});
  }
  reponse["mesures"] = std::move(remplies);
  reponse["sans_bulle"] = std::move(sans_bulle);
  reponse["sans_mesure"] = std::move(sans_mesure);
  reponse["ecartees"] = std::move(ecartees);
  return reponse_json(reponse);
}

}  // namespace dorvane::serveur
