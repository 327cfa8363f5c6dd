// Carrying balloons to a new revision: the sheet's transform from shared texts,
// and what becomes of each old frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "revision/report.hpp"

namespace dorvane::revision {
namespace {

// A horizontal token whose text starts at (x, y) (its left end, on its axis).
Jeton jeton(const std::string& texte, double x, double y, double hauteur = 10.0) {
  const double longueur = 0.6 * hauteur * static_cast<double>(texte.size());
  Jeton j;
  j.text = texte;
  j.bbox = {x, y - hauteur / 2, x + longueur, y + hauteur / 2};
  j.s = hauteur;
  j.c = {x + longueur / 2, y};
  j.l = longueur;
  return j;
}

// The same tokens under new = s x old + d.
std::vector<Jeton> transformes(const std::vector<Jeton>& mots, double s, double dx, double dy) {
  std::vector<Jeton> sortie;
  for (Jeton j : mots) {
    j.bbox = {s * j.bbox[0] + dx, s * j.bbox[1] + dy, s * j.bbox[2] + dx, s * j.bbox[3] + dy};
    j.c = {s * j.c[0] + dx, s * j.c[1] + dy};
    j.s *= s;
    j.l *= s;
    sortie.push_back(j);
  }
  return sortie;
}

// A sheet of a title block, notes and a few dimensions spread over an A3 page.
std::vector<Jeton> feuille() {
  std::vector<Jeton> mots;
  const char* notes[] = {"DESSINE", "VERIFIE", "ECHELLE", "MATIERE",  "TRAITEMENT", "MASSE",
                         "FORMAT",  "FOLIO",   "INDICE",  "REVISION", "CASSER",     "ANGLES"};
  for (int i = 0; i < 12; ++i)
    mots.push_back(jeton(notes[i], 900 + (i % 3) * 70.0, 700 + (i / 3) * 20.0));
  mots.push_back(jeton("Ø12", 100, 100));
  mots.push_back(jeton("±0,1", 125, 100, 7));
  mots.push_back(jeton("25", 400, 300));
  mots.push_back(jeton("R5", 600, 150));
  mots.push_back(jeton("40", 300, 600));
  mots.push_back(jeton("1", 50, 10));  // zone marks: repeated short texts
  mots.push_back(jeton("1", 50, 800));
  return mots;
}

CadreAncien cadre_de(const Jeton& debut, const Jeton& fin, double marge = 2.5) {
  return {{debut.bbox[0] - marge, std::min(debut.bbox[1], fin.bbox[1]) - marge, fin.bbox[2] + marge,
           std::max(debut.bbox[3], fin.bbox[3]) + marge},
          0.0};
}

TEST(Similitude, FoundUnderShiftAndScaleDespiteMovedAndRepeatedTexts) {
  struct Cas {
    const char* raison;
    double s, dx, dy;
  };
  const Cas cas[] = {
      {"identical sheets", 1.0, 0.0, 0.0},
      {"shifted by a few millimetres", 1.0, 8.5, -5.67},
      {"printed at another scale and shifted", 1.4142, -30.0, 12.0},
      {"reduced", 0.7071, 4.0, 3.0},
  };
  for (const Cas& c : cas) {
    std::vector<Jeton> avant = feuille();
    std::vector<Jeton> apres = transformes(avant, c.s, c.dx, c.dy);
    // Two unique texts moved on their own must not pull the fit.
    apres[0].c[0] += 150;
    apres[1].c[1] += 90;
    const Similitude t = estimer_similitude(avant, apres);
    EXPECT_NEAR(t.echelle, c.s, 1e-6) << c.raison;
    EXPECT_NEAR(t.dx, c.dx, 1e-4) << c.raison;
    EXPECT_NEAR(t.dy, c.dy, 1e-4) << c.raison;
    // 12 notes + the unique dimension texts, less the two moved.
    EXPECT_EQ(t.appuis, 15u) << c.raison;
    EXPECT_LT(t.residu, 1e-6) << c.raison;
  }
}

TEST(Similitude, TooFewSharedTextsGiveNoTransform) {
  const std::vector<Jeton> avant = {jeton("ABC", 10, 10), jeton("DEF", 300, 300), jeton("1", 5, 5)};
  const std::vector<Jeton> apres = transformes(avant, 1.0, 20, 20);
  const Similitude t = estimer_similitude(avant, apres);
  EXPECT_EQ(t, Similitude{});
  // Texts that repeat are no anchors, however many.
  std::vector<Jeton> repetes;
  for (int i = 0; i < 30; ++i) repetes.push_back(jeton("10", 20.0 * i, 40));
  EXPECT_EQ(estimer_similitude(repetes, transformes(repetes, 1.0, 5, 5)).appuis, 0u);
}

TEST(Cadre, TextsCentredInsideInReadingOrderAndTurnedFrames) {
  const std::vector<Jeton> mots = {jeton("±0,1", 125, 100, 7), jeton("Ø12", 100, 100),
                                   jeton("voisin", 160, 100)};
  const CadreAncien cadre = cadre_de(mots[1], mots[0]);
  EXPECT_EQ(textes_du_cadre(mots, cadre), (std::vector<std::string>{"Ø12", "±0,1"}));
  // A frame turned a quarter turn about its centre holds what lies across it.
  Jeton vertical = jeton("30", 200, 200);
  vertical.c = {200, 200};
  const CadreAncien debout{{190, 197, 210, 203}, 90.0};
  EXPECT_TRUE(textes_du_cadre({vertical}, debout).size() == 1);
  vertical.c = {208, 200};  // inside the unturned box only
  EXPECT_TRUE(textes_du_cadre({vertical}, debout).empty());
}

TEST(Reporter, EachBalloonTaggedUnchangedMovedChangedOrMissing) {
  const std::vector<Jeton> avant = feuille();
  // The new revision: the sheet shifted; 25 moved far, R5 became R6, 40 removed,
  // a new dimension 55 added, Ø12 ±0,1 unchanged.
  std::vector<Jeton> apres = transformes(avant, 1.0, 6.0, -4.0);
  apres[14].bbox = {apres[14].bbox[0] + 200, apres[14].bbox[1] + 100, apres[14].bbox[2] + 200,
                    apres[14].bbox[3] + 100};
  apres[14].c = {apres[14].c[0] + 200, apres[14].c[1] + 100};
  apres[15].text = "R6";
  apres.erase(apres.begin() + 16);
  apres.push_back(jeton("55", 700, 500));

  const std::vector<CadreAncien> cadres = {
      cadre_de(avant[12], avant[13]), cadre_de(avant[14], avant[14]),
      cadre_de(avant[15], avant[15]), cadre_de(avant[16], avant[16])};
  const Similitude t = estimer_similitude(avant, apres);
  ASSERT_EQ(t.appuis, 14u);  // 12 notes, Ø12 and ±0,1
  const std::vector<Report> r = reporter(cadres, avant, apres, t);
  ASSERT_EQ(r.size(), 4u);

  EXPECT_EQ(r[0].statut, Statut::inchange);
  EXPECT_EQ(r[0].textes_nouveaux, (std::vector<std::string>{"Ø12", "±0,1"}));
  EXPECT_NEAR(r[0].bbox[0], cadres[0].bbox[0] + 6.0, 0.01);
  EXPECT_NEAR(r[0].bbox[1], cadres[0].bbox[1] - 4.0, 0.01);

  EXPECT_EQ(r[1].statut, Statut::deplace);
  EXPECT_NEAR(r[1].bbox[0], cadres[1].bbox[0] + 206.0, 0.01);
  EXPECT_NEAR(r[1].bbox[1], cadres[1].bbox[1] + 96.0, 0.01);
  EXPECT_EQ(r[1].textes_nouveaux, std::vector<std::string>{"25"});

  EXPECT_EQ(r[2].statut, Statut::modifie);
  EXPECT_EQ(r[2].textes_anciens, std::vector<std::string>{"R5"});
  EXPECT_EQ(r[2].textes_nouveaux, std::vector<std::string>{"R6"});
  ASSERT_TRUE(r[2].assemblage.has_value());
  EXPECT_EQ(r[2].assemblage->textes, std::vector<std::string>{"R6"});

  EXPECT_EQ(r[3].statut, Statut::introuvable);
  EXPECT_EQ(r[3].textes_anciens, std::vector<std::string>{"40"});
  EXPECT_TRUE(r[3].textes_nouveaux.empty());
  EXPECT_NEAR(r[3].bbox[0], cadres[3].bbox[0] + 6.0, 0.01);
}

TEST(Reporter, AMoveNeverTakesTextsAnotherBalloonKept) {
  // Two equal dimensions; the first one's place is empty in the new revision,
  // the second stays: the first is missing, not moved onto the second.
  const std::vector<Jeton> fond = feuille();
  std::vector<Jeton> avant = fond;
  avant.push_back(jeton("10", 200, 500));
  avant.push_back(jeton("10", 500, 500));
  std::vector<Jeton> apres = fond;
  apres.push_back(jeton("10", 500, 500));
  const std::vector<CadreAncien> cadres = {
      cadre_de(avant[avant.size() - 2], avant[avant.size() - 2]),
      cadre_de(avant.back(), avant.back())};
  const std::vector<Report> r = reporter(cadres, avant, apres, estimer_similitude(avant, apres));
  EXPECT_EQ(r[0].statut, Statut::introuvable);
  EXPECT_EQ(r[1].statut, Statut::inchange);
}

TEST(Reporter, TwoBalloonsOnTheSameTextsAreBothUnchanged) {
  const std::vector<Jeton> avant = feuille();
  const std::vector<Jeton> apres = transformes(avant, 1.0, 3.0, 3.0);
  const CadreAncien cadre = cadre_de(avant[12], avant[13]);
  const std::vector<Report> r = reporter({cadre, cadre}, avant, apres, estimer_similitude(avant, apres));
  EXPECT_EQ(r[0].statut, Statut::inchange);
  EXPECT_EQ(r[1].statut, Statut::inchange);
}

TEST(Reporter, ASmallMoveWithinTheFrameIsAMoveWithTheTextsOwnFrame) {
  const std::vector<Jeton> fond = feuille();
  std::vector<Jeton> avant = fond;
  avant.push_back(jeton("12,5", 200, 500));
  std::vector<Jeton> apres = fond;
  apres.push_back(jeton("12,5", 203, 500));
  const std::vector<CadreAncien> cadres = {cadre_de(avant.back(), avant.back())};
  const std::vector<Report> r = reporter(cadres, avant, apres, estimer_similitude(avant, apres));
  EXPECT_EQ(r[0].statut, Statut::deplace);
  EXPECT_NEAR(r[0].bbox[0], cadres[0].bbox[0] + 3.0, 0.01);
}

}  // namespace
}  // namespace dorvane::revision
