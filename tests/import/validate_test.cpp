// The check before a generation, with the numbers of its messages: free
// cells, teacher limits in sessions and in clock hours, group and room
// capacity, and activities missing their teacher, subject or group.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include "core/repository/crud/crud.h"
#include "core/validation/validate.h"
#include "import_fixture.h"

namespace vestrano::testing {
namespace {

using validation::validate_setup;

// Builds a project in memory, runs validate_setup on it and compares the issues with their exact
// texts and numbers. A test usually lays out the grid, adds teachers, groups and subjects, then
// the activities that load them, and may block cells; issues or only_issue then run the check on
// the stored rows. The expected lists run through teachers, groups, rooms and last the activities
// with missing parts. An ASSERT inside a void helper leaves only that helper, so the test goes on
// after a failed setup step.
class ValidateTest : public ::testing::Test {
 protected:
  // A uniform week: `days` enabled days, `slot_minutes` per teaching slot
  // (none: no times), plus a break that never counts.
  void uniform_grid(int days, const std::vector<std::optional<int>>& slot_minutes) {
    ASSERT_TRUE(crud::set_grid_mode(conn_, "uniform").has_value());
    const char* ids[] = {"L", "M", "X", "J", "V", "S", "D"};
    // Seven ids are available, so `days` must lie between 0 and 7; 0 leaves the grid without an
    // enabled day.
    for (int d = 0; d < days; ++d) ASSERT_TRUE(crud::upsert_day(conn_, Day{ids[d], ids[d], ids[d], d, true}).has_value());
    // Slots follow each other from minute 480 (08:00). One without a length gets no times and does
    // not move the start of the next.
    int64_t start = 480;
    for (size_t k = 0; k < slot_minutes.size(); ++k) {
      TemplateSlot t{"t" + std::to_string(k), "x", static_cast<int64_t>(k), {}, {}, PeriodKind::Slot};
      if (slot_minutes[k]) {
        t.start_min = start;
        t.end_min = start + *slot_minutes[k];
        start += *slot_minutes[k];
      }
      ASSERT_TRUE(crud::upsert_template_slot(conn_, t).has_value());
    }
    // Its 30 minutes would pull the average slot length down if breaks were counted; with slots of
    // 55 the tests expect exactly 55.
    ASSERT_TRUE(crud::upsert_template_slot(conn_, TemplateSlot{"rec", "Recreo", 99, 700, 730, PeriodKind::Break})
                    .has_value());
  }
  // Without a maximum of its own the teacher falls under the default limit in the preferences, if
  // one is set.
  void teacher(const std::string& id, std::optional<int64_t> max_hours = {}) {
    ASSERT_TRUE(crud::upsert_teacher(conn_, Teacher{id, "Prof " + id, {}, {}, max_hours}).has_value());
  }
  void group(const std::string& id, std::optional<int64_t> max_sessions = {}) {
    ASSERT_TRUE(crud::upsert_group(conn_, Group{id, "Grupo " + id, {}, max_sessions}).has_value());
  }
  void subject(const std::string& id) {
    ASSERT_TRUE(crud::upsert_subject(conn_, Subject{id, "Materia " + id, {}, {}}).has_value());
  }
  // An activity of `hours` sessions; fields given as empty texts stay unset.
  void activity(const std::string& id, const std::string& teacher, const std::string& group,
                const std::string& subject, int64_t hours, const std::string& room = "") {
    Activity a;
    a.id = id;
    if (!teacher.empty()) a.teacher_id = teacher;
    if (!group.empty()) a.group_id = group;
    if (!subject.empty()) a.subject_id = subject;
    if (!room.empty()) a.room_fixed = room;
    a.hours_per_week = hours;
    ASSERT_TRUE(crud::upsert_activity(conn_, a).has_value());
  }
  // The running number gives each row its own id, so the same cell can be marked twice, which one
  // test needs. Nothing here checks that the day or the period exists.
  void block(const std::string& kind, const std::string& id, const std::string& day, const std::string& period,
             bool hard = true) {
    exec_ok(conn_, "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) VALUES ('" +
                       std::to_string(mark_++) + "','" + kind + "','" + id + "','" + day + "','" + period + "'," +
                       (hard ? "1" : "0") + ",0)");
  }
  // The stored set is loaded, changed and written back whole, so the other preferences keep their
  // values. Leaving out the default limit clears it.
  void unit(TeacherLoadUnit u, std::optional<int64_t> default_max = {}) {
    auto p = crud::load_preference_set(conn_);
    ASSERT_TRUE(p.has_value());
    p->teacher_load_unit = u;
    p->teacher_max_hours = default_max;
    ASSERT_TRUE(crud::set_preferences(conn_, *p).has_value());
  }
  // If the check itself fails, that is recorded and an empty list comes back, so tests assert the
  // size before they index into it.
  std::vector<ValidationIssue> issues() {
    auto r = validate_setup(conn_);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().diagnostic());
    return r ? std::move(r).value() : std::vector<ValidationIssue>{};
  }
  // The one issue of that scope (the group of a test's activities may be
  // over the grid as well).
  ValidationIssue only_issue(const std::string& scope = "teacher") {
    std::vector<ValidationIssue> of_scope;
    for (auto& i : issues()) {
      if (i.scope == scope) of_scope.push_back(i);
    }
    EXPECT_EQ(of_scope.size(), 1u);
    return of_scope.empty() ? ValidationIssue{} : of_scope[0];
  }

