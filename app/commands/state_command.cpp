// get_state: the whole open project in one reply, read under one hold of the
// project lock so the picture is consistent. It never looks at the solver-job
// slot, so the interface can refresh while a generation runs.
#include <optional>

#include "app/commands/families.h"
#include "core/records/portfolio.h"
#include "core/records/setup.h"
#include "core/records/setup_store.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
#include "core/repository/schedule/portfolio.h"
#include "core/util/sha256.h"

namespace vestrano::commands {

namespace {

Result<StateSnapshot> read_snapshot(const db::Connection& conn) {
  StateSnapshot s;
  VESTRANO_ASSIGN(s.project, crud::load_project_row(conn));
  if (s.project.active_schedule_id) {
    const std::string& active = *s.project.active_schedule_id;
    VESTRANO_ASSIGN(s.active_context, context::load_schedule_context(conn, active));
    // Any refusal, a database failure included, only marks the timetable
    // read-only; it never fails the snapshot.
    s.active_schedule_editable = context::check_schedule_editable(conn, active).has_value();
  }
  VESTRANO_ASSIGN(SetupSnapshot setup, read_current_setup(conn, s.project));
  // The batch listing compares each context with the current setup's hash;
  // the setup was just read under the same lock, so hash what is in hand.
  const std::string current_hash = sha256_hex(write_setup_snapshot_json(setup));
  s.days = std::move(setup.grid.days);
  s.periods = std::move(setup.grid.periods);
  s.template_slots = std::move(setup.grid.template_slots);
  s.teachers = std::move(setup.teachers);
  s.groups = std::move(setup.groups);
  s.rooms = std::move(setup.rooms);
  s.subjects = std::move(setup.subjects);
  s.activities = std::move(setup.activities);
  s.supports = std::move(setup.activity_supports);
  s.locks = std::move(setup.locks);
  s.preferences = std::move(setup.preferences);
  s.unavailabilities = std::move(setup.unavailabilities);
  s.rules = std::move(setup.rules);
  VESTRANO_ASSIGN(s.sessions, schedule::load_active_sessions(conn));
  VESTRANO_ASSIGN(s.batches, schedule::list_schedule_batches(conn, current_hash));
  VESTRANO_ASSIGN(s.schedules, schedule::list_schedules(conn));
  return s;
}

Reply get_state(Call& call) {
  std::optional<StateSnapshot> snapshot;
  {
    auto project = state::lock_project(*call.state.project);
    if (!project) return Reply::error(project.error());
    auto read = read_snapshot(project->conn());
    if (!read) return Reply::error(state::app_error_from_core(read.error()));
    snapshot = std::move(read).value();
  }
  // The records no longer need the connection: write them after the lock is
  // released, so other users of the project wait only for the reads.
  std::string text;
  serialize_state_snapshot(text, *snapshot);
  return Reply::value(std::move(text));
}

}  // namespace

void add_state_commands(std::vector<CommandEntry>& table) {
  table.push_back({"get_state", Runs::Sync, get_state});
}

}  // namespace vestrano::commands
