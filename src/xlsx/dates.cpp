// Dates as serial numbers of the 1900 date system.

#include "xlsx/classeur.hpp"

#include <ctime>

namespace dorvane::xlsx {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t jours_civils(std::int64_t annee, unsigned mois, unsigned jour) {
  annee -= mois <= 2;
  const std::int64_t ere = (annee >= 0 ? annee : annee - 399) / 400;
  const auto annee_de_ere = static_cast<unsigned>(annee - ere * 400);
  const unsigned jour_de_annee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
  const unsigned jour_de_ere =
      annee_de_ere * 365 + annee_de_ere / 4 - annee_de_ere / 100 + jour_de_annee;
  return ere * 146097 + static_cast<std::int64_t>(jour_de_ere) - 719468;
}

}  // namespace

std::int64_t numero_de_serie(const Date& date) {
  // Day 0 is 1899-12-30, which makes every date from 1900-03-01 on agree
  // with the format's count (that count holds a 29 February 1900).
  return jours_civils(date.annee, static_cast<unsigned>(date.mois),
                      static_cast<unsigned>(date.jour)) -
         jours_civils(1899, 12, 30);
}

Date date_locale_du_jour() {
  std::time_t maintenant = std::time(nullptr);
  std::tm local{};
  localtime_r(&maintenant, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace dorvane::xlsx
