// The generation run, step by step. It waits only for the solver start-up
// and for the solve reply, and holds no lock across either; the final store
// holds the generation lock so a cancel lands either before it or after it.
#include "app/generation/generation_run.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/generation/generation_state.h"
#include "app/resident/engine.h"
#include "app/resident/protocol.h"
#include "app/resident/warmup.h"
#include "app/streaming/streaming.h"
#include "core/repository/context/capture.h"
#include "core/repository/schedule/portfolio.h"
#include "core/repository/schedule/store_solutions.h"

namespace vestrano::generation {

namespace {

const resident::EngineHost& host_of(const state::AppHandle& app) {
  static const resident::InstalledHost installed;
  return app.host ? *app.host : installed;
}

struct PreparedRun {
  json::Value problem;
  std::string context_id;
  std::string batch_id;
  std::vector<std::string> lock_warnings;
};

// Steps under the project lock: drop unreferenced contexts, build the
// problem and capture its context, create the batch.
Result<PreparedRun> prepare_run(state::ProjectCell& project, const SolveOptions& options) {
  std::lock_guard<std::mutex> lock(project.mutex);
  if (!project.connection) return unexpected(no_project_error());
  const db::Connection& conn = *project.connection;
  (void)context::collect_garbage_contexts(conn);  // a leftover context harms nothing
  VESTRANO_ASSIGN(context::PreparedGeneration prepared, context::prepare_generation(conn, options));
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, context::load_generation_context(conn, prepared.context_id));
  VESTRANO_ASSIGN(std::string batch_id, schedule::create_batch(conn, std::optional<std::string>("Generación"),
                                                               problem_meta_of(ctx),
                                                               std::optional<std::string>(prepared.context_id)));
  return PreparedRun{std::move(prepared.problem), std::move(prepared.context_id), std::move(batch_id),
                     std::move(prepared.lock_warnings)};
}

bool cancel_or_released(GenerationCell& cell, uint64_t job) {
  std::lock_guard<std::mutex> lock(cell.mutex);
  return !cell.state.current || cell.state.current->job != job || cell.state.current->cancel_requested;
}

// The final store, with the generation lock held by the caller: store the
// result when nothing streamed, else make the streamed timetable the result
// points at active.
Result<void> final_store(state::ProjectCell& project, streaming::StreamedBatch& streamed,
                         const std::vector<std::string>& stored, const std::string& context_id,
                         const EngineResult& result) {
  std::lock_guard<std::mutex> project_lock(project.mutex);
  if (!project.connection) return unexpected(no_project_error());
  const db::Connection& conn = *project.connection;
  if (stored.empty()) {
    std::lock_guard<std::mutex> batch_lock(streamed.batch_mutex);
    VESTRANO_ASSIGN(std::string batch_id, streaming::ensure_generation_batch(conn, streamed.batch_id, context_id));
    return schedule::store_engine_result(conn, batch_id, result);
  }
  uint64_t index = 0;
  if (result.solutions && !result.solutions->empty() && result.solutions->front().index) {
    index = *result.solutions->front().index;
  }
  if (index >= stored.size()) return {};
  const std::string& chosen = stored[static_cast<std::size_t>(index)];
  VESTRANO_ASSIGN(std::vector<ScheduleSummary> schedules, schedule::list_schedules(conn));
  for (const ScheduleSummary& s : schedules) {
    if (s.id == chosen) return schedule::set_active_schedule(conn, chosen);
  }
  return {};
}

}  // namespace

std::optional<json::Value> problem_meta_of(const std::optional<GenerationContext>& context) {
  if (!context || !context->problem.is_object()) return std::nullopt;
  const json::Value* meta = context->problem.find("meta");
  if (!meta) return std::nullopt;
  return *meta;
}

CoreError no_project_error() { return CoreError::invalid_input("no hay proyecto abierto"); }

CoreError engine_result_parse_error(const JsonError& error) {
  return CoreError::engine_failed(-1, "no se pudo parsear el result del REPL: " + error.message);
}

