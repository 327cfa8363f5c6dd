#pragma once
// Usage events.

#include <optional>
#include <string>

namespace dorvane::telemetrie {

// Records a usage event. Never fails and never blocks on the network.
// The statistics queue is not part of this build yet: events are not kept.
void evenement(const std::string& nom, std::optional<long long> valeur = std::nullopt) noexcept;

}  // namespace dorvane::telemetrie
