// Upgrading older project files: every older version reaches the schema of a
// new file, each step's data changes, the refusal of newer files, and the
// all-or-nothing upgrade (a failure part-way leaves the file as it was).
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "core/db/migrations.h"
#include "core/db/schema.h"
#include "core/repository/crud/crud.h"
#include "tests/store/schema_history.h"

namespace vestrano::testing {
namespace {

// A file at `version`, filled by `seed` (raw SQL of that version's shape).
std::string old_file(const TempDir& dir, int version, const std::string& seed = "") {
  // The version in the name keeps files of different versions apart within one folder; a second
  // call for the same version would reuse the path. The raw connection is a local, so it is gone
  // before the caller opens the file.
  const std::string path = dir.file("v" + std::to_string(version) + ".vestrano");
  auto conn = raw_open(path);
  // The seed runs after the schema is built, so it must use the tables and columns that existed at
  // this version, not today's.
  build_schema_at(conn, version);
  if (!seed.empty()) exec_ok(conn, seed);
  return path;
}

db::Connection upgraded(const std::string& path) {
  // Opening runs the migration, so this takes the same road as a real project instead of calling
  // the steps one by one.
  auto conn = db::open_project_file(path);
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The ternary keeps
  // error() from being read when the open succeeded.
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
  return std::move(conn).value();
}

using Column = std::tuple<std::string, std::string, int64_t, std::string, int64_t>;  // name, type, notnull, default, pk
using ForeignKey = std::tuple<std::string, std::string, std::string, std::string>;   // from, table, to, on_delete

// A schema in a form that compares with ==. Columns and foreign keys are sets, so their order
// inside a table does not count: ALTER TABLE ADD COLUMN puts a column last, while a new file may
// declare it in the middle.
struct Shape {
  std::map<std::string, std::set<Column>> columns;
  std::map<std::string, std::set<ForeignKey>> foreign_keys;
  std::map<std::string, std::string> indexes;   // name -> table(columns)
  std::map<std::string, std::string> triggers;  // name -> sql
};

Shape shape_of(const db::Connection& conn) {
  Shape s;
  auto tables = conn.query_list<std::string>("SELECT name FROM sqlite_master WHERE type='table'", {},
                                             [](const db::Row& r) { return r.text(0); });
  EXPECT_TRUE(tables.has_value());
  for (const auto& t : *tables) {
    // "notnull" is quoted because it is an SQL keyword. A column without a default gives NULL,
    // which COALESCE turns into '' so that the dereference below has a value. A text default keeps
    // its SQL quotes, as in 'uniform'.
    auto cols = conn.query_list<Column>("SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), pk FROM "
                                        "pragma_table_info(?1)",
                                        {t}, [](const db::Row& r) -> Result<Column> {
                                          return Column{*r.text(0), *r.text(1), *r.integer(2), *r.text(3),
                                                        *r.integer(4)};
                                        });
    s.columns[t] = std::set<Column>(cols->begin(), cols->end());
    // "from", "table" and "to" are keywords too, hence the quotes. "to" is NULL when the foreign
    // key does not name the parent column.
    auto fks = conn.query_list<ForeignKey>(
        "SELECT \"from\", \"table\", COALESCE(\"to\", ''), on_delete FROM pragma_foreign_key_list(?1)", {t},
        [](const db::Row& r) -> Result<ForeignKey> {
          return ForeignKey{*r.text(0), *r.text(1), *r.text(2), *r.text(3)};
        });
    s.foreign_keys[t] = std::set<ForeignKey>(fks->begin(), fks->end());
  }
  // Builds descriptions such as generation_context(setup_hash). The filter on sql leaves out the
  // indexes SQLite makes by itself for PRIMARY KEY and UNIQUE, which have no text and carry
  // generated names.
  auto idx = conn.query_list<std::pair<std::string, std::string>>(
      "SELECT m.name, m.tbl_name || '(' || (SELECT group_concat(name, ',') FROM pragma_index_info(m.name)) || ')' "
      "FROM sqlite_master m WHERE m.type='index' AND m.sql IS NOT NULL",
      {}, [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
        return std::pair{*r.text(0), *r.text(1)};
      });
  for (auto& [n, d] : *idx) s.indexes[n] = d;
  // The stored text is kept whole, so a trigger that a migration creates must match the new
  // schema's trigger down to its spacing.
  auto trg = conn.query_list<std::pair<std::string, std::string>>(
      "SELECT name, sql FROM sqlite_master WHERE type='trigger'", {},
      [](const db::Row& r) -> Result<std::pair<std::string, std::string>> { return std::pair{*r.text(0), *r.text(1)}; });
  for (auto& [n, d] : *trg) s.triggers[n] = d;
  return s;
}

// What an upgraded file legitimately differs in: the grid mode default of an
// old project is per-day, and it keeps an index on the setup hash.
void expect_same_shape_as_new(const db::Connection& conn) {
  // The expected shape is read from a new project and not written out here, so a change to the new
  // schema that lacks a matching migration step fails this comparison.
  auto fresh = memory_project();
  Shape want = shape_of(fresh);
  Shape got = shape_of(conn);
  auto& project = want.columns["project"];
  // Elements of a set cannot be edited, so the tuple is swapped. It has to match the new schema
  // exactly: if that default changes, erase finds nothing and the set ends up with two grid_mode
  // entries.
  project.erase(Column{"grid_mode", "TEXT", 1, "'uniform'", 0});
  project.insert(Column{"grid_mode", "TEXT", 1, "'custom'", 0});
  want.indexes["idx_genctx_setup_hash"] = "generation_context(setup_hash)";
  EXPECT_EQ(got.columns, want.columns);
  EXPECT_EQ(got.foreign_keys, want.foreign_keys);
  EXPECT_EQ(got.indexes, want.indexes);
  EXPECT_EQ(got.triggers, want.triggers);
}

TEST(Migrations, EveryOlderVersionReachesTheNewShape) {
  // 29 is the current version, so 28 is the last one that still needs a step. Raising the schema
  // version means raising this limit and the 29 below.
  for (int v = 0; v <= 28; ++v) {
    SCOPED_TRACE("from version " + std::to_string(v));
    TempDir dir;
    auto conn = upgraded(old_file(dir, v));
    expect_same_shape_as_new(conn);
    EXPECT_EQ(count(conn, "SELECT MAX(version) FROM schema_version"), 29);
    // A run records its end version once, not once per step: a file from version 5 ends with the
    // rows 5 and 29. A file from version 0 ends with the single row 29.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schema_version"), v == 0 ? 1 : 2);
    EXPECT_EQ(count(conn, "PRAGMA foreign_keys"), 0);
    // The first two are tables that later versions dropped; the other two are working names used
    // while a table is rebuilt. One left behind means a step did not finish its drop or rename.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('session', 'day_period', "
                          "'period_new', 'activity_new')"),
              0);
    // The setup reads work on the result.
    EXPECT_OK(crud::load_project_row(conn));
    EXPECT_OK(crud::load_preference_set(conn));
    EXPECT_OK(crud::list_activities(conn));
  }
}

