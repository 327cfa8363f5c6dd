// The reading pool's end: a running board finishes, boards nobody started are
// dropped instead of running while the process is torn down.

#include "relecture/lectures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>

namespace dorvane::relecture {
namespace {

TEST(PoolLectures, EndingLetsTheRunningTaskFinishAndDropsTheQueuedOnes) {
  std::atomic<int> executees{0};
  std::latch demarree(1);
  std::promise<void> liberer;
  std::future<void> liberation = liberer.get_future();
  std::future<int> en_cours, en_attente;
  std::thread fin;
  {
    PoolLectures pool(1);
    en_cours = pool.soumettre([&] {
      demarree.count_down();
      liberation.wait();
      return ++executees;
    });
    demarree.wait();
    en_attente = pool.soumettre([&] { return ++executees; });
    // The pool ends while its only thread is busy: release it a moment later.
    fin = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      liberer.set_value();
    });
  }
  fin.join();
  EXPECT_EQ(en_cours.get(), 1);
  EXPECT_THROW(en_attente.get(), std::future_error);
  EXPECT_EQ(executees.load(), 1);
}

}  // namespace
}  // namespace dorvane::relecture
