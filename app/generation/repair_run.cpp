// The repair run. A search holds the solver-job slot from its claim until its
// preview or apply is written, but the project lock only while it prepares
// the job and while it writes; cancels end it as they end a generation.
#include "app/generation/repair_run.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/commands/jobs.h"
#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "app/resident/engine.h"
#include "app/resident/protocol.h"
#include "app/resident/warmup.h"
#include "core/engine_records.h"
#include "core/repository/repair/repair.h"

namespace vestrano::generation {

namespace {

using state::AppError;
using Answer = Expected<RelocateResult, AppError>;

const resident::EngineHost& host_of(const state::AppHandle& app) {
  static const resident::InstalledHost installed;
  return app.host ? *app.host : installed;
}

AppError from_core(const CoreError& e) { return state::app_error_from_core(e); }

// The apply of placements previewed earlier: the project lock only.
Answer commit_preview(const state::AppState& state, const RepairRequest& request) {
  if (!request.source_schedule_id) {
    return unexpected(from_core(CoreError::invalid_input("falta el horario origen de la previsualización")));
  }
  state::SharedProject project = state.project;
  std::vector<RepairSessionPlacement> placements = *request.sessions;
  std::string source = *request.source_schedule_id;
  std::vector<std::string> soft = request.soft_warnings.value_or(std::vector<std::string>{});
  return commands::run_blocking_value<RelocateResult>([project, placements, source, soft]() -> Answer {
    auto lock = state::lock_project(*project);
    if (!lock) return unexpected(lock.error());
    return state::mapped(repair::commit_repair(lock->conn(), placements, source, soft, std::nullopt));
  });
}

Result<repair::RepairJob> prepare_job(state::ProjectCell& project, const RepairRequest& request, int64_t max_changes) {
  std::lock_guard<std::mutex> lock(project.mutex);
  if (!project.connection) return unexpected(no_project_error());
  return repair::prepare_repair_job(*project.connection, request.session_id, request.day_id, request.period_id,
                                    max_changes);
}

// The solver exchange of a search: the answer read as an EngineResult.
Result<EngineResult> ask_solver(const state::AppHandle& app, const state::AppState& state, uint64_t job,
                                const RepairRequest& request, json::Value problem, json::Value repair_object,
                                std::chrono::nanoseconds deadline) {
  GenerationCell& gen = *state.generation;
  const resident::ResidentEngine& engine = state.engine;
  const resident::EngineHost& host = host_of(app);

  // Every wait on the solver ends as soon as the job is cancelled, start-up
  // and warm-up ping included.
  const resident::CancelCheck cancelled = [&gen, job] { return generation_cancelled(gen, job); };

  if (auto ready = resident::ensure_engine_ready(engine, host, cancelled); !ready) {
    // A cancel during start-up stops the solver under the ping; what the
    // user did was cancel, and that is what we report.
    if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());
    return unexpected(std::move(ready).error());
  }
  const resident::Deadline deadline_at =
      resident::Deadline::clock::now() + std::chrono::duration_cast<resident::Deadline::duration>(deadline);

  if (std::shared_ptr<platform::ChildProcess> process = engine.running_process()) {
    if (!record_solver_pid(gen, job, SolverTarget{process->pid(), process})) {
      resident::stop_engine(engine);
      return unexpected(CoreError::engine_cancelled());
    }
  }

  json::Value line = json::Value::object({{"id", json::Value("repair-" + request.session_id + "-" + std::to_string(job))},
                                          {"op", json::Value("repair")},
                                          {"problem", std::move(problem)},
                                          {"repair", std::move(repair_object)}});
  Result<json::Value> outcome =
      resident::engine_request(engine, host, std::move(line), deadline_at, resident::ignore_progress(), cancelled);
  if (!outcome) {
    const CoreError& error = outcome.error();
    // A cancel that lands while the request is pending can show up as any
    // of the exchange's failures; the user asked to cancel.
    if (generation_cancelled(gen, job)) {
      if (error.is(CoreError::Kind::EngineCancelled)) resident::stop_engine(engine);
      return unexpected(CoreError::engine_cancelled());
    }
    return unexpected(error);
  }
  if (generation_cancelled(gen, job)) return unexpected(CoreError::engine_cancelled());
  VESTRANO_ASSIGN(json::Value decoded, resident::decode_engine_reply(std::move(outcome).value()));
  auto parsed = EngineResult::deserialize(std::move(decoded));
  if (!parsed) return unexpected(CoreError::engine_failed(-1, "repair: " + parsed.error().message));
  return std::move(parsed).value();
}

}  // namespace

int64_t settle_max_changes(std::optional<int64_t> max_changes) {
  if (!max_changes) return 6;
  return std::clamp<int64_t>(*max_changes, 0, 30);
}

Answer run_repair(const state::AppHandle& app, const state::AppState& state, const RepairRequest& request,
                  std::chrono::nanoseconds deadline) {
  const int64_t max_changes = settle_max_changes(request.max_changes);
  if (request.commit && request.sessions) return commit_preview(state, request);

  std::optional<uint64_t> job = claim_job(*state.generation);
  if (!job) return unexpected(state::generation_active_job());
  // Released on every way out, after the preview or apply below is written.
  GenerationGuard guard(state.generation, state.engine, *job);

  Result<repair::RepairJob> prepared = prepare_job(*state.project, request, max_changes);
  if (!prepared) return unexpected(from_core(prepared.error()));

  const repair::DraggedMove dragged = repair::dragged_move(*prepared);
  Result<EngineResult> answer = ask_solver(app, state, *job, request, std::move(prepared->problem),
                                           std::move(prepared->repair), deadline);
  if (!answer) return unexpected(from_core(answer.error()));

  state::SharedProject project = state.project;
  const std::string source = prepared->source_schedule_id;
  const bool commit = request.commit;
  EngineResult result = std::move(answer).value();
  repair::refuse_unless_dragged_moves(dragged, result);
  return commands::run_blocking_value<RelocateResult>([project, source, commit, result]() -> Answer {
    auto lock = state::lock_project(*project);
    if (!lock) return unexpected(lock.error());
    if (commit) return state::mapped(repair::repair_and_apply(lock->conn(), source, result));
    return state::mapped(repair::preview_repair(lock->conn(), source, result));
  });
}

}  // namespace vestrano::generation