TEST(Migrations, ColumnStepsAddTheirColumnOnce) {
  struct Step {
    // The last version without the column, so the step under test is the one that leads to from +
    // 1.
    int from;
    const char* table;
    const char* column;
  };
  const std::vector<Step> steps = {
      {1, "day", "enabled"}, {2, "teacher", "department"}, {5, "period", "kind"},
      {6, "project", "grid_mode"}, {7, "project", "grid_range_end"}, {9, "unavailability", "weight"},
      {9, "preference_set", "discouraged_weight"}, {11, "subject", "color"}, {12, "teacher", "max_hours"},
      {13, "room", "capacity"}, {14, "preference_set", "teacher_load_unit"}, {15, "project", "active_schedule_id"},
      {17, "project", "grid_snap_min"}, {18, "project", "block_minutes"}, {20, "preference_set", "teacher_max_hours"},
      {21, "schedule_session", "supports_json"}, {22, "preference_set", "support_min_gap"},
      {25, "project", "context_version"}, {25, "schedule_batch", "context_id"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.table) + "." + s.column);
    TempDir dir;
    const std::string path = old_file(dir, s.from);
    {
      auto raw = raw_open(path);
      // Despite its name, ensure_column is used here as a question: false before the upgrade, true
      // after it. The false answer first shows that the old schema really lacks the column, so the
      // later true is the migration's work.
      auto present = db::ensure_column(raw, s.table, s.column);
      ASSERT_OK(present);
      EXPECT_FALSE(*present);
    }
    auto conn = upgraded(path);
    EXPECT_TRUE(*db::ensure_column(conn, s.table, s.column));
  }
  // A column the file already has, whatever version it records, is left alone.
  TempDir dir;
  // The file says version 1 but has the column that the next step adds. SQLite refuses a duplicate
  // column, so a step that did not look first would fail the whole upgrade.
  const std::string path = old_file(dir, 1, "ALTER TABLE day ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;");
  // The returned connection is dropped on purpose; the check is the EXPECT inside upgraded.
  upgraded(path);
}

