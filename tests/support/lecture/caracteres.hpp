#pragma once
// Character records as the PDF text layer gives them, for tests of the grouping
// and the assembly.

#include <string>

#include "lecture/jeton.hpp"

namespace dorvane::test {

// A character with an explicit glyph box (y downward) and no matrix.
CaracterePdf brut(std::string t, double x0, double top, double x1, double bottom, double adv = 0.0);

// A w x h character written at `angle` whose box centre sits at (along, across)
// in that angle's text frame: the way a PDF shows turned text.
CaracterePdf tourne(std::string t, double angle, double along, double across, double w, double h);

}  // namespace dorvane::test