void GenerationBatchGuard::delete_batch_if_empty() {
  if (!project_) return;
  std::lock_guard<std::mutex> lock(project_->mutex);
  if (!project_->connection) return;
  (void)project_->connection->execute(
      "DELETE FROM schedule_batch WHERE id=?1\n"
      "AND NOT EXISTS (SELECT 1 FROM schedule WHERE schedule.batch_id=?1)",
      {batch_id_});
}

Result<EngineResult> run_generation(std::chrono::nanoseconds deadline, const state::AppHandle& app,
                                    const state::AppState& state, uint64_t job, const SolveOptions& options) {
  GenerationCell& gen = *state.generation;
  const resident::ResidentEngine& engine = state.engine;
  const resident::EngineHost& host = host_of(app);

  if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());

  VESTRANO_ASSIGN(PreparedRun prepared, prepare_run(*state.project, options));
  GenerationBatchGuard batch_guard(prepared.batch_id, state.project);
  record_generation_batch(gen, job, prepared.batch_id);

  if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());

  // Every wait on the solver from here on ends as soon as the job is cancelled.
  const resident::CancelCheck cancelled = [&gen, job] { return generation_cancelled(gen, job); };

  if (auto ready = resident::ensure_engine_ready(engine, host, cancelled); !ready) {
    // A cancel during start-up kills the solver, so the start-up fails with
    // ENGINE_KILLED; what the user did was cancel, and that is what we say.
    if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());
    return unexpected(std::move(ready).error());
  }

  const resident::Deadline deadline_at = resident::Deadline::clock::now() +
                                         std::chrono::duration_cast<resident::Deadline::duration>(deadline);

  if (std::shared_ptr<platform::ChildProcess> process = engine.running_process()) {
    if (!record_solver_pid(gen, job, SolverTarget{process->pid(), process})) {
      resident::stop_engine(engine);
      return unexpected(CoreError::engine_cancelled());
    }
  }

  auto streamed = std::make_shared<streaming::StreamedBatch>();
  streamed->batch_id = prepared.batch_id;
  const std::string request_id = "gen-" + std::to_string(job);
  json::Value request = json::Value::object(
      {{"id", json::Value(request_id)}, {"op", json::Value("solve")}, {"problem", prepared.problem}});

  resident::ProgressHandler on_progress = streaming::generation_progress_handler(streaming::GenerationProgress{
      app.events, state.project, state.generation, streamed, prepared.context_id, job});

  Result<json::Value> outcome =
      resident::engine_request(engine, host, std::move(request), deadline_at, std::move(on_progress), cancelled);

  if (!outcome) {
    const CoreError& error = outcome.error();
    if (error.is(CoreError::Kind::EngineCancelled)) {
      resident::stop_engine(engine);
      return unexpected(CoreError::engine_cancelled());
    }
    if (error.is(CoreError::Kind::EngineTimeout)) {
      if (cancel_or_released(gen, job)) return unexpected(CoreError::engine_cancelled());
      return unexpected(CoreError::engine_timeout());
    }
    if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());
    return unexpected(error);
  }
  if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());
  VESTRANO_ASSIGN(json::Value decoded, resident::decode_engine_reply(std::move(outcome).value()));
  auto parsed = EngineResult::deserialize(std::move(decoded));
  if (!parsed) return unexpected(engine_result_parse_error(parsed.error()));
  EngineResult result = std::move(parsed).value();
  // The locks left out of the request are named first, among the solver's
  // own warnings, so the page shows them wherever it shows the run's result.
  result.warnings.insert(result.warnings.begin(), prepared.lock_warnings.begin(), prepared.lock_warnings.end());

  std::vector<std::string> stored;
  {
    std::lock_guard<std::mutex> lock(streamed->ids_mutex);
    stored = streamed->stored_ids;
  }
  {
    std::lock_guard<std::mutex> gen_lock(gen.mutex);
    const auto& current = gen.state.current;
    if (!current || current->job != job || current->cancel_requested) {
      return unexpected(CoreError::engine_cancelled());
    }
    VESTRANO_TRY(final_store(*state.project, *streamed, stored, prepared.context_id, result));
  }
  return result;
}

}  // namespace vestrano::generation