TEST(Migrations, EnsureColumnAnswers) {
  auto conn = memory_project();
  EXPECT_TRUE(*db::ensure_column(conn, "day", "enabled"));
  // The name is compared with case, although SQLite itself treats day.Enabled and day.enabled as
  // the same column.
  EXPECT_FALSE(*db::ensure_column(conn, "day", "Enabled"));
  // An unknown table answers false and is not an error.
  EXPECT_FALSE(*db::ensure_column(conn, "no_such_table", "id"));
}

TEST(Migrations, PeriodsBecomePerDay) {
  TempDir dir;
  // Two days crossed with three shared periods must give six periods. The mark u2 names the day
  // 'dom', which has no row, so no period can be made for it.
  const std::string path = old_file(dir, 4,
                                    "INSERT INTO day(id, code, label, position) VALUES ('lun','L','Lunes',0), "
                                    "('mar','M','Martes',1);"
                                    "INSERT INTO period(id, label, position) VALUES ('p0','1',0), ('p1','2',1), "
                                    "('p2','3',2);"
                                    "INSERT INTO day_period SELECT d.id, p.id FROM day d CROSS JOIN period p;"
                                    "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id) "
                                    "VALUES ('u1','teacher','t','mar','p1'), ('u2','teacher','t','dom','p1');");
  auto conn = upgraded(path);
  auto periods = crud::list_periods(conn);
  ASSERT_OK(periods);
  ASSERT_EQ(periods->size(), 6u);
  // The new id is day_period and the times come from the position: start is 480 + position * 60
  // and the end is 60 later. Position 0 gives 480 to 540, position 2 gives 600 to 660.
  const Period first{"lun_p0", "lun", "1", 0, 480, 540, PeriodKind::Slot};
  const Period last{"mar_p2", "mar", "3", 2, 600, 660, PeriodKind::Slot};
  EXPECT_EQ(periods->front(), first);
  EXPECT_EQ(periods->back(), last);
  auto marks = crud::list_unavailabilities(conn);
  ASSERT_OK(marks);
  ASSERT_EQ(marks->size(), 1u);  // the mark of a day without that period goes
  // The surviving mark follows its period to the new id: 'p1' on 'mar' becomes 'mar_p1'.
  EXPECT_EQ((*marks)[0].period_id, "mar_p1");
}

TEST(Migrations, PeriodsWhoseTimesWouldOverflowGetNone) {
  // 480 + position*60 past 64 bits became a real, and the periods unreadable.
  TempDir dir;
  // The 'edge' position is the largest that still fits: times 60 it is 9223372036854775260, the
  // start is 480 more and the end 60 after that, 9223372036854775800. One position higher would
  // pass the 64-bit maximum.
  const std::string path = old_file(dir, 4,
                                    "INSERT INTO day(id, code, label, position) VALUES ('lun','L','Lunes',0);"
                                    "INSERT INTO period(id, label, position) VALUES ('big','1',9223372036854775807), "
                                    "('low','2',-9223372036854775808), ('edge','3',153722867280912921);"
                                    "INSERT INTO day_period SELECT d.id, p.id FROM day d CROSS JOIN period p;");
  auto conn = upgraded(path);
  auto periods = crud::list_periods(conn);
  ASSERT_OK(periods);
  ASSERT_EQ(periods->size(), 3u);
  for (const Period& p : *periods) {
    SCOPED_TRACE(p.id);
    if (p.id == "lun_edge") {
      // The maximum ends in 5807 and the end in 5800, hence the 7. The other two periods keep
      // their rows and lose just their times.
      EXPECT_EQ(p.end_min, std::optional<int64_t>(std::numeric_limits<int64_t>::max() - 7));
    } else {
      EXPECT_EQ(p.start_min, std::nullopt);
      EXPECT_EQ(p.end_min, std::nullopt);
    }
  }
}

