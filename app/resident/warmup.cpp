// Start-and-ping under the start lock, and the background task around it.
#include "app/resident/warmup.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/resident/protocol.h"
#include "app/runtime/pool.h"

namespace vestrano::resident {

namespace {

// The process in the slot, compared by identity (the shared child cell).
std::shared_ptr<ChildCell> slot_child(const ResidentEngine& engine) {
  std::lock_guard<std::mutex> lock(engine.slot->mutex);
  if (!engine.slot->running) return nullptr;
  return engine.slot->running->child;
}

// The mark alone is not enough: it counts only while the slot also holds a process, so a mark left
// set over an empty slot still leads to a start.
bool ready_with_process(const ResidentEngine& engine) {
  if (!engine.ready->load()) return false;
  std::lock_guard<std::mutex> lock(engine.slot->mutex);
  return engine.slot->running.has_value();
}

}  // namespace

Result<void> ensure_engine_ready(const ResidentEngine& engine, const EngineHost& host,
                                 const CancelCheck& cancelled) {
  if (ready_with_process(engine)) return {};
  auto permit = lock_start(engine, cancelled);
  if (!permit) return unexpected(CoreError::engine_cancelled());
  // Whoever held the start lock before us may have finished the warm-up while we waited; this
  // second look spares a needless ping.
  if (ready_with_process(engine)) return {};
  if (cancelled && cancelled()) return unexpected(CoreError::engine_cancelled());

  bool empty;
  {
    // The slot's mutex is held for the look only; the start lock, still held, keeps other callers
    // of this function from starting a process in between.
    std::lock_guard<std::mutex> lock(engine.slot->mutex);
    empty = !engine.slot->running.has_value();
  }
  if (empty) VESTRANO_TRY(spawn_engine(engine, host));
  if (engine.ready->load()) return {};

  // The process the ping goes to; a pong counts only if it is still there.
  // Kept as a weak reference so that we do not hold its standard input open.
  std::weak_ptr<ChildCell> pinged = slot_child(engine);

  json::Value ping = json::Value::object();
  ping["id"] = json::Value("ping-" + std::to_string(next_request_number()));
  ping["op"] = json::Value("ping");
  // The clock starts after the lock wait and the start, so neither uses up the ping's 120 seconds.
  auto deadline = runtime::Clock::now() + std::chrono::seconds(kPingTimeoutSeconds);
  VESTRANO_ASSIGN(json::Value reply, send_engine_request(engine, std::move(ping), deadline, ignore_progress(), cancelled));

  const json::Value* kind_member = reply.find("kind");
  // A missing or non-string kind becomes empty text and takes the failure path below.
  std::string kind = kind_member && kind_member->is_string() ? std::string(kind_member->as_string()) : std::string();
  if (kind == "pong") {
    auto now = slot_child(engine);
    auto noted = pinged.lock();
    // Both null checks matter: an expired reference and an empty slot would compare equal as two
    // null pointers and set the mark with no process there.
    if (noted && now && noted == now) {
      engine.ready->store(true);
      return {};
    }
    return unexpected(CoreError::engine_failed(-1, "warmup: el motor se detuvo durante el ping"));
  }
  // Any other kind, say "error", stops the solver and ends the message with "got kind=error".
  stop_engine(engine);
  return unexpected(CoreError::engine_failed(-1, "warmup: se esperaba pong, got kind=" + kind));
}

void warmup_engine(const ResidentEngine& engine, const EngineHost& host) {
  auto ready = ensure_engine_ready(engine, host);
  if (ready) {
    host.diagnostic_line("[warmup_engine] motor listo");
  } else {
    host.diagnostic_line("[warmup_engine] cold start en background falló (se reintentará al generar): " +
                         ready.error().diagnostic());
  }
}

void spawn_engine_warmup(const ResidentEngine& engine, std::shared_ptr<const EngineHost> host) {
  // The task may outlive the caller, so it captures the engine by value and shares ownership of
  // the host; references could dangle.
  runtime::spawn_detached([engine, host = std::move(host)] { warmup_engine(engine, *host); });
}

}  // namespace vestrano::resident
