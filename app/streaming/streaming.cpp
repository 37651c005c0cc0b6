// Storing streamed solutions: job check, batch (re)creation, the store and
// the portfolio event, in the lock order batch, ids, project.
#include "app/streaming/streaming.h"

#include <utility>

#include "core/engine_records.h"
#include "core/repository/context/capture.h"
#include "core/repository/schedule/portfolio.h"
#include "core/repository/schedule/store_solutions.h"

namespace vestrano::streaming {

namespace {

// Turns each progress value of a running solve into a stored timetable. The handler passes the
// value to the forwarding step, which tests for cancellation and takes the run's two mutexes; the
// store step then parses it, locks the project, finds or makes the batch and saves. The batch id
// and the list of stored ids live in the shared batch, so they carry over from one value to the
// next.
std::optional<json::Value> meta_of(const std::optional<GenerationContext>& context) {
  if (!context || !context->problem.is_object()) return std::nullopt;
  const json::Value* meta = context->problem.find("meta");
  if (!meta) return std::nullopt;
  return *meta;
}

}  // namespace

Result<std::string> ensure_generation_batch(const db::Connection& conn, std::optional<std::string>& batch_id,
                                            const std::string& context_id) {
  // No id yet, or an id that is no longer in the list, both fall through to creating a batch.
  if (batch_id) {
    VESTRANO_ASSIGN(std::vector<BatchSummary> batches, schedule::list_schedule_batches(conn));
    for (const BatchSummary& b : batches) {
      if (b.id == *batch_id) return *batch_id;
    }
  }
  VESTRANO_ASSIGN(std::optional<GenerationContext> context, context::load_generation_context(conn, context_id));
  VESTRANO_ASSIGN(std::string id, schedule::create_batch(conn, std::optional<std::string>("Generación"),
                                                         meta_of(context), std::optional<std::string>(context_id)));
  // Set only after the batch was created, so a failure keeps the old id and the next value tries
  // again.
  batch_id = id;
  return id;
}

Result<void> store_streamed_solution(events::EventSink* events, state::ProjectCell& project,
                                     const json::Value& progress, std::optional<std::string>& batch_id,
                                     std::vector<std::string>& stored_ids, const std::string& context_id) {
  // Parsed before the project lock is taken, so a malformed value fails without touching the
  // database.
  auto solution = EngineSolution::deserialize(progress);
  if (!solution) return unexpected(CoreError(solution.error()));
  // Declared outside the block so that the project lock is already free when the id is appended
  // and the event goes out.
  std::string new_id;
  {
    std::lock_guard<std::mutex> lock(project.mutex);
    if (!project.connection) return unexpected(CoreError::invalid_input("no hay proyecto abierto"));
    const db::Connection& conn = *project.connection;
    VESTRANO_ASSIGN(std::string target, ensure_generation_batch(conn, batch_id, context_id));
    // Two stored ids give "Horario 3"; a failed store appends nothing, so its number is used
    // again.
    const std::string label = "Horario " + std::to_string(stored_ids.size() + 1);
    VESTRANO_ASSIGN(new_id, schedule::store_streamed_solution(conn, target, *solution, label));
  }
  stored_ids.push_back(std::move(new_id));
  if (events) {
    // The front end reads the state again on this event; losing one only
    // delays what it shows, so a failing sink is not the run's failure.
    try {
      events->emit(events::kPortfolioChanged, json::Value(true));
    } catch (...) {
    }
  }
  return {};
}

Result<void> forward_generation_progress(const GenerationProgress& holder, const json::Value& progress) {
  if (generation::generation_cancelled(*holder.generation, holder.job)) {
    return unexpected(CoreError::engine_cancelled());
  }
  std::lock_guard<std::mutex> batch_lock(holder.batch->batch_mutex);
  std::lock_guard<std::mutex> ids_lock(holder.batch->ids_mutex);
  return store_streamed_solution(holder.events.get(), *holder.project, progress, holder.batch->batch_id,
                                 holder.batch->stored_ids, holder.context_id);
}

resident::ProgressHandler generation_progress_handler(GenerationProgress holder) {
  // Copies of the handler share this one holder, whose pointers keep the project, job slot and
  // batch alive.
  auto shared = std::make_shared<const GenerationProgress>(std::move(holder));
  return [shared](const json::Value& progress) { return forward_generation_progress(*shared, progress); };
}

}  // namespace vestrano::streaming