TEST(Migrations, SpreadLimitIsReset) {
  TempDir dir;
  // The file has no seed, so the value before the upgrade is whatever version 8 itself stores.
  auto conn = upgraded(old_file(dir, 8));
  EXPECT_EQ(crud::load_preference_set(conn)->spread_subjects_max_per_day, 1);
}

TEST(Migrations, LegacySessionsPassThroughThePortfolioAndAreThenDiscarded) {
  TempDir dir;
  // Sessions with one activity and slot in common, whose activity, day and period have no rows:
  // the run has to carry them without checking their parents.
  const std::string path = old_file(dir, 15,
                                    "INSERT INTO session(id, activity_id, day_id, period_id) VALUES "
                                    "('x1','a','d','p'), ('x2','a','d','p'), ('x3','a','d','p');");
  auto conn = upgraded(path);
  // The first step imports the sessions as a schedule and the last step empties the portfolio, so
  // nothing of them is left. The import on its own is checked in the next test.
  EXPECT_EQ(rows(conn, "schedule_batch"), 0);
  EXPECT_EQ(rows(conn, "schedule"), 0);
  EXPECT_EQ(rows(conn, "schedule_session"), 0);
  // The import made its schedule the active one, so the wipe has to clear this pointer as well or
  // it would name a schedule that is gone.
  EXPECT_FALSE(crud::load_project_row(conn)->active_schedule_id.has_value());
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name='session'"), 0);
}

TEST(Migrations, PortfolioStepImportsLegacySessions) {
  // The step alone, as the run calls it (foreign keys off, inside a transaction).
  TempDir dir;
  const std::string path = old_file(dir, 15,
                                    "INSERT INTO session(id, activity_id, day_id, period_id, room_id, locked) VALUES "
                                    "('x1','a','d','p','r',1), ('x2','a','d','p',NULL,0), ('x3','a','d','q',NULL,0);");
  auto conn = raw_open(path);
  exec_ok(conn, "PRAGMA foreign_keys=OFF; BEGIN");
  ASSERT_OK(db::migrate_to_portfolio(conn));
  exec_ok(conn, "COMMIT");
  // In GLOB the underscore is a plain character, unlike in LIKE, so the pattern asks for "b_"
  // followed by a digit.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_batch WHERE label='Importado' AND id GLOB 'b_[0-9]*'"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule WHERE label='Horario importado' AND status='FEASIBLE' "
                        "AND source='solver' AND id GLOB 's_[0-9]*'"),
            1);
  // The join proves two things at once: the sessions keep their ids, and the schedule they point
  // to exists. A dangling schedule_id would lower the count.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_session s JOIN schedule c ON c.id = s.schedule_id "
                        "WHERE s.id IN ('x1','x2','x3')"),
            3);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM project p JOIN schedule s ON s.id = p.active_schedule_id"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name='session'"), 0);
}

TEST(Migrations, LargeStepsRefuseToRunWithForeignKeysOn) {
  TempDir dir;
  // The step rebuilds activity. With foreign keys on, dropping a table makes SQLite delete its
  // rows first, which can cascade into the tables that point to it, so the step has to refuse
  // before it touches anything.
  auto conn = raw_open(old_file(dir, 19, "INSERT INTO grp(id, name) VALUES ('g','G');"
                                         "INSERT INTO activity(id, group_id) VALUES ('a','g');"));
  exec_ok(conn, "PRAGMA foreign_keys=ON");
  EXPECT_FALSE(db::migrate_nullable_activity_group(conn).has_value());
  EXPECT_EQ(rows(conn, "activity"), 1);
}

