// How much each store operation raises project.context_version: one table of
// operations, each run on the same small project. Locks and the activity order
// raise nothing; an edit that writes the same values still counts per row.
#include <gtest/gtest.h>

#include <functional>

#include "core/db/schema.h"
#include "core/repository/crud/crud.h"
#include "tests/store/store_fixture.h"

namespace vestrano::testing {
namespace {

using Op = std::function<Result<void>(const db::Connection&)>;

// Days lun and mar; periods p1..p3 on lun; template slot t1; teacher, group,
// room, subject; activities a1 (position 0) and a2; one support, one lock, one
// mark per resource kind and one rule.
void build_project(const db::Connection& c) {
  // Ids are unique per table only: t1 is both the template slot and the teacher. Which rows share
  // a key decides the numbers below. Mark u1 and lock l1 sit on p1, mark u2 belongs to activity a1
  // but sits on p2, and both activities share group, subject and teacher while only a1 has a room.
  // A row added here changes the delta of the operations that reach it.
  exec_ok(c,
          "INSERT INTO day(id, code, label, position) VALUES ('lun','L','Lunes',0), ('mar','M','Martes',1);"
          "INSERT INTO period(id, day_id, label, position) VALUES ('p1','lun','1',0), ('p2','lun','2',1), "
          "('p3','lun','3',2);"
          "INSERT INTO slot_template(id, label, position) VALUES ('t1','1',0);"
          "INSERT INTO teacher(id, name) VALUES ('t1','Ana');"
          "INSERT INTO grp(id, name) VALUES ('g1','1A');"
          "INSERT INTO room(id, name) VALUES ('r1','Aula');"
          "INSERT INTO subject(id, name) VALUES ('s1','Mates');"
          "INSERT INTO activity(id, group_id, subject_id, teacher_id, room_fixed) VALUES "
          "('a1','g1','s1','t1','r1'), ('a2','g1','s1','t1',NULL);"
          "INSERT INTO activity_order(activity_id, position) VALUES ('a1',0), ('a2',1);"
          "INSERT INTO activity_support(id, activity_id, teacher_id, hours) VALUES ('sp1','a1','t1',1);"
          "INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) VALUES ('l1','a1','lun','p1','r1');"
          "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id) VALUES "
          "('u1','teacher','t1','lun','p1'), ('u2','activity','a1','lun','p2');"
          "INSERT INTO entity_rule(id, entity_type, entity_id, kind) VALUES ('e1','teacher','t1','avoid_first');");
}

// The delta is exact, zero included, so an extra write to a counted table fails the case just as a
// missing one does.
struct Case {
  const char* name;
  Op op;
  int64_t delta;
};

// Without a color it gives the values build_project stored for t1, so the unchanged upsert
// rewrites the row with itself.
Teacher teacher(std::optional<std::string> color = {}) { return Teacher{"t1", "Ana", std::move(color), {}, {}}; }

// Deleting day lun gives 1 day + 2 marks + 3 periods = 6; its lock l1 goes too but adds 0. A
// cleared reference counts as an update of its row, so deleting teacher t1 includes 2 for the
// activities that lose their teacher. The project row differs from the rest: it counts only when a
// grid setting really changes, which is why setting the mode to uniform again gives 0.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // grid
      {"upsert new day", [](const db::Connection& c) { return crud::upsert_day(c, Day{"mie", "X", "Miércoles", 2, true}); }, 1},
      {"upsert day unchanged", [](const db::Connection& c) { return crud::upsert_day(c, Day{"lun", "L", "Lunes", 0, true}); }, 1},
      {"delete day (3 periods, 2 marks, 1 lock)", [](const db::Connection& c) { return crud::delete_day(c, "lun"); }, 1 + 2 + 3},
      {"delete missing day", [](const db::Connection& c) { return crud::delete_day(c, "dom"); }, 0},
      {"upsert period", [](const db::Connection& c) { return crud::upsert_period(c, Period{"p9", "mar", "1", 0, {}, {}, {}}); }, 1},
      {"delete period p1 (1 mark, 1 lock)", [](const db::Connection& c) { return crud::delete_period(c, "p1"); }, 2},
      {"clear day slots", [](const db::Connection& c) { return crud::clear_day_slots(c, "lun"); }, 2 + 3},
      {"upsert template slot", [](const db::Connection& c) { return crud::upsert_template_slot(c, TemplateSlot{"t2", "2", 1, {}, {}, {}}); }, 1},
      {"delete template slot", [](const db::Connection& c) { return crud::delete_template_slot(c, "t1"); }, 1},
      {"clear template", [](const db::Connection& c) { return crud::clear_template(c); }, 1},
      {"clear grid", [](const db::Connection& c) { return crud::clear_grid(c); }, 2 + 3 + 1},
      {"set grid mode to custom", [](const db::Connection& c) { return crud::set_grid_mode(c, "custom"); }, 1},
      {"set grid mode unchanged", [](const db::Connection& c) { return crud::set_grid_mode(c, "uniform"); }, 0},
      {"set grid range", [](const db::Connection& c) { return crud::set_grid_range(c, 480, 900); }, 1},
      {"set grid snap NULL to 15", [](const db::Connection& c) { return crud::set_grid_snap(c, 15); }, 1},
      {"set block minutes absent (unchanged)", [](const db::Connection& c) { return crud::set_block_minutes(c, std::nullopt); }, 0},
      {"set block minutes 0 (refused)", [](const db::Connection& c) { return crud::set_block_minutes(c, 0); }, 0},
      {"replace grid uniform",
       [](const db::Connection& c) {
         // The wipe removes 2 marks, 3 periods and 1 slot but keeps the days, so lun is rewritten
         // in place and adds 1, as does the new slot. The mode was uniform already and adds
         // nothing: 6 + 1 + 1 = 8.
         return crud::replace_grid(c, "uniform", {Day{"lun", "L", "Lunes", 0, true}},
                                   {TemplateSlot{"t1", "1", 0, {}, {}, {}}}, {});
       },
       2 + 3 + 1 /*wipe*/ + 1 /*day*/ + 1 /*slot*/},
      // resources
      {"upsert teacher unchanged", [](const db::Connection& c) { return crud::upsert_teacher(c, teacher()); }, 1},
      {"upsert teacher new", [](const db::Connection& c) { return crud::upsert_teacher(c, Teacher{"t2", "Bea", {}, {}, {}}); }, 1},
      {"delete teacher", [](const db::Connection& c) { return crud::delete_teacher(c, "t1"); },
       2 /*activities*/ + 1 /*support*/ + 1 /*mark*/ + 1 /*rule*/ + 1},
      {"delete missing teacher", [](const db::Connection& c) { return crud::delete_teacher(c, "zz"); }, 0},
      {"upsert group", [](const db::Connection& c) { return crud::upsert_group(c, Group{"g1", "1A", 25, {}}); }, 1},
      {"delete group", [](const db::Connection& c) { return crud::delete_group(c, "g1"); },
       1 /*support*/ + 1 /*activity mark*/ + 2 /*activities*/ + 1},
      {"upsert room", [](const db::Connection& c) { return crud::upsert_room(c, Room{"r1", "Aula", {"lab"}, {}, {}}); }, 1},
      {"delete room", [](const db::Connection& c) { return crud::delete_room(c, "r1"); }, 1 /*activity*/ + 1},
      {"upsert subject", [](const db::Connection& c) { return crud::upsert_subject(c, Subject{"s1", "Mates", {}, {}}); }, 1},
      {"delete subject", [](const db::Connection& c) { return crud::delete_subject(c, "s1"); }, 2 + 1},
      // planning
      {"upsert activity", [](const db::Connection& c) { return crud::upsert_activity(c, Activity{"a3", "g1", {}, {}, 2, 1, {}, {}, 0}); }, 1},
      {"delete activity a1", [](const db::Connection& c) { return crud::delete_activity(c, "a1"); }, 1 + 1 + 1},
      {"reorder activities", [](const db::Connection& c) { return crud::reorder_activities(c, {"a2", "a1"}); }, 0},
      {"upsert support", [](const db::Connection& c) { return crud::upsert_activity_support(c, ActivitySupport{"sp1", "a1", "t1", 2, 0}); }, 1},
      {"delete support", [](const db::Connection& c) { return crud::delete_activity_support(c, "sp1"); }, 1},
      {"set availability 2 hard 1 soft",
       [](const db::Connection& c) {
         // The teacher's marks are replaced as a set: u1 is deleted (1), then two hard marks and
         // one soft are inserted (3). The pair lun and p1 counts twice, out and in, although u1
         // held the same place.
         return crud::set_availability(c, ResourceKind::Teacher, "t1", {{"lun", "p1"}, {"lun", "p2"}}, {{"mar", "t1"}});
       },
       1 + 3},
      {"set availability empty for a resource without marks",
       [](const db::Connection& c) { return crud::set_availability(c, ResourceKind::Room, "r1", {}, {}); }, 0},
      {"set entity rules",
       [](const db::Connection& c) {
         return crud::set_entity_rules(c, "teacher", "t1", {Rule{"", EntityType::Room, "x", RuleKind::MaxPerDay, true, 0, 3}});
       },
       1 + 1},
      {"set preferences (same values)", [](const db::Connection& c) { return crud::set_preferences(c, PreferenceSet{}); }, 1},
      {"add lock", [](const db::Connection& c) -> Result<void> {
         // add_lock yields the id of the new lock, while Op returns Result<void>, so the id is
         // dropped here and only a failure is passed on.
         VESTRANO_TRY(crud::add_lock(c, SessionLock{"x", "a2", "lun", "p2", {}}));
         return {};
       }, 0},
      {"delete lock", [](const db::Connection& c) { return crud::delete_lock(c, "l1"); }, 0},
      // bulk
      {"set project name", [](const db::Connection& c) { return crud::set_project_name(c, "Otro"); }, 0},
      {"update project row, same grid", [](const db::Connection& c) {
         // A default Project carries the uniform mode the row already has, so only the name and
         // center name change, and those are not grid settings.
         Project p;
         p.name = "Otro";
         p.center_name = "IES";
         return crud::update_project_row(c, p);
       }, 0},
      {"update project row, new grid", [](const db::Connection& c) {
         // Mode and block length change together, yet the count is per row and not per column, so
         // the rise is 1.
         Project p;
         p.name = "Otro";
         p.grid_mode = GridMode::Custom;
         p.block_minutes = 55;
         return crud::update_project_row(c, p);
       }, 1},
      {"clear all setup", [](const db::Connection& c) { return crud::clear_all_setup(c); },
       1 /*rule*/ + 2 /*marks*/ + 1 /*support*/ + 2 + 1 + 1 + 1 + 1 + 1 /*slot*/},
      {"wipe grid", [](const db::Connection& c) { return crud::wipe_grid(c); }, 2 + 3 + 1},
  };
  return table;
}

