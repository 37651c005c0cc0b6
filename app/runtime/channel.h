// Channels between threads: a one-shot reply that can be awaited until a point
// in time, and an unbounded multi-producer channel whose receiving end can be
// closed, whose senders can see what waits in it to bound it themselves.
// Both report a vanished peer instead of blocking forever.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vestrano::runtime {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// ---------------------------------------------------------------- one-shot

namespace detail {
template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) { release(); state_ = std::move(other.state_); }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { release(); }

  // Hands the value over; false (value dropped) when the receiver is gone or
  // a value was already sent.
  bool send(T value) {
    if (!state_) return false;
    auto state = std::move(state_);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->sender_gone = true;
    bool delivered = !state->receiver_gone;
    if (delivered) state->value.emplace(std::move(value));
    state->cv.notify_all();
    return delivered;
  }

 private:
  // Our share moves into a local declared before the guard, so the state
  // outlives the unlock even when ours was the last share.
  void release() {
    if (!state_) return;
    auto state = std::move(state_);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->sender_gone = true;
    state->cv.notify_all();
  }
  std::shared_ptr<detail::OneshotState<T>> state_;
};

enum class RecvStatus { Value, Timeout, Closed };

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver() = default;
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) { release(); state_ = std::move(other.state_); }
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() { release(); }

  // Waits until a value arrives, the sender goes away or the deadline passes.
  // A value already there wins even when the deadline has passed too.
  RecvStatus recv_until(Deadline deadline, T& out) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    for (;;) {
      if (state_->value) {
        out = std::move(*state_->value);
        state_->value.reset();
        return RecvStatus::Value;
      }
      if (state_->sender_gone) return RecvStatus::Closed;
      if (Clock::now() >= deadline) return RecvStatus::Timeout;
      state_->cv.wait_until(lock, deadline);
    }
  }

  // Waits without a deadline; nothing when the sender went away without a value.
  std::optional<T> recv() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->value.has_value() || state_->sender_gone; });
    if (!state_->value) return std::nullopt;
    std::optional<T> out = std::move(state_->value);
    state_->value.reset();
    return out;
  }

  std::optional<T> try_recv() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::optional<T> out = std::move(state_->value);
    state_->value.reset();
    return out;
  }

 private:
  // As the sender's: the state outlives the unlock. A value nobody will
  // take is destroyed after the unlock, outside the lock.
  void release() {
    if (!state_) return;
    auto state = std::move(state_);
    std::optional<T> unclaimed;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->receiver_gone = true;
    unclaimed.swap(state->value);
  }
  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

// ---------------------------------------------------------------- unbounded

namespace detail {
template <class T>
struct ChannelState {
  struct Queued {
    T value;
    std::size_t weight;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Queued> queue;
  std::size_t weight = 0;  // sum of the weights queued
  std::size_t senders = 0;
  bool closed = false;  // receiving end closed: sends are refused
};
}  // namespace detail

// Sending end; copies share the channel, which ends for the receiver when the
// last copy is gone.
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { acquire(); }
  Sender(const Sender& other) : state_(other.state_) { acquire(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // False (value dropped) when the receiving end was closed. `weight` (the
  // bytes a value stands for, say) counts in queued_weight() until received.
  bool send(T value, std::size_t weight = 0) const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->closed) return false;
    state_->queue.push_back({std::move(value), weight});
    state_->weight += weight;
    state_->cv.notify_all();
    return true;
  }

  // Drops every value still queued and sends `value` in their place: for a
  // value that makes the ones before it moot.
  bool send_instead(T value) const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->closed) return false;
    state_->queue.clear();
    state_->queue.push_back({std::move(value), 0});
    state_->weight = 0;
    state_->cv.notify_all();
    return true;
  }

  // Drops every value still queued.
  void drop_queued() const {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.clear();
    state_->weight = 0;
  }

  // What is queued and not yet received: how many values, and their weight.
  std::size_t queued() const {
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queue.size();
  }
  std::size_t queued_weight() const {
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->weight;
  }

  // Gives up this copy's share; the state outlives the unlock even when the
  // receiver is already gone and this was the last share.
  void reset() {
    if (!state_) return;
    auto state = std::move(state_);
    std::lock_guard<std::mutex> lock(state->mutex);
    if (--state->senders == 0) state->cv.notify_all();
  }

 private:
  void acquire() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Receiving end. Copies share it: one thread receives while another may close
// it (that is how a forwarding task is aborted).
template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

  // The next value in order; nothing once every sender is gone and the queue
  // is empty, or once the receiving end was closed.
  std::optional<T> recv() const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->closed || !state_->queue.empty() || state_->senders == 0; });
    if (state_->closed || state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front().value);
    state_->weight -= state_->queue.front().weight;
    state_->queue.pop_front();
    return value;
  }

  // Refuses further sends, drops what is queued and wakes a waiting recv.
  void close() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    state_->queue.clear();
    state_->weight = 0;
    state_->cv.notify_all();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace vestrano::runtime
