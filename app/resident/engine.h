// The resident solver process: the one long-lived solver child the back end
// talks to. This file holds the shared handle (process slot, pending requests,
// ready mark, start lock) and starting, watching and stopping the process.
// The line protocol is in protocol.h, the warm-up ping in warmup.h.
//
// Every function here blocks its caller instead of suspending: call them from
// a runtime task (runtime::spawn) or a thread that may wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/child_process.h"
#include "app/runtime/async_mutex.h"
#include "app/runtime/channel.h"
#include "core/error.h"
#include "core/json/value.h"

namespace vestrano::resident {

// What the solver interface needs of the application around it.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // Resolves a path relative to the installed resource folder; the error is
  // the resolver's text.
  virtual Expected<std::filesystem::path, std::string> resolve_resource(
      const std::filesystem::path& relative) const = 0;
  // Writes one diagnostic line (without its line feed); standard error by default.
  virtual void diagnostic_line(std::string_view line) const;
};

// The host of the installed program: resources live beside the executable.
class InstalledHost : public EngineHost {
 public:
  Expected<std::filesystem::path, std::string> resolve_resource(
      const std::filesystem::path& relative) const override;
};

// A request waiting for its reply: where its progress values and its final
// reply go.
struct PendingRequest {
  runtime::Sender<json::Value> progress;
  runtime::OneshotSender<json::Value> reply;
};

// The waiting requests of one process, by request id.
struct PendingMap {
  std::mutex mutex;
  std::map<std::string, PendingRequest, std::less<>> entries;
};

// The child handle with its stdin lock: one request line is written at a
// time, under `stdin_lock`.
struct ChildCell {
  std::mutex stdin_lock;
  std::shared_ptr<platform::ChildProcess> process;
};

struct RunningEngine {
  std::shared_ptr<ChildCell> child;
  std::shared_ptr<PendingMap> pending;
  uint32_t pid = 0;
};

struct EngineSlot {
  std::mutex mutex;
  std::optional<RunningEngine> running;
};

// The shared solver handle. Copies share all three cells; the cells live as
// long as any copy.
class ResidentEngine {
 public:
  // Empty slot, ready mark false, free start lock.
  ResidentEngine();

  std::shared_ptr<EngineSlot> slot;
  std::shared_ptr<std::atomic<bool>> ready;
  std::shared_ptr<runtime::AsyncMutex> start_lock;
  // Set once, when the program closes: from then on no solver is started,
  // so none can outlive the program (see close_engine).
  std::shared_ptr<std::atomic<bool>> closing;

  // The id of the process in the slot, if any.
  std::optional<uint32_t> running_pid() const;
  // The process in the slot, if any. Keep this rather than its pid when the
  // process may have to be killed later: the handle never signals a process
  // id that was reaped and handed to someone else (see kill_process_tree).
  std::shared_ptr<platform::ChildProcess> running_process() const;
};

// Asked now and then by every wait of a solver job (the start lock, the
// start-up ping, the reply): true once the job has been cancelled. An empty
// check never cancels. A cancelled wait ends with EngineCancelled.
using CancelCheck = std::function<bool()>;
// How often a cancellable wait asks.
inline constexpr std::chrono::milliseconds kCancelCheckInterval{25};

// The synthetic replies given to waiters of a process that went away.
inline constexpr std::string_view kEngineDiedCode = "ENGINE_DIED";
inline constexpr std::string_view kEngineDiedMessage = "el motor terminó inesperadamente";
inline constexpr std::string_view kEngineKilledCode = "ENGINE_KILLED";
inline constexpr std::string_view kEngineKilledMessage = "el motor se detuvo";

// Longest unfinished output line the monitor holds: 64 MiB.
inline constexpr std::size_t kMaxEngineLine = 64u * 1024u * 1024u;

// `vestrano-engine-runtime/vestrano-engine` in the resource folder, or
// EngineFailed(-1) when it cannot be resolved or no file is there.
Result<std::filesystem::path> resolve_engine_path(const EngineHost& host);

// Stops whatever runs, starts a new solver ("repl", working folder = its own
// folder), puts it in the slot and starts its monitor task. The caller holds
// the start lock. Returns the process id.
Result<uint32_t> spawn_engine(const ResidentEngine& engine, const EngineHost& host);

// Makes sure a process is in the slot, starting one (under the start lock)
// when none is. Concurrent callers start one process. A cancel while waiting
// for the start lock, or before the start, gives EngineCancelled.
Result<void> ensure_engine(const ResidentEngine& engine, const EngineHost& host,
                           const CancelCheck& cancelled = {});

// The start lock, or nothing once `cancelled` says so while waiting for it.
std::optional<runtime::AsyncMutex::Guard> lock_start(const ResidentEngine& engine, const CancelCheck& cancelled);

// Clears the ready mark, takes the process out of the slot, kills its tree and
// answers each of its waiters with ENGINE_KILLED. Never fails; does not wait
// for the process to exit.
void stop_engine(const ResidentEngine& engine);

// For the program's shutdown: refuses every later start, then stop_engine.
// A start that races with it either finds the flag and kills its own process,
// or has put its process in the slot, where this stop finds it.
void close_engine(const ResidentEngine& engine);

// Kills `root` and its descendants by a process-table walk: descendants
// first, then 10 ms later what is left and the root. Returns the ids
// signalled. Use only on a process id that is known to be alive and ours; to
// kill a child of ours prefer the overload on its handle.
std::vector<uint32_t> kill_process_tree(uint32_t root);
// The same on a child of ours: does nothing once the child has been reaped,
// so a process id reused by the system is never signalled.
std::vector<uint32_t> kill_process_tree(platform::ChildProcess& root);

// Cuts the solver's output into lines and routes them, until the process
// ends; then clears the ready mark, empties the slot if it still holds this
// process, kills the tree and answers the waiters with ENGINE_DIED. Started by
// spawn_engine; public for tests that feed it events.
void engine_monitor_task(runtime::Receiver<platform::ChildEvent> events,
                         std::shared_ptr<PendingMap> pending,
                         std::shared_ptr<std::atomic<bool>> ready,
                         std::shared_ptr<EngineSlot> slot,
                         std::weak_ptr<platform::ChildProcess> process);

// The error object given in place of a solver reply.
json::Value synthetic_error_reply(std::string_view id, std::string_view code, std::string_view message);

}  // namespace vestrano::resident
