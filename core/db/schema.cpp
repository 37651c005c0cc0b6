// The version-29 schema text, the context-version triggers and the seeding of
// a new project database.
#include "core/db/schema.h"

#include <string>

#include "core/db/migrations.h"
#include "core/db/project_file.h"

namespace vestrano::db {

namespace ddl {
// Every text in this group carries IF NOT EXISTS, which looks at the name alone. Changing a column
// here affects newly created tables; a file that already has the table keeps its old shape until
// an upgrade step alters it.
const char* const kSlotTemplate =
    "CREATE TABLE IF NOT EXISTS slot_template (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  label TEXT NOT NULL,\n"
    "  position INTEGER NOT NULL,\n"
    "  start_min INTEGER,\n"
    "  end_min INTEGER,\n"
    "  kind TEXT NOT NULL DEFAULT 'slot'\n"
    ");\n";

// The primary key on activity_id gives an activity at most one position, while nothing stops two
// activities from sharing one. The cascade works only while foreign keys are enforced, and
// connections that went through the upgrade have them off, so deletions there must clear these
// rows themselves.
const char* const kActivityOrder =
    "CREATE TABLE IF NOT EXISTS activity_order (\n"
    "  activity_id TEXT PRIMARY KEY REFERENCES activity(id) ON DELETE CASCADE,\n"
    "  position INTEGER NOT NULL\n"
    ");\n";

// The pair entity_type and entity_id has no REFERENCES clause, so SQLite neither checks that the
// entity exists nor removes its rules when it is deleted, even with foreign keys on.
const char* const kEntityRule =
    "CREATE TABLE IF NOT EXISTS entity_rule (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  entity_type TEXT NOT NULL,\n"
    "  entity_id TEXT NOT NULL,\n"
    "  kind TEXT NOT NULL,\n"
    "  hard INTEGER NOT NULL DEFAULT 0,\n"
    "  weight INTEGER NOT NULL DEFAULT 0,\n"
    "  max_per_day INTEGER\n"
    ");\n";

// With entity_type first, the index serves a search by type alone or by type and id, but not one
// by entity_id alone.
const char* const kIdxEntityRule =
    "CREATE INDEX IF NOT EXISTS idx_entity_rule ON entity_rule(entity_type, entity_id);\n";

// The CHECK refuses hours of 0 or less. There is no UNIQUE on activity and teacher, so the same
// teacher may appear in several rows of one activity.
const char* const kActivitySupport =
    "CREATE TABLE IF NOT EXISTS activity_support (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE,\n"
    "  teacher_id TEXT NOT NULL REFERENCES teacher(id) ON DELETE CASCADE,\n"
    "  hours INTEGER NOT NULL CHECK (hours >= 1),\n"
    "  position INTEGER NOT NULL DEFAULT 0\n"
    ");\n";

// SQLite does not index the child side of a foreign key by itself. Without this index, finding or
// cascading the rows of one activity would scan the whole table.
const char* const kIdxActivitySupport =
    "CREATE INDEX IF NOT EXISTS idx_activity_support ON activity_support(activity_id);\n";

// The UNIQUE content_hash lets a given content be stored once: a plain INSERT with a hash already
// present fails with a constraint error. The fingerprint columns may be NULL, the JSON texts and
// hashes may not.
const char* const kGenerationContext =
    "CREATE TABLE IF NOT EXISTS generation_context (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  created_at TEXT NOT NULL,\n"
    "  context_version_at_capture INTEGER NOT NULL,\n"
    "  grid_json TEXT NOT NULL,\n"
    "  label TEXT NOT NULL,\n"
    "  fingerprint_unavailability TEXT,\n"
    "  fingerprint_preferences TEXT,\n"
    "  fingerprint_rules TEXT,\n"
    "  fingerprint_entities TEXT,\n"
    "  fingerprint_locks TEXT,\n"
    "  setup_json TEXT NOT NULL,\n"
    "  problem_json TEXT NOT NULL,\n"
    "  setup_hash TEXT NOT NULL,\n"
    "  content_hash TEXT NOT NULL UNIQUE\n"
    ");\n";
}  // namespace ddl

namespace {

// Joins the statements into one batch in dependency order. Each referenced table is written before
// the tables that point to it, and the indexes come last because CREATE INDEX fails when its table
// does not exist.
std::string build_base_schema() {
  std::string s;
  s += "CREATE TABLE IF NOT EXISTS schema_version (\n"
       "  version INTEGER PRIMARY KEY,\n"
       "  applied_at TEXT NOT NULL\n"
       ");\n";
  // The context triggers raise context_version from its start of 0. active_schedule_id has no
  // REFERENCES clause, so it can still hold the id of a schedule that has been deleted.
  s += "CREATE TABLE IF NOT EXISTS project (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  name TEXT NOT NULL,\n"
       "  center_name TEXT,\n"
       "  academic_year TEXT,\n"
       "  notes TEXT,\n"
       "  grid_mode TEXT NOT NULL DEFAULT 'uniform',\n"
       "  grid_range_start INTEGER,\n"
       "  grid_range_end INTEGER,\n"
       "  grid_snap_min INTEGER,\n"
       "  block_minutes INTEGER CHECK (block_minutes IS NULL OR block_minutes >= 1),\n"
       "  active_schedule_id TEXT,\n"
       "  context_version INTEGER NOT NULL DEFAULT 0\n"
       ");\n";
  s += "CREATE TABLE IF NOT EXISTS day (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  code TEXT NOT NULL,\n"
       "  label TEXT NOT NULL,\n"
       "  position INTEGER NOT NULL,\n"
       "  enabled INTEGER NOT NULL DEFAULT 1\n"
       ");\n";
  s += "CREATE TABLE IF NOT EXISTS period (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE,\n"
       "  label TEXT NOT NULL,\n"
       "  position INTEGER NOT NULL,\n"
       "  start_min INTEGER,\n"
       "  end_min INTEGER,\n"
       "  kind TEXT NOT NULL DEFAULT 'slot'\n"
       ");\n";
  s += ddl::kSlotTemplate;
  s += "CREATE TABLE IF NOT EXISTS teacher (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  name TEXT NOT NULL,\n"
       "  color TEXT,\n"
       "  department TEXT,\n"
       "  max_hours INTEGER\n"
       ");\n";
  s += "CREATE TABLE IF NOT EXISTS grp (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  name TEXT NOT NULL,\n"
       "  size INTEGER,\n"
       "  max_sessions INTEGER\n"
       ");\n";
  s += "CREATE TABLE IF NOT EXISTS room (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  name TEXT NOT NULL,\n"
       "  features TEXT NOT NULL DEFAULT '[]',\n"
       "  capacity INTEGER,\n"
       "  max_sessions INTEGER\n"
       ");\n";
  s += "CREATE TABLE IF NOT EXISTS subject (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  name TEXT NOT NULL,\n"
       "  features TEXT NOT NULL DEFAULT '[]',\n"
       "  color TEXT\n"
       ");\n";
  // With enforcement on, deleting a group deletes its activities, while deleting a subject,
  // teacher or room just empties the column and keeps the activity. Readers must therefore expect
  // NULL in all four references.
  s += "CREATE TABLE IF NOT EXISTS activity (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  group_id TEXT REFERENCES grp(id) ON DELETE CASCADE,\n"
       "  subject_id TEXT REFERENCES subject(id) ON DELETE SET NULL,\n"
       "  teacher_id TEXT REFERENCES teacher(id) ON DELETE SET NULL,\n"
       "  hours_per_week INTEGER NOT NULL DEFAULT 0,\n"
       "  block_size INTEGER NOT NULL DEFAULT 1,\n"
       "  room_required TEXT NOT NULL DEFAULT '[]',\n"
       "  room_fixed TEXT REFERENCES room(id) ON DELETE SET NULL\n"
       ");\n";
  s += ddl::kActivityOrder;
  // resource and resource_id are unchecked, as in entity_rule, whereas day and period are real
  // references. A row is hard unless told otherwise, the opposite of entity_rule's default.
  s += "CREATE TABLE IF NOT EXISTS unavailability (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  resource TEXT NOT NULL,\n"
       "  resource_id TEXT NOT NULL,\n"
       "  day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE,\n"
       "  period_id TEXT NOT NULL REFERENCES period(id) ON DELETE CASCADE,\n"
       "  hard INTEGER NOT NULL DEFAULT 1,\n"
       "  weight INTEGER NOT NULL DEFAULT 0\n"
       ");\n";
  s += "CREATE TABLE IF NOT EXISTS session_lock (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE,\n"
       "  day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE,\n"
       "  period_id TEXT NOT NULL REFERENCES period(id) ON DELETE CASCADE,\n"
       "  room_id TEXT REFERENCES room(id) ON DELETE SET NULL\n"
       ");\n";
  s += ddl::kGenerationContext;
  s += "CREATE TABLE IF NOT EXISTS schedule_batch (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  created_at TEXT NOT NULL,\n"
       "  label TEXT,\n"
       "  params_json TEXT,\n"
       "  note TEXT,\n"
       "  context_id TEXT REFERENCES generation_context(id) ON DELETE SET NULL\n"
       ");\n";
  // parent_id points back into the same table. SET NULL lets a derived schedule outlive its
  // parent, while deleting the batch removes all of its schedules.
  s += "CREATE TABLE IF NOT EXISTS schedule (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  batch_id TEXT NOT NULL REFERENCES schedule_batch(id) ON DELETE CASCADE,\n"
       "  parent_id TEXT REFERENCES schedule(id) ON DELETE SET NULL,\n"
       "  source TEXT NOT NULL,\n"
       "  label TEXT,\n"
       "  favorite INTEGER NOT NULL DEFAULT 0,\n"
       "  status TEXT,\n"
       "  objective_value REAL,\n"
       "  quality_json TEXT,\n"
       "  statistics_json TEXT,\n"
       "  violations_json TEXT,\n"
       "  created_at TEXT NOT NULL,\n"
       "  note TEXT\n"
       ");\n";
  // period_id and room_id are plain texts here, unlike in session_lock. Deleting a period or room
  // leaves the session in place with an id that no longer matches a row.
  s += "CREATE TABLE IF NOT EXISTS schedule_session (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  schedule_id TEXT NOT NULL REFERENCES schedule(id) ON DELETE CASCADE,\n"
       "  activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE,\n"
       "  day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE,\n"
       "  period_id TEXT NOT NULL,\n"
       "  room_id TEXT,\n"
       "  locked INTEGER NOT NULL DEFAULT 0,\n"
       "  source TEXT NOT NULL DEFAULT 'solver',\n"
       "  supports_json TEXT\n"
       ");\n";
  s += ddl::kActivitySupport;
  // CHECK (id = 1) limits the table to one row. init_schema inserts just the id, so every other
  // column must have a default or accept NULL, as teacher_max_hours does; a new NOT NULL column
  // without a default would make that INSERT OR IGNORE skip the row silently.
  s += "CREATE TABLE IF NOT EXISTS preference_set (\n"
       "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
       "  avoid_gaps INTEGER NOT NULL DEFAULT 0,\n"
       "  avoid_gaps_scope TEXT NOT NULL DEFAULT '[\"group\",\"teacher\"]',\n"
       "  compact_teachers INTEGER NOT NULL DEFAULT 0,\n"
       "  spread_subjects INTEGER NOT NULL DEFAULT 0,\n"
       "  spread_subjects_max_per_day INTEGER NOT NULL DEFAULT 1,\n"
       "  avoid_first_last INTEGER NOT NULL DEFAULT 0,\n"
       "  daily_balance INTEGER NOT NULL DEFAULT 0,\n"
       "  minimize_room_changes INTEGER NOT NULL DEFAULT 0,\n"
       "  ui_mode TEXT NOT NULL DEFAULT 'simple',\n"
       "  discouraged_weight INTEGER NOT NULL DEFAULT 4,\n"
       "  teacher_load_unit TEXT NOT NULL DEFAULT 'hours',\n"
       "  teacher_max_hours INTEGER,\n"
       "  support_spread INTEGER NOT NULL DEFAULT 0,\n"
       "  support_min_gap INTEGER NOT NULL DEFAULT 1\n"
       ");\n";
  s += ddl::kEntityRule;
  s += "CREATE INDEX IF NOT EXISTS idx_genctx_version ON generation_context(context_version_at_capture);\n"
       "CREATE INDEX IF NOT EXISTS idx_schedule_batch ON schedule(batch_id);\n"
       "CREATE INDEX IF NOT EXISTS idx_schedule_parent ON schedule(parent_id);\n";
  s += ddl::kIdxEntityRule;
  // hard comes last in idx_unavailability_cell, so whether a cell is blocked can be answered from
  // the index without reading the table row.
  s += "CREATE INDEX IF NOT EXISTS idx_sched_session_slot ON schedule_session(day_id, period_id);\n"
       "CREATE INDEX IF NOT EXISTS idx_sched_session_act ON schedule_session(activity_id);\n"
       "CREATE INDEX IF NOT EXISTS idx_sched_session_sched_slot ON schedule_session(schedule_id, day_id, "
       "period_id);\n"
       "CREATE INDEX IF NOT EXISTS idx_unavailability_cell ON unavailability(resource, resource_id, day_id, "
       "period_id, hard);\n"
       "CREATE INDEX IF NOT EXISTS idx_lock_act ON session_lock(activity_id);\n"
       "CREATE INDEX IF NOT EXISTS idx_period_day ON period(day_id);\n";
  s += ddl::kIdxActivitySupport;
  return s;
}

}  // namespace

std::string_view base_schema_sql() {
  // Built on the first call and kept until the program ends, so the returned view stays valid for
  // callers.
  static const std::string text = build_base_schema();
  return text;
}

// Triggers run once per row, so an UPDATE that touches five teachers raises context_version by 5.
// Compare versions for being different, not as a count of edits.
Result<void> install_context_triggers(const Connection& conn) {
  static const char* const kEvents[] = {"INSERT", "UPDATE", "DELETE"};
  // The semicolon inside the text is required, since a trigger body is a list of complete
  // statements. If the project row is missing, the update matches nothing and raises no error.
  const std::string bump = std::string("UPDATE project SET context_version = context_version + 1 WHERE id='") +
                           std::string(PROJECT_ROW_ID) + "';";
  for (std::string_view table : kWatchedTables) {
    for (const char* event : kEvents) {
      // For "period" and "INSERT" the name becomes ctx_bump_period_INSERT. As the name decides
      // whether it exists, a changed body needs the old trigger dropped first.
      std::string sql = "CREATE TRIGGER IF NOT EXISTS ctx_bump_" + std::string(table) + "_" + event +
                        " AFTER " + event + " ON " + std::string(table) + " BEGIN " + bump + " END";
      VESTRANO_TRY(conn.exec(sql));
    }
  }
  // UPDATE OF fires when a listed column is merely named in SET, so WHEN compares the values. IS
  // NOT also handles NULL: from NULL to 480 counts, from NULL to NULL does not, while <> would
  // yield NULL and miss the first. context_version is not listed, so the bump does not fire this
  // trigger again.
  const std::string grid =
      "CREATE TRIGGER IF NOT EXISTS ctx_bump_project_grid AFTER UPDATE OF grid_mode, grid_range_start, "
      "grid_range_end, grid_snap_min, block_minutes ON project "
      "WHEN OLD.grid_mode IS NOT NEW.grid_mode OR OLD.grid_range_start IS NOT NEW.grid_range_start "
      "OR OLD.grid_range_end IS NOT NEW.grid_range_end OR OLD.grid_snap_min IS NOT NEW.grid_snap_min "
      "OR OLD.block_minutes IS NOT NEW.block_minutes BEGIN " +
      bump + " END";
  return conn.exec(grid);
}

Result<void> init_schema(const Connection& conn) {
  // One savepoint around the writes: a new file is either fully set up or
  // empty, and it costs one sync instead of one per statement.
  VESTRANO_ASSIGN(Savepoint sp, Savepoint::begin(conn, "init_schema"));
  VESTRANO_TRY(conn.exec(base_schema_sql()));
  // The tables must exist first. The triggers are already active while the seed rows go in, which
  // matters for the starting version below.
  VESTRANO_TRY(install_context_triggers(conn));
  // OR IGNORE keeps the first applied_at when this runs again on the same file.
  VESTRANO_TRY(conn.execute("INSERT OR IGNORE INTO schema_version(version, applied_at) VALUES (?1, ?2)",
                            {SCHEMA_VERSION, now_text()}));
  // The id must equal PROJECT_ROW_ID, because the triggers look the row up by that value.
  VESTRANO_TRY(conn.exec("INSERT OR IGNORE INTO project(id, name) VALUES ('default', 'Proyecto sin título')"));
  // This insert fires the preference_set trigger, so a new project starts at context_version 1,
  // not 0. The project row has to come before it for the bump to find it. On a repeat the insert
  // is ignored and nothing is counted.
  VESTRANO_TRY(conn.exec("INSERT OR IGNORE INTO preference_set(id) VALUES (1)"));
  VESTRANO_TRY(sp.commit());
  // Runs after the commit because migrate_schema must not be called inside an open transaction,
  // and the savepoint would count as one.
  return migrate_schema(conn);
}

}  // namespace vestrano::db
