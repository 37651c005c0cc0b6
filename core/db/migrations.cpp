// The upgrade steps from schema version 1 to 29, run in order inside one
// transaction. Each step is written to be harmless when its change is already
// there (columns asked first, IF NOT EXISTS, INSERT OR IGNORE).
#include "core/db/migrations.h"

#include <chrono>
#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/db/schema.h"

namespace vestrano::db {

namespace {

// Gives the wall clock as decimal nanoseconds since 1970, used below to build row ids. A clock set
// before 1970 gives "0", so no minus sign gets into an id.
std::string now_nanos_text() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return std::to_string(ns > 0 ? ns : 0);
}

// Looks for the column first because SQLite has no IF NOT EXISTS for ADD COLUMN and a second ALTER
// would fail. Identifiers cannot be bound as parameters, so the three strings go into the SQL as
// they are; callers pass literals. A NOT NULL definition needs a non-null DEFAULT, or SQLite
// refuses to add it.
Result<void> add_column(const Connection& conn, std::string_view table, std::string_view column,
                        std::string_view definition) {
  VESTRANO_ASSIGN(bool present, ensure_column(conn, table, column));
  if (present) return {};
  return conn.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                   std::string(definition));
}

// Counts tables alone: an index or a view with the same name gives false. Here the name is
// compared as a value, so it can be bound.
Result<bool> table_exists(const Connection& conn, std::string_view name) {
  VESTRANO_ASSIGN(int64_t n, conn.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1",
                                            {name}));
  return n > 0;
}

// Dropping or rebuilding a table with enforcement on would run its ON DELETE
// actions over the dependent tables; the run switches it off before it starts.
Result<void> require_foreign_keys_off(const Connection& conn) {
  VESTRANO_ASSIGN(int64_t fk, conn.query_int("PRAGMA foreign_keys"));
  if (fk != 0) return unexpected(db_error("foreign key enforcement must be off during the schema upgrade"));
  return {};
}

// 4 -> 5: periods belong to one day each.
Result<void> migrate_periods_per_day(const Connection& conn) {
  // The day_id column is the sign that this step has run. Repeating the copy would put the day in
  // front of ids that already carry it.
  VESTRANO_ASSIGN(bool has_day, ensure_column(conn, "period", "day_id"));
  if (has_day) return {};
  VESTRANO_TRY(require_foreign_keys_off(conn));
  // The new table is built beside the old one because the copy below still reads from period. It
  // has no kind column yet; the step from version 5 adds that.
  VESTRANO_TRY(conn.exec(
      "CREATE TABLE period_new (id TEXT PRIMARY KEY, day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE, "
      "label TEXT NOT NULL, position INTEGER NOT NULL, start_min INTEGER, end_min INTEGER)"));
  // Decides where the copy gets its pairs. With day_period, a period is copied to the days listed
  // for it; without it, each period is copied to each day.
  VESTRANO_ASSIGN(bool has_pairs, table_exists(conn, "day_period"));
  // The times a period gets from its place, when they fit in 64 bits: past
  // that SQLite's arithmetic gives reals, which no read accepts; such a
  // period gets no times instead.
  const std::string times =
      "CASE WHEN typeof(p.position) = 'integer' AND p.position BETWEEN -153722867280912938 AND "
      "153722867280912921 THEN 480 + p.position*60 END, "
      "CASE WHEN typeof(p.position) = 'integer' AND p.position BETWEEN -153722867280912938 AND "
      "153722867280912921 THEN 540 + p.position*60 END ";
  // The new id joins day and period: period "P1" on day "L" becomes "L_P1". Times assume one-hour
  // periods from 480 minutes, which is 08:00, so position 0 gets 480 to 540 and position 3 gets
  // 660 to 720.
  const std::string copy =
      std::string("INSERT INTO period_new(id, day_id, label, position, start_min, end_min) ") +
      (has_pairs ? "SELECT dp.day_id || '_' || p.id, dp.day_id, p.label, p.position, " + times +
                       "FROM day_period dp JOIN period p ON p.id = dp.period_id"
                 : "SELECT d.id || '_' || p.id, d.id, p.label, p.position, " + times +
                       "FROM period p CROSS JOIN day d");
  VESTRANO_TRY(conn.exec(copy));
  // These tables hold the day and the old period id in separate columns, so the new id can be
  // rebuilt from the row itself: "L" and "P1" become "L_P1". If period_new has no such id, the row
  // keeps "P1" and the DELETE removes it. Tables that do not exist at this version are skipped.
  for (const char* table : {"unavailability", "session", "session_lock", "schedule_session"}) {
    VESTRANO_ASSIGN(bool exists, table_exists(conn, table));
    if (!exists) continue;
    const std::string t(table);
    VESTRANO_TRY(conn.exec("UPDATE " + t + " SET period_id = day_id || '_' || period_id " +
                           "WHERE day_id || '_' || period_id IN (SELECT id FROM period_new);\n" +
                           "DELETE FROM " + t + " WHERE period_id NOT IN (SELECT id FROM period_new);"));
  }
  // The old table must go before the rename, since both use the name period. day_period is dropped
  // last because the copy read its pairs, and the index waits for the final table.
  return conn.exec(
      "DROP TABLE period;\n"
      "ALTER TABLE period_new RENAME TO period;\n"
      "DROP TABLE IF EXISTS day_period;\n"
      "CREATE INDEX IF NOT EXISTS idx_period_day ON period(day_id);");
}

