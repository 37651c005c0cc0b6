// Sessions locked on the active timetable and the next generation: which of
// them join the problem's locks, that locking never changes the setup a
// timetable was generated from, and that the timetables generated with such
// locks carry them while a copy keeps its source's flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "core/json/text.h"
#include "core/problem/problem.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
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

// The school's uniform grid teaches p0, p1 and p2 (1ª, 2ª and 3ª hora) on
// lun, mar and mié (rec is a break, sab is switched off); its setup locks a2
// (Mates · 1º A, 4 sessions) at lun p2 and a1 (Física · 1º A, 3 sessions in
// blocks of 2) at mar p1; a3 has one session.
enum class Fate { Joins, Skipped, DayOff, PeriodGone, NoSessionLeft };

Fate fate_of(context::LeftOutReason r) {
  switch (r) {
    case context::LeftOutReason::DayOff: return Fate::DayOff;
    case context::LeftOutReason::PeriodGone: return Fate::PeriodGone;
    case context::LeftOutReason::NoSessionLeft: return Fate::NoSessionLeft;
  }
  return Fate::Skipped;
}

// What happened to each session: joined (with the room the lock carries),
// skipped without a word, or left out with its reason.
struct Outcome {
  std::vector<Cell> added;
  std::vector<std::pair<Cell, Fate>> left_out;
};

Outcome select(json::Value& problem, const std::vector<ScheduleSession>& sessions) {
  const size_t before = problem.find("locks")->as_array().size();
  const context::TimetableLockSelection selection = context::add_timetable_locks(problem, sessions);
  Outcome out;
  const std::vector<Cell> all = locks_of(problem);
  out.added.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_EQ(selection.added, out.added.size());
  for (const context::LeftOutLock& l : selection.left_out) {
    out.left_out.emplace_back(Cell(l.session.activity_id, l.session.day_id, l.session.period_id,
                                   l.session.room_id.value_or("null")),
                              fate_of(l.reason));
  }
  return out;
}

