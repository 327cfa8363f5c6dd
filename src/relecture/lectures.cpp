#include "relecture/lectures.hpp"

#include <pthread.h>

#include <string>

namespace dorvane::relecture {

PoolLectures::PoolLectures(int fils) {
  for (int i = 0; i < fils; ++i) {
    fils_.emplace_back([this] { boucle(); });
    const std::string nom = std::string(PREFIXE_FILS_LECTURES) + "-" + std::to_string(i);
    pthread_setname_np(fils_.back().native_handle(), nom.c_str());
  }
}

PoolLectures::~PoolLectures() {
  {
    // At the end of the process a board nobody awaits any more must not run
    // while the rest of the program is being torn down.
    std::lock_guard verrou(verrou_);
    arret_ = true;
    file_.clear();
  }
  signal_.notify_all();
  for (std::thread& fil : fils_) fil.join();
}

void PoolLectures::boucle() {
  for (;;) {
    std::function<void()> tache;
    {
      std::unique_lock verrou(verrou_);
      signal_.wait(verrou, [this] { return arret_ || !file_.empty(); });
      if (file_.empty()) return;
      tache = std::move(file_.front());
      file_.pop_front();
    }
    tache();  // a packaged task: its exception goes to its future
  }
}

PoolLectures& lectures() {
  static PoolLectures pool(FILS_LECTURES);
  return pool;
}

}  // namespace dorvane::relecture