// Takes the schema from version `from` to `from` + 1, so the case number is the version being
// left. Later steps build on earlier ones, as the edge rules at 16 need the hard column from 9 and
// the table from 10. A new schema version needs a new case here.
Result<void> run_step(const Connection& conn, int64_t from) {
  switch (from) {
    case 1: return add_column(conn, "day", "enabled", "INTEGER NOT NULL DEFAULT 1");
    case 2: return add_column(conn, "teacher", "department", "TEXT");
    case 3:
      // Before this table a period applied to all days, so the cross join keeps that meaning: 5
      // days and 6 periods give 30 pairs. The two-column primary key lets OR IGNORE pass over
      // pairs already present.
      VESTRANO_TRY(conn.exec(
          "CREATE TABLE IF NOT EXISTS day_period (day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE, "
          "period_id TEXT NOT NULL REFERENCES period(id) ON DELETE CASCADE, PRIMARY KEY (day_id, period_id))"));
      return conn.exec(
          "INSERT OR IGNORE INTO day_period(day_id, period_id) SELECT d.id, p.id FROM day d CROSS JOIN period p");
    case 4: return migrate_periods_per_day(conn);
    case 5: return add_column(conn, "period", "kind", "TEXT NOT NULL DEFAULT 'slot'");
    case 6:
      // Existing projects become 'custom', the value that makes migrate_edge_rules read cells from
      // period and not from slot_template.
      VESTRANO_TRY(add_column(conn, "project", "grid_mode", "TEXT NOT NULL DEFAULT 'custom'"));
      return conn.exec(ddl::kSlotTemplate);
    case 7:
      VESTRANO_TRY(add_column(conn, "project", "grid_range_start", "INTEGER"));
      return add_column(conn, "project", "grid_range_end", "INTEGER");
    // Overwrites the stored value in all rows, whatever it was.
    case 8: return conn.exec("UPDATE preference_set SET spread_subjects_max_per_day = 1");
    case 9:
      // Marks made before this step become hard with weight 0. migrate_edge_rules later writes
      // both columns, so they have to exist by step 16.
      VESTRANO_TRY(add_column(conn, "unavailability", "hard", "INTEGER NOT NULL DEFAULT 1"));
      VESTRANO_TRY(add_column(conn, "unavailability", "weight", "INTEGER NOT NULL DEFAULT 0"));
      VESTRANO_TRY(add_column(conn, "preference_set", "ui_mode", "TEXT NOT NULL DEFAULT 'simple'"));
      return add_column(conn, "preference_set", "discouraged_weight", "INTEGER NOT NULL DEFAULT 4");
    case 10: return conn.exec(std::string(ddl::kEntityRule) + ddl::kIdxEntityRule);
    case 11: return add_column(conn, "subject", "color", "TEXT");
    case 12: return add_column(conn, "teacher", "max_hours", "INTEGER");
    case 13:
      VESTRANO_TRY(add_column(conn, "grp", "size", "INTEGER"));
      return add_column(conn, "room", "capacity", "INTEGER");
    case 14:
      VESTRANO_TRY(add_column(conn, "grp", "max_sessions", "INTEGER"));
      VESTRANO_TRY(add_column(conn, "room", "max_sessions", "INTEGER"));
      return add_column(conn, "preference_set", "teacher_load_unit", "TEXT NOT NULL DEFAULT 'hours'");
    case 15: return migrate_to_portfolio(conn);
    case 16: return migrate_edge_rules(conn);
    case 17: return add_column(conn, "project", "grid_snap_min", "INTEGER");
    case 18:
      // Existing rows get NULL, which the CHECK admits; a stored number must be 1 or more.
      return add_column(conn, "project", "block_minutes", "INTEGER CHECK (block_minutes IS NULL OR block_minutes >= 1)");
    case 19: return migrate_nullable_activity_group(conn);
    case 20: return add_column(conn, "preference_set", "teacher_max_hours", "INTEGER");
    case 21:
      VESTRANO_TRY(conn.exec(std::string(ddl::kActivitySupport) + ddl::kIdxActivitySupport));
      return add_column(conn, "schedule_session", "supports_json", "TEXT");
    case 22:
      VESTRANO_TRY(add_column(conn, "preference_set", "support_spread", "INTEGER NOT NULL DEFAULT 0"));
      return add_column(conn, "preference_set", "support_min_gap", "INTEGER NOT NULL DEFAULT 1");
    case 23:
      return conn.exec(
          "CREATE INDEX IF NOT EXISTS idx_sched_session_sched_slot ON schedule_session(schedule_id, day_id, period_id);\n"
          "CREATE INDEX IF NOT EXISTS idx_unavailability_cell ON unavailability(resource, resource_id, day_id, "
          "period_id, hard);");
    case 24:
      // idx_sched_session_sched covered schedule_id alone. The index added in the previous step
      // starts with that column and serves the same lookups, so this drop has to come after it.
      return conn.exec("DROP INDEX IF EXISTS idx_sched_session_sched;\nDROP INDEX IF EXISTS idx_unavail_res;");
    case 25:
      // The context table comes before the schedule_batch column that refers to it. Batches
      // already stored get a NULL context_id, and the project starts counting from context version
      // 0.
      VESTRANO_TRY(conn.exec(
          "CREATE TABLE IF NOT EXISTS generation_context (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, "
          "context_version_at_capture INTEGER NOT NULL, grid_json TEXT NOT NULL, label TEXT NOT NULL, "
          "fingerprint_unavailability TEXT, fingerprint_preferences TEXT, fingerprint_rules TEXT, "
          "fingerprint_entities TEXT, fingerprint_locks TEXT);\n"
          "CREATE INDEX IF NOT EXISTS idx_genctx_version ON generation_context(context_version_at_capture);"));
      VESTRANO_TRY(add_column(conn, "project", "context_version", "INTEGER NOT NULL DEFAULT 0"));
      VESTRANO_TRY(add_column(conn, "schedule_batch", "context_id",
                              "TEXT REFERENCES generation_context(id) ON DELETE SET NULL"));
      return install_context_triggers(conn);
    case 26:
      // Removing the four triggers by name clears their stored definitions, so those names are
      // free when the triggers are installed again.
      VESTRANO_TRY(conn.exec(
          "DROP TRIGGER IF EXISTS ctx_bump_session_lock_INSERT;\n"
          "DROP TRIGGER IF EXISTS ctx_bump_session_lock_UPDATE;\n"
          "DROP TRIGGER IF EXISTS ctx_bump_session_lock_DELETE;\n"
          "DROP TRIGGER IF EXISTS ctx_bump_project_grid;"));
      return install_context_triggers(conn);
    case 27:
      // Gives activities a stored order, starting from their rowids. Gaps are kept: rowids 1, 2
      // and 5 become positions 1, 2 and 5.
      VESTRANO_TRY(conn.exec(ddl::kActivityOrder));
      return conn.exec("INSERT OR IGNORE INTO activity_order(activity_id, position) SELECT id, rowid FROM activity");
    case 28: return migrate_context_snapshots(conn);
    // A version without a step stops the run with an error before the new version is recorded.
    default: return unexpected(db_error("no upgrade step from schema version " + std::to_string(from)));
  }
}

}  // namespace

