#pragma once
// Font names as the character records carry them.

#include <string>
#include <string_view>

namespace dorvane::pdfdoc::detail {

// The font name without the tag of an embedded subset ("ABCDEF+Arial" gives
// "Arial"): six capital ASCII letters and a plus sign at its start.
std::string sans_sous_ensemble(std::string_view nom);

}  // namespace dorvane::pdfdoc::detail
