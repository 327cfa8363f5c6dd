#pragma once
// A value typed by the user or read from the drawing, as the tolerance rules and
// the workbook writers take it.

#include <cstdint>
#include <string>
#include <variant>

namespace dorvane {

// Nothing, an integer, a real or a text.
using Saisie = std::variant<std::monostate, std::int64_t, double, std::string>;

}  // namespace dorvane
