// Setup edits: the dependent rows every delete removes (and those it must
// keep), all-or-nothing multi-statement edits, and the planning details.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <thread>

#include "core/repository/crud/crud.h"
#include "core/util/ids.h"
#include "tests/store/store_fixture.h"

namespace vestrano::testing {
namespace {

// Every row of the setup and portfolio tables as "table:id" (activity_order
// by activity id), to compare what an edit removed.
std::set<std::string> all_rows(const db::Connection& c) {
  // Holds ids only, so it shows rows that come or go but not changed columns; tests that care
  // about a column count it separately. The project and preference_set rows are left out.
  std::set<std::string> out;
  for (const char* t : {"day", "period", "slot_template", "teacher", "grp", "room", "subject", "activity",
                        "activity_support", "unavailability", "entity_rule", "session_lock", "schedule_session",
                        "schedule", "schedule_batch", "generation_context"}) {
    auto ids = c.query_list<std::string>(std::string("SELECT id FROM ") + t, {},
                                         [](const db::Row& r) { return r.text(0); });
    for (const auto& id : *ids) out.insert(std::string(t) + ":" + id);
  }
  auto ord = c.query_list<std::string>("SELECT activity_id FROM activity_order", {},
                                       [](const db::Row& r) { return r.text(0); });
  for (const auto& id : *ord) out.insert("activity_order:" + id);
  return out;
}

// A one-way difference: a row that is only in the second set is not reported, so this says nothing
// about rows an edit adds.
std::set<std::string> removed(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::set<std::string> out;
  for (const auto& r : before) {
    if (!after.count(r)) out.insert(r);
  }
  return out;
}

// A small school with something hanging on every resource. Uniform-grid locks
// name per-day ids (3:lunt1); custom-grid ones name periods.
void build_school(const db::Connection& c) {
  // Several rows are there to separate similar deletes. Mark uX names mar but a period of lun, so
  // it is reachable by period and not by its day. Marks uA and uS and locks k3 to k5 name template
  // slots, which must survive when only periods go. Lock k5 names the day dom, which is not in the
  // day table. Teacher tB supports activities taught by tA, so deleting tA must leave sp1 and sp2
  // alone. The expected sets below list these ids by hand and have to follow a change here.
  exec_ok(c,
          "INSERT INTO day(id, code, label, position) VALUES ('lun','L','Lunes',0), ('mar','M','Martes',1);"
          "INSERT INTO period(id, day_id, label, position) VALUES ('lp1','lun','1',0), ('lp2','lun','2',1), "
          "('mp1','mar','1',0);"
          "INSERT INTO slot_template(id, label, position) VALUES ('t1','1',0), ('t2','2',1);"
          "INSERT INTO teacher(id, name) VALUES ('tA','Ana'), ('tB','Bea');"
          "INSERT INTO grp(id, name) VALUES ('g1','1A'), ('g2','2A');"
          "INSERT INTO room(id, name) VALUES ('r1','Aula'), ('r2','Lab');"
          "INSERT INTO subject(id, name) VALUES ('s1','Mates'), ('s2','Lengua');"
          "INSERT INTO activity(id, group_id, subject_id, teacher_id, room_fixed) VALUES "
          "('a1','g1','s1','tA','r1'), ('a2','g1','s2','tB',NULL), ('a3','g2','s1','tA','r2');"
          "INSERT INTO activity_order VALUES ('a1',0), ('a2',1), ('a3',2);"
          "INSERT INTO activity_support(id, activity_id, teacher_id, hours) VALUES "
          "('sp1','a1','tB',1), ('sp2','a3','tB',1), ('sp3','a3','tA',1);"
          "INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) VALUES "
          "('k1','a1','lun','lp1','r1'), ('k2','a3','mar','mp1','r2'), ('k3','a2','lun','3:lunt1',NULL), "
          "('k4','a3','mar','3:mart2',NULL), ('k5','a3','dom','3:domt1',NULL);"
          "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id) VALUES "
          "('uT','teacher','tA','lun','lp1'), ('uG','group','g1','mar','mp1'), ('uR','room','r1','lun','lp2'), "
          "('uA','activity','a1','lun','t1'), ('uA3','activity','a3','mar','mp1'), ('uX','teacher','tB','mar','lp2'), "
          "('uS','teacher','tB','mar','t2');"
          "INSERT INTO entity_rule(id, entity_type, entity_id, kind) VALUES ('eT','teacher','tA','avoid_first'), "
          "('eG','group','g1','avoid_first'), ('eR','room','r1','avoid_first'), ('eS','subject','s1','avoid_first'),"
          "('eA','activity','a1','avoid_first'), ('eA3','activity','a3','avoid_last');"
          "INSERT INTO schedule_batch(id, created_at) VALUES ('b','1');"
          "INSERT INTO schedule(id, batch_id, source, created_at) VALUES ('s','b','solver','1');"
          "INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id) VALUES "
          "('x1','s','a1','lun','lp1'), ('x3','s','a3','mar','mp1');");
}

using Op = std::function<Result<void>(const db::Connection&)>;
using S = std::set<std::string>;

// Compares the full set of removed rows, so a dependent left behind and a row deleted by mistake
// both fail the case.
TEST(CrudDeletes, EachDeleteRemovesExactlyItsDependents) {
  struct Case {
    const char* name;
    Op op;
    S gone;
  };
  // The pairs of similar edits differ on purpose. Deleting day lun also takes uA and k3, which
  // name the day with a template slot, while clearing its slots leaves both, since neither names
  // lp1 or lp2. Deleting slot t1 finds k3 through the per-day id 3:lunt1, and clearing the grid
  // takes all marks and locks, even k5 with its unknown day. Deleting a teacher, room or subject
  // keeps the activities; deleting a group takes its activities and what hangs on them.
  const std::vector<Case> cases = {
      {"delete day lun", [](const db::Connection& c) { return crud::delete_day(c, "lun"); },
       // marks and locks naming the day or one of its periods (uX names mar with lun's period)
       S{"day:lun", "period:lp1", "period:lp2", "unavailability:uT", "unavailability:uR", "unavailability:uA",
         "unavailability:uX", "session_lock:k1", "session_lock:k3"}},
      {"delete period lp1", [](const db::Connection& c) { return crud::delete_period(c, "lp1"); },
       S{"period:lp1", "unavailability:uT", "session_lock:k1"}},
      {"clear day slots lun", [](const db::Connection& c) { return crud::clear_day_slots(c, "lun"); },
       S{"period:lp1", "period:lp2", "unavailability:uT", "unavailability:uR", "unavailability:uX",
         "session_lock:k1"}},
      {"delete template slot t1", [](const db::Connection& c) { return crud::delete_template_slot(c, "t1"); },
       // k5 names a day that does not exist: not matched
       S{"slot_template:t1", "unavailability:uA", "session_lock:k3"}},
      {"clear template", [](const db::Connection& c) { return crud::clear_template(c); },
       S{"slot_template:t1", "slot_template:t2", "unavailability:uA", "unavailability:uS", "session_lock:k3",
         "session_lock:k4"}},
      {"clear grid", [](const db::Connection& c) { return crud::clear_grid(c); },
       S{"period:lp1", "period:lp2", "period:mp1", "slot_template:t1", "slot_template:t2", "unavailability:uT",
         "unavailability:uG", "unavailability:uR", "unavailability:uA", "unavailability:uA3", "unavailability:uX",
         "unavailability:uS", "session_lock:k1", "session_lock:k2", "session_lock:k3", "session_lock:k4",
         "session_lock:k5"}},
      {"delete teacher tA", [](const db::Connection& c) { return crud::delete_teacher(c, "tA"); },
       S{"teacher:tA", "activity_support:sp3", "unavailability:uT", "entity_rule:eT"}},
      {"delete group g1", [](const db::Connection& c) { return crud::delete_group(c, "g1"); },
       S{"grp:g1", "activity:a1", "activity:a2", "activity_order:a1", "activity_order:a2", "activity_support:sp1",
         "session_lock:k1", "session_lock:k3", "unavailability:uA", "unavailability:uG", "entity_rule:eA",
         "entity_rule:eG"}},
      {"delete room r1", [](const db::Connection& c) { return crud::delete_room(c, "r1"); },
       S{"room:r1", "unavailability:uR", "entity_rule:eR"}},
      {"delete subject s1", [](const db::Connection& c) { return crud::delete_subject(c, "s1"); },
       S{"subject:s1", "entity_rule:eS"}},
      {"delete activity a3", [](const db::Connection& c) { return crud::delete_activity(c, "a3"); },
       S{"activity:a3", "activity_order:a3", "activity_support:sp2", "activity_support:sp3", "session_lock:k2",
         "session_lock:k4", "session_lock:k5", "unavailability:uA3", "entity_rule:eA3"}},
      {"delete missing ids", [](const db::Connection& c) -> Result<void> {
         // Deleting an id that does not exist is a success that removes nothing. The first failure
         // would return early and reach the ASSERT_OK in the loop, so all five calls are covered.
         VESTRANO_TRY(crud::delete_day(c, "zz"));
         VESTRANO_TRY(crud::delete_teacher(c, "zz"));
         VESTRANO_TRY(crud::delete_activity(c, "zz"));
         VESTRANO_TRY(crud::delete_lock(c, "zz"));
         return crud::delete_activity_support(c, "zz");
       }, S{}},
      {"clear all setup", [](const db::Connection& c) { return crud::clear_all_setup(c); },
       [] {
         // Built by a lambda called on the spot, because the set is nearly the whole school. Days
         // and periods are absent since this edit keeps them, although it does remove the template
         // slots.
         S s{"schedule_batch:b", "schedule:s", "schedule_session:x1", "schedule_session:x3", "slot_template:t1",
             "slot_template:t2"};
         for (auto id : {"tA", "tB"}) s.insert(std::string("teacher:") + id);
         for (auto id : {"g1", "g2"}) s.insert(std::string("grp:") + id);
         for (auto id : {"r1", "r2"}) s.insert(std::string("room:") + id);
         for (auto id : {"s1", "s2"}) s.insert(std::string("subject:") + id);
         for (auto id : {"a1", "a2", "a3"}) {
           s.insert(std::string("activity:") + id);
           s.insert(std::string("activity_order:") + id);
         }
         for (auto id : {"sp1", "sp2", "sp3"}) s.insert(std::string("activity_support:") + id);
         for (auto id : {"k1", "k2", "k3", "k4", "k5"}) s.insert(std::string("session_lock:") + id);
         for (auto id : {"uT", "uG", "uR", "uA", "uA3", "uX", "uS"}) s.insert(std::string("unavailability:") + id);
         for (auto id : {"eT", "eG", "eR", "eS", "eA", "eA3"}) s.insert(std::string("entity_rule:") + id);
         return s;
       }()},
  };
  // A fresh school for each case, because the expected sets assume that nothing has been deleted
  // yet.
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto c = memory_project();
    build_school(c);
    const auto before = all_rows(c);
    ASSERT_OK(cs.op(c));
    EXPECT_EQ(removed(before, all_rows(c)), cs.gone);
    // An edit that opened a transaction must also have closed it, or the next edit on this
    // connection would be refused.
    EXPECT_FALSE(c.in_transaction());
  }
}

// The three deletes run one after another on the same school, so activity a1 loses its teacher,
// room and subject in turn and still exists at the end.
TEST(CrudDeletes, ReferencesAreClearedNotDeleted) {
  auto c = memory_project();
  build_school(c);
  ASSERT_OK(crud::delete_teacher(c, "tA"));
  // Activities a1 and a3 were taught by tA; a2 belongs to tB and keeps its teacher.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity WHERE teacher_id IS NULL"), 2);
  ASSERT_OK(crud::delete_room(c, "r1"));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity WHERE id='a1' AND room_fixed IS NULL"), 1);
  // The lock stays on its period and only forgets the room; dropping it would free a session that
  // had been fixed in time.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM session_lock WHERE id='k1' AND room_id IS NULL AND period_id='lp1'"), 1);
  ASSERT_OK(crud::delete_subject(c, "s1"));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity WHERE subject_id IS NULL"), 2);
}

TEST(CrudDeletes, ClearAllSetupKeepsDaysPeriodsPreferencesAndStrayRows) {
  auto c = memory_project();
  build_school(c);
  // Three rows that match no known owner: a rule whose type is spelled Teacher with a capital, a
  // mark on a subject, and a support for an activity that does not exist. The batch also gets a
  // generation context, which build_school does not create, and the project gets an active
  // schedule.
  exec_ok(c,
          "INSERT INTO entity_rule(id, entity_type, entity_id, kind) VALUES ('odd','Teacher','x','avoid_first');"
          "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id) VALUES ('odd','subject','x','d','p');"
          "INSERT INTO activity_support(id, activity_id, teacher_id, hours) VALUES ('orphan','gone','t',1);"
          "INSERT INTO generation_context(id, created_at, context_version_at_capture, grid_json, label, setup_json, "
          "problem_json, setup_hash, content_hash) VALUES ('c','1',1,'{}','l','{}','{}','h','h');"
          "UPDATE schedule_batch SET context_id='c'; UPDATE project SET active_schedule_id='s', center_name='IES';");
  ASSERT_OK(crud::clear_all_setup(c));
  // The context goes along with the schedules and batches, so clearing the setup leaves no
  // captured copy of it behind.
  EXPECT_EQ(rows(c, "generation_context"), 0);
  EXPECT_EQ(rows(c, "day"), 2);
  EXPECT_EQ(rows(c, "period"), 3);
  EXPECT_EQ(rows(c, "preference_set"), 1);
  // This count and the next two are 1 for the stray row alone; the regular rules, marks and
  // supports of the school are gone. The clearing therefore goes by exact type names and existing
  // activities and does not empty these tables outright.
  EXPECT_EQ(rows(c, "entity_rule"), 1);
  EXPECT_EQ(rows(c, "unavailability"), 1);
  EXPECT_EQ(rows(c, "activity_support"), 1);
  // The project row itself stays. Its active schedule has to be cleared because the schedule it
  // named was deleted, while the center name is left as it was.
  auto p = crud::load_project_row(c);
  EXPECT_FALSE(p->active_schedule_id.has_value());
  EXPECT_EQ(p->center_name, "IES");
}

TEST(CrudDeletes, ClearAllSetupOutsideATransactionStopsAtItsFailingStatement) {
  // No transaction of its own: what ran before the failing mark delete stays done.
  auto c = memory_project();
  build_school(c);
  exec_ok(c, "UPDATE project SET active_schedule_id='s'");
  // ABORT undoes the statement that hit the trigger but not the statements finished before it. The
  // trap fires on the first mark, so none of the seven is deleted.
  exec_ok(c, "CREATE TRIGGER trap BEFORE DELETE ON unavailability BEGIN SELECT RAISE(ABORT, 'trap'); END");
  auto r = crud::clear_all_setup(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), CoreError::Kind::Db);
  EXPECT_FALSE(c.in_transaction());
  // These tables are emptied before the marks, so they show how far the edit got. A caller that
  // needs all or nothing has to provide the transaction around the call.
  for (const char* t : {"session_lock", "schedule_session", "schedule", "schedule_batch", "entity_rule"}) {
    EXPECT_EQ(rows(c, t), 0) << t;
  }
  EXPECT_FALSE(crud::load_project_row(c)->active_schedule_id.has_value());
  // From here on the counts are those of build_school: the marks because their delete was undone,
  // the other tables because their deletes come later and were not reached.
  EXPECT_EQ(rows(c, "unavailability"), 7);
  EXPECT_EQ(rows(c, "activity_support"), 3);
  EXPECT_EQ(rows(c, "activity_order"), 3);
  EXPECT_EQ(rows(c, "activity"), 3);
  EXPECT_EQ(rows(c, "teacher"), 2);
  EXPECT_EQ(rows(c, "slot_template"), 2);
}

