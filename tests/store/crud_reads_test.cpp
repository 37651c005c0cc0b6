// Setup reads: fixed orders, strict typing of required columns, and the
// lenient readings of list and enumeration columns.
#include <gtest/gtest.h>

#include <functional>

#include "core/repository/crud/crud.h"
#include "tests/store/store_fixture.h"

namespace vestrano::testing {
namespace {

// Reduces a list result to its ids, so one comparison against a literal checks both which rows
// came back and in what order. T can be any record with an id that converts to a string.
template <class T>
std::vector<std::string> ids(const Result<std::vector<T>>& list) {
  std::vector<std::string> out;
  // A failed read becomes a one-element vector holding the error text. The comparison then fails
  // with that message in its output, and the failed result is never dereferenced.
  if (!list) return {"<error: " + list.error().display() + ">"};
  for (const auto& item : *list) out.push_back(item.id);
  return out;
}

using V = std::vector<std::string>;

// The rows go in out of their expected order, so a read that merely returned them as stored would
// fail these comparisons. Where a tie on the leading keys has to be broken, the ids decide it.
TEST(CrudReads, ListsComeInTheirFixedOrders) {
  auto c = memory_project();
  exec_ok(c,
          "INSERT INTO day(id, code, label, position) VALUES ('b','B','B',2), ('a','A','A',1);"
          "INSERT INTO period(id, day_id, label, position) VALUES ('p3','b','x',0), ('p2','a','x',5), ('p1','a','x',1);"
          "INSERT INTO slot_template(id, label, position) VALUES ('s2','x',1), ('s1','x',0);"
          "INSERT INTO teacher(id, name) VALUES ('t1','Zoe'), ('t2','Ana'), ('t3','Ángel');"
          "INSERT INTO grp(id, name) VALUES ('g1','2B'), ('g2','1A');"
          "INSERT INTO room(id, name) VALUES ('r1','b'), ('r2','B');"
          "INSERT INTO subject(id, name) VALUES ('s1','Mates'), ('s2','Lengua');"
          "INSERT INTO activity(id) VALUES ('a5'), ('a4'), ('a3'), ('a2'), ('a1');"
          "INSERT INTO activity_order VALUES ('a5',2), ('a4',1), ('a2',0);"
          "INSERT INTO activity_support(id, activity_id, teacher_id, hours, position) VALUES "
          "('x2','a1','t',1,1), ('x1','a1','t',1,1), ('x0','a1','t',1,0), ('y','a0','t',1,9);"
          "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) VALUES "
          "('u3','teacher','t1','a','p1',1,0), ('u2','teacher','t1','a','p1',0,5), ('u1','group','g','a','p1',1,0),"
          "('u0','teacher','t1','a','p1',0,2);"
          "INSERT INTO entity_rule(id, entity_type, entity_id, kind) VALUES ('e2','teacher','t1','max_per_day'),"
          "('e1','teacher','t1','avoid_last'), ('e0','room','r','avoid_first');"
          "INSERT INTO session_lock(id, activity_id, day_id, period_id) VALUES ('l2','a2','a','p'), "
          "('l1','a1','b','p'), ('l0','a1','a','q');");
  EXPECT_EQ(ids(crud::list_days(c)), (V{"a", "b"}));
  // The day is compared before the position: p3 has the lowest position, 0, but belongs to day b,
  // so it follows p1 (a, 1) and p2 (a, 5).
  EXPECT_EQ(ids(crud::list_periods(c)), (V{"p1", "p2", "p3"}));
  EXPECT_EQ(ids(crud::list_template_slots(c)), (V{"s1", "s2"}));
  EXPECT_EQ(ids(crud::list_teachers(c)), (V{"t2", "t1", "t3"}));  // byte order: "Á" sorts after "Z"
  EXPECT_EQ(ids(crud::list_groups(c)), (V{"g2", "g1"}));
  // Case is not folded: 'B' (0x42) sorts before 'b' (0x62), so r2 comes first.
  EXPECT_EQ(ids(crud::list_rooms(c)), (V{"r2", "r1"}));
  EXPECT_EQ(ids(crud::list_subjects(c)), (V{"s2", "s1"}));
  // No order row reads as position 0 and sorts by id among the zeros.
  EXPECT_EQ(ids(crud::list_activities(c)), (V{"a1", "a2", "a3", "a4", "a5"}));
  // The position from the order row must also reach the record, not just decide its place: a5 has
  // position 2 and so ends up last, at index 4.
  EXPECT_EQ(crud::list_activities(c)->at(4).position, 2);
  // The activity outranks the position: y has position 9 but belongs to a0, so it leads. Within
  // a1, x0 has position 0, and x1 and x2 tie at 1 and fall back to their ids.
  EXPECT_EQ(ids(crud::list_activity_supports(c)), (V{"y", "x0", "x1", "x2"}));
  // Within one cell a soft mark comes before a hard one, lighter weight first.
  EXPECT_EQ(ids(crud::list_unavailabilities(c)), (V{"u1", "u0", "u2", "u3"}));
  EXPECT_EQ(ids(crud::list_entity_rules(c)), (V{"e0", "e1", "e2"}));
  EXPECT_EQ(ids(crud::list_session_locks(c)), (V{"l0", "l1", "l2"}));
}

// The larger lists are put in order in memory; whatever the stored rows,
// they must come in the order SQLite's ORDER BY gives (bytes above 0x7F,
// case, negative positions, order rows of no activity, keys equal up to the
// id), and rows whose stored keys the record does not keep (an unknown
// resource text, a flag of 2) must not move them. Activities are matched with
// their order rows in memory too: also with order rows written row for row
// with the activities, with order rows the join never matches (a blob key, a
// real position on an order row of no activity), and with two order rows for
// one activity.
TEST(CrudReads, LargerListsComeInTheOrderOfTheirOrderBy) {
  // With these rows the activities come as c (-1), then Z, a2, b and the id stored as bytes C3 81
  // at 0, then B and a at 3. The order row 'gone' matches no activity, so its -5 must add nothing
  // to the list.
  auto c = memory_project();
  exec_ok(c,
          "INSERT INTO activity(id) VALUES ('b'), ('\xc3\x81'), ('B'), ('a'), ('c'), ('a2'), ('Z');"
          "INSERT INTO activity_order VALUES ('c',-1), ('a',3), ('B',3), ('\xc3\x81',0), ('gone',-5);"
          "INSERT INTO activity_support(id, activity_id, teacher_id, hours, position) VALUES "
          "('s3','b','t',1,2), ('s1','b','t',1,-1), ('s2','B','t',1,2), ('s0','b','t',1,2), ('s4','\xc3\x81','t',1,0);"
          "INSERT INTO session_lock(id, activity_id, day_id, period_id) VALUES ('l3','b','d2','p'), "
          "('l1','b','d1','p'), ('l2','a','d9','p'), ('l0','b','d1','p');"
          "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) VALUES "
          "('u5','teacher','t','d','p',1,0), ('u4','teacher','t','d','p',0,3), ('u3','teacher','t','d','p',0,1),"
          "('u2','room','t','d','p',1,0), ('u1','teacher','T','d','p',1,0), ('u0','teacher','t','d','p',0,1),"
          "('u6','group','t','d','o',1,0);");
  // Pairs a crud read with the SQL that defines its order. The expected ids are computed by SQLite
  // from the same rows, so the data can change between stages without a hand-written list to
  // update. A change to a list's order must be made in its query here too.
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const db::Connection&)> read;
    const char* ordered_ids;
  };
  const std::vector<Case> cases = {
      {"activities", [](const db::Connection& x) { return ids(crud::list_activities(x)); },
       "SELECT a.id FROM activity a LEFT JOIN activity_order o ON o.activity_id = a.id "
       "ORDER BY COALESCE(o.position, 0), a.id"},
      {"supports", [](const db::Connection& x) { return ids(crud::list_activity_supports(x)); },
       "SELECT id FROM activity_support ORDER BY activity_id, position, id"},
      {"locks", [](const db::Connection& x) { return ids(crud::list_session_locks(x)); },
       "SELECT id FROM session_lock ORDER BY activity_id, day_id, period_id, id"},
      {"unavailabilities", [](const db::Connection& x) { return ids(crud::list_unavailabilities(x)); },
       "SELECT id FROM unavailability ORDER BY resource, resource_id, day_id, period_id, hard, weight, id"},
  };
  // Compares the four lists with their queries against the current contents of c. It is called
  // again after each change to the data, and the stage name in the trace tells which state of the
  // tables failed.
  const auto check = [&](const char* stage) {
    for (const Case& cs : cases) {
      SCOPED_TRACE(std::string(stage) + ": " + cs.name);
      auto expected = c.query_list<std::string>(cs.ordered_ids, {}, [](const db::Row& r) { return r.text(0); });
      ASSERT_OK(expected);
      EXPECT_EQ(cs.read(c), *expected);
    }
  };
  check("stored forms");
  // 'Teacher' reads as a teacher and 2 as hard, but sorts as stored.
  exec_ok(c,
          "UPDATE unavailability SET resource='Teacher' WHERE id='u0';"
          "UPDATE unavailability SET hard=2 WHERE id='u3';");
  // Neither row may touch an activity. The blob x'42' has the same byte as 'B', but SQLite never
  // treats a blob as equal to a text, so B keeps position 3 instead of taking -9. The real 2.5
  // would make the read fail if it belonged to a listed activity, but 'gone' is not one.
  exec_ok(c,
          "UPDATE activity_order SET position=2.5 WHERE activity_id='gone';"
          "INSERT INTO activity_order VALUES (x'42', -9);");
  check("other stored forms");
  // Gives each activity exactly one order row, inserted in the activities' own row order. The
  // formula spreads positions over -2 to 2 with repeats: rowids 1 to 7 give 0, 2, -1, 1, -2, 0, 2,
  // so the stored order is not the sorted one and ids still have to settle ties.
  exec_ok(c,
          "DELETE FROM activity_order;"
          "INSERT INTO activity_order SELECT id, (rowid * 7) % 5 - 2 FROM activity ORDER BY rowid;");
  check("order rows written with their activities");
  // A file whose order table lost its key: an activity with two order rows
  // comes twice, as the join gives it.
  exec_ok(c,
          "DROP TABLE activity_order; CREATE TABLE activity_order(activity_id TEXT, position INTEGER);"
          "INSERT INTO activity_order VALUES ('b', 1), ('b', -1), ('a', 0);");
  // Here b appears at both ends, first for position -1 and last for position 1, with the six other
  // activities between them at 0. The list therefore has eight entries for seven activities.
  check("order rows of one activity twice");
  // The first mark is u0, whose stored 'Teacher' sorts before 'group' because capitals have lower
  // byte values. Sorting by the decoded resource instead would lose that place.
  auto marks = crud::list_unavailabilities(c);
  ASSERT_OK(marks);
  EXPECT_EQ(marks->front().resource, ResourceKind::Teacher);
}

