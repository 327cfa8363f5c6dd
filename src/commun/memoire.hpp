#pragma once
// The process's memory as the system sees it, and giving freed memory back.

#include <cstddef>

namespace dorvane {

// Bytes of the process resident in memory now; 0 when the system does not say.
std::size_t memoire_residente();

// When the process holds at least `seuil` bytes, returns the memory that the
// allocator keeps free to the system (glibc keeps what a large request freed,
// for reuse, indefinitely). Returns true when it tried.
bool rendre_memoire_liberee(std::size_t seuil);

}  // namespace dorvane
