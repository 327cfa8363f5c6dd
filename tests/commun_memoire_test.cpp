#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "commun/memoire.hpp"

namespace dorvane {
namespace {

constexpr std::size_t MIO = 1024 * 1024;

// 300 MiB in small blocks, all freed but one in 64: the heap cannot shrink
// from its top past the kept ones, so the allocator holds the freed pages until
// it is asked to return them.
TEST(Memoire, FreedMemoryGoesBackToTheSystemPastTheThreshold) {
  if (memoire_residente() == 0) GTEST_SKIP() << "no /proc";
  std::vector<void*> blocs;
  for (std::size_t i = 0; i < 300 * MIO / 4096; ++i) {
    void* bloc = std::malloc(4000);
    std::memset(bloc, 1, 4000);
    blocs.push_back(bloc);
  }
  std::vector<void*> gardes;
  for (std::size_t i = 0; i < blocs.size(); ++i) {
    if (i % 64 == 63)
      gardes.push_back(blocs[i]);
    else
      std::free(blocs[i]);
  }
  const std::size_t avant = memoire_residente();
  ASSERT_GT(avant, 250 * MIO) << "the freed blocks are still held";

  EXPECT_FALSE(rendre_memoire_liberee(avant * 4)) << "below the threshold nothing is done";
  EXPECT_GT(memoire_residente(), 250 * MIO);
  EXPECT_TRUE(rendre_memoire_liberee(256 * MIO));
  EXPECT_LT(memoire_residente(), avant - 200 * MIO);
  for (void* bloc : gardes) std::free(bloc);
}

}  // namespace
}  // namespace dorvane