// A failing read reports the first failing row in list order, as a read
// sorted by SQLite does, not the first one stored.
TEST(CrudReads, AFailingListReportsItsFirstFailingRowInListOrder) {
  auto c = memory_project();
  // In both tables the row stored first is broken in a different column from the row that sorts
  // first, so the column named in the error message reveals which row was reported.
  exec_ok(c,
          "INSERT INTO activity(id, block_size) VALUES ('z', 'wide');"
          "INSERT INTO activity(id, hours_per_week) VALUES ('a', 'many');"
          "INSERT INTO activity_support(id, activity_id, teacher_id, hours, position) VALUES "
          "('s1','b','t',1,'last'), ('s0','a','t','one',0);");
  // Both activities have no order row and so tie at position 0. The id then puts 'a' before 'z',
  // and the error must name hours_per_week, not block_size.
  auto acts = crud::list_activities(c);
  ASSERT_FALSE(acts.has_value());
  EXPECT_NE(acts.error().db_error().message.find("hours_per_week"), std::string::npos) << acts.error().diagnostic();
  // s0 belongs to activity a and precedes s1 of activity b, so its bad hours are reported even
  // though s1 was stored first. The text 'last' in s1's position, itself a sort key, must not
  // change that.
  auto sups = crud::list_activity_supports(c);
  ASSERT_FALSE(sups.has_value());
  EXPECT_NE(sups.error().db_error().message.find("hours"), std::string::npos) << sups.error().diagnostic();
}

