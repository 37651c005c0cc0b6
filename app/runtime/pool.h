// Thread pools for background work: the task pool runs long-lived tasks (the
// solver's monitor, request forwarding, warm-up), the blocking pool runs short
// jobs that block (database work, writes to the solver). Both grow a thread
// whenever every worker is busy, so a task that blocks never starves another.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/runtime/channel.h"

namespace vestrano::runtime {

class Pool {
 public:
  Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Runs `job` on a worker. An exception that escapes a job is swallowed; its
  // JoinHandle then reports that the job did not run to its end.
  void submit(std::function<void()> job);

  // Workers alive now (busy or idle); idle ones leave after a while.
  std::size_t thread_count() const;

 private:
  struct State;
  // Shared with every worker, so a worker never touches freed memory.
  std::shared_ptr<State> state_;
};

// The two process-wide pools; they live until the process ends.
Pool& task_pool();
Pool& blocking_pool();

// The end of a job: its value, or nothing when it did not run to its end.
template <class R>
class JoinHandle {
 public:
  explicit JoinHandle(OneshotReceiver<R> rx) : rx_(std::move(rx)) {}
  std::optional<R> join() { return rx_.recv(); }
  RecvStatus join_until(Deadline deadline, R& out) { return rx_.recv_until(deadline, out); }

 private:
  OneshotReceiver<R> rx_;
};

struct Unit {};

template <class F>
using JobResult = std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, Unit, std::invoke_result_t<F>>;

// Runs `f` on `pool` and returns the handle to await its value.
template <class F>
JoinHandle<JobResult<F>> spawn_on(Pool& pool, F f) {
  using R = JobResult<F>;
  auto [tx, rx] = oneshot<R>();
  auto shared_tx = std::make_shared<OneshotSender<R>>(std::move(tx));
  pool.submit([f = std::move(f), shared_tx]() mutable {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      f();
      shared_tx->send(Unit{});
    } else {
      shared_tx->send(f());
    }
  });
  return JoinHandle<R>(std::move(rx));
}

template <class F>
auto spawn(F f) { return spawn_on(task_pool(), std::move(f)); }
template <class F>
auto spawn_blocking(F f) { return spawn_on(blocking_pool(), std::move(f)); }

// A task nobody waits for.
inline void spawn_detached(std::function<void()> f) { task_pool().submit(std::move(f)); }

}  // namespace vestrano::runtime
