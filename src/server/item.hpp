#pragma once
// The balloon record (`Item`) and the control-report line record as C++ types,
// their JSON forms, and the rows each deliverable makes of them.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bulles/disposition.hpp"
#include "commun/saisie.hpp"
#include "tableurs/form3.hpp"
#include "tableurs/gac.hpp"
#include "tableurs/rapport_controle.hpp"

namespace dorvane::serveur {

// A JSON number that keeps its kind: an integer is written back as an integer.
struct Nombre {
  double valeur = 0.0;
  bool entier = false;
  bool operator==(const Nombre&) const = default;
};

// One validated balloon with its characteristic, members in their written order.
struct Item {
  std::array<Nombre, 4> bbox{};  // the dimension's box, display frame
  std::string label;             // the dimension as read
  Saisie nominal;                // number or text, as given
  Saisie mini;
  Saisie maxi;
  std::string criticite;
  std::int64_t num = 0;  // the balloon number
  std::string zone;
  std::int64_t page = 0;
  std::string frequence;
  std::string observations;
  std::string moyen;
  std::string note;
  std::string classe;
  std::optional<std::vector<Nombre>> bulle;     // balloon centre placed by hand
  std::optional<std::vector<Nombre>> note_pos;  // note box placed by hand
  Nombre rot{0.0, false};                       // degrees
  bool operator==(const Item&) const = default;
};

// REQUIRES: `valide` passed validation against SCHEMA_ITEM (defaults filled in).
Item item_depuis_json(const nlohmann::json& valide);
// Every member in the record's order.
nlohmann::ordered_json item_vers_json(const Item& item);

// One line of a control report as the request gives it.
struct ItemControle {
  std::int64_t num = 0;
  std::string zone;
  std::string criticite;
  Saisie nominal;
  Saisie mini;
  Saisie maxi;
  Saisie mesure;
  std::string verdict;  // "" when the report computes it
  bool operator==(const ItemControle&) const = default;
};

// REQUIRES: `valide` passed validation against the control item's schema.
ItemControle item_controle_depuis_json(const nlohmann::json& valide);

// A value made ready for a workbook cell (nettoyer_valeur of its JSON form).
Saisie saisie_nettoyee(const Saisie& valeur);

// The rows of each deliverable.
Repere repere_de(const Item& item);        // the balloon for the layout and the ballooned PDF
LigneForm3 ligne_form3(const Item& item);  // values cleaned for their cells
LigneGac ligne_gac(const Item& item);      // observations fall back on the note
// The verdict is the given one, else the one computed from the measurement
// against the limits as given; the deviation is a number or an empty text.
LigneControle ligne_controle(const ItemControle& item);

}  // namespace dorvane::serveur