// Every upsert replaces the whole row: an optional value left out becomes NULL.
TEST(CrudUpserts, AnUpsertReplacesTheRowNeverMerges) {
  // Both operations write the same id x, first with every optional value set and then with none.
  struct Case {
    const char* name;
    Op full, bare;
    const char* nulls;  // counts 1 when the replaced row has NULL in every optional column
  };
  // Two columns do not become NULL. Features and required rooms are lists, and an empty list is
  // stored as the text []. The place of an activity lives in activity_order, and position 0 means
  // no place was given, so the bare upsert must leave the 4 from the full one.
  const std::vector<Case> cases = {
      {"teacher", [](const db::Connection& c) { return crud::upsert_teacher(c, Teacher{"x", "n", "#123", "Dep", 20}); },
       [](const db::Connection& c) { return crud::upsert_teacher(c, Teacher{"x", "n", {}, {}, {}}); },
       "SELECT COUNT(*) FROM teacher WHERE id='x' AND color IS NULL AND department IS NULL AND max_hours IS NULL"},
      {"group", [](const db::Connection& c) { return crud::upsert_group(c, Group{"x", "n", 25, 30}); },
       [](const db::Connection& c) { return crud::upsert_group(c, Group{"x", "n", {}, {}}); },
       "SELECT COUNT(*) FROM grp WHERE id='x' AND size IS NULL AND max_sessions IS NULL"},
      {"room", [](const db::Connection& c) { return crud::upsert_room(c, Room{"x", "n", {"a", "b"}, 20, 30}); },
       [](const db::Connection& c) { return crud::upsert_room(c, Room{"x", "n", {}, {}, {}}); },
       "SELECT COUNT(*) FROM room WHERE id='x' AND capacity IS NULL AND max_sessions IS NULL AND features='[]'"},
      {"subject", [](const db::Connection& c) { return crud::upsert_subject(c, Subject{"x", "n", {"a"}, "#123"}); },
       [](const db::Connection& c) { return crud::upsert_subject(c, Subject{"x", "n", {}, {}}); },
       "SELECT COUNT(*) FROM subject WHERE id='x' AND color IS NULL AND features='[]'"},
      {"activity",
       [](const db::Connection& c) { return crud::upsert_activity(c, Activity{"x", "g", "s", "t", 3, 2, {"a"}, "r", 4}); },
       [](const db::Connection& c) { return crud::upsert_activity(c, Activity{"x", {}, {}, {}, 1, 1, {}, {}, 0}); },
       "SELECT COUNT(*) FROM activity a JOIN activity_order o ON o.activity_id = a.id WHERE a.id='x' AND "
       "group_id IS NULL AND subject_id IS NULL AND teacher_id IS NULL AND room_fixed IS NULL AND "
       "room_required='[]' AND o.position=4"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto c = memory_project();
    ASSERT_OK(cs.full(c));
    // Only the second write is under test; without the first one the columns would be NULL anyway
    // and the check would prove nothing.
    ASSERT_OK(cs.bare(c));
    EXPECT_EQ(count(c, cs.nulls), 1);
  }
}

// A failing statement in the middle of an edit: a trigger the test adds makes
// one of the later statements fail, and the whole edit must be undone.
TEST(CrudRollback, MultiStatementEditsAreAllOrNothing) {
  // The trap text is the middle of a CREATE TRIGGER statement, giving the timing, the action and
  // the table.
  struct Case {
    const char* name;
    const char* trap;  // table whose delete (or update) fails
    Op op;
  };
  // The trap is set on a late statement, so that earlier ones have already written something to
  // undo. Reordering new and a1 first inserts a place for new and fails only when it updates the
  // place of a1. Setting availability has deleted uT by the time its insert fails, and the new
  // activity a9 has its row but not yet its place.
  const std::vector<Case> cases = {
      {"delete day, failing on periods", "BEFORE DELETE ON period", [](const db::Connection& c) { return crud::delete_day(c, "lun"); }},
      {"delete period, failing on the period", "BEFORE DELETE ON period",
       [](const db::Connection& c) { return crud::delete_period(c, "lp1"); }},
      {"clear day slots", "BEFORE DELETE ON period", [](const db::Connection& c) { return crud::clear_day_slots(c, "lun"); }},
      {"delete template slot", "BEFORE DELETE ON slot_template",
       [](const db::Connection& c) { return crud::delete_template_slot(c, "t1"); }},
      {"clear template", "BEFORE DELETE ON slot_template", [](const db::Connection& c) { return crud::clear_template(c); }},
      {"clear grid", "BEFORE DELETE ON slot_template", [](const db::Connection& c) { return crud::clear_grid(c); }},
      {"replace grid, failing on a day", "BEFORE INSERT ON day",
       [](const db::Connection& c) { return crud::replace_grid(c, "custom", {Day{"vie", "V", "Viernes", 4, true}}, {}, {}); }},
      {"delete teacher, failing on rules", "BEFORE DELETE ON entity_rule",
       [](const db::Connection& c) { return crud::delete_teacher(c, "tA"); }},
      {"delete group, failing on the group", "BEFORE DELETE ON grp", [](const db::Connection& c) { return crud::delete_group(c, "g1"); }},
      {"delete room", "BEFORE DELETE ON room", [](const db::Connection& c) { return crud::delete_room(c, "r1"); }},
      {"delete subject", "BEFORE DELETE ON subject", [](const db::Connection& c) { return crud::delete_subject(c, "s1"); }},
      {"delete activity", "BEFORE DELETE ON activity", [](const db::Connection& c) { return crud::delete_activity(c, "a3"); }},
      {"reorder activities", "BEFORE UPDATE ON activity_order",
       [](const db::Connection& c) { return crud::reorder_activities(c, {"new", "a1"}); }},
      {"set availability", "BEFORE INSERT ON unavailability",
       [](const db::Connection& c) { return crud::set_availability(c, ResourceKind::Teacher, "tA", {{"mar", "mp1"}}, {}); }},
      {"set entity rules", "BEFORE INSERT ON entity_rule", [](const db::Connection& c) {
         return crud::set_entity_rules(c, "teacher", "tA", {Rule{"n", EntityType::Teacher, "", RuleKind::AvoidLast, 1, 0, {}}});
       }},
      {"upsert activity, failing on its place", "BEFORE INSERT ON activity_order",
       [](const db::Connection& c) { return crud::upsert_activity(c, Activity{"a9", "g1", {}, {}, 1, 1, {}, {}, 0}); }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto c = memory_project();
    build_school(c);
    // Created after the school is built, because several traps fire on inserts that build_school
    // itself makes, such as those into day and activity_order.
    exec_ok(c, std::string("CREATE TRIGGER trap ") + cs.trap + " BEGIN SELECT RAISE(ABORT, 'trap'); END");
    const auto before = all_rows(c);
    // The deletes that ran before the trap have already raised the version, so it must be rolled
    // back along with the rows.
    const int64_t version = context_version(c);
    auto r = cs.op(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), CoreError::Kind::Db);
    // The message shows that the edit failed at the trap and not earlier for some other reason,
    // which would leave the rows unchanged without testing the rollback.
    EXPECT_EQ(r.error().db_error().message, "trap");
    EXPECT_EQ(all_rows(c), before);
    EXPECT_EQ(context_version(c), version);
    // all_rows sees ids only. Deleting teacher tA clears teacher_id in a1 and a3 before it reaches
    // the rules, so this count shows that the column came back as well.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity WHERE teacher_id='tA'"), 2);
    EXPECT_FALSE(c.in_transaction());
  }
}

// Unlike the edits in the next test, upsert_activity may run inside a transaction the caller has
// opened. Its two writes, the activity and its place, then stand or fall together without touching
// the caller's other work.
TEST(CrudRollback, UpsertActivityInsideACallersTransactionRollsBackOnlyItself) {
  auto c = memory_project();
  build_school(c);
  // The condition limits the trap to one id, so the same transaction can hold one upsert that
  // works and one that fails.
  exec_ok(c, "CREATE TRIGGER trap BEFORE INSERT ON activity_order WHEN NEW.activity_id='bad' "
             "BEGIN SELECT RAISE(ABORT, 'trap'); END");
  exec_ok(c, "BEGIN");
  ASSERT_OK(crud::upsert_activity(c, Activity{"ok", {}, {}, {}, 1, 1, {}, {}, 0}));
  EXPECT_FALSE(crud::upsert_activity(c, Activity{"bad", {}, {}, {}, 1, 1, {}, {}, 0}).has_value());
  // The failed upsert must not end the caller's transaction, or the COMMIT below would fail and
  // the good activity would be lost.
  EXPECT_TRUE(c.in_transaction());
  exec_ok(c, "COMMIT");
  // One of the two ids remains, and the next check shows that ok has its place. The row of bad was
  // undone although only its place failed.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity WHERE id IN ('ok','bad')"), 1);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity_order WHERE activity_id='ok'"), 1);
}

// An edit that begins its own transaction cannot be nested in another. It fails and leaves the
// caller's transaction open, so ending it remains the caller's job.
TEST(CrudRollback, OwnTransactionEditsRefuseAnOpenTransaction) {
  auto c = memory_project();
  build_school(c);
  exec_ok(c, "BEGIN");
  EXPECT_FALSE(crud::delete_teacher(c, "tA").has_value());
  EXPECT_TRUE(c.in_transaction());
  exec_ok(c, "ROLLBACK");
  EXPECT_EQ(rows(c, "teacher"), 2);
}

// The position passed to upsert_activity is a request: a positive one is stored as given, while
// zero or less keeps the present place or, for an activity without one, appends it after the
// largest.
TEST(CrudPlanning, ActivityPlaces) {
  auto c = memory_project();
  auto place = [&](const std::string& id) {
    return count(c, "SELECT position FROM activity_order WHERE activity_id='" + id + "'");
  };
  ASSERT_OK(crud::upsert_activity(c, Activity{"first", {}, {}, {}, 1, 1, {}, {}, 0}));
  EXPECT_EQ(place("first"), 0);
  // Sets up places alone, with no activity rows behind them; the upserts below create the
  // activities they name.
  exec_ok(c, "DELETE FROM activity_order; INSERT INTO activity_order VALUES ('p0',0),('p1',1),('p2',2),('p3',3),('p4',4)");
  ASSERT_OK(crud::upsert_activity(c, Activity{"new", {}, {}, {}, 1, 1, {}, {}, 0}));
  // The largest place is 4, so the append gives 5.
  EXPECT_EQ(place("new"), 5);
  ASSERT_OK(crud::upsert_activity(c, Activity{"p2", {}, {}, {}, 1, 1, {}, {}, -3}));
  EXPECT_EQ(place("p2"), 2);
  ASSERT_OK(crud::upsert_activity(c, Activity{"p1", {}, {}, {}, 1, 1, {}, {}, 3}));
  // Place 3 already belongs to p3. Places may repeat: p1 moves there and p3 is not shifted, as the
  // next check shows.
  EXPECT_EQ(place("p1"), 3);
  ASSERT_OK(crud::upsert_activity(c, Activity{"p3", {}, {}, {}, 1, 1, {}, {}, 0}));
  EXPECT_EQ(place("p3"), 3);
  // Each id gets its index in the list as its place. Ids without a place are inserted, and neither
  // b nor a needs an activity row.
  ASSERT_OK(crud::reorder_activities(c, {"b", "a"}));
  EXPECT_EQ(place("b"), 0);
  EXPECT_EQ(place("a"), 1);
  // With an id listed twice the later index wins: b is written at 0 and then at 2. Activities not
  // in the list, such as p4, keep their places.
  ASSERT_OK(crud::reorder_activities(c, {"b", "a", "b"}));
  EXPECT_EQ(place("b"), 2);
  EXPECT_EQ(place("a"), 1);
  EXPECT_EQ(place("p4"), 4);
}

TEST(CrudPlanning, NoAppendAfterTheLargestPlaceAndTheActivitiesStayReadable) {
  // Before: the append stored MAX(position)+1 as a real, and from then on no
  // read of the activities (get_state, generate) accepted the project.
  auto c = memory_project();
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  // An explicit place is stored as it is, up to the largest 64-bit integer. After that no larger
  // place exists for an append.
  ASSERT_OK(crud::upsert_activity(c, Activity{"last", {}, {}, {}, 1, 1, {}, {}, kLargest}));
  const auto before = all_rows(c);

  // SQLite turns an integer addition that overflows into a floating-point value instead of
  // failing, so the limit has to be checked before the insert.
  auto appended = crud::upsert_activity(c, Activity{"new", {}, {}, {}, 1, 1, {}, {}, 0});
  ASSERT_FALSE(appended.has_value());
  // The message offers two ways out, reordering or giving a position; the second is tried below
  // with place 7.
  EXPECT_EQ(appended.error().display(),
            "entrada inválida: no cabe otra actividad después de la posición 9223372036854775807; "
            "reordene las actividades o indique una posición");
  EXPECT_EQ(all_rows(c), before) << "the refused append wrote nothing";

  // What still works: re-saving a placed activity, and a new one with its place.
  ASSERT_OK(crud::upsert_activity(c, Activity{"last", {}, {}, {}, 2, 1, {}, {}, 0}));
  ASSERT_OK(crud::upsert_activity(c, Activity{"new", {}, {}, {}, 1, 1, {}, {}, 7}));
  auto listed = crud::list_activities(c);
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  ASSERT_EQ(listed->size(), 2u);
  // The list comes back ordered by place: new at 7, then last, which kept the largest place when
  // saved again with 0.
  EXPECT_EQ((*listed)[1].id, "last");
  EXPECT_EQ((*listed)[1].position, kLargest);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM activity_order WHERE typeof(position) <> 'integer'"), 0);
}

TEST(CrudPlanning, AvailabilityRulesLocksAndPreferences) {
  auto c = memory_project();
  build_school(c);
  // Marks are stored exactly as listed: the repeated hard pair gives two rows, and the same pair
  // may be hard and soft at once.
  ASSERT_OK(crud::set_availability(c, ResourceKind::Teacher, "tB", {{"lun", "t1"}, {"lun", "t1"}}, {{"lun", "t1"}}));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM unavailability WHERE resource='teacher' AND resource_id='tB' AND hard=1 "
                     "AND weight=0"),
            2);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM unavailability WHERE resource_id='tB' AND hard=0"), 1);
  // Empty lists clear the marks of this one teacher; the mark of tA has to stay.
  ASSERT_OK(crud::set_availability(c, ResourceKind::Teacher, "tB", {}, {}));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM unavailability WHERE resource_id='tB'"), 0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM unavailability WHERE resource_id='tA'"), 1);

  // The entity passed to the call wins over the one inside each rule, so rules that name room r9
  // and group x are both stored for teacher tB. An empty rule id is replaced by a generated one,
  // and a given id is kept.
  ASSERT_OK(crud::set_entity_rules(c, "teacher", "tB",
                                   {Rule{"", EntityType::Room, "r9", RuleKind::MaxPerDay, true, 2, 4},
                                    Rule{"keep", EntityType::Group, "x", RuleKind::AvoidLast, false, 3, {}}}));
  // Joins the columns into one text per rule. Ordering by kind puts avoid_last before max_per_day,
  // which fixes the indexes used below.
  auto rules = c.query_list<std::string>(
      "SELECT id || '|' || entity_type || '|' || entity_id || '|' || kind || '|' || hard || '|' || weight || '|' || "
      "COALESCE(max_per_day, 'null') FROM entity_rule WHERE entity_id='tB' ORDER BY kind",
      {}, [](const db::Row& r) { return r.text(0); });
  ASSERT_EQ(rules->size(), 2u);
  EXPECT_EQ((*rules)[0], "keep|teacher|tB|avoid_last|0|3|null");
  EXPECT_TRUE(std::regex_match((*rules)[1], std::regex("[0-9a-f]+\\|teacher\\|tB\\|max_per_day\\|1\\|2\\|4")));
  // A rule id taken by another entity's rule fails and keeps the old rules.
  auto clash = crud::set_entity_rules(c, "teacher", "tB", {Rule{"eT", EntityType::Teacher, "", RuleKind::AvoidFirst, 0, 0, {}}});
  EXPECT_FALSE(clash.has_value());
  // The old rules are deleted before the new ones go in, so finding both again shows that the
  // failed insert undid the delete too.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM entity_rule WHERE entity_id='tB'"), 2);

  // The id inside the lock is ignored and a new one is made per call. Two locks for the same
  // activity and period are therefore both stored, even though they carry the same id x.
  auto id1 = crud::add_lock(c, SessionLock{"x", "a1", "lun", "lp2", "r2"});
  auto id2 = crud::add_lock(c, SessionLock{"x", "a1", "lun", "lp2", {}});
  ASSERT_OK(id1);
  ASSERT_OK(id2);
  EXPECT_NE(*id1, "x");
  EXPECT_NE(*id1, *id2);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM session_lock WHERE id='" + *id2 + "' AND room_id IS NULL"), 1);

  // The mode and load unit are emptied to show that they fall back to simple and hours, while the
  // absent maximum of hours is stored as NULL. The scope list is kept as JSON text.
  PreferenceSet p;
  p.ui_mode.reset();
  p.teacher_load_unit.reset();
  p.avoid_gaps_scope = {"teacher"};
  p.support_min_gap = 3;
  ASSERT_OK(crud::set_preferences(c, p));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM preference_set WHERE ui_mode='simple' AND teacher_load_unit='hours' AND "
                     "teacher_max_hours IS NULL AND avoid_gaps_scope='[\"teacher\"]' AND support_min_gap=3"),
            1);
  // A support with hours below 1 breaks the column's check.
  EXPECT_FALSE(crud::upsert_activity_support(c, ActivitySupport{"z", "a1", "tA", 0, 0}).has_value());
}

