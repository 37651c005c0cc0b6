// The solver warm-up: start the solver and ping it once, so that the first
// generation or repair finds it ready. The ready mark records that the
// process now in the slot has answered a ping.
#pragma once

#include <memory>

#include "app/resident/engine.h"
#include "core/error.h"

namespace vestrano::resident {

// Seconds a warm-up ping may take before the solver is given up.
inline constexpr int kPingTimeoutSeconds = 120;

// Returns at once when the mark is set and a process is in the slot;
// otherwise, holding the start lock, starts a process if none runs and pings
// it ({"id":"ping-N","op":"ping"}). Sets the mark on a pong from the process
// still in the slot. Called by generations and repairs before their deadline
// starts, and by the warm-up task.
//
// `cancelled` is the job's cancel check: a cancel ends the wait for the start
// lock (held by another warm-up, say) and the ping itself, with
// EngineCancelled; a solver pinged for the job is then stopped.
Result<void> ensure_engine_ready(const ResidentEngine& engine, const EngineHost& host,
                                 const CancelCheck& cancelled = {});

// The body of the background warm-up: ensure_engine_ready, then one line on
// the host's diagnostic output ("[warmup_engine] motor listo", or the
// failure in its diagnostic form). Never fails.
void warmup_engine(const ResidentEngine& engine, const EngineHost& host);

// Starts warmup_engine as a detached task with copies of the engine's cells
// and the host, and returns at once. Called at start-up and after a project
// is opened or created.
void spawn_engine_warmup(const ResidentEngine& engine, std::shared_ptr<const EngineHost> host);

}  // namespace vestrano::resident
