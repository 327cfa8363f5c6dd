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

}  // namespace
}  // namespace dorvane