// Seed shared by the tests that start at 16. Two details decide their results: Monday's last
// period is a break ('lb'), so its last slot is 'l2', and Sunday ('dom') has a slot but is
// disabled.
const char* kGridV16 =
    "INSERT INTO day(id, code, label, position, enabled) VALUES ('lun','L','Lunes',0,1), ('mar','M','Martes',1,1), "
    "('dom','D','Domingo',6,0);"
    "INSERT INTO period(id, day_id, label, position, start_min, kind) VALUES "
    "('l1','lun','1',0,480,'slot'), ('l2','lun','2',1,540,'slot'), ('lb','lun','R',2,600,'break'), "
    "('m1','mar','1',0,480,'slot'), ('m2','mar','2',1,540,'slot'), ('d1','dom','1',0,480,'slot');"
    "INSERT INTO slot_template(id, label, position, start_min, kind) VALUES ('t1','1',0,480,'slot'), "
    "('t2','2',1,540,'slot'), ('tb','R',2,600,'break');"
    "INSERT INTO grp(id, name) VALUES ('g','G'); INSERT INTO activity(id, group_id) VALUES ('a1','g');";

TEST(Migrations, ActivityEdgeRulesBecomeUnavailabilityPerDay) {
  TempDir dir;
  const std::string path =
      old_file(dir, 16,
               std::string(kGridV16) +
                   "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight) VALUES "
                   "('r1','activity','a1','avoid_last',1,7), ('r2','teacher','t','avoid_last',1,0);"
                   "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) VALUES "
                   "('soft','activity','a1','mar','m2',0,3);");
  auto conn = upgraded(path);
  auto marks = crud::list_unavailabilities(conn);
  ASSERT_OK(marks);
  // Two and not three: on 'mar' the existing mark is changed instead of a second one being added
  // for the same slot.
  ASSERT_EQ(marks->size(), 2u);
  EXPECT_EQ((*marks)[0].day_id, "lun");
  EXPECT_EQ((*marks)[0].period_id, "l2");
  EXPECT_TRUE((*marks)[0].hard);
  // The rule's weight of 7 is not carried over; the hard mark made from it has weight 0.
  EXPECT_EQ((*marks)[0].weight, 0);
  EXPECT_EQ((*marks)[0].id.rfind("m17_", 0), 0u);
  EXPECT_EQ((*marks)[1].id, "soft");
  // It was seeded with hard 0. The hard rule wins over the soft mark, which keeps its own id.
  EXPECT_TRUE((*marks)[1].hard);
  auto rules = crud::list_entity_rules(conn);
  ASSERT_EQ(rules->size(), 1u);
  // Activity rules are the ones converted. The teacher's rule of the same kind stays a rule.
  EXPECT_EQ((*rules)[0].id, "r2");
}

TEST(Migrations, EdgeRulesOnAUniformGridNameTemplateSlots) {
  // With foreign keys off for the whole run, a mark that names a template slot
  // is accepted instead of failing the upgrade.
  TempDir dir;
  const std::string path = old_file(dir, 16,
                                    std::string(kGridV16) +
                                        "UPDATE project SET grid_mode='uniform';"
                                        "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard) VALUES "
                                        "('r1','activity','a1','avoid_first',0);");
  auto conn = upgraded(path);
  // One mark each for 'lun' and 'mar', both naming 't1', the template's first slot, and not 'l1'
  // or 'm1'. The rule was soft, so its marks are soft.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM unavailability WHERE resource='activity' AND resource_id='a1' "
                        "AND period_id='t1' AND hard=0"),
            2);
  EXPECT_EQ(rows(conn, "entity_rule"), 0);
}

