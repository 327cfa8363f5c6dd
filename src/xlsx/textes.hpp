#pragma once
// Inside the workbook layer: cell texts made safe for XML 1.0 and the
// format's own _xHHHH_ escapes.

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane::xlsx::detail {

// The text as a cell may hold it: invalid UTF-8 replaced by U+FFFD, control
// characters other than tab and line feed (and the
// non-characters U+FFFE, U+FFFF) escaped as _xHHHH_, a literal escape in the
// text protected by _x005F_. At most `*reste` UTF-16 units of the text are
// kept (never half a pair) and `*reste` is decreased by what was kept.
std::string texte_de_cellule(std::string_view texte, std::size_t* reste);
// The same safety for texts where an escape would change the meaning
// (formulas, print headers): those characters are dropped.
std::string texte_sans_controles(std::string_view texte);
// Decodes the _xHHHH_ escapes of a stored text.
std::string decoder_echappements(std::string_view texte);

}  // namespace dorvane::xlsx::detail
