// relocate_session and repair_relocate: moving one placed session by hand,
// and asking the solver for a short reorganisation that makes a move
// possible. The database work of each runs as one blocking job under the
// project lock; a repair search also takes the solver-job slot.
#include <optional>
#include <string>

#include "app/commands/families.h"
#include "app/commands/jobs.h"
#include "app/generation/repair_run.h"
#include "core/records/results.h"
#include "core/repository/relocate/relocate.h"

namespace vestrano::commands {

namespace {

Reply relocate_session(Call& call) {
  Args args(call);
  std::string session_id, day_id, period_id;
  std::optional<bool> commit;
  std::optional<std::string> swap_with;
  if (!args.required("sessionId", session_id) || !args.required("dayId", day_id) ||
      !args.required("periodId", period_id) || !args.optional("commit", commit) ||
      !args.optional("swapWith", swap_with)) {
    return args.failure();
  }
  // Without an explicit false the move is carried out.
  const bool apply = commit.value_or(true);
  state::SharedProject cell = call.state.project;
  return run_blocking_job([cell, session_id, day_id, period_id, apply, swap_with]() -> Reply {
    auto project = state::lock_project(*cell);
    if (!project) return Reply::error(project.error());
    Result<RelocateResult> result =
        relocate::relocate_session_core(project->conn(), session_id, day_id, period_id, apply, swap_with);
    if (!result) return Reply::error(state::app_error_from_core(result.error()));
    return Reply::value(json::encode_text(result.value()));
  });
}

Reply repair_relocate(Call& call) {
  Args args(call);
  generation::RepairRequest request;
  std::optional<bool> commit;
  if (!args.required("sessionId", request.session_id) || !args.required("dayId", request.day_id) ||
      !args.required("periodId", request.period_id) || !args.optional("commit", commit) ||
      !args.optional("maxChanges", request.max_changes) || !args.optional("sessions", request.sessions) ||
      !args.optional("sourceScheduleId", request.source_schedule_id) ||
      !args.optional("softWarnings", request.soft_warnings)) {
    return args.failure();
  }
  request.commit = commit.value_or(false);
  auto result = generation::run_repair(call.app, call.state, request);
  if (!result) return Reply::error(result.error());
  return Reply::value(json::encode_text(result.value()));
}

}  // namespace

void add_relocation_commands(std::vector<CommandEntry>& t) {
  t.push_back({"relocate_session", Runs::Async, relocate_session});
  t.push_back({"repair_relocate", Runs::Async, repair_relocate});
}

}  // namespace vestrano::commands
