/*
 * Chooses between the dimension assembled from the page's words and magnified re-readings of zones
 * around it. Each re-reading goes through the same path: read and interpreted, compared with the
 * page reading for contradicting digits, then ranked by how complete its limits are. The click and
 * rectangle strategies receive the zone reader and the interpreter as callables, and the two
 * public entry points bind the real reader to a plan and page. Nothing is kept from one call to
 * the next.
 */
#include "relecture/relecture.hpp"

#include <algorithm>
#include <cmath>

#include "commun/utf8.hpp"
#include "relecture/decision.hpp"
#include "relecture/lecture_zone.hpp"

namespace dorvane {

namespace relecture::detail {

namespace {

// A string counts as a limit only when it is "-"; an empty one does not, which is how limits left
// to the user are told apart.
bool est_limite(const Valeur& v) {
  if (const auto* texte = std::get_if<std::string>(&v)) return *texte == "-";
  return true;
}

bool tient_un_chiffre(const std::string& texte) {
  return std::any_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The proposition is derived from the reading, so changing a flag of lecture means computing it
// again.
struct Essai {
  Assemblage lecture;
  Proposition proposition;
};

// `tenter`: a failure, or a reading without any digit, is no reading.
std::optional<Essai> tenter(const LireZone& lire, const DemandeZone& demande,
                            const Interpreteur& interpreter) {
  std::optional<Assemblage> lecture;
  try {
    lecture = lire(demande);
  } catch (...) {  // any failure of a zone counts as no reading
    return std::nullopt;
  }
  if (!lecture || std::none_of(lecture->textes.begin(), lecture->textes.end(), tient_un_chiffre))
    return std::nullopt;
  // Must come before the return, which moves the reading away.
  Proposition p = proposer(*lecture, interpreter);
  return Essai{std::move(*lecture), std::move(p)};
}

// The written shape of a reading: its texts and deviations with every digit as '#'
// and without spaces, so "5.50" and "9.90" share one shape and "10 90" and "10.90" do not.
std::string forme_ecrite(const Assemblage& a, bool chiffres_masques) {
  std::string forme;
  auto ajouter = [&](const std::string& texte) {
    for (char c : texte)
      if (c != ' ') forme.push_back(chiffres_masques && c >= '0' && c <= '9' ? '#' : c);
    // The separator keeps pieces apart: "1" and "0" give "1|0|", while "10" gives "10|".
    forme.push_back('|');
  };
  for (const std::string& t : a.textes) ajouter(t);
  if (a.ecarts) {
    ajouter(a.ecarts->first);
    ajouter(a.ecarts->second);
  }
  return forme;
}

// A re-reading that gives a page reading with limits other digits in the same written
// shape is one engine reading against another: the engine misreads thin stroke-font
// digits consistently at board sizes, so neither is taken on trust. The re-read
// dimension is kept as uncertain: named, its limits left to the user, with a warning.
void douter_si_dementi(Essai& essai, const std::optional<Assemblage>& base,
                       const std::optional<Proposition>& proposition_base,
                       const Interpreteur& interpreter) {
  // Doubt needs a page reading with both limits to contradict, and a re-reading not already
  // flagged.
  if (!base || note(proposition_base) != 2 || tranche(essai.lecture)) return;
  // "5.50" re-read as "9.90" gives "#.##|" on both sides but differs unmasked, so it is doubted.
  // Identical digits, or another shape, leave the re-reading as it is.
  if (forme_ecrite(essai.lecture, true) != forme_ecrite(*base, true) ||
      forme_ecrite(essai.lecture, false) == forme_ecrite(*base, false))
    return;
  essai.lecture.incertain = true;
  essai.proposition = proposer(essai.lecture, interpreter);
}

// Stricter than the score alone: an absent coherent flag counts as false. An illegible tolerance
// is still accepted, because the dimension itself was read coherently.
bool concluant(const Essai& e) {
  return e.lecture.coherent.value_or(false) && !e.lecture.incertain.value_or(false) &&
         (e.lecture.tolerance_illisible.value_or(false) || note(e.proposition) == 2);
}

}  // namespace

// Ranks from -1 (no proposition) through 0 (no label) and 1 (label without both limits) to 2 (both
// limits), so having any proposition beats having none.
int note(const std::optional<Proposition>& proposition) {
  if (!proposition) return -1;
  if (est_limite(proposition->mini) && est_limite(proposition->maxi)) return 2;
  return proposition->label.empty() ? 0 : 1;
}

// Such a reading has its limits emptied by proposer and scores at most 1, so callers test this
// besides the score or it would lose to the page reading.
bool tranche(const Assemblage& fin) {
  return fin.tolerance_illisible.value_or(false) || fin.incertain.value_or(false);
}

Proposition proposer(const Assemblage& fin, const Interpreteur& interpreter) {
  const bool incertain = fin.incertain.value_or(false);
  if (!incertain && !fin.tolerance_illisible.value_or(false))
    return interpreter(fin.textes, fin.ecarts);
  // Rule of prudence: the dimension is named, its limits are left to the user.
  const Proposition lue = interpreter(fin.textes, std::nullopt);
  Proposition p;
  p.label = lue.label;
  p.nominal = lue.nominal;
  // Empty strings rather than "-", since est_limite would take "-" for a real limit.
  p.mini = std::string();
  p.maxi = std::string();
  // When both flags are set, the uncertain warning prevails.
  p.avertissement = incertain ? AVERTISSEMENT_INCERTAIN : AVERTISSEMENT_ILLISIBLE;
  return p;
}

double hauteur_typique(const std::vector<Jeton>& mots) {
  std::vector<double> hauteurs;
  for (const Jeton& m : mots)
    if (tient_un_chiffre(m.text)) hauteurs.push_back(m.s);
  if (hauteurs.empty()) return HAUTEUR_TYPIQUE_DEFAUT;
  std::sort(hauteurs.begin(), hauteurs.end());
  // The median resists a few large titles; with an even count it is the upper one, so 6, 8, 10, 30
  // gives 10.
  return hauteurs[hauteurs.size() / 2];
}

// The first angle matters most, as relire_rectangle accepts its reading on easier terms. It comes
// from the heaviest word with a digit that overlaps the rectangle, or from the rectangle's
// proportions when there is none.
std::vector<double> orientations(const std::vector<Jeton>& mots,
                                 const std::array<double, 4>& rect) {
  const auto [x0, y0, x1, y1] = rect;
  const Jeton* choisi = nullptr;
  double poids = -1.0;
  for (const Jeton& m : mots) {
    const bool dedans = m.bbox[0] < x1 && m.bbox[2] > x0 && m.bbox[1] < y1 && m.bbox[3] > y0;
    if (!dedans || !tient_un_chiffre(m.text)) continue;
    // Height times length: "12.5" at height 8 weighs 32 and beats "R3" at height 10, which weighs
    // 20.
    const double p = m.s * static_cast<double>(longueur_utf8(m.text));
    if (p > poids) {
      poids = p;
      choisi = &m;
    }
  }
  std::vector<double> angles;
  if (choisi)
    angles = {choisi->a};
  else if (x1 - x0 >= RECTANGLE_LARGE * (y1 - y0))
    angles = {0.0};
  else
    angles = {90.0, -90.0};
  // The remaining directions follow as fallbacks, without repeats: a word at 30 degrees gives 30,
  // 0, 90, -90.
  for (double a : {0.0, 90.0, -90.0})
    if (std::find(angles.begin(), angles.end(), a) == angles.end()) angles.push_back(a);
  return angles;
}

Relecture relire_clic(const LireZone& lire, const std::vector<Jeton>& mots, double x, double y,
                      const Interpreteur& interpreter) {
  const double T = hauteur_typique(mots);
  const std::optional<Assemblage> base = assembler(mots, x, y);
  std::optional<Proposition> proposition_base;
  if (base) proposition_base = interpreter(base->textes, base->ecarts);

  Relecture meilleure{base, proposition_base};
  bool meilleure_est_base = true;
  // Says that the zone of the page reading could be re-read, not that both readings agree.
  bool confirme = false;
  const Point clic{x, y};
  if (base) {
    const double angle = base->a.value_or(0.0);
    // The floor taken from T keeps the expected height usable when the page reading has none or a
    // very small one.
    DemandeZone demande{base->bbox, angle, std::max(base->s.value_or(0.0), PART_TYPIQUE_BASE * T),
                        clic, base->bbox};
    if (std::optional<Essai> essai = tenter(lire, demande, interpreter)) {
      douter_si_dementi(*essai, base, proposition_base, interpreter);
      confirme = true;
      // On equal scores the re-reading wins. A doubtful one replaces the page reading even with a
      // lower score, so that contested limits are not returned.
      if (tranche(essai->lecture) || note(essai->proposition) >= note(meilleure.proposition)) {
        meilleure = {essai->lecture, essai->proposition};
        meilleure_est_base = false;
      }
      // The second case also covers a weaker re-reading that left a page reading with both limits
      // in place: that page reading is then returned.
      if (essai->lecture.tolerance_illisible.value_or(false) ||
          (!essai->lecture.incertain.value_or(false) && note(meilleure.proposition) == 2))
        return meilleure;
      // Slanted or vertical text goes on to the free zones, where another direction may read
      // better.
      if (std::abs(angle) < LIMITE_HORIZONTALE) return meilleure;
    }
  }

  const double d = PORTEE_LIBRE * T;
  // Boxes centred on the click, long in the reading direction and one typical height to each side.
  // The upright box is tried twice because its text may run up or down.
  const std::array<std::pair<std::array<double, 4>, double>, 3> libres = {{
      {{x - d, y - T, x + d, y + T}, 0.0},
      {{x - T, y - d, x + T, y + d}, 90.0},
      {{x - T, y - d, x + T, y + d}, -90.0},
  }};
  for (const auto& [boite, angle] : libres) {
    // This direction was already read around the page reading; if that attempt failed, it is tried
    // again here.
    if (base && confirme &&
        lecture::detail::ecart_angle(angle, base->a.value_or(0.0)) <= MEME_ANGLE)
      continue;
    std::optional<Essai> essai =
        tenter(lire, DemandeZone{boite, angle, T, clic, std::nullopt}, interpreter);
    if (!essai) continue;
    douter_si_dementi(*essai, base, proposition_base, interpreter);
    if (concluant(*essai)) return {std::move(essai->lecture), std::move(essai->proposition)};
    // An inconclusive reading is kept only when nothing else is held, so the first one stays and a
    // page reading is not displaced.
    if (!meilleure.assemblage) {
      meilleure = {std::move(essai->lecture), std::move(essai->proposition)};
      meilleure_est_base = false;
    }
  }

  // The limits come from the page alone and no zone reading backed them, hence the warning. A
  // score of 2 guarantees that the proposition exists.
  if (base && meilleure_est_base && !confirme && note(proposition_base) == 2)
    meilleure.proposition->avertissement = AVERTISSEMENT_NON_CONFIRME;
  return meilleure;
}

Relecture relire_rectangle(const LireZone& lire, const std::vector<Jeton>& mots,
                           const std::array<double, 4>& rect, const Interpreteur& interpreter) {
  const double T = hauteur_typique(mots);
  const std::optional<Assemblage> base = assembler_zone(mots, rect[0], rect[1], rect[2], rect[3]);
  Relecture meilleure{base, std::nullopt};
  if (base) meilleure.proposition = interpreter(base->textes, base->ecarts);
  // Copied because meilleure may be replaced in the loop, while later attempts must still be
  // compared with the page reading.
  const std::optional<Proposition> proposition_base = meilleure.proposition;
  const Point centre{(rect[0] + rect[2]) / 2.0, (rect[1] + rect[3]) / 2.0};
  const std::vector<double> angles = orientations(mots, rect);
  // The rectangle is also the span to cover, and 0 retries keeps the zone as drawn. The first
  // angle may return, or replace the best reading on an equal score; the others count only when
  // conclusive.
  for (std::size_t n = 0; n < angles.size(); ++n) {
    std::optional<Essai> essai =
        tenter(lire, DemandeZone{rect, angles[n], T, centre, rect, 0}, interpreter);
    if (!essai) continue;
    douter_si_dementi(*essai, base, proposition_base, interpreter);
    if (n == 0) {
      if (tranche(essai->lecture) || note(essai->proposition) == 2)
        return {std::move(essai->lecture), std::move(essai->proposition)};
      if (note(essai->proposition) >= note(meilleure.proposition))
        meilleure = {std::move(essai->lecture), std::move(essai->proposition)};
    } else if (concluant(*essai)) {
      return {std::move(essai->lecture), std::move(essai->proposition)};
    }
  }
  return meilleure;
}

}  // namespace relecture::detail

Relecture relire(const Plan& plan, int pno, const std::vector<Jeton>& mots, double x, double y,
                 const std::shared_ptr<const ocr::MoteurOcr>& moteur,
                 const Interpreteur& interpreter) {
  // Captures by reference, which holds because the reader is used only during this call.
  auto lire = [&](const relecture::detail::DemandeZone& d) {
    return relecture::detail::lire_zone(plan, pno, d, moteur);
  };
  return relecture::detail::relire_clic(lire, mots, x, y, interpreter);
}

Relecture relire_zone(const Plan& plan, int pno, const std::vector<Jeton>& mots,
                      const std::array<double, 4>& rect,
                      const std::shared_ptr<const ocr::MoteurOcr>& moteur,
                      const Interpreteur& interpreter) {
  auto lire = [&](const relecture::detail::DemandeZone& d) {
    return relecture::detail::lire_zone(plan, pno, d, moteur);
  };
  return relecture::detail::relire_rectangle(lire, mots, rect, interpreter);
}

}  // namespace dorvane
