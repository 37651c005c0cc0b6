// A timetable held in memory must answer every probe exactly as the database
// does: the same sessions left out, the same joins (a session whose activity
// row is gone, rooms NULL or empty, supports), on both grid forms.
#include <gtest/gtest.h>

#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/probes.h"
#include "core/repository/relocate/timetable_snapshot.h"
#include "core/repository/relocate/violations.h"
#include "week_fixture.h"

namespace vestrano::testing {
namespace {

using relocate::Column;
using relocate::Db;

// The bool parameter is the grid form: false builds the uniform grid, true the custom one. gtest
// constructs the fixture anew for each test and each parameter, so every test starts from its own
// in-memory project and may delete or add rows freely.
class HeldTimetable : public ::testing::TestWithParam<bool> {
 protected:
  HeldTimetable() : w(GetParam()) {
    // Fields left out at the end of a row mean unlocked and without supports. On Día the sessions
    // with a live activity sit in periods 1, 2 and 4, which leaves a hole at 3 for the gap probe.
    // s3 belongs to t2 through a2 but has t1 and t3 as supports, so t1 is present that day both as
    // teacher and as support. s2 has an empty room, s4 and s9 have none; the two are stored
    // differently.
    tt = w.timetable({
        {"s1", "a1", "Día", 1, "r1"},
        {"s2", "a1", "Día", 4, std::string("")},
        {"s3", "a2", "Día", 2, "r2", false, {"t1", "t3"}},
        {"s4", "a3", "mar", 6, {}, false, {"t1"}},
        {"s5", "a4", "mar", 1, "r1"},
        {"s6", "ghost", "Día", 5, "r1", false, {"t1"}},  // its activity row does not exist
        {"s7", "a2", "mié", 3, "r1", false, {"t3"}},
        {"s8", "a1", "jue", 2, "r2"},
        {"s9", "a3", "vie", 1, {}},
    });
    // Another timetable in the same cells: never counted for `tt`.
    w.timetable({{"o1", "a1", "Día", 3, "r2"}, {"o2", "a2", "mar", 2, {}}}, "solver", false);
  }

