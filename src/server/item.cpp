/*
 * Turns validated request JSON into typed balloon and control records, writes balloons back as
 * JSON, and builds from these records the rows each deliverable takes. Data enters through the two
 * `_depuis_json` readers, which rely on validation having already settled member presence and
 * types. Numbers of a balloon's geometry keep whether they were integers, so a record read and
 * written again shows them in the same form. The row builders only read their record: they clean
 * values for cells but derive formats and verdicts from the values as given.
 */
#include "server/item.hpp"

#include <algorithm>

#include "lecture/tolerances.hpp"
#include "server/livrables.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

namespace dorvane::serveur {
namespace {

// The kind comes from the JSON type, not the value: 7 gives {7.0, true}, while 7.0 gives {7.0,
// false}. Both are held as double, so integers beyond 2^53 may lose their last digits.
Nombre nombre_de(const json& valeur) {
  if (valeur.is_number_integer()) return {valeur.get<double>(), true};
  return {valeur.get<double>(), false};
}

// Inverse of `nombre_de`: {7.0, true} is written as 7 and {7.0, false} as 7.0.
ordered_json nombre_json(const Nombre& nombre) {
  if (nombre.entier) return static_cast<std::int64_t>(nombre.valeur);
  return nombre.valeur;
}

// Null means not placed by hand and stays distinct from an empty array, which gives an empty
// vector; `nombres_json` keeps the same distinction on the way out.
std::optional<std::vector<Nombre>> nombres_ou_rien(const json& valeur) {
  if (valeur.is_null()) return std::nullopt;
  std::vector<Nombre> nombres;
  for (const json& v : valeur) nombres.push_back(nombre_de(v));
  return nombres;
}

ordered_json nombres_json(const std::optional<std::vector<Nombre>>& nombres) {
  if (!nombres) return nullptr;
  ordered_json liste = ordered_json::array();
  for (const Nombre& n : *nombres) liste.push_back(nombre_json(n));
  return liste;
}

std::optional<std::vector<double>> valeurs(const std::optional<std::vector<Nombre>>& nombres) {
  if (!nombres) return std::nullopt;
  std::vector<double> v;
  for (const Nombre& n : *nombres) v.push_back(n.valeur);
  return v;
}

// An integer member, also when given as an integral real ("3.0").
std::int64_t entier_de(const json& valeur) {
  if (valeur.is_number_integer()) return valeur.get<std::int64_t>();
  // The cast drops any fraction, so it relies on validation letting through only integral reals
  // that fit 64 bits.
  return static_cast<std::int64_t>(valeur.get<double>());
}

}  // namespace

// Reading a missing key through a const json is undefined behaviour, not an exception, so every
// member named here must be present, by default if not by the request.
Item item_depuis_json(const json& valide) {
  Item item;
  // Needs at least four elements in the array; further ones would be ignored.
  for (std::size_t i = 0; i < 4; ++i) item.bbox[i] = nombre_de(valide["bbox"][i]);
  item.label = valide["label"];
  item.nominal = saisie_depuis_json(valide["nominal"]);
  item.mini = saisie_depuis_json(valide["mini"]);
  item.maxi = saisie_depuis_json(valide["maxi"]);
  item.criticite = valide["criticite"];
  item.num = entier_de(valide["num"]);
  item.zone = valide["zone"];
  item.page = entier_de(valide["page"]);
  item.frequence = valide["frequence"];
  item.observations = valide["observations"];
  item.moyen = valide["moyen"];
  item.note = valide["note"];
  item.classe = valide["classe"];
  item.bulle = nombres_ou_rien(valide["bulle"]);
  item.note_pos = nombres_ou_rien(valide["note_pos"]);
  item.rot = nombre_de(valide["rot"]);
  return item;
}

// An ordered_json keeps insertion order, so the order of these assignments is the order of the
// output.
ordered_json item_vers_json(const Item& item) {
  ordered_json j = ordered_json::object();
  ordered_json bbox = ordered_json::array();
  for (const Nombre& n : item.bbox) bbox.push_back(nombre_json(n));
  j["bbox"] = std::move(bbox);
  j["label"] = item.label;
  j["nominal"] = saisie_vers_json(item.nominal);
  j["mini"] = saisie_vers_json(item.mini);
  j["maxi"] = saisie_vers_json(item.maxi);
  j["criticite"] = item.criticite;
  j["num"] = item.num;
  j["zone"] = item.zone;
  j["page"] = item.page;
  j["frequence"] = item.frequence;
  j["observations"] = item.observations;
  j["moyen"] = item.moyen;
  j["note"] = item.note;
  j["classe"] = item.classe;
  j["bulle"] = nombres_json(item.bulle);
  j["note_pos"] = nombres_json(item.note_pos);
  j["rot"] = nombre_json(item.rot);
  return j;
}

ItemControle item_controle_depuis_json(const json& valide) {
  ItemControle item;
  item.num = entier_de(valide["num"]);
  item.zone = valide["zone"];
  item.criticite = valide["criticite"];
  item.nominal = saisie_depuis_json(valide["nominal"]);
  item.mini = saisie_depuis_json(valide["mini"]);
  item.maxi = saisie_depuis_json(valide["maxi"]);
  item.mesure = saisie_depuis_json(valide["mesure"]);
  item.verdict = valide["verdict"];
  return item;
}

// Goes through JSON and back because the cleaning works on the JSON form.
Saisie saisie_nettoyee(const Saisie& valeur) {
  return saisie_depuis_json(nettoyer_valeur(saisie_vers_json(valeur)));
}

// The layout works on plain doubles, so the integer flags are dropped here; an unplaced bubble or
// note stays nullopt.
Repere repere_de(const Item& item) {
  Repere repere;
  repere.bbox = {item.bbox[0].valeur, item.bbox[1].valeur, item.bbox[2].valeur,
                 item.bbox[3].valeur};
  repere.num = item.num;
  repere.note = item.note;
  repere.bulle = valeurs(item.bulle);
  repere.note_pos = valeurs(item.note_pos);
  repere.rot = item.rot.valeur;
  return repere;
}

// Initialised by position: neighbours such as `mini` and `maxi` share a type, so a swap would
// still compile. The formats are taken from the uncleaned values.
LigneForm3 ligne_form3(const Item& item) {
  return LigneForm3{item.num,
                    item.zone,
                    item.criticite,
                    saisie_nettoyee(item.nominal),
                    saisie_nettoyee(item.mini),
                    saisie_nettoyee(item.maxi),
                    formats_ecrits(item.label, item.nominal, item.mini, item.maxi)};
}

LigneGac ligne_gac(const Item& item) {
  return LigneGac{item.num,
                  item.label,
                  saisie_nettoyee(item.nominal),
                  saisie_nettoyee(item.mini),
                  saisie_nettoyee(item.maxi),
                  item.frequence,
                  item.observations.empty() ? item.note : item.observations,
                  item.moyen,
                  item.classe,
                  formats_ecrits(item.label, item.nominal, item.mini, item.maxi)};
}

LigneControle ligne_controle(const ItemControle& item) {
  // Computed even when a verdict is given, since the deviation comes from it too.
  const Verdict calcule = verdict(item.mesure, item.mini, item.maxi);
  const std::string retenu = item.verdict.empty() ? calcule.verdict : item.verdict;
  const Saisie ecart = calcule.ecart ? Saisie(*calcule.ecart) : Saisie(std::string());
  // A report line has no label: the typed texts give the decimals.
  const FormatsEcrits formats = formats_ecrits("", item.nominal, item.mini, item.maxi);
  const std::optional<int> de_la_mesure = decimales_de(item.mesure);
  // An empty format when the measurement yields no decimal count.
  const std::string format_mesure = de_la_mesure ? format_decimales(*de_la_mesure) : "";
  // The deviation shows the finer of the two precisions: limits at 2 decimals and a measurement at
  // 3 give max(2, 3) = 3; without a count for the measurement, max(2, 0) = 2.
  const std::string format_ecart = format_decimales(
      std::max(decimales_du_format(formats.limites), de_la_mesure.value_or(0)));
  return LigneControle{item.num,
                       item.zone,
                       item.criticite,
                       saisie_nettoyee(item.nominal),
                       saisie_nettoyee(item.mini),
                       saisie_nettoyee(item.maxi),
                       saisie_nettoyee(item.mesure),
                       ecart,
                       retenu,
                       formats,
                       format_mesure,
                       format_ecart};
}

}  // namespace dorvane::serveur
