#pragma once
// Advance widths of the PDF standard fonts, indexed by WinAnsiEncoding byte
// (Windows-1252), in thousandths of the type size; 0 where the encoding has no
// glyph. Generated from Adobe's core-font metrics by scripts/generer_metriques.py.

#include <array>
#include <cstdint>

namespace dorvane {

extern const std::array<std::uint16_t, 256> LARGEURS_HELVETICA;
extern const std::array<std::uint16_t, 256> LARGEURS_HELVETICA_BOLD;

}  // namespace dorvane
