/*
 * Turns a request's general tolerance setting into a lower and an upper limit around a value.
 * parse_cote wraps bornes in a callback for the interpreter, bornes settles the class according to
 * the kind, and gen_bounds does the arithmetic. No state is kept between calls.
 */
#include "lecture/bornes.hpp"

#include <cmath>

#include "commun/arrondi.hpp"
#include "lecture/tolerances.hpp"

namespace dorvane {
namespace {

bool est_classe_iso2768(std::string_view cls) {
  return cls == "f" || cls == "m" || cls == "c" || cls == "v";
}

// NaN and infinity become absent, so they cannot spread into the limits.
std::optional<double> fini(std::optional<double> x) {
  if (x && !std::isfinite(*x)) return std::nullopt;
  return x;
}

}  // namespace

namespace lecture::detail {

std::optional<std::pair<double, double>> gen_bounds(double v, std::string_view kind,
                                                    std::string_view cls,
                                                    std::optional<double> side_length,
                                                    std::optional<double> tol_plus,
                                                    std::optional<double> tol_minus) {
  if (cls == "custom") {
    tol_plus = fini(tol_plus);
    tol_minus = fini(tol_minus);
    // A deviation of 0 counts as present: 0 with nothing beside it gives (v, v), not nullopt.
    if (!tol_plus && !tol_minus) return std::nullopt;
    // The signs the user typed do not matter: the upper deviation raises, the
    // lower one lowers.
    const double haut = std::fabs(tol_plus.value_or(0.0));
    const double bas = std::fabs(tol_minus.value_or(0.0));
    // With v = 10, tol_plus = -0.1 and tol_minus = 0.2, this gives (9.8, 10.1).
    return std::pair{arrondi(v - bas, 4), arrondi(v + haut, 4)};
  }
  // The match is exact and case-sensitive: "M" gets no limits.
  if (!est_classe_iso2768(cls)) return std::nullopt;
  const double t = iso2768_tol(v, kind, side_length, cls);
  return std::pair{arrondi(v - t, 4), arrondi(v + t, 4)};
}

}  // namespace lecture::detail

std::optional<std::pair<double, double>> bornes(double v, std::string_view genre,
                                                std::string_view cls,
                                                std::optional<double> tol_plus,
                                                std::optional<double> tol_minus) {
  // The deviations are not passed on, so a custom setting leaves angles unaffected by them.
  if (genre == "angle")
    return lecture::detail::gen_bounds(v, "angle", est_classe_iso2768(cls) ? cls : DEFAULT_CLASS);
  return lecture::detail::gen_bounds(v, genre, cls, std::nullopt, tol_plus, tol_minus);
}

Proposition parse_cote(const std::vector<std::string>& texts, std::string_view cls,
                       std::optional<double> tol_plus, std::optional<double> tol_minus,
                       const std::optional<EcartsEmpiles>& ecarts) {
  // The callback captures this string by reference, so it must not be called after parse_cote
  // returns.
  const std::string classe(cls);
  BornesGenerales regle = [&classe, tol_plus, tol_minus](double v, std::string_view genre) {
    return bornes(v, genre, classe, tol_plus, tol_minus);
  };
  return interpreter(texts, ecarts, regle);
}

}  // namespace dorvane
