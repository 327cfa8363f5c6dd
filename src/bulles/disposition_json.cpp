/*
 * Reads a balloon from JSON and writes balloons and their computed layout back to it. Reading
 * fetches members through membre, which treats null like an absent key, and checks number arrays
 * in nombres; a wrong shape ends in std::invalid_argument with a message naming the field. Writing
 * uses ordered_json, so the keys come out in the order the code assigns them.
 */
#include "bulles/disposition.hpp"

#include <cmath>
#include <stdexcept>

namespace dorvane {
namespace {

// The pointer returned points into j and is valid only while j lives unchanged.
const nlohmann::json* membre(const nlohmann::json& j, const char* nom) {
  auto it = j.find(nom);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

std::vector<double> nombres(const nlohmann::json& valeur, const char* nom) {
  if (!valeur.is_array()) throw std::invalid_argument(std::string(nom) + ": array expected");
  std::vector<double> resultat;
  for (const auto& v : valeur) {
    if (!v.is_number()) throw std::invalid_argument(std::string(nom) + ": numbers expected");
    resultat.push_back(v.get<double>());
  }
  return resultat;
}

// An absent or null member gives nullopt, while an empty array gives an empty vector, so the two
// stay distinct.
std::optional<std::vector<double>> position(const nlohmann::json& j, const char* nom) {
  const nlohmann::json* v = membre(j, nom);
  if (!v) return std::nullopt;
  return nombres(*v, nom);
}

nlohmann::ordered_json position_json(const std::optional<std::vector<double>>& p) {
  // An absent position becomes JSON null, which membre reads back as absent.
  if (!p) return nullptr;
  return *p;
}

nlohmann::ordered_json rect_json(const Rect& r) { return {r[0], r[1], r[2], r[3]}; }

}  // namespace

void from_json(const nlohmann::json& j, Repere& repere) {
  if (!j.is_object()) throw std::invalid_argument("balloon: object expected");
  const nlohmann::json* bbox = membre(j, "bbox");
  if (!bbox) throw std::invalid_argument("bbox: required");
  const std::vector<double> b = nombres(*bbox, "bbox");
  if (b.size() != 4) throw std::invalid_argument("bbox: four numbers expected");
  const nlohmann::json* num = membre(j, "num");
  if (!num || !num->is_number()) throw std::invalid_argument("num: integer required");
  if (!num->is_number_integer()) {
    const double v = num->get<double>();
    // A whole number written as a float is accepted: 12.0 passes, 12.5 does not. The bound lies
    // just under 2^53, where doubles still hold each integer exactly, and it keeps the later cast
    // to long long in range. Infinity fails the bound and NaN fails the first test.
    if (v != std::trunc(v) || std::abs(v) > 9.0e15)
      throw std::invalid_argument("num: integer required");
  }
  const nlohmann::json* note = membre(j, "note");
  if (note && !note->is_string()) throw std::invalid_argument("note: text expected");
  const nlohmann::json* rot = membre(j, "rot");
  if (rot && !rot->is_number()) throw std::invalid_argument("rot: number expected");

  repere.bbox = {b[0], b[1], b[2], b[3]};
  repere.num =
      num->is_number_integer() ? num->get<long long>() : static_cast<long long>(num->get<double>());
  // Absent optional members are reset rather than left alone, so a reused repere keeps no old
  // note, position or angle.
  repere.note = note ? note->get<std::string>() : std::string();
  repere.bulle = position(j, "bulle");
  repere.note_pos = position(j, "note_pos");
  repere.rot = rot ? rot->get<double>() : 0.0;
}

void to_json(nlohmann::ordered_json& j, const Repere& repere) {
  j = nlohmann::ordered_json::object();
  j["bbox"] = rect_json(repere.bbox);
  j["num"] = repere.num;
  j["note"] = repere.note;
  j["bulle"] = position_json(repere.bulle);
  j["note_pos"] = position_json(repere.note_pos);
  j["rot"] = repere.rot;
}

void to_json(nlohmann::ordered_json& j, const Disposition& d) {
  j = nlohmann::ordered_json::object();
  j["cadre"] = rect_json(d.cadre);
  j["rot"] = d.rot;
  nlohmann::ordered_json bulle = nlohmann::ordered_json::object();
  bulle["c"] = {d.bulle.c[0], d.bulle.c[1]};
  bulle["r"] = d.bulle.r;
  bulle["t"] = d.bulle.t;
  bulle["auto"] = d.bulle.automatique;
  // The explicit ordered_json(nullptr) gives both arms of the conditional one type. The key is
  // written either way.
  bulle["trait"] = d.bulle.trait ? rect_json(*d.bulle.trait) : nlohmann::ordered_json(nullptr);
  j["bulle"] = std::move(bulle);
  // Without a note the key is left out altogether, unlike the null written for a missing line of
  // the balloon.
  if (d.note) {
    nlohmann::ordered_json note = nlohmann::ordered_json::object();
    note["rect"] = rect_json(d.note->rect);
    note["lignes"] = d.note->lignes;
    note["prefixe"] = d.note->prefixe;
    note["t"] = d.note->t;
    note["marge"] = d.note->marge;
    note["interligne"] = d.note->interligne;
    note["auto"] = d.note->automatique;
    note["trait"] = rect_json(d.note->trait);
    j["note"] = std::move(note);
  }
}

}  // namespace dorvane