// Takes the highest version because rows of earlier upgrades stay in the table. An empty table
// gives 0, which migrate_schema treats as version 1; a table that does not exist gives an error.
Result<int64_t> read_schema_version(const Connection& conn) {
  return conn.query_int("SELECT COALESCE(MAX(version), 0) FROM schema_version");
}

// Reports whether the column exists and adds nothing; add_column does the adding. The comparison
// is exact, including case. A table that does not exist has no rows in table_info, so the answer
// is false.
Result<bool> ensure_column(const Connection& conn, std::string_view table, std::string_view column) {
  VESTRANO_ASSIGN(Statement stmt, conn.prepare("PRAGMA table_info(" + std::string(table) + ")"));
  while (true) {
    auto has_row = stmt.step();
    if (!has_row || !*has_row) return false;
    // Field 1 of a table_info row is the column name; field 0 is its position.
    auto name = stmt.row().try_text(1);
    if (name && *name == column) return true;
  }
}

// Brings a project up to SCHEMA_VERSION. Steps and version row share one transaction, so a project
// does not end up recorded at a version its tables have not reached.
Result<void> migrate_schema(const Connection& conn) {
  VESTRANO_ASSIGN(int64_t version, read_schema_version(conn));
  // A project from a newer schema is refused before anything is written, since these steps only go
  // forward.
  if (version > SCHEMA_VERSION) {
    return unexpected(CoreError::invalid_input("el proyecto usa el schema " + std::to_string(version) +
                                               ", más reciente que el soportado (" +
                                               std::to_string(SCHEMA_VERSION) + ")"));
  }
  if (version < SCHEMA_VERSION) {
    // Enforcement can only change outside a transaction: off for the whole run.
    (void)conn.exec("PRAGMA foreign_keys=OFF");
    // Immediate mode takes the write lock at the start, so a conflict with another writer shows
    // here and not halfway through the steps.
    VESTRANO_ASSIGN(Transaction tx, Transaction::begin(conn, Transaction::Mode::Immediate));
    // Version 26 runs steps 26, 27 and 28 to arrive at 29. Version 0 starts at step 1. A failing
    // step returns before the commit below.
    for (int64_t from = version < 1 ? 1 : version; from < SCHEMA_VERSION; ++from) {
      VESTRANO_TRY(run_step(conn, from));
    }
    // One row is written for the version reached, not one per step. OR REPLACE lets it take the
    // place of a row already stored for that version.
    VESTRANO_TRY(conn.execute("INSERT OR REPLACE INTO schema_version(version, applied_at) VALUES (?1, ?2)",
                              {SCHEMA_VERSION, now_text()}));
    VESTRANO_TRY(tx.commit());
  }
  (void)conn.exec("PRAGMA foreign_keys=OFF");
  return {};
}

