#include "commun/memoire.hpp"

#include <unistd.h>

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

}  // namespace dorvane
