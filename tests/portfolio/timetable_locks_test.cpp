// Sessions locked on the active timetable and the next generation: which of
// them join the problem's locks, that locking never changes the setup a
// timetable was generated from, and that the timetables generated with such
// locks carry them while a copy keeps its source's flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/json/text.h"
#include "core/problem/problem.h"
#include "core/repository/context/context.h"
#include "core/repository/context/timetable_locks.h"
#include "core/repository/schedule/portfolio.h"
#include "school_fixture.h"

namespace vestrano::testing {
namespace {

using Cell = std::tuple<std::string, std::string, std::string, std::string>;  // activity, day, period, room

ScheduleSession placed(const std::string& activity, const std::string& day, const std::string& period,
                       std::optional<std::string> room, bool locked) {
  return {"ignored", activity, day, period, std::move(room), locked, SessionSource::Solver, {}};
}

std::vector<Cell> locks_of(const json::Value& problem) {
  std::vector<Cell> out;
  for (const json::Value& l : problem.find("locks")->as_array()) {
    const json::Value* room = l.find("room");
    out.emplace_back(std::string(l.find("activity")->as_string()), std::string(l.find("day")->as_string()),
                     std::string(l.find("period")->as_string()),
                     room->is_string() ? std::string(room->as_string()) : "null");
  }
  return out;
}

// The school's uniform grid teaches p1, p2 and p0 on lun, mar and mié (rec
// is a break, sab is switched off); its setup locks a2 at lun 2ª and a1 at
// mar 1ª.
TEST(TimetableLocks, OnlyLockedSessionsOfCellsTheSetupStillHasJoinOnce) {
  db::Connection conn = school_project(false);
  struct Case {
    const char* what;
    ScheduleSession session;
    bool joins;        // in the list below
    bool joins_alone;  // as the only session
  };
  const std::vector<Case> cases{
      {"locked, no room", placed("a3", "mié", "3:miép1", std::nullopt, true), true, true},
      {"locked, with its room", placed("a1", "lun", "3:lunp1", "r1", true), true, true},
      {"the same cell locked twice", placed("a3", "mié", "3:miép1", std::nullopt, true), false, true},
      {"a cell the setup already locks", placed("a2", "lun", "3:lunp2", "r1", true), false, false},
      {"not locked", placed("a1", "mié", "3:miép2", std::nullopt, false), false, false},
      {"an activity since deleted", placed("gone", "mar", "3:marp2", std::nullopt, true), false, false},
      {"a day switched off", placed("a1", "sab", "3:sabp1", std::nullopt, true), false, false},
      {"a break", placed("a1", "lun", "3:lunrec", std::nullopt, true), false, false},
      {"a period since deleted", placed("a1", "lun", "3:lunp9", std::nullopt, true), false, false},
      {"a room since deleted", placed("a3", "mar", "3:marp2", "r9", true), false, false},
  };
  std::vector<ScheduleSession> sessions;
  for (const Case& c : cases) sessions.push_back(c.session);

  json::Value problem = must(problem::build_problem(conn, school_options()));
  std::vector<Cell> expected = locks_of(problem);
  ASSERT_EQ(expected.size(), 2u);
  // Added after the setup's own, in (activity, day, period) order.
  std::vector<Cell> joining;
  for (const Case& c : cases) {
    if (c.joins) joining.emplace_back(c.session.activity_id, c.session.day_id, c.session.period_id,
                                      c.session.room_id.value_or("null"));
  }
  std::sort(joining.begin(), joining.end());
  expected.insert(expected.end(), joining.begin(), joining.end());
  EXPECT_EQ(context::add_timetable_locks(problem, sessions), 2u);
  EXPECT_EQ(locks_of(problem), expected);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json::Value alone = must(problem::build_problem(conn, school_options()));
    EXPECT_EQ(context::add_timetable_locks(alone, {c.session}), c.joins_alone ? 1u : 0u);
  }
}

struct Generated {
  std::string context_id;
  json::Value problem;
};

class TimetableLocksGeneration : public ::testing::Test {
 protected:
  TimetableLocksGeneration() : conn(school_project(false)) {}

  // A generation's batch and one timetable stored in it, made active.
  std::string generate(const std::vector<ScheduleSession>& sessions) {
    context::PreparedGeneration g = must(context::prepare_generation(conn, school_options()));
    last_problem = g.problem;
    batch = must(schedule::create_batch(conn, "Generación", std::nullopt, g.context_id));
    const std::string t = must(schedule::insert_schedule(conn, batch, std::nullopt, false, "Horario", "OPTIMAL",
                                                         std::nullopt, std::nullopt, std::nullopt, sessions));
    EXPECT_OK(schedule::set_active_schedule(conn, t));
    return t;
  }
  std::string session_at(const std::string& timetable, const std::string& activity, const std::string& day) {
    for (const ScheduleSession& s : must(schedule::load_sessions(conn, timetable))) {
      if (s.activity_id == activity && s.day_id == day) return s.id;
    }
    ADD_FAILURE() << activity << " " << day;
    return "";
  }
  bool locked_at(const std::string& timetable, const std::string& activity, const std::string& day) {
    for (const ScheduleSession& s : must(schedule::load_sessions(conn, timetable))) {
      if (s.activity_id == activity && s.day_id == day) return s.locked;
    }
    ADD_FAILURE() << activity << " " << day;
    return false;
  }
  bool batch_is_current(const std::string& id) {
    for (const BatchSummary& b : must(schedule::list_schedule_batches(conn))) {
      if (b.id == id) return b.context_is_current;
    }
    ADD_FAILURE() << id;
    return false;
  }