// Moves the single timetable in session to a model with many: a batch holds schedules, a schedule
// holds its sessions, and the project points to the active one.
Result<void> migrate_to_portfolio(const Connection& conn) {
  VESTRANO_TRY(require_foreign_keys_off(conn));
  VESTRANO_TRY(add_column(conn, "project", "active_schedule_id", "TEXT"));
  // With enforcement on, deleting a batch removes its schedules and their sessions, while deleting
  // a parent schedule just clears parent_id in its children. schedule_session.period_id has no
  // foreign key, so SQLite does not check it against a period.
  VESTRANO_TRY(conn.exec(
      "CREATE TABLE IF NOT EXISTS schedule_batch (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, label TEXT, "
      "params_json TEXT, note TEXT);\n"
      "CREATE TABLE IF NOT EXISTS schedule (id TEXT PRIMARY KEY, "
      "batch_id TEXT NOT NULL REFERENCES schedule_batch(id) ON DELETE CASCADE, "
      "parent_id TEXT REFERENCES schedule(id) ON DELETE SET NULL, source TEXT NOT NULL, label TEXT, "
      "favorite INTEGER NOT NULL DEFAULT 0, status TEXT, objective_value REAL, quality_json TEXT, "
      "statistics_json TEXT, violations_json TEXT, created_at TEXT NOT NULL, note TEXT);\n"
      "CREATE INDEX IF NOT EXISTS idx_schedule_batch ON schedule(batch_id);\n"
      "CREATE INDEX IF NOT EXISTS idx_schedule_parent ON schedule(parent_id);\n"
      "CREATE TABLE IF NOT EXISTS schedule_session (id TEXT PRIMARY KEY, "
      "schedule_id TEXT NOT NULL REFERENCES schedule(id) ON DELETE CASCADE, "
      "activity_id TEXT NOT NULL REFERENCES activity(id) ON DELETE CASCADE, "
      "day_id TEXT NOT NULL REFERENCES day(id) ON DELETE CASCADE, period_id TEXT NOT NULL, room_id TEXT, "
      "locked INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'solver');\n"
      "CREATE INDEX IF NOT EXISTS idx_sched_session_slot ON schedule_session(day_id, period_id);\n"
      "CREATE INDEX IF NOT EXISTS idx_sched_session_act ON schedule_session(activity_id);\n"
      "CREATE INDEX IF NOT EXISTS idx_sched_session_sched ON schedule_session(schedule_id);"));
  VESTRANO_ASSIGN(bool legacy, table_exists(conn, "session"));
  // Without the old table there is nothing to carry over, either because the project had none or
  // because this step already dropped it.
  if (!legacy) return {};
  VESTRANO_ASSIGN(int64_t rows, conn.query_int("SELECT COUNT(*) FROM session"));
  // An empty session table creates no batch and leaves active_schedule_id as it was; the table is
  // still dropped below.
  if (rows > 0) {
    const std::string t = now_text();
    // Both ids take the same number, so the imported batch and its schedule can be matched by eye.
    const std::string n = now_nanos_text();
    const std::string batch_id = "b_" + n;
    const std::string schedule_id = "s_" + n;
    VESTRANO_TRY(conn.execute("INSERT INTO schedule_batch(id, created_at, label) VALUES (?1, ?2, ?3)",
                              {batch_id, t, "Importado"}));
    VESTRANO_TRY(conn.execute(
        "INSERT INTO schedule(id, batch_id, source, label, status, created_at) "
        "VALUES (?1, ?2, 'solver', 'Horario importado', 'FEASIBLE', ?3)",
        {schedule_id, batch_id, t}));
    // Session ids are kept. They were unique in session and all go into one schedule, so they do
    // not clash with each other.
    VESTRANO_TRY(conn.execute(
        "INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id, room_id, locked, source) "
        "SELECT id, ?1, activity_id, day_id, period_id, room_id, locked, source FROM session",
        {schedule_id}));
    VESTRANO_TRY(conn.execute("UPDATE project SET active_schedule_id=?1 WHERE id='default'", {schedule_id}));
  }
  return conn.exec(
      "DROP INDEX IF EXISTS idx_session_slot;\n"
      "DROP INDEX IF EXISTS idx_session_act;\n"
      "DROP TABLE IF EXISTS session;");
}

