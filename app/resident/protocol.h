// The solver line protocol: one compact JSON object per line each way.
// Requests are registered as waiters before their line is written; the
// monitor routes each output line to its waiter by id; progress values reach
// the caller's handler, in order, before the final reply is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/resident/engine.h"
#include "app/runtime/channel.h"
#include "core/error.h"
#include "core/json/value.h"

namespace vestrano::resident {

using Deadline = runtime::Deadline;

// Called on the request's forwarding task with each progress value (the
// "solution" member of a progress line, as received). The first error ends
// the forwarding; later progress of that request is dropped.
using ProgressHandler = std::function<Result<void>(const json::Value& solution)>;

// A handler that drops every value (the ping and the repair use it).
ProgressHandler ignore_progress();

// The process-wide request counter: 1 on first use, then 2, 3, ...
uint64_t next_request_number();

// Starts the solver if needed (ensure_engine), then send_engine_request.
Result<json::Value> engine_request(const ResidentEngine& engine, const EngineHost& host,
                                   json::Value request, Deadline deadline,
                                   ProgressHandler on_progress, const CancelCheck& cancelled = {});

// Registers the request with the process in the slot, writes its line and
// waits for the final reply until `deadline`. Returns the reply object as
// received (undecoded). A request without "id" gets "r-" + counter.
// Errors: InvalidInput "request no es objeto"; EngineFailed(-1) "motor
// residente no disponible", "write stdin: ...", "canal del motor cerrado sin
// resultado"; EngineTimeout when the deadline passes, in which case the whole
// process is stopped and every other waiter gets ENGINE_KILLED; or the
// progress handler's error once the final reply has come. A cancel seen
// while waiting ends the wait like the deadline does (waiter removed, process
// stopped), with EngineCancelled.
Result<json::Value> send_engine_request(const ResidentEngine& engine, json::Value request,
                                        Deadline deadline, ProgressHandler on_progress,
                                        const CancelCheck& cancelled = {});

// Writes one whole line under the child's stdin lock.
Expected<void, std::string> write_engine_line(std::string_view line, ChildCell& child);

// Progress values of one request waiting for its handler, past which the
// solver is taken to flood us: by number, and by the bytes of their lines.
inline constexpr std::size_t kMaxQueuedProgress = 1024;
inline constexpr std::size_t kMaxQueuedProgressBytes = 128u * 1024u * 1024u;

// Routes one output line (raw bytes with its line feed) to the waiters of
// `pending`: final kinds ("pong", "error", "result") complete their waiter,
// "progress" passes its "solution" on. Anything malformed is ignored.
// Returns false when the line would push a request's queue of progress
// values past its bound: the solver floods us and must be stopped.
bool route_engine_line(PendingMap& pending, std::string_view line);

// A final reply as a value or an error: pong gives {"status":"PONG"}, error
// gives InvalidInput (code "INVALID_INPUT") or EngineFailed(-1, message),
// result gives the object without "id" and "kind".
Result<json::Value> decode_engine_reply(json::Value reply);

}  // namespace vestrano::resident
