#include "lecture/tolerances.hpp"

#include <cmath>
#include <vector>

#include "commun/arrondi.hpp"
#include "commun/nombres.hpp"

namespace dorvane {
namespace {

// A row applies to every value up to and including its bound that no earlier row
// took; an absent tolerance means the class has none in that range.
struct LigneIso2768 {
  double borne;
  std::optional<double> f, m, c, v;
};

constexpr double SANS_LIMITE = 1e9;
constexpr double COTE_ANGLE_DEFAUT = 10.0;

const std::vector<LigneIso2768> ISO2768_LINEAR = {
    {3, 0.05, 0.1, 0.2, std::nullopt}, {6, 0.05, 0.1, 0.3, 0.5},
    {30, 0.1, 0.2, 0.5, 1.0},          {120, 0.15, 0.3, 0.8, 1.5},
    {400, 0.2, 0.5, 1.2, 2.5},         {1000, 0.3, 0.8, 2.0, 4.0},
    {2000, 0.5, 1.2, 3.0, 6.0},        {4000, std::nullopt, 2.0, 4.0, 8.0},
};

const std::vector<LigneIso2768> ISO2768_RADIUS_CHAMFER = {
    {3, 0.2, 0.2, 0.4, 0.4},
    {6, 0.5, 0.5, 1.0, 1.0},
    {SANS_LIMITE, 1.0, 1.0, 2.0, 2.0},
};

// Degrees; the arc-minute values are the nearest doubles of 1/3, 1/6 and 1/12.
const std::vector<LigneIso2768> ISO2768_ANGLE = {
    {10, 1.0, 1.0, 1.5, 3.0},
    {50, 0.5, 0.5, 1.0, 2.0},
    {120, 1.0 / 3, 1.0 / 3, 0.5, 1.0},
    {400, 1.0 / 6, 1.0 / 6, 0.25, 0.5},
    {SANS_LIMITE, 1.0 / 12, 1.0 / 12, 1.0 / 6, 1.0 / 3},
};

double tolerance(const LigneIso2768& ligne, std::string_view cls) {
  std::optional<double> t = cls == "f"   ? ligne.f
                            : cls == "c" ? ligne.c
                            : cls == "v" ? ligne.v
                                         : ligne.m;
  return t.value_or(*ligne.m);  // class m has a value in every row
}

}  // namespace

double iso2768_tol(double value, std::string_view kind, std::optional<double> side_length,
                   std::string_view cls) {
  if (cls != "f" && cls != "m" && cls != "c" && cls != "v") cls = DEFAULT_CLASS;
  const bool angle = kind == "angle";
  const std::vector<LigneIso2768>& table = angle              ? ISO2768_ANGLE
                                           : kind == "linear" ? ISO2768_LINEAR
                                                              : ISO2768_RADIUS_CHAMFER;
  const double cle = angle ? side_length.value_or(COTE_ANGLE_DEFAUT) : value;
  for (const LigneIso2768& ligne : table)
    if (ligne.borne >= cle) return tolerance(ligne, cls);
  return tolerance(table.back(), cls);
}

namespace lecture::detail {

std::optional<double> num(const Saisie& valeur) {
  std::optional<double> x;
  if (const double* d = std::get_if<double>(&valeur)) x = *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&valeur)) x = static_cast<double>(*i);
  if (const std::string* s = std::get_if<std::string>(&valeur)) x = lire_reel(*s, FORME_SAISIE);
  // A NaN would pass every comparison and conform: it is no measurement.
  if (x && !std::isfinite(*x)) return std::nullopt;
  return x;
}

}  // namespace lecture::detail

Verdict verdict(const Saisie& mesure, const Saisie& mini, const Saisie& maxi) {
  const std::optional<double> m = lecture::detail::num(mesure);
  const std::optional<double> bas = lecture::detail::num(mini);
  const std::optional<double> haut = lecture::detail::num(maxi);
  if (!m || (!bas && !haut)) return {"", std::nullopt};
  if (bas && *m < *bas) return {"Non conforme", arrondi(*m - *bas, 4)};
  if (haut && *m > *haut) return {"Non conforme", arrondi(*m - *haut, 4)};
  return {"Conforme", 0.0};
}

}  // namespace dorvane
