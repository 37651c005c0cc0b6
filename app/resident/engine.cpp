// Starting, watching and stopping the resident solver process.
#include "app/resident/engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/platform/process_table.h"
#include "app/platform/system_info.h"
#include "app/resident/protocol.h"
#include "app/runtime/pool.h"

namespace vestrano::resident {

namespace fs = std::filesystem;

void EngineHost::diagnostic_line(std::string_view line) const {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Expected<fs::path, std::string> InstalledHost::resolve_resource(const fs::path& relative) const {
  auto folder = platform::resource_folder();
  if (!folder) return unexpected(std::move(folder).error());
  return *folder / relative;
}

ResidentEngine::ResidentEngine()
    : slot(std::make_shared<EngineSlot>()),
      ready(std::make_shared<std::atomic<bool>>(false)),
      start_lock(std::make_shared<runtime::AsyncMutex>()),
      closing(std::make_shared<std::atomic<bool>>(false)) {}

std::optional<uint32_t> ResidentEngine::running_pid() const {
  std::lock_guard<std::mutex> lock(slot->mutex);
  if (!slot->running) return std::nullopt;
  return slot->running->pid;
}

std::shared_ptr<platform::ChildProcess> ResidentEngine::running_process() const {
  std::lock_guard<std::mutex> lock(slot->mutex);
  if (!slot->running) return nullptr;
  return slot->running->child->process;
}

json::Value synthetic_error_reply(std::string_view id, std::string_view code, std::string_view message) {
  json::Value reply = json::Value::object();
  reply["id"] = json::Value(id);
  reply["kind"] = json::Value("error");
  reply["code"] = json::Value(code);
  reply["message"] = json::Value(message);
  return reply;
}

namespace {

// Answers and removes every waiter of a process that went away. Dropping each
// entry drops its progress sender, which closes that request's channel.
// `drop_progress`: progress values not yet handled are dropped too (those of
// a solver that flooded us are not to be trusted, nor waited for).
void answer_all(PendingMap& pending, std::string_view code, std::string_view message, bool drop_progress = false) {
  std::map<std::string, PendingRequest, std::less<>> taken;
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    taken.swap(pending.entries);
    for (auto& [id, request] : taken) {
      if (drop_progress) request.progress.drop_queued();
      request.reply.send(synthetic_error_reply(id, code, message));
    }
  }
}

bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
  });
}

}  // namespace

Result<fs::path> resolve_engine_path(const EngineHost& host) {
  auto resolved = host.resolve_resource(fs::path("vestrano-engine-runtime") / "vestrano-engine");
  if (!resolved) {
    return unexpected(CoreError::engine_failed(-1, "ruta resource del motor: " + resolved.error()));
  }
  std::error_code ec;
  if (!fs::exists(*resolved, ec)) {
    return unexpected(CoreError::engine_failed(
        -1, "no se encontró el motor (probó " + resolved->string() + ")."));
  }
  return *resolved;
}

Result<uint32_t> spawn_engine(const ResidentEngine& engine, const EngineHost& host) {
  stop_engine(engine);
  if (engine.closing->load()) return unexpected(CoreError::engine_failed(-1, "el programa se está cerrando"));
  VESTRANO_ASSIGN(fs::path path, resolve_engine_path(host));

  auto spawned = platform::spawn_child(path, {"repl"}, path.parent_path());
  if (!spawned) {
    return unexpected(CoreError::engine_failed(
        -1, "spawn motor `" + path.string() + "`: " + spawned.error()));
  }
  auto process = spawned->process;
  const uint32_t pid = process->pid();

  RunningEngine running;
  running.child = std::make_shared<ChildCell>();
  running.child->process = process;
  running.pending = std::make_shared<PendingMap>();
  running.pid = pid;
  auto pending = running.pending;
  bool refused = false;
  {
    // Checked under the slot lock that close_engine's stop also takes: the
    // process is either refused here or found there.
    std::lock_guard<std::mutex> lock(engine.slot->mutex);
    refused = engine.closing->load();
    if (!refused) engine.slot->running = std::move(running);
  }
  if (refused) {
    kill_process_tree(*process);
    process->kill();
    return unexpected(CoreError::engine_failed(-1, "el programa se está cerrando"));
  }

  runtime::spawn_detached([events = std::move(spawned->events), pending, ready = engine.ready,
                           slot = engine.slot, weak = std::weak_ptr<platform::ChildProcess>(process)]() mutable {
    engine_monitor_task(std::move(events), std::move(pending), std::move(ready), std::move(slot),
                        std::move(weak));
  });
  return pid;
}

