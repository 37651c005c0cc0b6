// generate and cancel_generation. generate normalises the options, claims the
// one solver-job slot and runs the generation on its task (no blocking job: the
// run takes the project lock itself, in short sections); the job's guard sets
// the slot idle again however the run ends.
#include "app/commands/families.h"
#include "app/commands/solve_options.h"
#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "core/engine_records.h"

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

  Result<EngineResult> result = [&] {
    generation::GenerationGuard guard(call.state.generation, call.state.engine, *job);
    return generation::run_generation(deadline, call.app, call.state, *job, normalized);
  }();
  if (!result) return Reply::error(state::app_error_from_core(result.error()));
  return Reply::value(result.value().serialize());
}

Reply cancel_generation(Call& call) {
  generation::cancel_running_job(*call.state.generation, call.state.engine);
  return Reply::null();
}

}  // namespace

void add_generation_commands(std::vector<CommandEntry>& t) {
  t.push_back({"generate", Runs::Async, generate});
  t.push_back({"cancel_generation", Runs::Sync, cancel_generation});
}

}  // namespace vestrano::commands