// Replaces the activity rules avoid_first and avoid_last with explicit unavailability marks on the
// first or last cell of each enabled day, then deletes those rules.
Result<void> migrate_edge_rules(const Connection& conn) {
  struct EdgeRule {
    std::string id, activity_id, kind;
    int64_t hard = 0;
  };
  VESTRANO_ASSIGN(std::vector<EdgeRule> rules,
                  conn.query_list<EdgeRule>(
                      "SELECT id, entity_id, kind, hard FROM entity_rule "
                      "WHERE entity_type='activity' AND kind IN ('avoid_first','avoid_last')",
                      {}, [](const Row& row) -> Result<EdgeRule> {
                        EdgeRule r;
                        VESTRANO_ASSIGN(r.id, row.text(0));
                        VESTRANO_ASSIGN(r.activity_id, row.text(1));
                        VESTRANO_ASSIGN(r.kind, row.text(2));
                        VESTRANO_ASSIGN(r.hard, row.integer(3));
                        return r;
                      }));
  if (rules.empty()) return {};

  auto mode = conn.query_row("SELECT grid_mode FROM project WHERE id='default'", {},
                             [](const Row& row) { return row.opt_text(0); });
  // A failed read, a NULL mode or another value all give false, and the cells then come from the
  // shared slot_template.
  const bool per_day = mode && mode->has_value() && **mode == "custom";

  VESTRANO_ASSIGN(std::vector<std::string> days,
                  conn.query_list<std::string>("SELECT id FROM day WHERE enabled=1 ORDER BY position", {},
                                               [](const Row& row) { return row.text(0); }));
  struct DayCells {
    std::string day_id, first, last;
  };
  std::vector<DayCells> kept;
  for (const std::string& day : days) {
    auto read_id = [](const Row& row) { return row.text(0); };
    // Breaks are left out and cells sort by start time, then position; a missing start counts as
    // 0. With lessons at 480 and 600 and breaks at 540 and 660, the first cell is 480 and the last
    // is 600. From slot_template the result is the same for all days.
    Result<std::vector<std::string>> cells =
        per_day ? conn.query_list<std::string>(
                      "SELECT id FROM period WHERE day_id=?1 AND (kind IS NULL OR kind <> 'break') "
                      "ORDER BY COALESCE(start_min, 0), position",
                      {day}, read_id)
                : conn.query_list<std::string>(
                      "SELECT id FROM slot_template WHERE kind IS NULL OR kind <> 'break' "
                      "ORDER BY COALESCE(start_min, 0), position",
                      {}, read_id);
    if (!cells) return unexpected(std::move(cells).error());
    // front() and back() need at least one cell, so a day made up of breaks gets no mark.
    if (cells->empty()) continue;
    // A day with a single cell has it as both first and last, so two rules can meet on the same
    // mark.
    kept.push_back(DayCells{day, cells->front(), cells->back()});
  }

  // This step once had a transaction of its own; inside the run it is a savepoint.
  VESTRANO_ASSIGN(Savepoint sp, Savepoint::begin(conn, "migrate_edge_rules"));
  // Each rule is applied to all kept days before it is deleted. If no day was kept, the rule goes
  // without leaving a mark.
  for (const EdgeRule& rule : rules) {
    for (const DayCells& day : kept) {
      const std::string& cell = rule.kind == "avoid_first" ? day.first : day.last;
      struct Existing {
        std::string id;
        int64_t hard;
      };
      auto existing = conn.query_row(
          "SELECT id, hard FROM unavailability WHERE resource='activity' AND resource_id=?1 "
          "AND day_id=?2 AND period_id=?3",
          {rule.activity_id, day.day_id, cell}, [](const Row& row) -> Result<Existing> {
            Existing e;
            VESTRANO_ASSIGN(e.id, row.text(0));
            VESTRANO_ASSIGN(e.hard, row.integer(1));
            return e;
          });
      if (existing) {
        // The stricter of the two wins. A soft mark becomes hard when the rule is hard, but a hard
        // mark is not softened, and the stored weight stays. On a one-cell day, a soft avoid_first
        // inserts hard=0 and a hard avoid_last then raises it to 1.
        if (existing->hard == 0 && rule.hard != 0) {
          VESTRANO_TRY(conn.execute("UPDATE unavailability SET hard=1 WHERE id=?1", {existing->id}));
        }
      } else {
        // The clock may give the same number twice in a quick loop; activity, day and cell keep
        // the ids apart.
        const std::string id =
            "m17_" + now_nanos_text() + "_" + rule.activity_id + "_" + day.day_id + "_" + cell;
        VESTRANO_TRY(conn.execute(
            "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
            "VALUES (?1,'activity',?2,?3,?4,?5,0)",
            {id, rule.activity_id, day.day_id, cell, rule.hard}));
      }
    }
    VESTRANO_TRY(conn.execute("DELETE FROM entity_rule WHERE id=?1", {rule.id}));
  }
  // Committing the savepoint only folds its changes into the surrounding transaction; they become
  // permanent when migrate_schema commits.
  return sp.commit();
}

