// get_state: the whole open project in one reply, read under one hold of the
// project lock so the picture is consistent. It never looks at the solver-job
// slot, so the interface can refresh while a generation runs.
#include <optional>

#include "app/commands/families.h"
#include "core/records/portfolio.h"
#include "core/records/setup.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
#include "core/repository/schedule/portfolio.h"
#include "core/util/sha256.h"

namespace vestrano::commands {

namespace {

// The hash of the setup held in a snapshot: the same bytes the setup reads
// would give (same reads, same orders), so the same digest.
std::string current_setup_hash_of(const StateSnapshot& s) {
  SetupSnapshot setup;
  setup.grid = grid_snapshot_from_parts(s.project, s.days, s.template_slots, s.periods);
  setup.teachers = s.teachers;
  setup.groups = s.groups;
  setup.rooms = s.rooms;
  setup.subjects = s.subjects;
  setup.activities = s.activities;
  setup.activity_supports = s.supports;
  setup.preferences = s.preferences;
  setup.unavailabilities = s.unavailabilities;
  setup.rules = s.rules;
  setup.locks = s.locks;
  return sha256_hex(write_setup_snapshot_json(setup));
}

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
  VESTRANO_ASSIGN(s.days, crud::list_days(conn));
  VESTRANO_ASSIGN(s.periods, crud::list_periods(conn));
  VESTRANO_ASSIGN(s.template_slots, crud::list_template_slots(conn));
  VESTRANO_ASSIGN(s.teachers, crud::list_teachers(conn));
  VESTRANO_ASSIGN(s.groups, crud::list_groups(conn));
  VESTRANO_ASSIGN(s.rooms, crud::list_rooms(conn));
  VESTRANO_ASSIGN(s.subjects, crud::list_subjects(conn));
  VESTRANO_ASSIGN(s.activities, crud::list_activities(conn));
  VESTRANO_ASSIGN(s.supports, crud::list_activity_supports(conn));
  VESTRANO_ASSIGN(s.locks, crud::list_session_locks(conn));
  VESTRANO_ASSIGN(s.preferences, crud::load_preference_set(conn));
  VESTRANO_ASSIGN(s.unavailabilities, crud::list_unavailabilities(conn));
  VESTRANO_ASSIGN(s.rules, crud::list_entity_rules(conn));
  VESTRANO_ASSIGN(s.sessions, schedule::load_active_sessions(conn));
  // The batch listing compares each context with the current setup's hash;
  // the setup was just read under the same lock, so hash what is in hand.
  VESTRANO_ASSIGN(s.batches, schedule::list_schedule_batches(conn, current_setup_hash_of(s)));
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