  db::Connection conn_ = memory_project();
  int mark_ = 0;
};

std::vector<std::optional<int>> slots(int n, int minutes) { return std::vector<std::optional<int>>(n, minutes); }

TEST_F(ValidateTest, TeacherBeyondTheFreeCells) {
  uniform_grid(5, slots(6, 55));
  teacher("t1");
  group("g1");
  subject("s1");
  // The grid has 5 × 6 = 30 cells. Of the seven marks below only L/t0 and L/t1 take one away,
  // which leaves 28, one fewer than the 29 sessions.
  activity("a1", "t1", "g1", "s1", 29);
  block("teacher", "t1", "L", "t0");
  block("teacher", "t1", "L", "t1");
  block("teacher", "t1", "L", "t1");    // twice: counts once
  block("teacher", "t1", "L", "rec");   // a break
  block("teacher", "t1", "S", "t0");    // not a day of the grid
  block("teacher", "t1", "M", "t2", false);  // soft
  block("teacher", "t1", "M", "zz");    // outside the grid
  ValidationIssue i = only_issue();
  EXPECT_EQ(i.scope, "teacher");
  EXPECT_EQ(i.resource_id, "t1");
  EXPECT_EQ(i.resource_name, "Prof t1");
  EXPECT_EQ(i.severity, "block");
  EXPECT_EQ(i.message,
            "29 ses. asignadas, pero solo le quedan 28 huecos disponibles tras marcar la disponibilidad. Libera "
            "franjas o quita sesiones.");
  EXPECT_EQ(i.sessions, 29);
  EXPECT_EQ(i.available, 28);
  EXPECT_FALSE(i.hours.has_value());
  EXPECT_FALSE(i.limit.has_value());
}

TEST_F(ValidateTest, TeacherBeyondTheGridAndThenItsLimitIsNotLooked) {
  uniform_grid(5, slots(6, 55));
  teacher("t1", 10);
  group("g1");
  subject("s1");
  // 31 sessions exceed both the 30 cells and the limit of 10. The shortage of cells is reported
  // and ends the checks for this teacher, so `limit` stays unset. With no blocked cells the
  // message names the size of the grid instead of what is left.
  activity("a1", "t1", "g1", "s1", 31);
  ValidationIssue i = only_issue();
  EXPECT_EQ(i.message, "31 ses. asignadas, pero la rejilla solo tiene 30 huecos. Libera franjas o quita sesiones.");
  EXPECT_EQ(i.available, 30);
  EXPECT_FALSE(i.limit.has_value());
}

TEST_F(ValidateTest, TeacherLimitInClockHours) {
  uniform_grid(5, slots(6, 55));
  teacher("t1", 20);
  teacher("t2", 20);
  group("g1");
  subject("s1");
  // 22 × 55 / 60 = 20.17 h, over the limit of 20. The text rounds to one decimal while the `hours`
  // field keeps the full value. The group carries 22 + 21 = 43 sessions and exceeds the grid too,
  // which is why only the teacher's issue is picked out.
  activity("a1", "t1", "g1", "s1", 22);
  activity("a2", "t2", "g1", "s1", 21);  // 19.25 h: within the limit
  ValidationIssue i = only_issue();
  EXPECT_EQ(i.resource_id, "t1");
  EXPECT_EQ(i.message, "20.2 h estimadas (22 ses.) superan su límite de 20 h/sem.");
  EXPECT_EQ(i.sessions, 22);
  ASSERT_TRUE(i.hours.has_value());
  EXPECT_DOUBLE_EQ(*i.hours, 22.0 * 55.0 / 60.0);
  EXPECT_EQ(i.limit, 20.0);
  EXPECT_FALSE(i.available.has_value());
}

TEST_F(ValidateTest, HoursUseTheWeeksAverageSlot) {
  // 25 slots of 60 minutes and 5 of 30: average 55.
  uniform_grid(5, {60, 60, 60, 60, 60, 30});
  teacher("t1", 20);
  group("g1");
  subject("s1");
  // Counting each session at 60 minutes would give 22 h, and at the last slot's 30 minutes 11 h;
  // only the average of 55 gives 20.2 h.
  activity("a1", "t1", "g1", "s1", 22);
  EXPECT_EQ(only_issue().message, "20.2 h estimadas (22 ses.) superan su límite de 20 h/sem.");
}

// These locales write a decimal comma, which formatting tied to the C locale would put into the
// message as 20,2.
TEST_F(ValidateTest, NumbersDoNotFollowTheCLocale) {
  uniform_grid(5, slots(6, 55));
  teacher("t1", 20);
  group("g1");
  subject("s1");
  activity("a1", "t1", "g1", "s1", 22);
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied because later setlocale calls may overwrite the returned text.
  const std::string saved = previous ? previous : "C";
  for (const char* name : {"es_ES.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    // A locale that is not installed makes setlocale return null and is skipped.
    if (!std::setlocale(LC_ALL, name)) continue;
    EXPECT_EQ(only_issue().message, "20.2 h estimadas (22 ses.) superan su límite de 20 h/sem.") << name;
  }
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ValidateTest, WithoutSlotTimesTheLimitIsInSessions) {
  // One slot without times is enough to drop the average, even though the other five have theirs.
  // The limit of 20 is then compared with the plain number of sessions.
  uniform_grid(5, {55, 55, 55, 55, 55, std::nullopt});
  teacher("t1", 20);
  group("g1");
  subject("s1");
  activity("a1", "t1", "g1", "s1", 22);
  ValidationIssue i = only_issue();
  EXPECT_EQ(i.message,
            "22 ses. asignadas superan su límite de 20. Define las horas de los huecos para verlo en horas-reloj.");
  EXPECT_EQ(i.limit, 20.0);
  EXPECT_FALSE(i.hours.has_value());
}

TEST_F(ValidateTest, SessionUnitAndTheDefaultLimit) {
  uniform_grid(5, slots(6, 55));
  unit(TeacherLoadUnit::Sessions, 18);
  teacher("t1");       // the preference's limit of 18
  teacher("t2", 25);   // its own
  teacher("t3", 18);   // exactly at the limit
  group("g1");
  subject("s1");
  activity("a1", "t1", "g1", "s1", 18);
  activity("a2", "t2", "", "s1", 24);
  activity("a3", "t3", "", "s1", 18);
  // The support adds 3 sessions to the 18 that t1 already teaches, 21 against a limit of 18.
  ASSERT_TRUE(crud::upsert_activity_support(conn_, ActivitySupport{"sup", "a1", "t1", 3, 0}).has_value());
  auto list = issues();
  ASSERT_GE(list.size(), 1u);
  EXPECT_EQ(list[0].resource_id, "t1");
  EXPECT_EQ(list[0].message, "21 ses. asignadas superan su límite de 18 ses/sem.") << "supports count";
  EXPECT_EQ(list[0].sessions, 21);
  EXPECT_EQ(list[0].limit, 18.0);
  // t2 stays under its own 25, and t3 with 18 of 18 is not over, as a load equal to the limit
  // passes. Only teachers are counted because a2 and a3 have no group and raise issues of their
  // own.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& i) { return i.scope == "teacher"; }), 1);
}

TEST_F(ValidateTest, GroupsAndRooms) {
  uniform_grid(5, slots(6, 55));
  teacher("t1");
  subject("s1");
  group("g1", 20);   // its maximum binds
  group("g2");       // its free cells bind
  group("g3", 27);   // blocked cells bind before its maximum
  ASSERT_TRUE(crud::upsert_room(conn_, Room{"r1", "Aula 1", {}, {}, 3}).has_value());
  // The smaller of free cells and maximum decides. g1 has 30 cells but a maximum of 20; g2 has 30
  // - 5 = 25 cells and no maximum; g3 has 25 cells, below its maximum of 27. Room r1 receives only
  // a1, so 22 sessions meet its limit of 3.
  for (const auto& [id, g, hours] : std::vector<std::tuple<const char*, const char*, int>>{
           {"a1", "g1", 22}, {"a2", "g2", 26}, {"a3", "g3", 26}}) {
    // Spread across teachers so no teacher goes over the grid.
    teacher(std::string("x") + id);
    activity(id, std::string("x") + id, g, "s1", hours, g == std::string("g1") ? "r1" : "");
  }
  for (int k = 0; k < 5; ++k) {
    block("group", "g2", "L", "t" + std::to_string(k));
    block("group", "g3", "L", "t" + std::to_string(k));
  }
  auto list = issues();
  // Three groups and one room; each teacher added in the loop has at most 26 sessions for 30
  // cells.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].message, "22 ses. asignadas, pero su límite es 20 ses.");
  EXPECT_EQ(list[0].available, 20);
  EXPECT_EQ(list[1].message,
            "26 ses. asignadas, pero solo le quedan 25 huecos disponibles tras marcar la disponibilidad. Libera "
            "franjas o quita sesiones.");
  EXPECT_EQ(list[1].available, 25);
  EXPECT_EQ(list[2].resource_id, "g3");
  EXPECT_EQ(list[2].available, 25);
  EXPECT_EQ(list[3].scope, "room");
  EXPECT_EQ(list[3].message, "22 ses. fijadas al aula, pero su límite es 3 ses.");
  // For groups and rooms the binding number is reported as `available`, even when it comes from
  // their maximum; `limit` stays unset.
  EXPECT_EQ(list[3].available, 3);
  EXPECT_FALSE(list[3].limit.has_value());
}

TEST_F(ValidateTest, NoEnabledDayMeasuresOnlyAgainstLimits) {
  // With zero cells any load would be too much, so the comparison with the grid is left out and
  // only explicit limits count. g1 and r1 have none and raise no issue despite their 22 sessions.
  uniform_grid(0, slots(6, 55));
  teacher("t1", 20);
  group("g1");
  group("g2", 4);
  subject("s1");
  ASSERT_TRUE(crud::upsert_room(conn_, Room{"r1", "Aula", {}, {}, {}}).has_value());
  activity("a1", "t1", "g1", "s1", 22, "r1");
  activity("a2", "t1", "g2", "s1", 0);
  // Together with the 0 sessions of a2 this gives g2 5 against its maximum of 4. The missing
  // teacher also makes it the one activity reported as incomplete.
  activity("a3", "", "g2", "s1", 5);
  auto list = issues();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].message,
            "22 ses. asignadas superan su límite de 20. Define las horas de los huecos para verlo en horas-reloj.");
  EXPECT_EQ(list[1].message, "5 ses. asignadas, pero su límite es 4 ses.");
  EXPECT_EQ(list[2].scope, "session");
}