// Each case builds its own database, so no operation sees another's writes and the order of the
// table does not matter.
TEST(ContextVersion, EachOperationRaisesItByItsRowCount) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto conn = memory_project();
    build_project(conn);
    // Read after the build, because the build's own inserts raise the version too. The operation's
    // result is then dropped, since a refused edit such as block minutes 0 is also a case and must
    // leave the version alone.
    const int64_t before = context_version(conn);
    (void)c.op(conn);
    EXPECT_EQ(context_version(conn) - before, c.delta);
  }
}

// Runs plain SQL, without the crud functions, to pin down what the triggers count by themselves.
// The statements share one database, so later ones see what earlier ones left.
TEST(ContextVersion, TriggerSemantics) {
  auto conn = memory_project();
  build_project(conn);
  auto delta = [&](const std::string& sql) {
    const int64_t before = context_version(conn);
    exec_ok(conn, sql);
    return context_version(conn) - before;
  };
  EXPECT_EQ(delta("DELETE FROM period WHERE day_id='lun'"), 3);
  EXPECT_EQ(delta("UPDATE teacher SET name=name"), 1);
  // The column is NULL already, so the project row does not count, unlike the teacher row above
  // that was set to its own name.
  EXPECT_EQ(delta("UPDATE project SET grid_snap_min=NULL"), 0);
  EXPECT_EQ(delta("UPDATE project SET grid_mode='custom', block_minutes=10"), 1);
  EXPECT_EQ(delta("UPDATE project SET name='x', notes='y', active_schedule_id='s'"), 0);
  EXPECT_EQ(delta("INSERT INTO schedule_batch(id, created_at) VALUES ('b','1')"), 0);
  // The counter is raised inside the same transaction as the insert, so the rollback takes the
  // rise back together with the day.
  EXPECT_EQ(delta("BEGIN; INSERT INTO day(id, code, label, position) VALUES ('z','Z','Z',9); ROLLBACK"), 0);
  // Installing again over existing triggers must not add a second set: the total stays 37, and
  // updating the two days gives 2, not 4.
  ASSERT_OK(db::install_context_triggers(conn));
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 37);
  EXPECT_EQ(delta("UPDATE day SET label=label"), 2);
}

}  // namespace
}  // namespace vestrano::testing
