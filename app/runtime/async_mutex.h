// A mutex with one permit that may be held across waits and released from
// any thread: the solver's start lock is held by whoever starts or warms up
// the solver, for as long as that takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace vestrano::runtime {

class AsyncMutex {
 public:
  // Holding the permit; it goes back when the guard is destroyed or released.
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) { release(); owner_ = other.owner_; other.owner_ = nullptr; }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }
    void release() {
      if (owner_) owner_->unlock();
      owner_ = nullptr;
    }
    bool owns() const { return owner_ != nullptr; }

   private:
    AsyncMutex* owner_ = nullptr;
  };

  Guard lock() {
    std::unique_lock<std::mutex> lk(mutex_);
    cv_.wait(lk, [&] { return !held_; });
    held_ = true;
    return Guard(this);
  }

  // Waits for the permit, asking `give_up` every `interval` whether the
  // wait is still wanted; nothing when it is not.
  template <class GiveUp, class Rep, class Period>
  std::optional<Guard> lock_unless(const GiveUp& give_up, std::chrono::duration<Rep, Period> interval) {
    std::unique_lock<std::mutex> lk(mutex_);
    while (held_) {
      // Asked without our own lock: the question may take other locks.
      lk.unlock();
      const bool stop = give_up();
      lk.lock();
      if (stop) return std::nullopt;
      if (held_) cv_.wait_for(lk, interval);
    }
    held_ = true;
    return Guard(this);
  }

  std::optional<Guard> try_lock() {
    std::lock_guard<std::mutex> lk(mutex_);
    if (held_) return std::nullopt;
    held_ = true;
    return Guard(this);
  }

  bool is_locked() const {
    std::lock_guard<std::mutex> lk(mutex_);
    return held_;
  }

 private:
  void unlock() {
    std::lock_guard<std::mutex> lk(mutex_);
    held_ = false;
    // Every waiter: one that gives up must not swallow the only wake-up.
    cv_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool held_ = false;
};

}  // namespace vestrano::runtime
