// The portfolio commands: browse and manage the generated timetables. Only
// the project guard applies: they all run while a generation is going on.
// The six that copy, delete or restore run their work as one blocking job
// that holds the project from its guard to its last operation.
#include <string>
#include <vector>

#include "app/commands/families.h"
#include "app/commands/jobs.h"
#include "core/records/portfolio.h"
#include "core/repository/context/context.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::commands {

namespace {

using db::Connection;

// Project guard, then `op(connection)` giving a Result<T>; the value is the reply.
template <class Op>
Reply with_project(const state::SharedProject& cell, Op op) {
  auto project = state::lock_project(*cell);
  if (!project) return Reply::error(project.error());
  auto r = op(project->conn());
  using R = decltype(r);
  if constexpr (std::is_same_v<R, Result<void>>) {
    if (!r) return Reply::error(state::app_error_from_core(r.error()));
    return Reply::null();
  } else {
    if (!r) return Reply::error(state::app_error_from_core(r.error()));
    return Reply::value(json::encode_text(r.value()));
  }
}

// The same inside a blocking job: the job owns a clone of the project cell
// and the argument values.
template <class Op>
Reply in_job(const Call& call, Op op) {
  state::SharedProject cell = call.state.project;
  return run_blocking_job([cell, op = std::move(op)]() { return with_project(cell, op); });
}

Reply list_schedule_batches(Call& call) {
  return with_project(call.state.project, [](const Connection& c) { return schedule::list_schedule_batches(c); });
}

Reply get_schedule_view(Call& call) {
  Args args(call);
  std::string id;
  if (!args.required("scheduleId", id)) return args.failure();
  return with_project(call.state.project, [&](const Connection& c) -> Result<ScheduleViewResult> {
    ScheduleViewResult view;
    VESTRANO_ASSIGN(view.sessions, schedule::load_sessions(c, id));
    VESTRANO_ASSIGN(view.context, context::load_schedule_context(c, id));
    return view;
  });
}

Reply set_active_schedule(Call& call) {
  Args args(call);
  std::string id;
  if (!args.required("scheduleId", id)) return args.failure();
  return with_project(call.state.project, [&](const Connection& c) { return schedule::set_active_schedule(c, id); });
}

Reply rename_schedule(Call& call) {
  Args args(call);
  std::string id, label;
  if (!args.required("scheduleId", id) || !args.required("label", label)) return args.failure();
  return with_project(call.state.project,
                      [&](const Connection& c) { return schedule::rename_schedule(c, id, label); });
}

Reply set_schedule_favorite(Call& call) {
  Args args(call);
  std::string id;
  bool favorite = false;
  if (!args.required("scheduleId", id) || !args.required("favorite", favorite)) return args.failure();
  return with_project(call.state.project,
                      [&](const Connection& c) { return schedule::set_schedule_favorite(c, id, favorite); });
}

Reply set_session_locked(Call& call) {
  Args args(call);
  std::string id;
  bool locked = false;
  if (!args.required("sessionId", id) || !args.required("locked", locked)) return args.failure();
  return in_job(call, [id = std::move(id), locked](const Connection& c) -> Result<void> {
    VESTRANO_TRY(context::ensure_session_editable(c, id));
    return schedule::set_session_locked(c, id, locked);
  });
}

// A blocking job around one operation on one id argument.
template <Result<void> (*Op)(const Connection&, std::string_view)>
Reply id_job(Call& call, std::string_view key) {
  Args args(call);
  std::string id;
  if (!args.required(key, id)) return args.failure();
  return in_job(call, [id = std::move(id)](const Connection& c) { return Op(c, id); });
}

Reply fork_schedule(Call& call) {
  Args args(call);
  std::string id;
  if (!args.required("scheduleId", id)) return args.failure();
  return in_job(call, [id = std::move(id)](const Connection& c) -> Result<std::string> {
    VESTRANO_TRY(context::check_schedule_editable(c, id));
    // The copy commits on its own; should activating it fail, the copy stays
    // in the portfolio, inactive, and the call reports the failure.
    VESTRANO_ASSIGN(std::string copy, schedule::fork_schedule(c, id));
    VESTRANO_TRY(schedule::set_active_schedule(c, copy));
    return copy;
  });
}

}  // namespace

void add_portfolio_commands(std::vector<CommandEntry>& t) {
  t.push_back({"list_schedule_batches", Runs::Sync, list_schedule_batches});
  t.push_back({"get_schedule_view", Runs::Sync, get_schedule_view});
  t.push_back({"set_active_schedule", Runs::Sync, set_active_schedule});
  t.push_back({"rename_schedule", Runs::Sync, rename_schedule});
  t.push_back({"set_schedule_favorite", Runs::Sync, set_schedule_favorite});
  t.push_back({"set_session_locked", Runs::Async, set_session_locked});
  t.push_back({"delete_schedule", Runs::Async,
               [](Call& c) { return id_job<schedule::delete_schedule>(c, "scheduleId"); }});
  t.push_back({"delete_batch", Runs::Async, [](Call& c) { return id_job<schedule::delete_batch>(c, "batchId"); }});
  t.push_back({"fork_schedule", Runs::Async, fork_schedule});
  t.push_back({"restore_grid_from_schedule", Runs::Async,
               [](Call& c) { return id_job<context::restore_grid_from_schedule>(c, "scheduleId"); }});
  t.push_back({"load_setup_from_schedule", Runs::Async,
               [](Call& c) { return id_job<context::load_setup_from_schedule>(c, "scheduleId"); }});
}

}  // namespace vestrano::commands
