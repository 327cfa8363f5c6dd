// Graduation marks among a page's words: a letter or a one- or two-digit
// number in a margin band is a mark only along an edge that holds several,
// so that a datum letter or a short dimension near the frame stays text.

#include <gtest/gtest.h>

#include "grille/grille.hpp"

namespace dorvane {
namespace {

MotSimple mot(long long id, double x, double y, const std::string& texte) {
  return {id, x, y, x + 8, y + 10, texte};
}

TEST(MarquesDeMarge, OnlyAlongAnEdgeHoldingSeveral) {
  const double W = 842, H = 595;
  const std::vector<MotSimple> mots = {
      mot(0, 100, 5, "A"),   mot(1, 300, 5, "B"), mot(2, 500, 5, "C"),  // a graduation on top
      mot(3, 830, 300, "A"),                                            // a datum on the right
      mot(4, 5, 200, "12"),                                             // a dimension on the left
      mot(5, 400, 300, "D"),                                            // inside the sheet
  };
  EXPECT_EQ(marques_de_marge(W, H, mots),
            (std::vector<bool>{true, true, true, false, false, false}));
}

TEST(MarquesDeMarge, AMarkJustInsideTheBandRepeatsTheOppositeEdges) {
  // Rows 1-3 on both sides; the left ones stand just inside the usual band.
  // The left "2" mirrors the right one, a "3" beside the right column's "3"
  // but lower by a whole row does not, nor does a "7" no right mark holds.
  const double W = 1190, H = 842;
  const std::vector<MotSimple> mots = {
      mot(0, 1125, 130, "1"), mot(1, 1125, 275, "2"), mot(2, 1125, 420, "3"),
      mot(3, 70, 130, "1"),   mot(4, 70, 275, "2"),   mot(5, 70, 440, "3"),
      mot(6, 70, 600, "7"),   mot(7, 300, 275, "2"),
  };
  EXPECT_EQ(marques_de_marge(W, H, mots),
            (std::vector<bool>{true, true, true, true, true, false, false, false}));
}

}  // namespace
}  // namespace dorvane
