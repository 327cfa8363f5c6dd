#pragma once
// Two balloons on one dimension: validated balloons whose boxes on the same
// page cover each other by more than half.

#include <cstdint>
#include <utility>
#include <vector>

#include "server/item.hpp"

namespace dorvane::serveur {

// Pairs {smaller number, larger number} of the balloons of one page whose
// boxes overlap by more than half the area of the smaller box, in ascending
// order of the pair. A box without area never doubles another.
std::vector<std::pair<std::int64_t, std::int64_t>> doublons(const std::vector<Item>& items);

}  // namespace dorvane::serveur