  db::Connection conn;
  json::Value last_problem;
  std::string batch;
};

// Locking on a generated timetable leaves the setup as it was: the batch
// still reads as generated from the current setup, and the next generation's
// context has the same setup hash, its problem the lock.
TEST_F(TimetableLocksGeneration, ALockJoinsTheNextProblemAndLeavesTheSetupAlone) {
  const std::vector<ScheduleSession> week{placed("a3", "mié", "3:miép1", std::nullopt, false),
                                          placed("a1", "mié", "3:miép2", "r1", false)};
  const std::string first = generate(week);
  const std::string first_batch = batch;
  const std::string setup_hash = must(context::current_setup_hash(conn));
  const int64_t setup_locks = count(conn, "SELECT COUNT(*) FROM session_lock");

  ASSERT_OK(schedule::set_session_locked(conn, session_at(first, "a3", "mié"), true));
  EXPECT_EQ(must(context::current_setup_hash(conn)), setup_hash);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM session_lock"), setup_locks);
  EXPECT_TRUE(batch_is_current(first_batch));

  const std::string second = generate(week);
  EXPECT_EQ(locks_of(last_problem).back(), Cell("a3", "mié", "3:miép1", "null"));
  EXPECT_EQ(count(conn, "SELECT COUNT(DISTINCT setup_hash) FROM generation_context"), 1);
  EXPECT_TRUE(batch_is_current(first_batch));
  EXPECT_TRUE(batch_is_current(batch));
  // The timetable generated with the lock carries it; the other session does not.
  EXPECT_TRUE(locked_at(second, "a3", "mié"));
  EXPECT_FALSE(locked_at(second, "a1", "mié"));

  // Unlocked there, the session is free in the generation after.
  ASSERT_OK(schedule::set_session_locked(conn, session_at(second, "a3", "mié"), false));
  const std::string third = generate(week);
  EXPECT_EQ(locks_of(last_problem).size(), 2u);  // the setup's own
  EXPECT_FALSE(locked_at(third, "a3", "mié"));
}

// A copy keeps the flags of its source: a session generated locked and
// unlocked by the user stays unlocked in a copy, while the setup's own locks
// are marked again as before.
TEST_F(TimetableLocksGeneration, ACopyKeepsItsSourcesFlagsForTheLocksItWasGeneratedWith) {
  const std::vector<ScheduleSession> week{placed("a3", "mié", "3:miép1", std::nullopt, false),
                                          placed("a1", "mar", "3:marp1", std::nullopt, false)};
  const std::string first = generate(week);
  ASSERT_OK(schedule::set_session_locked(conn, session_at(first, "a3", "mié"), true));
  const std::string second = generate(week);
  ASSERT_TRUE(locked_at(second, "a3", "mié"));
  ASSERT_TRUE(locked_at(second, "a1", "mar"));  // the setup's lock
  ASSERT_OK(schedule::set_session_locked(conn, session_at(second, "a3", "mié"), false));
  ASSERT_OK(schedule::set_session_locked(conn, session_at(second, "a1", "mar"), false));

  const std::string copy = must(schedule::fork_schedule(conn, second));
  EXPECT_FALSE(locked_at(copy, "a3", "mié"));
  EXPECT_TRUE(locked_at(copy, "a1", "mar"));
}

// A timetable from an older setup may lock cells the setup no longer has;
// the generation skips them and goes on.
TEST_F(TimetableLocksGeneration, LocksOfCellsTheSetupNoLongerHasAreSkipped) {
  const std::string first = generate({placed("a3", "mié", "3:miép1", std::nullopt, false),
                                      placed("a1", "mié", "3:miép2", "r1", false),
                                      placed("a2", "mar", "3:marp2", "r2", false)});
  for (const char* activity : {"a3", "a1", "a2"}) {
    const std::string day = std::string(activity) == "a2" ? "mar" : "mié";
    ASSERT_OK(schedule::set_session_locked(conn, session_at(first, activity, day), true));
  }
  ASSERT_OK(crud::delete_activity(conn, "a3"));
  ASSERT_OK(crud::delete_room(conn, "r1"));
  const std::string second = generate({placed("a2", "mar", "3:marp2", "r2", false)});
  std::vector<Cell> locks = locks_of(last_problem);
  EXPECT_EQ(locks.back(), Cell("a2", "mar", "3:marp2", "r2"));
  EXPECT_EQ(locks.size(), 3u);
  EXPECT_TRUE(locked_at(second, "a2", "mar"));
}

}  // namespace
}  // namespace vestrano::testing