TEST(TimetableLocks, EachLockedSessionJoinsIsSkippedOrIsLeftOutWithItsReason) {
  db::Connection conn = school_project(false);
  struct Case {
    const char* what;
    ScheduleSession session;
    Fate in_list;  // among all the sessions below
    Fate alone;    // as the only session
    const char* room = nullptr;  // the room the added lock carries, when not the session's
  };
  const std::vector<Case> cases{
      {"locked, no room", placed("a3", "mié", "3:miép1", std::nullopt, true), Fate::Joins, Fate::Joins},
      {"locked, with its room", placed("a1", "lun", "3:lunp1", "r1", true), Fate::Joins, Fate::Joins},
      {"the same cell locked twice", placed("a3", "mié", "3:miép1", std::nullopt, true), Fate::Skipped, Fate::Joins},
      {"a cell the setup already locks", placed("a2", "lun", "3:lunp2", "r1", true), Fate::Skipped, Fate::Skipped},
      {"not locked", placed("a1", "mié", "3:miép2", std::nullopt, false), Fate::Skipped, Fate::Skipped},
      {"an activity since deleted", placed("gone", "mar", "3:marp2", std::nullopt, true), Fate::Skipped,
       Fate::Skipped},
      {"a day switched off", placed("a1", "sab", "3:sabp1", std::nullopt, true), Fate::DayOff, Fate::DayOff},
      {"a day that is gone", placed("a2", "jue", "3:juep1", std::nullopt, true), Fate::DayOff, Fate::DayOff},
      {"a break", placed("a1", "lun", "3:lunrec", std::nullopt, true), Fate::PeriodGone, Fate::PeriodGone},
      {"a period since deleted", placed("a1", "lun", "3:lunp9", std::nullopt, true), Fate::PeriodGone,
       Fate::PeriodGone},
      // The cell is kept, without the room, as the setup's own locks are when a room goes.
      {"a room since deleted", placed("a2", "mar", "3:marp2", "r9", true), Fate::Joins, Fate::Joins, "null"},
  };
  std::vector<ScheduleSession> sessions;
  for (const Case& c : cases) sessions.push_back(c.session);
  auto cell_of = [](const Case& c) {
    return Cell(c.session.activity_id, c.session.day_id, c.session.period_id,
                c.room ? c.room : c.session.room_id.value_or("null"));
  };

  json::Value problem = must(problem::build_problem(conn, school_options()));
  ASSERT_EQ(locks_of(problem).size(), 2u);
  const std::vector<Cell> own = locks_of(problem);
  const Outcome outcome = select(problem, sessions);
  // Added after the setup's own, which stay as they were.
  const std::vector<Cell> after = locks_of(problem);
  EXPECT_EQ(std::vector<Cell>(after.begin(), after.begin() + 2), own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Cell cell = cell_of(c);
    const bool added = std::count(outcome.added.begin(), outcome.added.end(), cell) > 0;
    const auto left = std::find_if(outcome.left_out.begin(), outcome.left_out.end(),
                                   [&](const auto& l) { return std::get<0>(l.first) == c.session.activity_id &&
                                                               std::get<1>(l.first) == c.session.day_id &&
                                                               std::get<2>(l.first) == c.session.period_id; });
    if (c.in_list == Fate::Joins) {
      EXPECT_TRUE(added);
    } else if (c.in_list == Fate::Skipped) {
      EXPECT_EQ(left, outcome.left_out.end());
    } else {
      ASSERT_NE(left, outcome.left_out.end());
      EXPECT_EQ(left->second, c.in_list);
    }

    json::Value alone = must(problem::build_problem(conn, school_options()));
    const Outcome one = select(alone, {c.session});
    EXPECT_EQ(one.added, c.alone == Fate::Joins ? std::vector<Cell>{cell} : std::vector<Cell>{});
    if (c.alone == Fate::Joins || c.alone == Fate::Skipped) {
      EXPECT_TRUE(one.left_out.empty());
    } else {
      ASSERT_EQ(one.left_out.size(), 1u);
      EXPECT_EQ(one.left_out[0].second, c.alone);
    }
  }
  EXPECT_EQ(outcome.added.size(), 3u);
  EXPECT_EQ(outcome.left_out.size(), 4u);
}

