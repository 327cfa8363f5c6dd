#pragma once
// The builder of balloon records for the layout tests.

#include <string>
#include <utility>

#include "bulles/disposition.hpp"

namespace dorvane::test {

// A balloon numbered `num` on the text box `bbox`, with an optional note and
// frame turn (degrees).
inline Repere repere(Rect bbox, long long num, std::string note = "", double rot = 0) {
  Repere r;
  r.bbox = bbox;
  r.num = num;
  r.note = std::move(note);
  r.rot = rot;
  return r;
}

}  // namespace dorvane::test
