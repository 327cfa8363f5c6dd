#include "telemetrie/telemetrie.hpp"

namespace dorvane::telemetrie {

void evenement(const std::string&, std::optional<long long>) noexcept {}

}  // namespace dorvane::telemetrie
