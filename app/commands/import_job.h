// The blocking job shared by the import commands: it holds the generation
// lock (refusing while a job runs), then the project lock, for the whole
// import, so no generation starts and no other database work interleaves.
#pragma once

#include <utility>

#include "app/commands/call.h"
#include "app/commands/jobs.h"
#include "core/records/results.h"

namespace vestrano::commands {

// `op(connection)` gives a Result<ImportSummary>; it runs with both locks held.
template <class Op>
Reply run_import_job(const Call& call, Op op) {
  generation::SharedGeneration generation = call.state.generation;
  state::SharedProject project = call.state.project;
  return run_blocking_job([generation, project, op = std::move(op)]() mutable {
    auto idle = state::lock_generation_idle(*generation, state::generation_active_edit);
    if (!idle) return Reply::error(idle.error());
    auto held = state::lock_project(*project);
    if (!held) return Reply::error(held.error());
    auto summary = op(held->conn());
    if (!summary) return Reply::error(state::app_error_from_core(summary.error()));
    return Reply::value(json::encode_text(summary.value()));
  });
}

}  // namespace vestrano::commands
