/*
 * Strips the subset tag from an embedded font's name and leaves other names as they are.
 */
#include "pdfdoc/nom_police.hpp"

#include <algorithm>

namespace dorvane::pdfdoc::detail {

std::string sans_sous_ensemble(std::string_view nom) {
  constexpr size_t LONGUEUR_ETIQUETTE = 6;
  // The size test guards index 6; "ABCDEF+" gives an empty name.
  bool etiquette = nom.size() > LONGUEUR_ETIQUETTE && nom[LONGUEUR_ETIQUETTE] == '+' &&
                   std::all_of(nom.begin(), nom.begin() + LONGUEUR_ETIQUETTE,
                               [](char c) { return c >= 'A' && c <= 'Z'; });
  return std::string(etiquette ? nom.substr(LONGUEUR_ETIQUETTE + 1) : nom);
}

}  // namespace dorvane::pdfdoc::detail