  // Owns the one connection that the plain and the held Db are both built on, so both look at the
  // same rows.
  Week w;
  // Id of the first timetable, "tt1", because Week numbers them from 1; the second one placed
  // above becomes "tt2".
  std::string tt;
};

// Each probe runs twice with identical arguments, once through a Db with the snapshot attached and
// once through one without. No expected numbers are written down: the plain answer is the
// reference, so a new probe or a new kind of row only has to be added to the lists.
TEST_P(HeldTimetable, AnswersEveryProbeAsTheDatabase) {
  // These cover no exclusion, an ordinary session, the session without an activity row, a pair,
  // and a real id next to one that no session has.
  const std::vector<std::vector<std::string>> exclusions{
      {}, {"s1"}, {"s6"}, {"s1", "s3"}, {"s9", "nobody"}, {"x", "y", "s1"}};  // a third id is never left out
  // Besides ordinary values, the list asks for t9, which no activity names, for the empty string
  // as a group and as a room (s2 has that room), and for "ghost", which has a session but no
  // activity row.
  const std::vector<std::pair<Column, std::string>> columns{
      {Column::Teacher, "t1"}, {Column::Teacher, "t3"}, {Column::Teacher, "t9"}, {Column::Group, "g1"},
      {Column::Group, ""},     {Column::Activity, "a1"}, {Column::Activity, "ghost"}, {Column::Room, "r1"},
      {Column::Room, ""},
  };
  const std::vector<std::string> activities{"a1", "a2", "a3", "ghost", "zz"};
  const std::vector<std::string> rooms{"r1", "r2", ""};

  Db plain(w.conn);
  Db held(w.conn);
  // Loading comes before the scope is opened, so it reads through a Db with no snapshot attached
  // yet. Locals are destroyed in reverse order, so the scope ends while the snapshot and the Db
  // still exist.
  auto snapshot = must(relocate::TimetableSnapshot::load(held, tt));
  relocate::SnapshotScope scope(held, snapshot);
  ASSERT_NE(held.snapshot_of(tt), nullptr);
  // A snapshot answers only for the timetable it was loaded from; another id gives null.
  ASSERT_EQ(held.snapshot_of("other"), nullptr);

  for (const std::string& day : week_days()) {
    // Both gap checks below get this same index, taken from the plain Db, so a difference between
    // them comes from the probe and not from the list of periods.
    auto index = must(relocate::teaching_periods_of_day(plain, day));
    EXPECT_EQ(must(relocate::teaching_periods_of_day(held, day)).size(), index.size());
    for (const auto& excluded : exclusions) {
      for (const auto& [column, value] : columns) {
        SCOPED_TRACE(day + " " + value + " excluding " + std::to_string(excluded.size()));
        EXPECT_EQ(must(relocate::count_day_sessions(held, tt, day, excluded, column, value)),
                  must(relocate::count_day_sessions(plain, tt, day, excluded, column, value)));
        // The candidate period runs over the whole day, cells already occupied included.
        for (int n = 1; n <= 6; ++n) {
          const std::string period = w.cell(day, n);
          EXPECT_EQ(must(relocate::check_day_gaps(held, tt, day, period, excluded, column, value, index)),
                    must(relocate::check_day_gaps(plain, tt, day, period, excluded, column, value, index)));
        }
      }
      // g9 is no group of the week, so the probe is also compared where nothing matches.
      for (const std::string group : {"g1", "g2", "g9"}) {
        EXPECT_EQ(must(relocate::check_daily_balance(held, tt, group, day, excluded)),
                  must(relocate::check_daily_balance(plain, tt, group, day, excluded)))
            << group << " " << day;
      }
      for (const std::string& activity : activities) {
        for (int gap : {1, 2}) {
          EXPECT_EQ(must(relocate::check_support_spacing(held, tt, activity, day, {"t1", "t3"}, excluded, gap)),
                    must(relocate::check_support_spacing(plain, tt, activity, day, {"t1", "t3"}, excluded, gap)))
              << activity << " " << day;
        }
        for (const std::string& room : rooms) {
          EXPECT_EQ(must(relocate::distinct_activity_rooms(held, tt, activity, room, excluded)),
                    must(relocate::distinct_activity_rooms(plain, tt, activity, room, excluded)))
              << activity << " " << room;
        }
      }
    }
  }
}

TEST_P(HeldTimetable, CountsMarksAndNamesCellsAsTheDatabase) {
  // Marks under per-day cells and under template slot ids, hard and not, and
  // one of another hardness value that neither question counts.
  const std::string tue1 = w.cell("mar", 1);
  // ?1 is the cell of Día period 1 and ?2 that of mar period 1; numbered parameters may be used
  // more than once. u1, u2 and u7 share one cell for t1, two soft and one hard, so the two
  // hardness questions must give different counts there. The marks go in before the load, so both
  // sides start from the same rows.
  ASSERT_OK(w.conn.execute(
      "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) VALUES "
      "('u1','teacher','t1','Día',?1,0,0), ('u2','teacher','t1','Día',?1,1,0), ('u3','group','g1','mar',?2,1,0), "
      "('u4','activity','a1','mar','s1',0,0), ('u5','room','r1','mar','s1',1,0), ('u6','teacher','t3','mar',?2,2,0), "
      "('u7','teacher','t1','Día',?1,0,0)",
      {w.cell("Día", 1), tue1}));
  Db plain(w.conn);
  Db held(w.conn);
  auto snapshot = must(relocate::TimetableSnapshot::load(held, tt));
  relocate::SnapshotScope scope(held, snapshot);
  const std::vector<std::pair<std::string, std::string>> resources{
      {"teacher", "t1"}, {"teacher", "t3"}, {"group", "g1"}, {"activity", "a1"}, {"room", "r1"}, {"room", "r9"}};
  for (const std::string& day : week_days()) {
    for (int n = 1; n <= 6; ++n) {
      const std::string period = w.cell(day, n);
      // The bare slot id is asked for as well as the cell, since u4 and u5 are stored under it on
      // both grid forms.
      for (const std::string& p : {period, std::string("s1")}) {
        EXPECT_EQ(relocate::slot_phrase(held, day, p), relocate::slot_phrase(plain, day, p)) << day << " " << p;
        for (const auto& [resource, id] : resources) {
          for (bool hard : {false, true}) {
            EXPECT_EQ(must(relocate::count_unavailability(held, resource, id, day, p, hard)),
                      must(relocate::count_unavailability(plain, resource, id, day, p, hard)))
                << resource << " " << id << " " << day << " " << p << " " << hard;
          }
        }
      }
    }
  }
  // The two soft marks of one cell count twice.
  EXPECT_EQ(must(relocate::count_unavailability(held, "teacher", "t1", "Día", w.cell("Día", 1), false)), 2);
}

TEST_P(HeldTimetable, ProbesOfAnotherTimetableStillReadTheDatabase) {
  Db held(w.conn);
  auto snapshot = must(relocate::TimetableSnapshot::load(held, tt));
  relocate::SnapshotScope scope(held, snapshot);
  const std::string other = "tt2";
  // On Día the other timetable has a1 once (o1) and `tt` has it twice (s1 and s2). The differing
  // counts show which timetable answered.
  EXPECT_EQ(must(relocate::count_day_sessions(held, other, "Día", {}, Column::Activity, "a1")), 1);
  EXPECT_EQ(must(relocate::count_day_sessions(held, tt, "Día", {}, Column::Activity, "a1")), 2);
}

TEST_P(HeldTimetable, ScopeEndsWithTheRecomputation) {
  PreferenceSet prefs;
  prefs.avoid_gaps = 1;
  prefs.compact_teachers = 1;
  prefs.daily_balance = 1;
  prefs.support_spread = 1;
  prefs.minimize_room_changes = 1;
  prefs.avoid_first_last = 1;
  prefs.spread_subjects = 1;
  // The preferences are stored in the project as well as passed to the call, so both sources
  // agree.
  w.preferences(prefs);
  Db db(w.conn);
  auto first = must(relocate::recompute_schedule_violations(db, tt, prefs));
  EXPECT_FALSE(first.empty());
  // No snapshot may stay attached to the Db once the recomputation has returned.
  EXPECT_EQ(db.snapshot(), nullptr);
  // A later write is seen: nothing kept from the held timetable.
  w.exec("DELETE FROM schedule_session WHERE schedule_id=?1", {tt});
  // With every session of the timetable deleted the list must be empty; a snapshot kept from the
  // first call would yield its violations again.
  EXPECT_TRUE(must(relocate::recompute_schedule_violations(db, tt, prefs)).empty());
}

// The lambda turns the parameter into the last part of the test name, such as
// Grids/HeldTimetable.ScopeEndsWithTheRecomputation/Custom. gtest requires these suffixes to be
// unique, so a third parameter value would need a name of its own.
INSTANTIATE_TEST_SUITE_P(Grids, HeldTimetable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

}  // namespace
}  // namespace vestrano::testing