TEST_F(ValidateTest, CustomGridCountsEnabledDaysAndTeachingPeriods) {
  ASSERT_TRUE(crud::set_grid_mode(conn_, "custom").has_value());
  ASSERT_TRUE(crud::upsert_day(conn_, Day{"L", "L", "L", 0, true}).has_value());
  ASSERT_TRUE(crud::upsert_day(conn_, Day{"M", "M", "M", 1, false}).has_value());
  for (const auto& [id, day, kind] : std::vector<std::tuple<const char*, const char*, std::optional<PeriodKind>>>{
           {"L:1", "L", PeriodKind::Slot}, {"L:2", "L", std::nullopt}, {"L:R", "L", PeriodKind::Break},
           {"M:1", "M", PeriodKind::Slot}}) {
    ASSERT_TRUE(crud::upsert_period(conn_, Period{id, day, id, 0, {}, {}, kind}).has_value());
  }
  // L:1 and L:2 count, the second because a period without a kind is a teaching one. The break L:R
  // and the disabled day M add nothing.
  EXPECT_EQ(validation::teaching_slot_count(conn_).value(), 2u);
  EXPECT_EQ(validation::teaching_cells(conn_).value(),
            (validation::TeachingCells{{"L", "L:1"}, {"L", "L:2"}}));
  // None of these periods has times, so there is no average, and a limit in clock hours could not
  // be measured.
  EXPECT_FALSE(validation::average_slot_minutes(conn_).value().has_value());
  teacher("t1");
  group("g1");
  subject("s1");
  activity("a1", "t1", "g1", "s1", 3);
  EXPECT_EQ(only_issue().message, "3 ses. asignadas, pero la rejilla solo tiene 2 huecos. Libera franjas o quita sesiones.");
}