// Lets an activity exist without a group. SQLite's ALTER TABLE has no form here for lifting NOT
// NULL, so the table is rebuilt and renamed.
Result<void> migrate_nullable_activity_group(const Connection& conn) {
  // Gives 1 while group_id is still NOT NULL and 0 once it accepts NULL, so a converted table is
  // not rebuilt. The backquotes are needed because notnull is an SQLite keyword.
  VESTRANO_ASSIGN(int64_t not_null,
                  conn.query_int("SELECT COUNT(*) FROM pragma_table_info('activity') "
                                 "WHERE name='group_id' AND `notnull`=1"));
  if (not_null == 0) return {};
  VESTRANO_TRY(require_foreign_keys_off(conn));
  // Columns are named on both sides of the copy so that values do not depend on column order. Ids
  // stay the same, which keeps references from other tables valid after the rename. A column added
  // to activity before this step would have to be listed here too, or its data would be lost.
  return conn.exec(
      "CREATE TABLE activity_new (\n"
      "  id TEXT PRIMARY KEY,\n"
      "  group_id TEXT REFERENCES grp(id) ON DELETE CASCADE,\n"
      "  subject_id TEXT REFERENCES subject(id) ON DELETE SET NULL,\n"
      "  teacher_id TEXT REFERENCES teacher(id) ON DELETE SET NULL,\n"
      "  hours_per_week INTEGER NOT NULL DEFAULT 0,\n"
      "  block_size INTEGER NOT NULL DEFAULT 1,\n"
      "  room_required TEXT NOT NULL DEFAULT '[]',\n"
      "  room_fixed TEXT REFERENCES room(id) ON DELETE SET NULL\n"
      ");\n"
      "INSERT INTO activity_new(id, group_id, subject_id, teacher_id, hours_per_week, block_size, room_required, "
      "room_fixed) SELECT id, group_id, subject_id, teacher_id, hours_per_week, block_size, room_required, "
      "room_fixed FROM activity;\n"
      "DROP TABLE activity;\n"
      "ALTER TABLE activity_new RENAME TO activity;");
}

