// generate, cancel_generation and generation_status. generate normalises the options, claims the
// one solver-job slot and runs the generation on its task (no blocking job: the
// run takes the project lock itself, in short sections); the job's guard sets
// the slot idle again however the run ends.
#include "app/commands/families.h"
#include "app/commands/solve_options.h"
#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "core/engine_records.h"
#include "core/json/text.h"

namespace vestrano::commands {

namespace {

Reply generate(Call& call) {
  Args args(call);
  SolveOptions opts;
  if (!args.required("opts", opts)) return args.failure();

  const SolveOptions normalized = normalize_solve_options(opts, machine_core_counts());
  const auto deadline = generation::generation_timeout(normalized.time_limit_seconds, normalized.portfolio);
  std::optional<uint64_t> job = generation::claim_job(*call.state.generation);
  if (!job) return Reply::error(state::generation_active_job());
  generation::record_generation_run(*call.state.generation, *job, normalized.portfolio);

  Result<EngineResult> result = [&] {
    generation::GenerationGuard guard(call.state.generation, call.state.engine, *job);
    return generation::run_generation(deadline, call.app, call.state, *job, normalized);
  }();
  if (!result) return Reply::error(state::app_error_from_core(result.error()));
  return Reply::value(result.value().serialize());
}

// The generation that runs, for a page that was loaded after it started (a
// reload): {"running":false}, or its job number, the timetables asked for,
// its start and the batch it stores into (null until it has one).
Reply generation_status(Call& call) {
  const auto running = generation::running_generation(*call.state.generation);
  if (!running) return Reply::value(R"({"running":false})");
  const auto& [job, info] = *running;
  return Reply::value(json::to_text(json::Value::object(
      {{"running", json::Value(true)},
       {"job", json::Value(static_cast<int64_t>(job))},
       {"requested", json::Value(info.requested)},
       {"started_at_ms", json::Value(info.started_at_ms)},
       {"batch_id", info.batch_id ? json::Value(*info.batch_id) : json::Value()}})));
}

Reply cancel_generation(Call& call) {
  generation::cancel_running_job(*call.state.generation, call.state.engine);
  return Reply::null();
}

}  // namespace

void add_generation_commands(std::vector<CommandEntry>& t) {
  t.push_back({"generate", Runs::Async, generate});
  t.push_back({"cancel_generation", Runs::Sync, cancel_generation});
  t.push_back({"generation_status", Runs::Sync, generation_status});
}

}  // namespace vestrano::commands