TEST_F(ValidateTest, ActivitiesMissingTheirParts) {
  uniform_grid(5, slots(6, 55));
  teacher("t1");
  group("g1");
  subject("s1");
  activity("a0", "t1", "g1", "s1", 2);              // complete
  activity("a1", "", "", "", 4);                     // all three
  activity("a2", "t1", "gone", "s1", 2);             // a deleted group
  activity("a3", "t1", "g1", "", 1);                 // subject only
  activity("a4", "", "", "s1", 1);                   // teacher and group
  // Teacher and subject only have to be set, while the group has to exist: a5 raises no issue with
  // two unknown ids, but a2 is reported because "gone" names no group.
  activity("a5", "ghost", "g1", "ghost", 1);         // ids that name nothing still pass
  // Issues follow the activity list's order, not the ids'.
  ASSERT_TRUE(crud::reorder_activities(conn_, {"a0", "a1", "a2", "a3", "a4", "a5"}).has_value());
  auto list = issues();
  ASSERT_EQ(list.size(), 4u);
  // The listed activities take positions 0, 1 and 2, so a4 comes first and a3 shares position 2
  // with a2. The expected order places a2 ahead of a3 there.
  ASSERT_TRUE(crud::reorder_activities(conn_, {"a4", "a0", "a3"}).has_value());  // a1, a2 keep 1 and 2
  auto reordered = issues();
  ASSERT_EQ(reordered.size(), 4u);
  EXPECT_EQ(reordered[0].resource_id, "a4");
  EXPECT_EQ(reordered[1].resource_id, "a1");
  EXPECT_EQ(reordered[2].resource_id, "a2");
  EXPECT_EQ(reordered[3].resource_id, "a3");
  ASSERT_EQ(list.size(), 4u);
  // An activity is named after its subject and group, with a placeholder for whichever is missing.
  EXPECT_EQ(list[0].resource_name, "Sin asignatura · sin grupo");
  EXPECT_EQ(list[0].message, "Le falta profesor, asignatura y grupo.");
  EXPECT_EQ(list[0].sessions, 4);
  EXPECT_EQ(list[0].scope, "session");
  EXPECT_EQ(list[1].resource_name, "Materia s1 · sin grupo");
  EXPECT_EQ(list[1].message, "Le falta grupo.");
  EXPECT_EQ(list[2].resource_name, "Sin asignatura · Grupo g1");
  EXPECT_EQ(list[2].message, "Le falta asignatura.");
  EXPECT_EQ(list[3].message, "Le falta profesor y grupo.");
}