TEST(Migrations, ActivityGroupBecomesOptionalKeepingRowsAndLocks) {
  TempDir dir;
  // The lock points at a1, so it would be lost if the rebuild of activity cascaded. The JSON list
  // in room_required shows that the copy keeps column contents and not just ids.
  const std::string path = old_file(dir, 19,
                                    "INSERT INTO grp(id, name) VALUES ('g','G');"
                                    "INSERT INTO activity(id, group_id, hours_per_week, room_required) VALUES "
                                    "('a1','g',3,'[\"lab\"]'), ('a2','g',1,'[]');"
                                    "INSERT INTO session_lock(id, activity_id, day_id, period_id) VALUES "
                                    "('l1','a1','d','p');");
  auto conn = upgraded(path);
  auto acts = crud::list_activities(conn);
  ASSERT_OK(acts);
  ASSERT_EQ(acts->size(), 2u);
  EXPECT_EQ((*acts)[0].room_required, std::vector<std::string>{"lab"});
  EXPECT_EQ(rows(conn, "session_lock"), 1);
  // The group is left empty here, which the NOT NULL column of the old table would have refused.
  EXPECT_OK(crud::upsert_activity(conn, Activity{"a3", {}, {}, {}, 1, 1, {}, {}, 0}));
}

TEST(Migrations, LockTriggersGoAndGridTriggerIsRenewed) {
  TempDir dir;
  auto conn = upgraded(old_file(dir, 26));
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND "
                        "name IN ('ctx_bump_session_lock_INSERT','ctx_bump_session_lock_UPDATE','ctx_bump_session_lock_DELETE')"),
            0);
  const int64_t before = context_version(conn);
  exec_ok(conn, "UPDATE project SET block_minutes = 30");
  // Exactly one more: the renewed trigger has to react to block_minutes, and a second trigger
  // firing on the same update would give two.
  EXPECT_EQ(context_version(conn), before + 1);
}

TEST(Migrations, ActivityOrderStartsFromRowOrder) {
  TempDir dir;
  // The ids are inserted out of alphabetical order on purpose. Ordering by id would give a, m, z;
  // the row order gives z, a, m with positions 1, 2, 3.
  auto conn = upgraded(old_file(dir, 27, "INSERT INTO activity(id) VALUES ('z'), ('a'), ('m');"));
  auto acts = crud::list_activities(conn);
  ASSERT_OK(acts);
  ASSERT_EQ(acts->size(), 3u);
  EXPECT_EQ((*acts)[0].id, "z");
  EXPECT_EQ((*acts)[0].position, 1);
  EXPECT_EQ((*acts)[2].id, "m");
  EXPECT_EQ((*acts)[2].position, 3);
}

TEST(Migrations, FinalStepEmptiesThePortfolioAndKeepsTheSetupAndVersion) {
  TempDir dir;
  // From 28 just the last step runs. The seed fills the whole chain from context to session and
  // makes the schedule active. context_version is set in the last statement, so that no earlier
  // insert can move it away from 7.
  auto conn = upgraded(old_file(dir, 28,
                                "INSERT INTO generation_context(id, created_at, context_version_at_capture, "
                                "grid_json, label) VALUES ('c','1',4,'{}','x');"
                                "INSERT INTO schedule_batch(id, created_at, context_id) VALUES ('b','1','c');"
                                "INSERT INTO schedule(id, batch_id, source, created_at) VALUES ('s','b','solver','1');"
                                "INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id) "
                                "VALUES ('x','s','a','d','p');"
                                "INSERT INTO teacher(id, name) VALUES ('t','T');"
                                "UPDATE project SET active_schedule_id='s', context_version=7;"));
  for (const char* t : {"schedule_session", "schedule", "schedule_batch", "generation_context"}) {
    EXPECT_EQ(rows(conn, t), 0) << t;
  }
  auto project = crud::load_project_row(conn);
  EXPECT_FALSE(project->active_schedule_id.has_value());
  // Clearing active_schedule_id writes to the project row, yet it must not count as a change of
  // the setup.
  EXPECT_EQ(project->context_version, 7);
  EXPECT_EQ(rows(conn, "teacher"), 1);
}

TEST(Migrations, UpgradeLeavesContextVersionAsItWas) {
  TempDir dir;
  auto conn = upgraded(old_file(dir, 0, "INSERT INTO day(id, code, label, position) VALUES ('d','D','D',0);"));
  // A new project starts at 1, while this file had no count of its own. The 0 shows that the
  // steps, which rewrite the day's data on the way, do not bump it.
  EXPECT_EQ(context_version(conn), 0);
}

