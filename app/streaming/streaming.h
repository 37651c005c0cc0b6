// Timetables stored while the solver still works: the progress handler a
// generation gives its solve request, which stores each streamed solution as
// a timetable of the run's batch and tells the front end to read the state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/events/event_sink.h"
#include "app/generation/generation_state.h"
#include "app/resident/protocol.h"
#include "app/state/app_state.h"
#include "core/db/sqlite.h"
#include "core/error.h"
#include "core/json/value.h"

namespace vestrano::streaming {

// Shared by one run and its forwarding task. Lock order: batch, then ids,
// then the project cell.
struct StreamedBatch {
  // The batch streamed timetables go into: the run's own, or the one made
  // again after the user deleted it meanwhile.
  std::mutex batch_mutex;
  std::optional<std::string> batch_id;
  // Ids of the timetables stored from streamed solutions, in arrival order.
  std::mutex ids_mutex;
  std::vector<std::string> stored_ids;
};
using SharedStreamedBatch = std::shared_ptr<StreamedBatch>;

// The batch id to store into: `batch_id` when that batch still exists, else a
// new batch "Generación" with the context's problem meta as params, which
// then replaces `batch_id`. The caller holds the batch mutex.
Result<std::string> ensure_generation_batch(const db::Connection& conn, std::optional<std::string>& batch_id,
                                            const std::string& context_id);

// Stores one progress value as the timetable "Horario <n>" (n = stored so far
// + 1), appends its id to `stored_ids` and emits the portfolio event. The
// caller holds the batch and ids mutexes; the project cell is locked here.
Result<void> store_streamed_solution(events::EventSink* events, state::ProjectCell& project,
                                     const json::Value& progress, std::optional<std::string>& batch_id,
                                     std::vector<std::string>& stored_ids, const std::string& context_id);

// What the progress handler of one generation holds.
struct GenerationProgress {
  std::shared_ptr<events::EventSink> events;
  state::SharedProject project;
  generation::SharedGeneration generation;
  SharedStreamedBatch batch;
  std::string context_id;
  uint64_t job = 0;
};

// One progress value: fails with EngineCancelled once the job is released,
// replaced or cancelled; otherwise stores it.
Result<void> forward_generation_progress(const GenerationProgress& holder, const json::Value& progress);

// The handler given to the solve request.
resident::ProgressHandler generation_progress_handler(GenerationProgress holder);

}  // namespace vestrano::streaming