// The school is built on a project in uniform mode, yet periods can be written directly;
// upsert_period does not check the mode.
TEST(CrudGrid, GridEditsStoreWhatTheyAreGiven) {
  auto c = memory_project();
  build_school(c);
  ASSERT_OK(crud::upsert_period(c, Period{"np", "mar", "x", 3, {}, {}, {}}));
  // No kind was given, and the row gets slot.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM period WHERE id='np' AND kind='slot'"), 1);
  ASSERT_OK(crud::upsert_period(c, Period{"np", "mar", "x", 3, 600, 660, PeriodKind::Break}));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM period WHERE id='np' AND kind='break' AND start_min=600"), 1);

  ASSERT_OK(crud::set_block_minutes(c, 45));
  EXPECT_FALSE(crud::set_block_minutes(c, 0).has_value());
  // The refused 0 must leave the 45 in place. Absent is the way to remove the value, as the next
  // call does.
  EXPECT_EQ(crud::load_project_row(c)->block_minutes, 45);
  ASSERT_OK(crud::set_block_minutes(c, std::nullopt));
  EXPECT_FALSE(crud::load_project_row(c)->block_minutes.has_value());

  // The mode is compared exactly, so Uniform with a capital is not the uniform mode: it is stored
  // as text, is read back as no mode, and makes the edit store the periods and ignore the template
  // slots.
  ASSERT_OK(crud::replace_grid(c, "Uniform", {Day{"vie", "V", "Viernes", 4, false}},
                               {TemplateSlot{"z1", "1", 0, {}, {}, {}}}, {Period{"vp", "vie", "1", 0, {}, {}, {}}}));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM project WHERE grid_mode='Uniform'"), 1);
  EXPECT_FALSE(crud::load_project_row(c)->grid_mode.has_value());
  EXPECT_EQ(rows(c, "slot_template"), 0);
  // Only vp is left; the three periods of the school were wiped first.
  EXPECT_EQ(rows(c, "period"), 1);
  EXPECT_EQ(rows(c, "day"), 3);  // days not listed stay
  // With the exact name it is the other way round: the slot is stored, and vp from the call before
  // is wiped.
  ASSERT_OK(crud::replace_grid(c, "uniform", {}, {TemplateSlot{"z1", "1", 0, {}, {}, {}}}, {}));
  EXPECT_EQ(rows(c, "slot_template"), 1);
  EXPECT_EQ(rows(c, "period"), 0);
}

