#include "lecture/iso286.hpp"

#include <array>
#include <cmath>

namespace dorvane {
namespace {

constexpr int NB_PLAGES = 13;
constexpr std::array<double, NB_PLAGES> PLAGES = {3,   6,   10,  18,  30,  50, 80,
                                                  120, 180, 250, 315, 400, 500};

constexpr int DEGRE_MIN = 4;
constexpr int DEGRE_MAX = 13;

// Standard tolerances IT4..IT13 in micrometres, one row per size range.
constexpr int IT[NB_PLAGES][DEGRE_MAX - DEGRE_MIN + 1] = {
    {3, 4, 6, 10, 14, 25, 40, 60, 100, 140},       {4, 5, 8, 12, 18, 30, 48, 75, 120, 180},
    {4, 6, 9, 15, 22, 36, 58, 90, 150, 220},       {5, 8, 11, 18, 27, 43, 70, 110, 180, 270},
    {6, 9, 13, 21, 33, 52, 84, 130, 210, 330},     {7, 11, 16, 25, 39, 62, 100, 160, 250, 390},
    {8, 13, 19, 30, 46, 74, 120, 190, 300, 460},   {10, 15, 22, 35, 54, 87, 140, 220, 350, 540},
    {12, 18, 25, 40, 63, 100, 160, 250, 400, 630}, {14, 20, 29, 46, 72, 115, 185, 290, 460, 720},
    {16, 23, 32, 52, 81, 130, 210, 320, 520, 810}, {18, 25, 36, 57, 89, 140, 230, 360, 570, 890},
    {20, 27, 40, 63, 97, 155, 250, 400, 630, 970},
};

// Shaft fundamental deviations in micrometres: es for d e f g, ei for k m n p
// (k: the value for grades 4 to 7).
constexpr char POSITIONS_ARBRE[] = "defgkmnp";
constexpr int ARBRE[NB_PLAGES][8] = {
    {-20, -14, -6, -2, 0, 2, 4, 6},        {-30, -20, -10, -4, 1, 4, 8, 12},
    {-40, -25, -13, -5, 1, 6, 10, 15},     {-50, -32, -16, -6, 1, 7, 12, 18},
    {-65, -40, -20, -7, 2, 8, 15, 22},     {-80, -50, -25, -9, 2, 9, 17, 26},
    {-100, -60, -30, -10, 2, 11, 20, 32},  {-120, -72, -36, -12, 3, 13, 23, 37},
    {-145, -85, -43, -14, 3, 15, 27, 43},  {-170, -100, -50, -15, 4, 17, 31, 50},
    {-190, -110, -56, -17, 4, 20, 34, 56}, {-210, -125, -62, -18, 4, 21, 37, 62},
    {-230, -135, -68, -20, 5, 23, 40, 68},
};

// The range 250 to 315 mm, where M6 is a special case of the standard.
constexpr int PLAGE_M6_SPECIALE = 10;
constexpr int ES_M6_SPECIAL = -9;

int it(int plage, int degre) { return IT[plage][degre - DEGRE_MIN]; }

// Fundamental deviation of shaft position p (one of POSITIONS_ARBRE).
int arbre(int plage, char p) {
  for (int j = 0; POSITIONS_ARBRE[j] != '\0'; ++j)
    if (POSITIONS_ARBRE[j] == p) return ARBRE[plage][j];
  return 0;
}

bool parmi(char c, std::string_view ensemble) { return ensemble.find(c) != std::string_view::npos; }

std::pair<double, double> en_mm(double bas, double haut) { return {bas / 1000.0, haut / 1000.0}; }

}  // namespace

namespace lecture::detail {

std::optional<int> plage(double d) {
  if (!(d > 0.0)) return std::nullopt;  // also rejects NaN
  for (int i = 0; i < NB_PLAGES; ++i)
    if (d <= PLAGES[static_cast<size_t>(i)]) return i;
  return std::nullopt;
}

}  // namespace lecture::detail

std::optional<std::pair<double, double>> ecarts_iso286(double diametre, std::string_view lettre,
                                                       int degre) {
  std::optional<int> plage = lecture::detail::plage(diametre);
  if (!plage || degre < DEGRE_MIN || degre > DEGRE_MAX) return std::nullopt;
  const int i = *plage;
  const int tol = it(i, degre);

  if (lettre == "JS" || lettre == "js") {
    double demi = tol / 2.0;
    // ISO 286-1 rounds js7..js11 down to a whole micrometre when IT is odd.
    if (degre >= 7 && degre <= 11 && tol % 2 == 1) demi = (tol - 1) / 2;
    return en_mm(-demi, demi);
  }
  if (lettre.size() != 1) return std::nullopt;
  const char l = lettre[0];

  if (l == 'h') return en_mm(-tol, 0);
  if (parmi(l, "defg")) {
    const int es = arbre(i, l);
    return en_mm(es - tol, es);
  }
  if (parmi(l, "kmnp")) {
    const int ei = (l == 'k' && degre > 7) ? 0 : arbre(i, l);
    return en_mm(ei, ei + tol);
  }

  if (l == 'H') return en_mm(0, tol);
  const char p = static_cast<char>(l - 'A' + 'a');
  if (parmi(l, "DEFG")) {
    const int ei = -arbre(i, p);
    return en_mm(ei, ei + tol);
  }
  if (parmi(l, "KMNP")) {
    const int base = -arbre(i, p);
    // IT3 is not tabulated: grade 4 takes no delta, nor does the first range.
    const int delta = (i == 0 || degre == DEGRE_MIN) ? 0 : tol - it(i, degre - 1);
    int es = 0;
    if (l == 'P') {
      es = degre <= 7 ? base + delta : base;
    } else if (degre <= 8) {
      es = base + delta;
    } else if (l == 'K') {
      return std::nullopt;
    } else if (l == 'M') {
      es = base;
    } else {  // N above grade 8
      es = i == 0 ? base : 0;
    }
    if (l == 'M' && degre == 6 && i == PLAGE_M6_SPECIALE) es = ES_M6_SPECIAL;
    return en_mm(es - tol, es);
  }
  return std::nullopt;
}

}  // namespace dorvane
