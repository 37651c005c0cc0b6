// The threads that serve the test host's connections. Unlike a fixed pool,
// it starts a thread whenever every thread it has is busy, up to a ceiling,
// so idle kept-alive connections and waiting long-polls never leave a call
// queued behind them.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vestrano::testhost {

class ConnectionPool final : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(size_t max_threads);
  ~ConnectionPool() override;
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Runs `job` on an idle thread, on a new one when none is idle, or after
  // the running jobs when the ceiling is reached.
  void enqueue(std::function<void()> job) override;
  // Lets the queued jobs finish, then joins every thread.
  void shutdown() override;

 private:
  void work();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vestrano::testhost