TEST(CrudBulk, ProjectRowUpdate) {
  auto c = memory_project();
  // Sets the version directly to a known number, so that a change by the update or by a trigger
  // would show.
  exec_ok(c, "UPDATE project SET center_name='IES', active_schedule_id='s', context_version=9");
  Project p;
  // The id, active schedule and version in the struct must not reach the row; they differ from the
  // stored values so that a stray write is caught below.
  p.id = "ignored";
  p.name = "Nuevo";
  p.active_schedule_id = "other";
  p.context_version = 99;
  ASSERT_OK(crud::update_project_row(c, p));
  auto got = crud::load_project_row(c);
  EXPECT_EQ(got->name, "Nuevo");
  // An absent center name clears the stored one; this update replaces the editable columns and
  // does not merge.
  EXPECT_FALSE(got->center_name.has_value());
  EXPECT_EQ(got->grid_mode, GridMode::Uniform);
  EXPECT_EQ(got->active_schedule_id, "s");
  // Neither the 99 from the struct nor a rise: the grid settings are equal before and after, so
  // the triggers add nothing.
  EXPECT_EQ(got->context_version, 9);
  ASSERT_OK(crud::set_project_name(c, ""));
  EXPECT_EQ(crud::load_project_row(c)->name, "");
}

TEST(UniqueIds, HexClockThenCounterAndNeverRepeated) {
  // Both numbers are written in hex with no separator or padding: 255 gives ff and 16 gives 10, so
  // the second line expects ff10.
  EXPECT_EQ(unique_id_from(0x1a2b, 0), "1a2b0");
  EXPECT_EQ(unique_id_from(255, 16), "ff10");
  // The vector has its final size before any thread starts, so the references the threads hold
  // stay valid. Each thread fills its own set and needs no lock.
  std::vector<std::set<std::string>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& set : per_thread) {
    threads.emplace_back([&set] {
      for (int i = 0; i < 500; ++i) set.insert(new_unique_id());
    });
  }
  // The sets may be read only after all threads have ended.
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& s : per_thread) all.insert(s.begin(), s.end());
  // 4 threads with 500 ids each make 2000. An id repeated within a thread or between two of them
  // would make the merged set smaller.
  EXPECT_EQ(all.size(), 2000u);
  const std::regex hex("[1-9a-f][0-9a-f]*");
  for (const auto& id : per_thread[0]) EXPECT_TRUE(std::regex_match(id, hex)) << id;
}

}  // namespace
}  // namespace vestrano::testing