// No rows is a successful, empty result for a list. The single-row loads differ: a missing project
// or preference row is an error, as the strict cases further down check.
TEST(CrudReads, EmptyTablesGiveEmptyLists) {
  auto c = memory_project();
  EXPECT_TRUE(crud::list_days(c)->empty());
  EXPECT_TRUE(crud::list_activities(c)->empty());
  EXPECT_TRUE(crud::list_session_locks(c)->empty());
}

// Unrecognised values in these columns must not make the whole list fail. What they turn into
// depends on the column: an empty list, an absent value or a fixed default.
TEST(CrudReads, LenientColumnsReadWithoutError) {
  auto c = memory_project();
  exec_ok(c,
          "INSERT INTO room(id, name, features) VALUES ('r1','a','x'), ('r2','b','[\"a\",1]'), ('r3','c','[\"a\",\"b\"]');"
          "INSERT INTO period(id, day_id, label, position, kind) VALUES ('p1','d','x',0,'Break');"
          "INSERT INTO slot_template(id, label, position, kind) VALUES ('t1','x',0,'break');"
          "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id) VALUES ('u','subject','s','d','p');"
          "INSERT INTO entity_rule(id, entity_type, entity_id, kind) VALUES ('e','Room','r','max');"
          "INSERT INTO day(id, code, label, position, enabled) VALUES ('d2','x','x',0,2), ('d0','x','x',1,0);"
          "UPDATE project SET grid_mode='mixed';"
          "UPDATE preference_set SET ui_mode='expert', teacher_load_unit='sessions', avoid_gaps_scope='nope';");
  auto rooms = crud::list_rooms(c);
  ASSERT_OK(rooms);
  // Text that is not a JSON list gives no features. One element that is not a string also drops
  // the whole list, so ["a",1] reads as empty and does not keep "a".
  EXPECT_TRUE((*rooms)[0].features.empty());
  EXPECT_TRUE((*rooms)[1].features.empty());
  EXPECT_EQ((*rooms)[2].features, (V{"a", "b"}));
  // Enumeration texts match by exact case: 'Break' is unknown and leaves the kind absent, while
  // 'break' in the slot template is recognised.
  EXPECT_FALSE(crud::list_periods(c)->at(0).kind.has_value());
  EXPECT_EQ(crud::list_template_slots(c)->at(0).kind, PeriodKind::Break);
  // Unknown resources fall back to Teacher, with no error to show that the stored text was
  // something else.
  EXPECT_EQ(crud::list_unavailabilities(c)->at(0).resource, ResourceKind::Teacher);
  // Both texts are unknown here, 'Room' because of its capital and 'max' because it is no rule
  // kind. They become Teacher and AvoidFirst, so the rule reads as one about a teacher.
  auto rule = crud::list_entity_rules(c)->at(0);
  EXPECT_EQ(rule.entity_type, EntityType::Teacher);
  EXPECT_EQ(rule.kind, RuleKind::AvoidFirst);
  // d2 comes first through its position 0. Its flag of 2 counts as enabled, and the 0 of d0 as
  // disabled.
  auto days = crud::list_days(c);
  EXPECT_TRUE(days->at(0).enabled);
  EXPECT_FALSE(days->at(1).enabled);
  EXPECT_FALSE(crud::load_project_row(c)->grid_mode.has_value());
  auto prefs = crud::load_preference_set(c);
  ASSERT_OK(prefs);
  // One row shows three outcomes: the unknown ui_mode is absent, the known 'sessions' is decoded,
  // and the unknown scope becomes empty.
  EXPECT_FALSE(prefs->ui_mode.has_value());
  EXPECT_EQ(prefs->teacher_load_unit, TeacherLoadUnit::Sessions);
  EXPECT_TRUE(prefs->avoid_gaps_scope.empty());
}