// Rebuilds generation_context with its new definition and discards all stored schedules, batches
// and sessions along with the old contexts. The project is left without an active schedule.
Result<void> migrate_context_snapshots(const Connection& conn) {
  VESTRANO_TRY(require_foreign_keys_off(conn));
  // Once a transaction of its own; inside the run it is a savepoint.
  VESTRANO_ASSIGN(Savepoint sp, Savepoint::begin(conn, "migrate_context_snapshots"));
  // With enforcement off no cascade runs, so each table is emptied by name and the project's
  // pointer is cleared as well. Dropping generation_context also drops its indexes, which frees
  // both index names for the plain CREATE INDEX statements at the end.
  VESTRANO_TRY(conn.exec(std::string(
                             "UPDATE project SET active_schedule_id=NULL;\n"
                             "DELETE FROM schedule_session;\n"
                             "DELETE FROM schedule;\n"
                             "DELETE FROM schedule_batch;\n"
                             "DROP INDEX IF EXISTS idx_genctx_version;\n"
                             "DROP TABLE IF EXISTS generation_context;\n") +
                         ddl::kGenerationContext +
                         "CREATE INDEX idx_genctx_version ON generation_context(context_version_at_capture);\n"
                         "CREATE INDEX idx_genctx_setup_hash ON generation_context(setup_hash);"));
  return sp.commit();
}

}  // namespace vestrano::db
