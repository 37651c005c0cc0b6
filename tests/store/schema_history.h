// The project file's schema as it stood at every older version, written out
// here on its own (not taken from the store), so that each upgrade step runs on
// a file shaped like the ones that version really wrote.
#pragma once

#include <string>

#include "core/db/sqlite.h"
#include "tests/store/store_fixture.h"

namespace vestrano::testing {

// What version 1 wrote.
inline const char* kSchemaV1 = R"sql(
CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);
CREATE TABLE project (id TEXT PRIMARY KEY, name TEXT NOT NULL, center_name TEXT, academic_year TEXT, notes TEXT);
CREATE TABLE day (id TEXT PRIMARY KEY, code TEXT NOT NULL, label TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE period (id TEXT PRIMARY KEY, label TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE teacher (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT);
CREATE TABLE grp (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE room (id TEXT PRIMARY KEY, name TEXT NOT NULL, features TEXT NOT NULL DEFAULT '[]');
CREATE TABLE subject (id TEXT PRIMARY KEY, name TEXT NOT NULL, features TEXT NOT NULL DEFAULT '[]');
CREATE TABLE activity (
  id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL REFERENCES grp(id) ON DELETE CASCADE,
  subject_id TEXT REFERENCES subject(id) ON DELETE SET NULL,
  teacher_id TEXT REFERENCES teacher(id) ON DELETE SET NULL,
  hours_per_week INTEGER NOT NULL DEFAULT 0,
  block_size INTEGER NOT NULL DEFAULT 1,
  room_required TEXT NOT NULL DEFAULT '[]',
  room_fixed TEXT REFERENCES room(id) ON DELETE SET NULL);
CREATE TABLE unavailability (id TEXT PRIMARY KEY, resource TEXT NOT NULL, resource_id TEXT NOT NULL,
  day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE,
  period_id TEXT NOT NULL REFERENCES period(id) ON DELETE CASCADE);
CREATE INDEX idx_unavail_res ON unavailability(resource, resource_id);
CREATE TABLE session_lock (id TEXT PRIMARY KEY,
  activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE,
  day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE,
  period_id TEXT NOT NULL REFERENCES period(id) ON DELETE CASCADE,
  room_id TEXT REFERENCES room(id) ON DELETE SET NULL);
CREATE INDEX idx_lock_act ON session_lock(activity_id);
CREATE TABLE session (id TEXT PRIMARY KEY, activity_id TEXT NOT NULL, day_id TEXT NOT NULL, period_id TEXT NOT NULL,
  room_id TEXT, locked INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'solver');
CREATE INDEX idx_session_slot ON session(day_id, period_id);
CREATE INDEX idx_session_act ON session(activity_id);
CREATE TABLE preference_set (id INTEGER PRIMARY KEY CHECK (id = 1), avoid_gaps INTEGER NOT NULL DEFAULT 0,
  avoid_gaps_scope TEXT NOT NULL DEFAULT '["group","teacher"]', compact_teachers INTEGER NOT NULL DEFAULT 0,
  spread_subjects INTEGER NOT NULL DEFAULT 0, spread_subjects_max_per_day INTEGER NOT NULL DEFAULT 1,
  avoid_first_last INTEGER NOT NULL DEFAULT 0, daily_balance INTEGER NOT NULL DEFAULT 0,
  minimize_room_changes INTEGER NOT NULL DEFAULT 0);
INSERT INTO project(id, name) VALUES ('default', 'Proyecto viejo');
INSERT INTO preference_set(id, spread_subjects_max_per_day) VALUES (1, 3);
)sql";

// Returns 13 tables times 3 events, 39 triggers, plus the grid trigger when with_locks is true;
// without locks it is 36 plus the grid one. Each trigger adds 1 to context_version on the
// 'default' project row. The text can run only where all the named tables exist, since SQLite
// refuses a trigger on a missing table: slot_template dates from version 7, entity_rule from 11
// and activity_support from 22.
inline std::string old_triggers(bool with_locks) {
  std::string s;
  std::string tables[] = {"period", "slot_template", "day", "unavailability", "entity_rule", "preference_set",
                          "activity_support", "teacher", "grp", "room", "subject", "activity", "session_lock"};
  for (const auto& t : tables) {
    if (t == "session_lock" && !with_locks) continue;
    for (const char* ev : {"INSERT", "UPDATE", "DELETE"}) {
      // The event word goes into both the name and the AFTER clause, giving names such as
      // ctx_bump_teacher_INSERT. Version 27 drops three triggers by these exact names, so a change
      // of pattern here breaks that step. SQLite triggers fire per row: deleting three teachers
      // adds 3 to the counter, not 1.
      s += "CREATE TRIGGER ctx_bump_" + t + "_" + ev + " AFTER " + ev + " ON " + t +
           " BEGIN UPDATE project SET context_version = context_version + 1 WHERE id='default'; END;\n";
    }
  }
  // The first form of the grid trigger counted every update of the columns.
  s += "CREATE TRIGGER ctx_bump_project_grid AFTER UPDATE OF grid_mode, grid_range_start, grid_range_end, "
       "grid_snap_min ON project BEGIN UPDATE project SET context_version = context_version + 1 WHERE "
       "id='default'; END;\n";
  // The grid trigger updates the same table it watches, but it writes context_version, which is
  // not among its listed columns, so it does not set itself off again.
  return s;
}

// The change that made version `to` out of version `to - 1`.
inline std::string schema_delta(int to) {
  // A step is not usable alone: it relies on the tables and columns left by the earlier ones. One
  // string may hold several statements, separated by semicolons, and their order matters where one
  // drops, refers to or renames what another made.
  switch (to) {
    // SQLite needs a non-null default to add a NOT NULL column to a table that has rows. The same
    // holds for the other NOT NULL columns added below, and rows already there read back with that
    // default.
    case 2: return "ALTER TABLE day ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;";
    case 3: return "ALTER TABLE teacher ADD COLUMN department TEXT;";
    case 4:
      return "CREATE TABLE day_period (day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE, "
             "period_id TEXT NOT NULL REFERENCES period(id) ON DELETE CASCADE, PRIMARY KEY (day_id, period_id));";
    case 5:
      // A period now belongs to one day through day_id, which takes over from the day_period
      // pairs. No rows are carried over; none exist here, because the version 1 text inserts only
      // a project and a preference_set row. The references to period(id) in unavailability and
      // session_lock are held by name, so they apply to the new table.
      return "DROP TABLE period; DROP TABLE day_period;"
             "CREATE TABLE period (id TEXT PRIMARY KEY, day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE, "
             "label TEXT NOT NULL, position INTEGER NOT NULL, start_min INTEGER, end_min INTEGER);"
             "CREATE INDEX idx_period_day ON period(day_id);";
    case 6: return "ALTER TABLE period ADD COLUMN kind TEXT NOT NULL DEFAULT 'slot';";
    case 7:
      // The project row from version 1 reads as 'custom' after this step. slot_template has the
      // columns of period as of version 6, except day_id.
      return "ALTER TABLE project ADD COLUMN grid_mode TEXT NOT NULL DEFAULT 'custom';"
             "CREATE TABLE slot_template (id TEXT PRIMARY KEY, label TEXT NOT NULL, position INTEGER NOT NULL, "
             "start_min INTEGER, end_min INTEGER, kind TEXT NOT NULL DEFAULT 'slot');";
    case 8:
      // Both columns allow NULL and have no default, so the existing project row has no range at
      // all, which differs from a range starting at 0.
      return "ALTER TABLE project ADD COLUMN grid_range_start INTEGER;"
             "ALTER TABLE project ADD COLUMN grid_range_end INTEGER;";
    // The tables do not change, yet the step still counts: a file built at 9 differs from one
    // built at 8 only in the number in schema_version.
    case 9: return "";
    case 10:
      // An unavailability written before this step counts as hard = 1 with weight 0. The single
      // preference_set row gets 'simple' and 4.
      return "ALTER TABLE unavailability ADD COLUMN hard INTEGER NOT NULL DEFAULT 1;"
             "ALTER TABLE unavailability ADD COLUMN weight INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE preference_set ADD COLUMN ui_mode TEXT NOT NULL DEFAULT 'simple';"
             "ALTER TABLE preference_set ADD COLUMN discouraged_weight INTEGER NOT NULL DEFAULT 4;";
    case 11:
      // Here hard defaults to 0, the opposite of the column added to unavailability in version 10.
      // entity_id carries no REFERENCES, so the database does not remove a rule when the entity it
      // names is deleted.
      return "CREATE TABLE entity_rule (id TEXT PRIMARY KEY, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, "
             "kind TEXT NOT NULL, hard INTEGER NOT NULL DEFAULT 0, weight INTEGER NOT NULL DEFAULT 0, "
             "max_per_day INTEGER);"
             "CREATE INDEX idx_entity_rule ON entity_rule(entity_type, entity_id);";
    case 12: return "ALTER TABLE subject ADD COLUMN color TEXT;";
    case 13: return "ALTER TABLE teacher ADD COLUMN max_hours INTEGER;";
    case 14: return "ALTER TABLE grp ADD COLUMN size INTEGER; ALTER TABLE room ADD COLUMN capacity INTEGER;";
    case 15:
      return "ALTER TABLE grp ADD COLUMN max_sessions INTEGER; ALTER TABLE room ADD COLUMN max_sessions INTEGER;"
             "ALTER TABLE preference_set ADD COLUMN teacher_load_unit TEXT NOT NULL DEFAULT 'hours';";
    case 16:
      // schedule_session takes the place of session, and no rows are copied. The two indexes must
      // go before their table: DROP TABLE session removes them with it, and a later DROP INDEX
      // would fail on a name that no longer exists. In the new table period_id and room_id have no
      // REFERENCES, while deleting a schedule, activity or day removes its sessions.
      return "ALTER TABLE project ADD COLUMN active_schedule_id TEXT;"
             "CREATE TABLE schedule_batch (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, label TEXT, "
             "params_json TEXT, note TEXT);"
             "CREATE TABLE schedule (id TEXT PRIMARY KEY, "
             "batch_id TEXT NOT NULL REFERENCES schedule_batch(id) ON DELETE CASCADE, "
             "parent_id TEXT REFERENCES schedule(id) ON DELETE SET NULL, source TEXT NOT NULL, label TEXT, "
             "favorite INTEGER NOT NULL DEFAULT 0, status TEXT, objective_value REAL, quality_json TEXT, "
             "statistics_json TEXT, violations_json TEXT, created_at TEXT NOT NULL, note TEXT);"
             "CREATE INDEX idx_schedule_batch ON schedule(batch_id);"
             "CREATE INDEX idx_schedule_parent ON schedule(parent_id);"
             "CREATE TABLE schedule_session (id TEXT PRIMARY KEY, "
             "schedule_id TEXT NOT NULL REFERENCES schedule(id) ON DELETE CASCADE, "
             "activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE, "
             "day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE, period_id TEXT NOT NULL, room_id TEXT, "
             "locked INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'solver');"
             "CREATE INDEX idx_sched_session_slot ON schedule_session(day_id, period_id);"
             "CREATE INDEX idx_sched_session_act ON schedule_session(activity_id);"
             "CREATE INDEX idx_sched_session_sched ON schedule_session(schedule_id);"
             "DROP INDEX idx_session_slot; DROP INDEX idx_session_act; DROP TABLE session;";
    case 17: return "";
    case 18: return "ALTER TABLE project ADD COLUMN grid_snap_min INTEGER;";
    case 19:
      // NULL means no value is set and passes the check, so the existing row is accepted; 1 passes
      // and 0 is refused.
      return "ALTER TABLE project ADD COLUMN block_minutes INTEGER CHECK (block_minutes IS NULL OR block_minutes >= 1);";
    case 20:
      // The rebuild takes NOT NULL off group_id, so an activity may have no group. SELECT * copies
      // by position, which works because both tables list the same eight columns in the same
      // order. Renaming comes last, so session_lock and schedule_session, which refer to activity
      // by name, find the new table under the old name.
      return "CREATE TABLE activity_new (id TEXT PRIMARY KEY, group_id TEXT REFERENCES grp(id) ON DELETE CASCADE, "
             "subject_id TEXT REFERENCES subject(id) ON DELETE SET NULL, "
             "teacher_id TEXT REFERENCES teacher(id) ON DELETE SET NULL, "
             "hours_per_week INTEGER NOT NULL DEFAULT 0, block_size INTEGER NOT NULL DEFAULT 1, "
             "room_required TEXT NOT NULL DEFAULT '[]', room_fixed TEXT REFERENCES room(id) ON DELETE SET NULL);"
             "INSERT INTO activity_new SELECT * FROM activity; DROP TABLE activity;"
             "ALTER TABLE activity_new RENAME TO activity;";
    case 21: return "ALTER TABLE preference_set ADD COLUMN teacher_max_hours INTEGER;";
    case 22:
      // Deleting a teacher deletes that teacher's support rows, whereas activity.teacher_id is
      // merely set to NULL. An entry of 0 hours is refused by the check.
      return "CREATE TABLE activity_support (id TEXT PRIMARY KEY, "
             "activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE, "
             "teacher_id TEXT NOT NULL REFERENCES teacher(id) ON DELETE CASCADE, "
             "hours INTEGER NOT NULL CHECK (hours >= 1), position INTEGER NOT NULL DEFAULT 0);"
             "CREATE INDEX idx_activity_support ON activity_support(activity_id);"
             "ALTER TABLE schedule_session ADD COLUMN supports_json TEXT;";
    case 23:
      return "ALTER TABLE preference_set ADD COLUMN support_spread INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE preference_set ADD COLUMN support_min_gap INTEGER NOT NULL DEFAULT 1;";
    case 24:
      return "CREATE INDEX idx_sched_session_sched_slot ON schedule_session(schedule_id, day_id, period_id);"
             "CREATE INDEX idx_unavailability_cell ON unavailability(resource, resource_id, day_id, period_id, hard);";
    // Both dropped indexes are covered by those of version 24, whose leading columns are the same:
    // schedule_id in one, resource and resource_id in the other. Lookups on those columns can
    // still use an index.
    case 25: return "DROP INDEX idx_sched_session_sched; DROP INDEX idx_unavail_res;";
    case 26:
      // generation_context is created before schedule_batch gains a reference to it, and
      // context_version is added before the triggers that raise it. The triggers come last, after
      // the inserts of version 1, so the counter still stands at 0 in a freshly built file.
      return "CREATE TABLE generation_context (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, "
             "context_version_at_capture INTEGER NOT NULL, grid_json TEXT NOT NULL, label TEXT NOT NULL, "
             "fingerprint_unavailability TEXT, fingerprint_preferences TEXT, fingerprint_rules TEXT, "
             "fingerprint_entities TEXT, fingerprint_locks TEXT);"
             "CREATE INDEX idx_genctx_version ON generation_context(context_version_at_capture);"
             "ALTER TABLE project ADD COLUMN context_version INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE schedule_batch ADD COLUMN context_id TEXT REFERENCES generation_context(id) "
             "ON DELETE SET NULL;" +
             old_triggers(true);
    case 27:
      // Changes to session locks stop counting from here. The old grid trigger has to be dropped
      // first because the new one has the same name. The WHEN clause counts real changes only:
      // writing 480 over 480 in grid_range_start added 1 before and adds 0 now. IS NOT also
      // compares NULL, so NULL to 480 counts, where a plain != would yield NULL and not fire.
      // block_minutes joins the watched columns.
      return "DROP TRIGGER ctx_bump_session_lock_INSERT; DROP TRIGGER ctx_bump_session_lock_UPDATE;"
             "DROP TRIGGER ctx_bump_session_lock_DELETE; DROP TRIGGER ctx_bump_project_grid;"
             "CREATE TRIGGER ctx_bump_project_grid AFTER UPDATE OF grid_mode, grid_range_start, grid_range_end, "
             "grid_snap_min, block_minutes ON project WHEN OLD.grid_mode IS NOT NEW.grid_mode OR "
             "OLD.grid_range_start IS NOT NEW.grid_range_start OR OLD.grid_range_end IS NOT NEW.grid_range_end OR "
             "OLD.grid_snap_min IS NOT NEW.grid_snap_min OR OLD.block_minutes IS NOT NEW.block_minutes BEGIN "
             "UPDATE project SET context_version = context_version + 1 WHERE id='default'; END;";
    case 28:
      // The primary key allows one position per activity, but two activities may share the same
      // position.
      return "CREATE TABLE activity_order (activity_id TEXT PRIMARY KEY REFERENCES activity(id) ON DELETE CASCADE, "
             "position INTEGER NOT NULL);";
    // A number above 28 adds no tables, yet build_schema_at still records it: asking for 30 gives
    // the tables of version 28 marked as 30.
    default: return "";
  }
}

// A database file as version `version` left it (0: the tables of version 1
// with no version recorded).
inline void build_schema_at(const db::Connection& conn, int version) {
  // This text runs for every version, 0 included, and already contains the project and
  // preference_set rows, so the later steps act on tables where those two hold data.
  exec_ok(conn, kSchemaV1);
  // Steps run in rising order, none skipped: version 5 applies 2, 3, 4 and 5, while 0 and 1 apply
  // none.
  for (int to = 2; to <= version; ++to) exec_ok(conn, schema_delta(to));
  if (version >= 1) {
    // One row is written, with the final number, not one per step. applied_at is NOT NULL, so the
    // text '1' fills it.
    exec_ok(conn, "INSERT INTO schema_version(version, applied_at) VALUES (" + std::to_string(version) + ", '1')");
  }
}

}  // namespace vestrano::testing