TEST(CrudReads, WrongTypesInStrictColumnsFailWithDb) {
  // Each setup stores one unreadable value or removes a required row, and read_ok tells whether
  // the matching read still succeeded. The expected answer is false for each case.
  struct Case {
    const char* name;
    const char* setup;
    std::function<bool(const db::Connection&)> read_ok;
  };
  // SQLite column types are affinities, so a text or a 1.5 can sit in an integer column and the
  // check falls to the reader. The room table is recreated without types or constraints so that it
  // accepts a NULL in features. The byte 0xff never occurs in valid UTF-8.
  const std::vector<Case> cases = {
      {"room features NULL", "DROP TABLE room; CREATE TABLE room(id, name, features, capacity, "
                             "max_sessions); INSERT INTO room VALUES ('r','n',NULL,NULL,NULL)",
       [](const db::Connection& c) { return crud::list_rooms(c).has_value(); }},
      {"teacher max_hours a text", "INSERT INTO teacher(id, name, max_hours) VALUES ('t', 'n', 'many')",
       [](const db::Connection& c) { return crud::list_teachers(c).has_value(); }},
      {"day position a real", "INSERT INTO day(id, code, label, position) VALUES ('d','x','x',1.5)",
       [](const db::Connection& c) { return crud::list_days(c).has_value(); }},
      {"day position a text", "INSERT INTO day(id, code, label, position) VALUES ('d','x','x','first')",
       [](const db::Connection& c) { return crud::list_days(c).has_value(); }},
      {"activity position a real",
       "INSERT INTO activity(id) VALUES ('a'); INSERT INTO activity_order VALUES ('a', 1.5)",
       [](const db::Connection& c) { return crud::list_activities(c).has_value(); }},
      {"group name a blob", "INSERT INTO grp(id, name) VALUES ('g', x'41')",
       [](const db::Connection& c) { return crud::list_groups(c).has_value(); }},
      {"subject name bad UTF-8", "INSERT INTO subject(id, name) VALUES ('s', CAST(x'ff' AS TEXT))",
       [](const db::Connection& c) { return crud::list_subjects(c).has_value(); }},
      {"missing project row", "DELETE FROM project", [](const db::Connection& c) { return crud::load_project_row(c).has_value(); }},
      {"missing preference row", "DELETE FROM preference_set",
       [](const db::Connection& c) { return crud::load_preference_set(c).has_value(); }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    // A new project for each case keeps one setup's damage from causing the next case's failure.
    auto c = memory_project();
    exec_ok(c, cs.setup);
    EXPECT_FALSE(cs.read_ok(c));
  }
  // The loop checks only that reads fail, so one case is repeated to pin down the error itself:
  // its kind, and the Spanish prefix of its display text. Calling rfind from position 0 and
  // expecting 0 is a starts-with test.
  auto c = memory_project();
  exec_ok(c, "INSERT INTO teacher(id, name, max_hours) VALUES ('t', 'n', 'many')");
  auto r = crud::list_teachers(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), CoreError::Kind::Db);
  EXPECT_EQ(r.error().display().rfind("error de base de datos: ", 0), 0u);
}