std::optional<runtime::AsyncMutex::Guard> lock_start(const ResidentEngine& engine, const CancelCheck& cancelled) {
  if (!cancelled) return engine.start_lock->lock();
  return engine.start_lock->lock_unless(cancelled, kCancelCheckInterval);
}

Result<void> ensure_engine(const ResidentEngine& engine, const EngineHost& host, const CancelCheck& cancelled) {
  {
    std::lock_guard<std::mutex> lock(engine.slot->mutex);
    if (engine.slot->running) return {};
  }
  auto permit = lock_start(engine, cancelled);
  if (!permit) return unexpected(CoreError::engine_cancelled());
  {
    std::lock_guard<std::mutex> lock(engine.slot->mutex);
    if (engine.slot->running) return {};
  }
  // No solver for a job that is already cancelled.
  if (cancelled && cancelled()) return unexpected(CoreError::engine_cancelled());
  VESTRANO_TRY(spawn_engine(engine, host));
  return {};
}

void stop_engine(const ResidentEngine& engine) {
  engine.ready->store(false);
  std::optional<RunningEngine> taken;
  {
    std::lock_guard<std::mutex> lock(engine.slot->mutex);
    taken.swap(engine.slot->running);
  }
  if (!taken) return;

  auto process = taken->child->process;
  kill_process_tree(*process);
  // A request line being written holds a share of the child cell: then only
  // the tree kill above ends the process, as the writer still uses the handle.
  const bool last_holder = taken->child.use_count() == 1;
  taken->child.reset();
  if (last_holder) process->kill();
  process.reset();

  answer_all(*taken->pending, kEngineKilledCode, kEngineKilledMessage);
}

void close_engine(const ResidentEngine& engine) {
  engine.closing->store(true);
  stop_engine(engine);
}

std::vector<uint32_t> kill_process_tree(uint32_t root) {
  return platform::kill_tree_with(root, platform::kill_pid);
}

std::vector<uint32_t> kill_process_tree(platform::ChildProcess& root) { return root.kill_tree(); }

void engine_monitor_task(runtime::Receiver<platform::ChildEvent> events,
                         std::shared_ptr<PendingMap> pending,
                         std::shared_ptr<std::atomic<bool>> ready,
                         std::shared_ptr<EngineSlot> slot,
                         std::weak_ptr<platform::ChildProcess> process) {
  std::string buffer;
  bool flooded = false;
  while (auto event = events.recv()) {
    using Kind = platform::ChildEvent::Kind;
    if (event->kind == Kind::Stderr) continue;
    if (event->kind != Kind::Stdout) break;  // error or termination
    if (buffer.size() + event->bytes.size() > kMaxEngineLine) break;
    // Only the new bytes can hold a line feed: the held ones had none.
    std::size_t scan = buffer.size();
    buffer += event->bytes;
    std::size_t start = 0;
    for (;;) {
      std::size_t lf = buffer.find('\n', std::max(start, scan));
      if (lf == std::string::npos) break;
      std::string_view line(buffer.data() + start, lf + 1 - start);
      if (!is_blank_line(line) && !route_engine_line(*pending, line)) {
        flooded = true;
        break;
      }
      start = lf + 1;
    }
    if (flooded) break;  // a solver that floods a request is treated as dead
    buffer.erase(0, start);
  }
  // The end: an unterminated last line is never routed.
  buffer.clear();
  events.close();

  ready->store(false);
  std::optional<RunningEngine> taken;
  {
    // The slot is ours only while it holds this very process. Identity, not
    // the pid: a later process may have been given the same id.
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (slot->running) {
      const auto& current = slot->running->child->process;
      if (!current.owner_before(process) && !process.owner_before(current)) {
        taken.swap(slot->running);
      }
    }
  }
  if (!taken) return;
  kill_process_tree(*taken->child->process);
  taken->child.reset();
  answer_all(*taken->pending, kEngineDiedCode, kEngineDiedMessage, flooded);
}

}  // namespace vestrano::resident