// Added with wrapping, the two maxima would give -2, which is below the 30 cells, and the overload
// would go unreported. The sum stops at INT64_MAX instead, for the teacher and for the group
// alike.
TEST_F(ValidateTest, HugeLoadsSaturateInsteadOfWrapping) {
  uniform_grid(5, slots(6, 55));
  teacher("t1");
  group("g1");
  subject("s1");
  activity("a1", "t1", "g1", "s1", INT64_MAX);
  activity("a2", "t1", "g1", "s1", INT64_MAX);
  auto list = issues();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].sessions, INT64_MAX);
  EXPECT_EQ(list[0].message, "9223372036854775807 ses. asignadas, pero la rejilla solo tiene 30 huecos. Libera "
                             "franjas o quita sesiones.");
  EXPECT_EQ(list[1].sessions, INT64_MAX);
}

TEST_F(ValidateTest, EmptyProjectHasNoIssues) { EXPECT_TRUE(issues().empty()); }

TEST_F(ValidateTest, AvailableSlotsNeverBelowZero) {
  validation::BlockedCells blocked;
  blocked[validation::blocked_key("room", "r1")] = {{"L", "1"}, {"L", "2"}, {"L", "3"}};
  // 2 cells less 3 blocked ones would be -1, and the result is held at 0.
  EXPECT_EQ(validation::available_slots(2, blocked, "room", "r1"), 0);
  EXPECT_EQ(validation::available_slots(5, blocked, "room", "r1"), 2);
  // The key combines the kind of resource with its id, so the marks of room r1 do not touch a
  // group of the same id.
  EXPECT_EQ(validation::available_slots(5, blocked, "group", "r1"), 5);
}

}  // namespace
}  // namespace vestrano::testing