// Writes one full record of each type and compares the whole record after reading it back. The
// initialisers are positional, so reordering or inserting fields in these records means revisiting
// the values here.
TEST(CrudReads, RecordsReadBackAsWritten) {
  auto c = memory_project();
  const Teacher t{"t1", "Ana", "#fff", "Ciencias", 18};
  const Group g{"g1", "1A", 25, 30};
  const Room r{"r1", "Lab", {"lab", "pc"}, 20, {}};
  const Subject s{"s1", "Física", {"lab"}, {}};
  const Activity a{"a1", "g1", "s1", "t1", 4, 2, {"lab"}, "r1", 3};
  ASSERT_OK(crud::upsert_teacher(c, t));
  ASSERT_OK(crud::upsert_group(c, g));
  ASSERT_OK(crud::upsert_room(c, r));
  ASSERT_OK(crud::upsert_subject(c, s));
  ASSERT_OK(crud::upsert_activity(c, a));
  EXPECT_EQ(crud::list_teachers(c)->at(0), t);
  EXPECT_EQ(crud::list_groups(c)->at(0), g);
  EXPECT_EQ(crud::list_rooms(c)->at(0), r);
  EXPECT_EQ(crud::list_subjects(c)->at(0), s);
  EXPECT_EQ(crud::list_activities(c)->at(0), a);
  // Checks the stored text itself, which a round trip cannot: the list is compact JSON with no
  // spaces, in its given order.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM room WHERE features='[\"lab\",\"pc\"]'"), 1);
  // Reusing id r1 overwrites the room. An empty feature list is stored as '[]', not NULL, which
  // matters because list_rooms fails on NULL features, whereas an absent capacity is stored as
  // NULL.
  ASSERT_OK(crud::upsert_room(c, Room{"r1", "Lab", {}, {}, {}}));
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM room WHERE features='[]' AND capacity IS NULL"), 1);
  // An upsert replaces the whole row: absent values become NULL.
  ASSERT_OK(crud::upsert_teacher(c, Teacher{"t1", "Ana", {}, {}, {}}));
  EXPECT_EQ(crud::list_teachers(c)->at(0), (Teacher{"t1", "Ana", {}, {}, {}}));
}

}  // namespace
}  // namespace vestrano::testing
