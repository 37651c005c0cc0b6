// Request registration, writing, waiting with a deadline, progress
// forwarding, output routing and reply decoding.
#include "app/resident/protocol.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "app/runtime/pool.h"
#include "core/json/text.h"

namespace vestrano::resident {

namespace {

std::atomic<uint64_t> g_request_counter{0};

// Removes the waiter `id` from the process now in the slot.
void remove_waiter(const ResidentEngine& engine, const std::string& id) {
  // Slot lock first, then the map's, the same order as in registration; reversing it in one place
  // could deadlock.
  std::lock_guard<std::mutex> slot_lock(engine.slot->mutex);
  if (!engine.slot->running) return;
  auto& pending = *engine.slot->running->pending;
  std::lock_guard<std::mutex> lock(pending.mutex);
  pending.entries.erase(id);
}

std::string member_string(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

}  // namespace

ProgressHandler ignore_progress() {
  return [](const json::Value&) -> Result<void> { return {}; };
}

// fetch_add returns the old value, so numbering starts at 1 and generated ids at r-1.
uint64_t next_request_number() { return g_request_counter.fetch_add(1) + 1; }

Result<json::Value> engine_request(const ResidentEngine& engine, const EngineHost& host,
                                   json::Value request, Deadline deadline,
                                   ProgressHandler on_progress, const CancelCheck& cancelled) {
  VESTRANO_TRY(ensure_engine(engine, host, cancelled));
  return send_engine_request(engine, std::move(request), deadline, std::move(on_progress), cancelled);
}

Expected<void, std::string> write_engine_line(std::string_view line, ChildCell& child) {
  std::lock_guard<std::mutex> lock(child.stdin_lock);
  return child.process->write_stdin(line);
}

Result<json::Value> send_engine_request(const ResidentEngine& engine, json::Value request,
                                        Deadline deadline, ProgressHandler on_progress,
                                        const CancelCheck& cancelled) {
  // 1-2. The id, given to the request when it has none.
  std::string id;
  const json::Value* id_member = request.find("id");
  if (id_member && id_member->is_string()) {
    id = id_member->as_string();
  } else {
    id = "r-" + std::to_string(next_request_number());
  }
  if (!id_member) {
    if (!request.is_object()) return unexpected(CoreError::invalid_input("request no es objeto"));
    request["id"] = json::Value(id);
  }

  // 3-4. Channels and the line (compact, keys ascending).
  auto [progress_tx, progress_rx] = runtime::channel<json::Value>();
  auto [reply_tx, reply_rx] = runtime::oneshot<json::Value>();
  std::string line = json::to_text(request);
  line += '\n';

  // 5. Register before the line can reach the solver.
  std::shared_ptr<ChildCell> child;
  {
    // Both locks are held from the slot check to the insert. stop_engine and the monitor empty the
    // slot under the same lock before they answer the waiters, so a request either finds no
    // process or is in the map they answer.
    std::lock_guard<std::mutex> slot_lock(engine.slot->mutex);
    if (!engine.slot->running) {
      return unexpected(CoreError::engine_failed(-1, "motor residente no disponible"));
    }
    auto& pending = *engine.slot->running->pending;
    std::lock_guard<std::mutex> lock(pending.mutex);
    // An id must be unique among waiting requests: a repeated one replaces the earlier entry and
    // drops its senders.
    pending.entries.insert_or_assign(id, PendingRequest{std::move(progress_tx), std::move(reply_tx)});
    child = engine.slot->running->child;
  }

  // 6. Write the line; our share of the child cell goes when the write ends.
  auto written = write_engine_line(line, *child);
  // stop_engine skips its direct kill while another share of the cell exists, so ours must not
  // last into the wait for the reply.
  child.reset();
  if (!written) {
    remove_waiter(engine, id);
    return unexpected(CoreError::engine_failed(-1, "write stdin: " + written.error()));
  }

  // 7. Forward progress in order until the channel closes or the handler fails.
  auto aborted = std::make_shared<std::atomic<bool>>(false);
  auto forwarding = runtime::spawn([rx = progress_rx, handler = std::move(on_progress), aborted]() -> Result<void> {
    while (auto value = rx.recv()) {
      // Closing the channel cannot recall a value already received; the flag keeps it from the
      // handler.
      if (aborted->load()) break;
      auto handled = handler(*value);
      if (!handled) {
        rx.close();
        return handled;
      }
    }
    return {};
  });
  auto abort_forwarding = [&] {
    aborted->store(true);
    progress_rx.close();
  };

  // 8. The reply, or the deadline; a cancellable wait asks between slices.
  json::Value reply;
  runtime::RecvStatus status;
  for (;;) {
    Deadline until = deadline;
    // With a check and a deadline 60 ms away, the slices end at about 25, 50 and 60 ms. Without a
    // check the first slice is the whole wait, so the test below leaves the loop before an empty
    // check could be called.
    if (cancelled) until = std::min(deadline, runtime::Clock::now() + kCancelCheckInterval);
    status = reply_rx.recv_until(until, reply);
    if (status != runtime::RecvStatus::Timeout || until >= deadline) break;
    if (cancelled()) {
      // Our waiter goes first, so the stop does not answer it too. The stop ends the process for
      // everyone: other requests waiting on it get ENGINE_KILLED.
      remove_waiter(engine, id);
      stop_engine(engine);
      abort_forwarding();
      return unexpected(CoreError::engine_cancelled());
    }
  }
  switch (status) {
    case runtime::RecvStatus::Value: {
      // The reply is returned only after the forwarding task has finished, and this join has no
      // deadline. A handler's error takes the place of the reply.
      auto forwarded = forwarding.join();
      if (forwarded && !*forwarded) return unexpected(std::move(*forwarded).error());
      return reply;
    }
    case runtime::RecvStatus::Timeout:
      remove_waiter(engine, id);
      stop_engine(engine);
      abort_forwarding();
      return unexpected(CoreError::engine_timeout());
    case runtime::RecvStatus::Closed:
      break;
  }
  stop_engine(engine);
  abort_forwarding();
  return unexpected(CoreError::engine_failed(-1, "canal del motor cerrado sin resultado"));
}

// False only when a request's progress queue is full, which makes the monitor kill the process.
// Lines that are not JSON, have no string id, or name an unknown id or kind are ignored and give
// true.
bool route_engine_line(PendingMap& pending, std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return true;
  json::Value message = std::move(parsed).value();
  const json::Value* id_member = message.find("id");
  if (!id_member || !id_member->is_string()) return true;
  const std::string id(id_member->as_string());
  const std::string kind = member_string(message, "kind");

  std::lock_guard<std::mutex> lock(pending.mutex);
  if (kind == "pong" || kind == "error" || kind == "result") {
    auto it = pending.entries.find(id);
    if (it == pending.entries.end()) return true;
    PendingRequest request = std::move(it->second);
    pending.entries.erase(it);
    request.reply.send(std::move(message));
    // Dropping the sender closes the progress channel, which ends the forwarding loop that the
    // waiter joins after its reply.
    request.progress.reset();
  } else if (kind == "progress") {
    auto it = pending.entries.find(id);
    if (it == pending.entries.end()) return true;
    const json::Value* solution = message.find("solution");
    if (!solution) return true;
    const runtime::Sender<json::Value>& progress = it->second.progress;
    // The count is tested without this value, the weight with it, so a line longer than the byte
    // limit is refused even on an empty queue.
    if (progress.queued() >= kMaxQueuedProgress ||
        progress.queued_weight() + line.size() > kMaxQueuedProgressBytes) {
      return false;
    }
    progress.send(*solution, line.size());
  }
  return true;
}

Result<json::Value> decode_engine_reply(json::Value reply) {
  const std::string kind = member_string(reply, "kind");
  if (kind == "pong") return json::Value::object({{"status", json::Value("PONG")}});
  if (kind == "error") {
    const json::Value* code = reply.find("code");
    const json::Value* message = reply.find("message");
    std::string code_text = code && code->is_string() ? std::string(code->as_string()) : "ERROR";
    std::string text = message && message->is_string() ? std::string(message->as_string()) : "error del motor";
    // Only this code keeps its own error type; others, ENGINE_DIED and ENGINE_KILLED among them,
    // become an engine failure that carries just the message.
    if (code_text == "INVALID_INPUT") return unexpected(CoreError::invalid_input(std::move(text)));
    return unexpected(CoreError::engine_failed(-1, std::move(text)));
  }
  if (kind == "result") {
    // Erasing through the reference changes `reply` itself: {"id":"r-1","kind":"result","x":1} is
    // returned as {"x":1}.
    auto& members = reply.as_object();
    members.erase("id");
    members.erase("kind");
    return reply;
  }
  return unexpected(CoreError::engine_failed(-1, "respuesta REPL inesperada: kind=" + kind));
}

}  // namespace vestrano::resident
