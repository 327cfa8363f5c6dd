#pragma once
// A drawing reprinted a few millimetres off: the same document with every
// page's boxes moved, as a new revision printed with another origin.

#include <filesystem>
#include <string>

namespace dorvane::test {

// The bytes of `source` with each page's MediaBox and CropBox moved by
// (-dx, -dy) in user space: its content shows dx points further right and dy
// points further up.
std::string pdf_decale(const std::filesystem::path& source, double dx, double dy);

}  // namespace dorvane::test
