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

// From now on, every block of at least `seuil` bytes is taken from the system
// on its own and given back to it as soon as it is freed. Otherwise glibc raises
// its threshold past every large block freed (up to 32 MiB) and keeps later
// ones in its per-thread arenas: each thread that once held a page raster would
// keep that memory for good. Harmless where the allocator is another.
void rendre_les_grands_blocs_des_leur_liberation(std::size_t seuil);

// Asks the system to back the untouched block [debut, debut + octets) with
// large pages where it can (Linux transparent huge pages): a page raster of
// tens of megabytes is then mapped in a few dozen faults rather than thousands.
// Does nothing elsewhere or for a small block.
void demander_grandes_pages(void* debut, std::size_t octets);

}  // namespace dorvane