TEST(Migrations, CurrentFileIsUnchanged) {
  TempDir dir;
  const std::string path = dir.file("cur.vestrano");
  {
    auto conn = db::create_project_file(path);
    ASSERT_OK(conn);
  }
  const std::string before = read_bytes(path);
  auto conn = upgraded(path);
  // Foreign keys are a setting of the connection and are not stored in the file, so turning them
  // off does not break the byte comparison below.
  EXPECT_EQ(count(conn, "PRAGMA foreign_keys"), 0);
  // Closed before reading, so that whatever the connection might still write would show in the
  // bytes.
  conn.close();
  EXPECT_EQ(read_bytes(path), before);
}

TEST(Migrations, FailurePartWayLeavesTheFileAsItWasAndItStillOpens) {
  TempDir dir;
  // From 16 the run converts edge rules, rebuilds the activity table, installs
  // triggers, then fails on the portfolio wipe of the last step.
  const std::string path = old_file(dir, 16,
                                    std::string(kGridV16) +
                                        "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard) VALUES "
                                        "('r1','activity','a1','avoid_first',1);"
                                        "INSERT INTO session_lock(id, activity_id, day_id, period_id) "
                                        "VALUES ('l1','a1','lun','l1');"
                                        "INSERT INTO schedule_batch(id, created_at) VALUES ('b','1');"
                                        "CREATE TRIGGER boom BEFORE DELETE ON schedule_batch "
                                        "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  const std::string before = read_bytes(path);
  auto failed = db::open_project_file(path);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), CoreError::Kind::Db);
  // The trigger's own message must come through, which proves that the run got as far as the wipe
  // and did not stop at an earlier step.
  EXPECT_NE(failed.error().display().find("boom"), std::string::npos) << failed.error().display();
  EXPECT_EQ(read_bytes(path), before);
  // The full list is compared, so a journal or a temporary copy left by the rollback would show.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"v16.vestrano"});
  {
    auto raw = raw_open(path);
    EXPECT_EQ(count(raw, "SELECT MAX(version) FROM schema_version"), 16);
    auto ok = raw.query_row("PRAGMA integrity_check", {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_OK(ok);
    EXPECT_EQ(*ok, "ok");
    // With the cause removed, the same file has to upgrade from the start, since none of the
    // earlier steps were kept.
    exec_ok(raw, "DROP TRIGGER boom");
  }
  auto conn = upgraded(path);
  EXPECT_EQ(rows(conn, "activity"), 1);
  EXPECT_EQ(rows(conn, "session_lock"), 1);
  // The avoid_first rule gives one mark for 'lun' and one for 'mar'. More would mean that marks
  // from the failed run had stayed.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM unavailability WHERE resource='activity'"), 2);
}

TEST(Migrations, NewerVersionIsRefusedWithoutChange) {
  auto conn = memory_project();
  // The table now holds 29 and 31, and the highest one decides.
  exec_ok(conn, "INSERT INTO schema_version(version, applied_at) VALUES (31, '1')");
  auto r = db::migrate_schema(conn);
  ASSERT_FALSE(r.has_value());
  // text() is the bare message; display() puts the kind of error in front of it.
  EXPECT_EQ(r.error().text(), "el proyecto usa el schema 31, más reciente que el soportado (29)");
  EXPECT_EQ(rows(conn, "schema_version"), 2);
}

TEST(Migrations, FileWithoutVersionTableFails) {
  TempDir dir;
  const std::string path = dir.file("other.db");
  {
    auto raw = raw_open(path);
    // A valid SQLite database that is not a project. The message has to name the missing table and
    // the file is not taken for version 0.
    exec_ok(raw, "CREATE TABLE t(x)");
  }
  auto conn = db::open_project_file(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), CoreError::Kind::Db);
  EXPECT_NE(conn.error().display().find("schema_version"), std::string::npos);
}

}  // namespace
}  // namespace vestrano::testing
