#pragma once
// The reading pool: three worker threads, named "relecture-N", shared by every
// magnified zone reading of the process. Zone readings submit their board
// readings here and wait for the ones they need.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dorvane::relecture {

inline constexpr int FILS_LECTURES = 3;
inline constexpr const char* PREFIXE_FILS_LECTURES = "relecture";

class PoolLectures {
 public:
  explicit PoolLectures(int fils);
  // Drops the tasks not yet started (their futures report a broken promise),
  // lets the running ones finish, then joins the threads.
  ~PoolLectures();
  PoolLectures(const PoolLectures&) = delete;
  PoolLectures& operator=(const PoolLectures&) = delete;

  // Runs `tache` on a worker; its result or its exception reaches the future.
  template <class F>
  auto soumettre(F tache) -> std::future<decltype(tache())> {
    using R = decltype(tache());
    auto travail = std::make_shared<std::packaged_task<R()>>(std::move(tache));
    std::future<R> futur = travail->get_future();
    {
      std::lock_guard verrou(verrou_);
      file_.emplace_back([travail] { (*travail)(); });
    }
    signal_.notify_one();
    return futur;
  }

 private:
  void boucle();
  std::mutex verrou_;  // guards file_ and arret_
  std::condition_variable signal_;
  std::deque<std::function<void()>> file_;
  bool arret_ = false;
  std::vector<std::thread> fils_;
};

// `_LECTURES`, the process-wide pool, created at its first use; the service
// calls it when it starts so that the threads exist before the first click.
PoolLectures& lectures();

}  // namespace dorvane::relecture