// An activity keeps as many locks as it still has sessions beside the setup's
// own: the first in day and period order, a block kept or left out whole,
// and a lock beside one of the setup's shares that lock's block.
TEST(TimetableLocks, AnActivityKeepsAsManyLocksAsItStillHasSessions) {
  struct Case {
    const char* what;
    std::optional<int64_t> a2_hours;  // lowered before the generation
    std::vector<std::pair<std::string, std::string>> locked;  // (activity, "day period")
    std::vector<std::string> kept;                            // "activity day period", in the order added
  };
  const std::vector<Case> cases{
      {"three of a2's four sessions are free for five locks", std::nullopt,
       {{"a2", "mié p0"}, {"a2", "mar p1"}, {"a2", "lun p0"}, {"a2", "mié p2"}, {"a2", "mar p0"}},
       {"a2 lun p0", "a2 mar p0", "a2 mar p1"}},
      {"hours lowered to what the setup already locks", 1, {{"a2", "lun p0"}, {"a2", "mar p2"}}, {}},
      {"hours lowered to two", 2, {{"a2", "mié p2"}, {"a2", "mar p2"}, {"a2", "mié p0"}}, {"a2 mar p2"}},
      {"a1 has one block of two left: the first block is kept whole, the second left out whole", std::nullopt,
       {{"a1", "mié p1"}, {"a1", "mié p2"}, {"a1", "lun p1"}, {"a1", "lun p2"}},
       {"a1 lun p1", "a1 lun p2"}},
      {"the week's first block takes the last block; a lock beside the setup's finds no session then", std::nullopt,
       {{"a1", "mar p2"}, {"a1", "lun p0"}, {"a1", "lun p1"}},
       {"a1 lun p0", "a1 lun p1"}},
      {"a lock beside the setup's joins its block, and the last single session stays free", std::nullopt,
       {{"a1", "mar p2"}, {"a1", "mié p0"}},
       {"a1 mar p2", "a1 mié p0"}},
      {"activities are counted apart", 1, {{"a3", "lun p0"}, {"a2", "mar p0"}, {"a3", "mar p0"}}, {"a3 lun p0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::Connection conn = school_project(false);
    if (c.a2_hours) ASSERT_OK(crud::upsert_activity(conn, {"a2", "g1", "s2", "t2", *c.a2_hours, 1, {}, "r2", 1}));
    std::vector<ScheduleSession> sessions;
    std::set<std::string> locked;
    for (const auto& [activity, at] : c.locked) {
      const std::string day = at.substr(0, at.find(' '));
      const std::string period = at.substr(at.find(' ') + 1);
      sessions.push_back(placed(activity, day, "3:" + day + period,
                                std::nullopt, true));
      locked.insert(activity + " " + at);
    }
    json::Value problem = must(problem::build_problem(conn, school_options()));
    const Outcome outcome = select(problem, sessions);
    std::vector<std::string> kept;
    for (const Cell& cell : outcome.added) {
      const std::string& period = std::get<2>(cell);
      kept.push_back(std::get<0>(cell) + " " + std::get<1>(cell) + " " + period.substr(period.size() - 2));
    }
    EXPECT_EQ(kept, c.kept);
    // Every other lock is named, for want of a session.
    std::set<std::string> named;
    for (const auto& [cell, fate] : outcome.left_out) {
      EXPECT_EQ(fate, Fate::NoSessionLeft);
      const std::string& period = std::get<2>(cell);
      named.insert(std::get<0>(cell) + " " + std::get<1>(cell) + " " + period.substr(period.size() - 2));
    }
    for (const std::string& k : kept) locked.erase(k);
    EXPECT_EQ(named, locked);
  }
}

// The warning names the subject and group, the day and the period's place
// in its day, and why; a period the grid no longer has is named from the grid
// the timetable was generated on.
TEST(TimetableLocks, ALeftOutLockIsNamedWithItsSubjectGroupDayPeriodAndWhy) {
  db::Connection conn = school_project(false);
  const Project project = must(crud::load_project_row(conn));
  const GridSnapshot now = must(context::load_grid_snapshot(conn, project));
  GridSnapshot then = now;
  then.template_slots.push_back({"p9", "Séptima", 9, 1600, 1660, PeriodKind::Slot});
  const json::Value problem = must(problem::build_problem(conn, school_options()));
  using R = context::LeftOutReason;
  struct Case {
    ScheduleSession session;
    R reason;
    std::vector<const GridSnapshot*> grids;
    const char* text;
  };
  const std::vector<Case> cases{
      {placed("a1", "sab", "3:sabp1", std::nullopt, true), R::DayOff, {&now, &then},
       "No se ha podido respetar el bloqueo de «Física · 1º A» del sábado a 2ª hora: el sábado ya no es lectivo."},
      {placed("a2", "mié", "3:miép0", std::nullopt, true), R::NoSessionLeft, {&now},
       "No se ha podido respetar el bloqueo de «Mates · 1º A» del miércoles a 1ª hora: la actividad ya solo tiene 4 "
       "sesiones semanales."},
      {placed("a1", "lun", "3:lunp2", std::nullopt, true), R::NoSessionLeft, {&now},
       "No se ha podido respetar el bloqueo de «Física · 1º A» del lunes a 3ª hora: la actividad ya solo tiene 3 "
       "sesiones semanales en bloques de 2."},
      {placed("a1", "mar", "3:marp9", std::nullopt, true), R::PeriodGone, {&now, &then},
       "No se ha podido respetar el bloqueo de «Física · 1º A» del martes a 4ª hora: esa hora ya no es lectiva."},
      {placed("a1", "mar", "3:marp9", std::nullopt, true), R::PeriodGone, {&now, nullptr},
       "No se ha podido respetar el bloqueo de «Física · 1º A» del martes: esa hora ya no es lectiva."},
      // No subject and no group: the activity's id stands in.
      {placed("a3", "jue", "3:juep1", std::nullopt, true), R::DayOff, {&now},
       "No se ha podido respetar el bloqueo de «a3» del jue: el jue ya no es lectivo."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(context::left_out_lock_warning(problem, c.grids, {c.session, c.reason}), c.text);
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
    last_warnings = g.lock_warnings;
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
  std::vector<std::string> last_warnings;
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

// A timetable from an older setup may lock cells the setup no longer has.
// A deleted activity's lock goes without a word, a deleted room's keeps its
// cell without the room; a day switched off or a period deleted is named.
TEST_F(TimetableLocksGeneration, LocksOfAnOlderSetupAreKeptWithoutTheirRoomOrNamed) {
  const std::string first = generate({placed("a3", "mié", "3:miép1", std::nullopt, false),
                                      placed("a1", "mié", "3:miép2", "r1", false),
                                      placed("a2", "mar", "3:marp2", "r2", false)});
  for (const auto& [activity, day] : {std::pair("a3", "mié"), std::pair("a1", "mié"), std::pair("a2", "mar")}) {
    ASSERT_OK(schedule::set_session_locked(conn, session_at(first, activity, day), true));
  }
  ASSERT_OK(crud::delete_activity(conn, "a3"));
  ASSERT_OK(crud::delete_room(conn, "r1"));
  const std::string second = generate({placed("a2", "mar", "3:marp2", "r2", false),
                                       placed("a1", "mié", "3:miép2", std::nullopt, false)});
  EXPECT_TRUE(last_warnings.empty());
  std::vector<Cell> locks = locks_of(last_problem);
  ASSERT_EQ(locks.size(), 4u);
  EXPECT_EQ(locks[2], Cell("a1", "mié", "3:miép2", "null"));
  EXPECT_EQ(locks[3], Cell("a2", "mar", "3:marp2", "r2"));
  EXPECT_TRUE(locked_at(second, "a2", "mar"));
  EXPECT_TRUE(locked_at(second, "a1", "mié"));

  // Wednesday switched off and the first period deleted: both locks are
  // left out and named, the period from the grid the timetable was made on.
  ASSERT_OK(schedule::set_session_locked(conn, session_at(second, "a2", "mar"), true));
  ASSERT_OK(crud::upsert_day(conn, {"mié", "X", "Miércoles", 2, false}));
  context::PreparedGeneration g = must(context::prepare_generation(conn, school_options()));
  EXPECT_EQ(g.lock_warnings, std::vector<std::string>{
                                 "No se ha podido respetar el bloqueo de «Física · 1º A» del miércoles a 3ª hora: "
                                 "el miércoles ya no es lectivo."});
  ASSERT_OK(crud::upsert_day(conn, {"mié", "X", "Miércoles", 2, true}));
  ASSERT_OK(crud::delete_template_slot(conn, "p2"));
  g = must(context::prepare_generation(conn, school_options()));
  EXPECT_EQ(g.lock_warnings,
            (std::vector<std::string>{
                "No se ha podido respetar el bloqueo de «Física · 1º A» del miércoles a 3ª hora: esa hora ya no es "
                "lectiva.",
                "No se ha podido respetar el bloqueo de «Mates · 1º A» del martes a 3ª hora: esa hora ya no es "
                "lectiva."}));
  EXPECT_EQ(static_cast<int64_t>(locks_of(g.problem).size()), count(conn, "SELECT COUNT(*) FROM session_lock"));
}

}  // namespace
}  // namespace vestrano::testing
