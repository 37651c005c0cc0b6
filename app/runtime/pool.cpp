// Elastic worker pools over std::thread: a job is queued, and a new thread is
// started whenever the queue holds more jobs than there are idle workers.
#include "app/runtime/pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vestrano::runtime {

struct Pool::State {
  mutable std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  std::size_t idle = 0;
  std::size_t threads = 0;
};

namespace {
// An idle worker leaves after this long without work.
constexpr auto kIdleExit = std::chrono::seconds(20);
}  // namespace

Pool::Pool() : state_(std::make_shared<State>()) {}

void Pool::submit(std::function<void()> job) {
  auto st = state_;
  std::lock_guard<std::mutex> lock(st->mutex);
  st->jobs.push_back(std::move(job));
  if (st->jobs.size() > st->idle) {
    ++st->threads;
    std::thread([st] {
      std::unique_lock<std::mutex> lk(st->mutex);
      for (;;) {
        while (st->jobs.empty()) {
          ++st->idle;
          bool woke = st->cv.wait_for(lk, kIdleExit, [&] { return !st->jobs.empty(); });
          --st->idle;
          if (!woke) {
            --st->threads;
            return;
          }
        }
        auto next = std::move(st->jobs.front());
        st->jobs.pop_front();
        lk.unlock();
        try {
          next();
        } catch (...) {
          // A job that throws ends alone; its waiter sees the job unfinished.
        }
        next = nullptr;
        lk.lock();
      }
    }).detach();
  } else {
    st->cv.notify_one();
  }
}

std::size_t Pool::thread_count() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->threads;
}

Pool& task_pool() {
  static Pool* pool = new Pool();  // never destroyed: detached workers may outlive main
  return *pool;
}

Pool& blocking_pool() {
  static Pool* pool = new Pool();
  return *pool;
}

}  // namespace vestrano::runtime
