/*
 * Measures resident memory and steers how the allocator and the kernel hold it. The glibc and
 * Linux calls are compiled conditionally; elsewhere those steps do nothing.
 */
#include "commun/memoire.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorvane {

std::size_t memoire_residente() {
  // statm: total then resident size, in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t total = 0, residentes = 0;
  if (!(statm >> total >> residentes)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return residentes * static_cast<std::size_t>(page > 0 ? page : 4096);
}

bool rendre_memoire_liberee(std::size_t seuil) {
  if (memoire_residente() < seuil) return false;
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
  return true;
}

void rendre_les_grands_blocs_des_leur_liberation(std::size_t seuil) {
#if defined(__GLIBC__)
  // Setting the threshold also stops glibc from moving it.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(seuil));
#else
  (void)seuil;
#endif
}

void demander_grandes_pages(void* debut, std::size_t octets) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t GRANDE_PAGE = std::uintptr_t{2} << 20;
  const auto adresse = reinterpret_cast<std::uintptr_t>(debut);
  // Only large pages lying wholly inside the block are requested: the start rounds up and the end
  // rounds down. A 5 MiB block at address 3 MiB gives the range 4 to 8 MiB, two pages; a block
  // holding no whole page gives fin <= premiere and no call.
  const std::uintptr_t premiere = (adresse + GRANDE_PAGE - 1) & ~(GRANDE_PAGE - 1);
  const std::uintptr_t fin = (adresse + octets) & ~(GRANDE_PAGE - 1);
  if (fin > premiere) ::madvise(reinterpret_cast<void*>(premiere), fin - premiere, MADV_HUGEPAGE);
#else
  (void)debut;
  (void)octets;
#endif
}

}  // namespace dorvane
