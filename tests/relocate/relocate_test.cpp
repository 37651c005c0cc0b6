// Moving and swapping one session: every outcome in the order it is decided,
// the write (fork of a solver timetable, in place on a fork, the stored
// warnings merged), the re-found session, timetables of a captured setup on
// a working copy, and the errors that leave the project as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "core/problem/problem.h"
#include "core/repository/context/context.h"
#include "core/repository/relocate/relocate.h"
#include "week_fixture.h"

namespace vestrano::testing {
namespace {

using relocate::move_or_swap_session;
using relocate::relocate_session_core;

const std::string kAnaBusyMar1 =
    "Ana ya tiene otra sesión (Mates · grupo 1º ESO A) el martes a 1ª hora.";

class Relocate : public ::testing::TestWithParam<bool> {
 protected:
  Relocate() : w(GetParam()) {}

  RelocateResult move(const std::string& id, const std::string& day, int n, bool commit,
                      std::optional<std::string> swap = std::nullopt) {
    return must(relocate_session_core(w.conn, id, day, w.cell(day, n), commit, swap));
  }
  Result<RelocateResult> try_move(const std::string& id, const std::string& day, int n, bool commit,
                                  std::optional<std::string> swap = std::nullopt) {
    return relocate_session_core(w.conn, id, day, w.cell(day, n), commit, swap);
  }
  std::string dump() {
    std::string out;
    for (const auto& row : w.column("SELECT id||'@'||schedule_id||'@'||day_id||'@'||period_id||'@'||source||'@'||"
                                    "locked FROM schedule_session ORDER BY id")) {
      out += row + "\n";
    }
    for (const auto& row : w.column("SELECT id||'@'||source||'@'||coalesce(violations_json,'-') FROM schedule ORDER BY id")) {
      out += row + "\n";
    }
    return out + w.column("SELECT coalesce(active_schedule_id,'-') FROM project")[0];
  }

  Week w;
};

TEST_P(Relocate, OutcomesInTheOrderTheyAreDecided) {
  const std::string tt = w.timetable({{"s1", "a1", "Día", 1, "r1", true}, {"s2", "a2", "mar", 1, {}, true},
                                      {"s3", "a1", "mar", 1, {}}, {"s4", "a2", "Día", 2, {}}});
  const std::string before = dump();
  // Locked.
  EXPECT_EQ(move("s1", "vie", 1, true).report.hard_blockers,
            std::vector<std::string>{"Esta sesión está bloqueada. Desbloquéala para moverla."});
  // Same cell: nothing, even with commit.
  RelocateResult same = move("s4", "Día", 2, true);
  EXPECT_EQ(same, RelocateResult{});
  // Partner locked.
  EXPECT_EQ(move("s4", "mar", 1, true, "s2").report.hard_blockers,
            std::vector<std::string>{"La sesión del destino está bloqueada. Desbloquéala para intercambiar."});
  EXPECT_EQ(dump(), before);

  // Read-only comes before locked: a context without a complete setup whose
  // hash is not the current one.
  w.exec("INSERT INTO generation_context(id, created_at, context_version_at_capture, grid_json, label, setup_json, "
         "problem_json, setup_hash, content_hash) VALUES ('ctx','1',0,'{}','x','{}','{}','old','c')");
  w.exec("UPDATE schedule_batch SET context_id='ctx'");
  RelocateResult ro = must(move_or_swap_session(w.conn, "s1", "vie", w.cell("vie", 1), true, std::nullopt));
  EXPECT_EQ(ro.report.hard_blockers, std::vector<std::string>{std::string(relocate::kReadOnlyBlocker)});
  EXPECT_FALSE(ro.applied);
  EXPECT_EQ(ro.schedule_id, std::nullopt);
}

TEST_P(Relocate, HardBlockersAreSortedUniqueAndDropTheWarnings) {
  w.timetable({{"s1", "a1", "Día", 1, "r1"}, {"s3", "a1", "mar", 1, "r1"}, {"s5", "a4", "mar", 1, {}}});
  PreferenceSet p;
  p.avoid_first_last = 3;  // would warn at 1ª hora
  w.preferences(p);
  w.unavailable("teacher", "t1", "mar", 1, true);
  w.exec("UPDATE activity SET room_required='[\"lab\"]' WHERE id='a1'");
  RelocateResult r = move("s1", "mar", 1, true);
  EXPECT_EQ(r.report.hard_blockers,
            (std::vector<std::string>{
                "Ana no está disponible el martes a 1ª hora.",
                "Ana ya tiene otra sesión (Mates · Grupo 2) el martes a 1ª hora.",
                kAnaBusyMar1,
                "Aula 1 ya está ocupada (Mates · grupo 1º ESO A) el martes a 1ª hora.",
                "El aula «Aula 1» no tiene las características requeridas (lab).",
                "El grupo 1º ESO A ya tiene otra sesión (Mates) con Ana el martes a 1ª hora.",
            }));
  EXPECT_TRUE(r.report.soft_warnings.empty());
  EXPECT_FALSE(r.applied);
}

TEST_P(Relocate, ASwapExcludesBothSessionsAndMovesThePartnerBack) {
  const std::string tt = w.timetable({{"s1", "a1", "Día", 1, "r1"}, {"s2", "a2", "mar", 1, "r2"}}, "fork");
  // A plain move collides with the group.
  EXPECT_FALSE(move("s1", "mar", 1, false).report.hard_blockers.empty());
  // An unknown partner, or one that is not at the target cell, gives that plain move.
  EXPECT_EQ(move("s1", "mar", 1, false, "nobody"), move("s1", "mar", 1, false));
  EXPECT_EQ(move("s1", "mar", 1, false, "s1"), move("s1", "mar", 1, false));
  RelocateResult r = move("s1", "mar", 1, true, "s2");
  EXPECT_TRUE(r.report.hard_blockers.empty());
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(r.schedule_id, tt);
  EXPECT_EQ(w.column("SELECT id||'@'||day_id||'@'||period_id||'@'||source||'@'||room_id FROM schedule_session ORDER BY id"),
            (std::vector<std::string>{"s1@mar@" + w.cell("mar", 1) + "@manual@r1",
                                      "s2@Día@" + w.cell("Día", 1) + "@manual@r2"}));
}

TEST_P(Relocate, ASwapReportsTheSoftTextsOfBothSides) {
  w.timetable({{"s1", "a1", "Día", 1, {}}, {"s2", "a2", "mar", 1, {}}}, "fork");
  PreferenceSet p;
  p.avoid_first_last = 3;
  w.preferences(p);
  RelocateResult r = move("s1", "mar", 1, false, "s2");
  EXPECT_EQ(r.report.soft_warnings, (std::vector<std::string>{"Cae en la 1ª hora del día (el martes a 1ª hora).",
                                                              "Cae en la 1ª hora del día (el lunes a 1ª hora)."}));
}

// Group g1's Monday already has a gap (3ª free): 1ª a1, 2ª a2, 4ª a3, 5ª a1.
// Every side of a swap on that day meets the gap, so every side reports it.
class SwapOnAGappedDay : public Relocate {
 protected:
  void build() {
    w.exec("INSERT INTO activity_support(id, activity_id, teacher_id, hours, position) VALUES ('sp','a1','t3',1,0)");
    tt = w.timetable({{"a1@1", "a1", "Día", 1, "r1"}, {"a2@2", "a2", "Día", 2, "r1"}, {"a3@4", "a3", "Día", 4, "r1"},
                      {"a1@5", "a1", "Día", 5, "r1"}, {"a1@mar1", "a1", "mar", 1, "r1"},
                      {"a1@mar2", "a1", "mar", 2, "r2"}, {"a1@mar3", "a1", "mar", 3, "r1", false, {"t3"}}},
                     "solver");
    PreferenceSet p;
    p.avoid_gaps = 1;
    p.avoid_gaps_scope = {"group"};
    w.preferences(p);
  }
  std::string tt;
};

const std::string kGroupGap = "El grupo 1º ESO A quedaría con un hueco libre entre clases ese día.";

// Swapping two sessions that hold one activity with the same teachers and
// the same room leaves every cell as it was: the check has nothing to say,
// and a commit is done without writing anything (no copy of the generated
// timetable either); it still applies only to the active timetable.
TEST_P(SwapOnAGappedDay, ASwapThatLeavesEveryCellAsItWasChangesNothing) {
  build();
  struct Case {
    const char* what;
    std::string moved;
    std::string day;
    int period;
    std::string partner;
  };
  const std::vector<Case> cases{
      {"one activity, one day, around the gap", "a1@1", "Día", 5, "a1@5"},
      {"one activity on two days", "a1@1", "mar", 1, "a1@mar1"},
  };
  RelocateResult done;
  done.applied = true;
  done.schedule_id = tt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = dump();
    EXPECT_EQ(move(c.moved, c.day, c.period, false, c.partner), RelocateResult{});
    EXPECT_EQ(move(c.moved, c.day, c.period, true, c.partner), done);
    EXPECT_EQ(dump(), before);
  }
  w.timetable({}, "fork");  // another timetable becomes the active one
  const std::string before = dump();
  auto refused = try_move("a1@1", "Día", 5, true, "a1@5");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "entrada inválida: la sesión no pertenece al horario activo (sesión en " + tt + ", activo tt2)");
  EXPECT_EQ(dump(), before);
}

// A swap of one activity's sessions that moves a room or a support teacher
// does change the week, and is judged and applied like any other.
TEST_P(SwapOnAGappedDay, ASwapThatMovesARoomOrASupportIsJudgedAndApplied) {
  build();
  for (const auto& [what, moved, period, partner] : std::vector<std::tuple<const char*, std::string, int, std::string>>{
           {"the rooms trade places", "a1@mar1", 2, "a1@mar2"}, {"the support moves", "a1@mar1", 3, "a1@mar3"}}) {
    SCOPED_TRACE(what);
    w.exec("UPDATE project SET active_schedule_id=?1", {tt});
    RelocateResult r = move(moved, "mar", period, true, partner);
    EXPECT_TRUE(r.applied);
    EXPECT_TRUE(r.report.hard_blockers.empty());
    EXPECT_NE(r.schedule_id, tt);
  }
}

// Both sides of a swap may meet the same fact; the report says it once, in
// the order the sides were judged.
TEST_P(SwapOnAGappedDay, AReportNeverListsOneTextTwice) {
  build();
  RelocateResult r = move("a1@1", "Día", 2, false, "a2@2");
  EXPECT_TRUE(r.report.hard_blockers.empty());
  EXPECT_EQ(r.report.soft_warnings, std::vector<std::string>{kGroupGap});
  // Applied, the stored list says it once too.
  ASSERT_TRUE(move("a1@1", "Día", 2, true, "a2@2").applied);
  EXPECT_EQ(w.column("SELECT violations_json FROM schedule WHERE id=(SELECT active_schedule_id FROM project)")[0],
            R"([{"kind":"soft","label":")" + kGroupGap + R"("}])");
}

INSTANTIATE_TEST_SUITE_P(Grids, SwapOnAGappedDay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

// Group g1 holds five sessions every day, so its week is balanced: 1ª a5
// (Ana), 2ª and 3ª a1 (Ana), 4ª a2 (Bea), 5ª a3 (Carlos); every teacher's
// day and the group's day are without gaps. Session ids name activity, day
// and period: "a1@Día2".
class SwapWeek : public Relocate {
 protected:
  void build() {
    w.exec("UPDATE activity SET hours_per_week=10 WHERE id='a1'");
    w.exec("UPDATE activity SET hours_per_week=5 WHERE id IN ('a2','a3')");
    ASSERT_OK(crud::upsert_activity(w.conn, {"a5", "g1", "h", "t1", 5, 1, {}, std::nullopt, 5}));
    std::vector<Week::Placed> sessions;
    const std::vector<std::string> day_plan{"a5", "a1", "a1", "a2", "a3"};
    for (const std::string& day : week_days()) {
      for (int n = 1; n <= 5; ++n) {
        const std::string& activity = day_plan[static_cast<size_t>(n - 1)];
        sessions.emplace_back(activity + "@" + day + std::to_string(n), activity, day, n);
      }
    }
    tt = w.timetable(sessions, "fork");
    PreferenceSet p;
    p.avoid_gaps = 1;
    p.avoid_gaps_scope = {"group", "teacher"};
    p.compact_teachers = 1;
    p.daily_balance = 1;
    w.preferences(p);
  }
  std::string tt;
};

// Each side of a swap is judged on the week as it will be after the swap:
// the partner already sits in its new cell. What comes only from the cell
// the partner leaves empty is no warning; what holds after the swap is.
TEST_P(SwapWeek, EachSideSeesThePartnerInItsNewCell) {
  build();
  const std::string ana_day_gap = "La jornada de Ana quedaría con un hueco libre ese día.";
  const std::string ana_gap = "Ana quedaría con un hueco libre entre clases ese día.";
  struct Case {
    const char* what;
    std::string moved;
    std::string day;
    int period;
    std::string partner;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases{
      {"one teacher's two sessions side by side", "a5@Día1", "Día", 2, "a1@Día2", {}},
      {"two sessions of one activity side by side", "a1@Día2", "Día", 3, "a1@Día3", {}},
      {"two sessions of one activity on two days", "a1@Día2", "mar", 3, "a1@mar3", {}},
      {"two sessions of one group on two days", "a3@Día5", "mar", 4, "a2@mar4", {}},
      {"a swap that opens a gap in Ana's day", "a1@Día3", "Día", 5, "a3@Día5", {ana_gap, ana_day_gap}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RelocateResult r = move(c.moved, c.day, c.period, false, c.partner);
    EXPECT_TRUE(r.report.hard_blockers.empty()) << r.report.hard_blockers.front();
    EXPECT_EQ(r.report.soft_warnings, c.warnings);
  }
}

// Accepting a swap stores what the check reported and the recomputation of
// the week finds, nothing from the cells as they were during the check.
TEST_P(SwapWeek, AcceptingASwapStoresNoWarningOfTheEmptiedCell) {
  build();
  for (const auto& [moved, day, period, partner] :
       std::vector<std::tuple<std::string, std::string, int, std::string>>{
           {"a5@Día1", "Día", 2, "a1@Día2"}, {"a1@mar2", "mar", 3, "a1@mar3"}, {"a1@jue2", "vie", 3, "a1@vie3"}}) {
    SCOPED_TRACE(moved);
    RelocateResult r = move(moved, day, period, true, partner);
    EXPECT_TRUE(r.applied);
    EXPECT_TRUE(r.report.soft_warnings.empty());
    EXPECT_EQ(w.column("SELECT violations_json FROM schedule WHERE id='" + tt + "'")[0], "[]");
  }
  // A swap whose gap holds after it is stored.
  RelocateResult gap = move("a1@Día3", "Día", 5, true, "a3@Día5");
  EXPECT_EQ(w.column("SELECT violations_json FROM schedule WHERE id='" + tt + "'")[0],
            R"([{"kind":"soft","label":"Ana quedaría con un hueco libre entre clases ese día."},)"
            R"({"kind":"soft","label":"La jornada de Ana quedaría con un hueco libre ese día."}])");
}

INSTANTIATE_TEST_SUITE_P(Grids, SwapWeek, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

TEST_P(Relocate, CommitForksASolverTimetableAndEditsAForkInPlace) {
  const std::string tt = w.timetable({{"s1", "a1", "Día", 1, {}}, {"s2", "a2", "Día", 2, {}}});
  const auto solver_rows = w.column("SELECT id||day_id||period_id||source FROM schedule_session ORDER BY id");
  RelocateResult r = move("s1", "vie", 3, true);
  ASSERT_TRUE(r.applied);
  ASSERT_TRUE(r.schedule_id);
  const std::string fork = *r.schedule_id;
  EXPECT_NE(fork, tt);
  EXPECT_EQ(w.column("SELECT active_schedule_id FROM project")[0], fork);
  EXPECT_EQ(w.column("SELECT source||'@'||parent_id FROM schedule WHERE id='" + fork + "'")[0], "fork@" + tt);
  EXPECT_EQ(w.column("SELECT id||day_id||period_id||source FROM schedule_session WHERE schedule_id='" + tt +
                     "' ORDER BY id"),
            solver_rows);
  EXPECT_EQ(w.column("SELECT day_id||'@'||period_id||'@'||source FROM schedule_session WHERE schedule_id='" + fork +
                     "' AND activity_id='a1'")[0],
            "vie@" + w.cell("vie", 3) + "@manual");
  // The next move on the fork edits it in place.
  const std::string s2_copy =
      w.column("SELECT id FROM schedule_session WHERE schedule_id='" + fork + "' AND activity_id='a2'")[0];
  RelocateResult again = move(s2_copy, "jue", 4, true);
  EXPECT_EQ(again.schedule_id, fork);
  EXPECT_EQ(w.column("SELECT count(*) FROM schedule")[0], "2");
}

TEST_P(Relocate, CommitRefusesASessionOfAnotherActiveTimetable) {
  const std::string tt = w.timetable({{"s1", "a1", "Día", 1, {}}}, "fork");
  w.timetable({{"o1", "a1", "Día", 1, {}}}, "fork");  // now the active one
  const std::string before = dump();
  auto r = try_move("s1", "vie", 1, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "entrada inválida: la sesión no pertenece al horario activo (sesión en " + tt +
                                     ", activo tt2)");
  EXPECT_EQ(dump(), before);
  // Without an active timetable the session's own timetable changes, whatever its source.
  w.exec("UPDATE project SET active_schedule_id=NULL");
  w.exec("UPDATE schedule SET source='solver'");
  EXPECT_EQ(move("s1", "vie", 1, true).schedule_id, tt);
}

TEST_P(Relocate, CommitMovesTheRequestedSessionNotAnotherOfItsActivityInTheCell) {
  for (const char* source : {"fork", "solver"}) {
    SCOPED_TRACE(source);
    Week fresh(GetParam());
    const std::string tt = fresh.timetable({{"x1", "a1", "Día", 1, "r1"}, {"x2", "a1", "Día", 1, "r2"}}, source);
    auto r = relocate_session_core(fresh.conn, "x2", "vie", fresh.cell("vie", 1), true, std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fresh.column("SELECT room_id||'@'||day_id FROM schedule_session WHERE schedule_id='" +
                           *r->schedule_id + "' ORDER BY room_id"),
              (std::vector<std::string>{"r1@Día", "r2@vie"}));
  }
}

TEST_P(Relocate, StoredWarningsKeepWhatStillHoldsThenTheMovesOwn) {
  w.timetable({{"s1", "a1", "Día", 3, {}}, {"s2", "a2", "Día", 6, {}}}, "fork");
  PreferenceSet p;
  p.avoid_first_last = 3;
  w.preferences(p);
  const std::string still = "Cae en la última hora del día (el lunes a 6ª hora).";
  w.exec("UPDATE schedule SET violations_json=?1",
         {std::string(R"([{"kind":"soft","label":"stale"},{"kind":"soft","label":")") + still +
          R"("},7,{"kind":"soft","label":")" + still + R"("}])"});
  RelocateResult r = move("s1", "mar", 1, true);
  EXPECT_EQ(r.report.soft_warnings, std::vector<std::string>{"Cae en la 1ª hora del día (el martes a 1ª hora)."});
  EXPECT_EQ(w.column("SELECT violations_json FROM schedule")[0],
            std::string(R"([{"kind":"soft","label":")") + still + R"("},{"kind":"soft","label":")" + still +
                R"("},{"kind":"soft","label":"Cae en la 1ª hora del día (el martes a 1ª hora)."}])");
}

TEST_P(Relocate, BadInputWritesNothing) {
  w.timetable({{"s1", "a1", "Día", 1, {}}});
  const std::string before = dump();
  auto unknown = try_move("nobody", "vie", 1, true);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(), "error de base de datos: Query returned no rows");
  // An activity that cannot be read is the store's error.
  w.exec("UPDATE schedule_session SET activity_id='gone' WHERE id='s1'");
  auto gone = try_move("s1", "vie", 1, true);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().display(), "error de base de datos: Query returned no rows");
  w.exec("UPDATE schedule_session SET activity_id='a1' WHERE id='s1'");
  EXPECT_EQ(dump(), before);
}

INSTANTIATE_TEST_SUITE_P(Grids, Relocate, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

// ---- timetables of a captured setup ----

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CapturedSetup : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vestrano-relocate-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    std::filesystem::create_directories(dir);
    path = (dir / "week.vestrano").string();
    std::filesystem::remove(path);
    Week w(GetParam());
    w.timetable({});
    auto saved = db::save_project_as(w.conn, path);
    ASSERT_TRUE(saved) << saved.error().display();
    conn = std::move(saved).value();
    // Capture the setup and put a timetable in a batch of that context.
    SolveOptions o;
    auto problem = must(problem::build_problem(conn, o));
    context_id = must(context::capture_generation_context(conn, problem));
    ASSERT_OK(conn.execute("UPDATE schedule_batch SET context_id=?1", {context_id}));
    ASSERT_OK(conn.execute("INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id, room_id, "
                           "locked, source) VALUES ('s1','tt1','a1','Día',?1,'r1',0,'solver'), "
                           "('s2','tt1','a2','Día',?2,NULL,0,'solver')",
                           {w.cell("Día", 1), w.cell("Día", 2)}));
    cell_mar1 = w.cell("mar", 1);
    cell_dia1 = w.cell("Día", 1);
  }
  void TearDown() override {
    conn = db::Connection();
    std::filesystem::remove_all(dir);
  }

  // With tt1 active: captures a second setup (B) that marks Ana as
  // "preferably not" on Tuesday at the first hour, then changes the current
  // setup so that it is neither A (the fixture's) nor B. Returns B's context.
  std::string capture_marked_setup() {
    auto expect_ok = [](const Result<void>& r) { EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().diagnostic()); };
    expect_ok(conn.execute("UPDATE project SET active_schedule_id='tt1'"));
    expect_ok(conn.execute("INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
                           "VALUES ('u1','teacher','t1','mar',?1,0,0)",
                           {GetParam() ? cell_mar1 : std::string("s1")}));
    SolveOptions o;
    auto problem = must(problem::build_problem(conn, o));
    std::string marked = must(context::capture_generation_context(conn, problem));
    expect_ok(conn.execute("UPDATE teacher SET name='Ana María' WHERE id='t1'"));
    return marked;
  }

  std::filesystem::path dir;
  std::string path;
  db::Connection conn;
  std::string context_id;
  std::string cell_mar1;
  std::string cell_dia1;
};

TEST_P(CapturedSetup, ACheckReadsTheSameOnTheProjectAndOnAWorkingCopy) {
  // Ana unavailable on Tuesday in the captured setup only.
  ASSERT_OK(conn.execute("INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
                         "VALUES ('u1','teacher','t1','mar',?1,0,0)",
                         {GetParam() ? cell_mar1 : std::string("s1")}));
  ASSERT_OK(conn.execute("UPDATE project SET active_schedule_id='tt1'"));
  SolveOptions o;
  auto problem = must(problem::build_problem(conn, o));
  const std::string ctx2 = must(context::capture_generation_context(conn, problem));
  ASSERT_OK(conn.execute("UPDATE schedule_batch SET context_id=?1", {ctx2}));
  // Setup unchanged since the capture: the check reads the project.
  RelocateResult direct = must(relocate_session_core(conn, "s1", "mar", cell_mar1, false, std::nullopt));
  EXPECT_EQ(direct.report.soft_warnings,
            std::vector<std::string>{"Ana tiene marcado como «preferentemente no» el martes a 1ª hora."});
  // Any setup change sends it to a working copy, with the same answer.
  ASSERT_OK(conn.execute("UPDATE teacher SET name='Ana María' WHERE id='t1'"));
  RelocateResult copied = must(relocate_session_core(conn, "s1", "mar", cell_mar1, false, std::nullopt));
  EXPECT_EQ(copied, direct);
  EXPECT_EQ(must(relocate_session_core(conn, "s2", "mar", cell_mar1, false, "s1")),
            must(relocate::move_or_swap_session(conn, "s2", "mar", cell_mar1, false, std::string("s1"))));
}

TEST_P(CapturedSetup, EachCapturedSetupAnswersForItselfOnWorkingCopies) {
  // Setup A (the fixture's) has no mark; setup B marks Ana on Tuesday. The
  // current setup is neither, so every check runs on a working copy; going
  // from one context to the other and back must never answer with the other's.
  const std::string marked = capture_marked_setup();
  const std::vector<std::string> none;
  const std::vector<std::string> mark{"Ana tiene marcado como «preferentemente no» el martes a 1ª hora."};
  for (const auto& [context, expected] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {context_id, none}, {marked, mark}, {marked, mark}, {context_id, none}, {marked, mark}}) {
    ASSERT_OK(conn.execute("UPDATE schedule_batch SET context_id=?1", {context}));
    RelocateResult r = must(relocate_session_core(conn, "s1", "mar", cell_mar1, false, std::nullopt));
    EXPECT_EQ(r.report.soft_warnings, expected) << context;
  }
}

TEST_P(CapturedSetup, ACommitOnTheCapturedSetupItselfGivesWhatAWorkingCopyGives) {
  // The same move committed twice from the generated timetable: once with the
  // project's setup as captured, once after a change that no check reads (a
  // new room), which sends it to a working copy. Same answer, same fork.
  ASSERT_OK(conn.execute("UPDATE project SET active_schedule_id='tt1'"));
  auto fork_of = [&](const RelocateResult& r) {
    EXPECT_TRUE(r.applied);
    return must(conn.query_list<std::string>(
        "SELECT s.source||'|'||s.batch_id||'|'||s.parent_id||'|'||COALESCE(s.violations_json,'')||'|'||"
        "(SELECT group_concat(x, ';') FROM (SELECT activity_id||'@'||day_id||'/'||period_id||'/'||"
        "COALESCE(room_id,'')||'/'||source||'/'||locked AS x FROM schedule_session WHERE schedule_id=s.id "
        "ORDER BY x)) FROM schedule s WHERE s.id=?1",
        {*r.schedule_id}, [](const db::Row& row) { return row.text(0); }));
  };
  RelocateResult direct = must(relocate_session_core(conn, "s1", "mar", cell_mar1, true, std::nullopt));
  auto direct_fork = fork_of(direct);
  ASSERT_OK(conn.execute("UPDATE project SET active_schedule_id='tt1'"));
  ASSERT_OK(conn.execute("INSERT INTO room(id, name) VALUES ('r9', 'Aula nueva')"));
  RelocateResult copied = must(relocate_session_core(conn, "s1", "mar", cell_mar1, true, std::nullopt));
  EXPECT_NE(*copied.schedule_id, *direct.schedule_id);
  EXPECT_EQ(copied.report, direct.report);
  EXPECT_EQ(fork_of(copied), direct_fork);
}

TEST_P(CapturedSetup, MovesCommittedThroughAWorkingCopyCountTheCapturedSetupsWarnings) {
  // Ana is marked "preferentemente no" on Tuesday in the captured setup. Two
  // moves (the first forks the generated timetable, the second moves within
  // the fork) are committed once with that setup current, once after the mark
  // was removed from the project, which sends both to a working copy: the
  // warnings stored must still be the captured setup's, the forks the same.
  ASSERT_OK(conn.execute("INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
                         "VALUES ('u1','teacher','t1','mar',?1,0,0)",
                         {GetParam() ? cell_mar1 : std::string("s1")}));
  SolveOptions o;
  auto problem = must(problem::build_problem(conn, o));
  ASSERT_OK(conn.execute("UPDATE schedule_batch SET context_id=?1", {must(context::capture_generation_context(conn, problem))}));
  auto two_moves = [&] {
    EXPECT_TRUE(conn.execute("UPDATE project SET active_schedule_id='tt1'").has_value());
    // Each commit follows the check of the same move, as the page asks.
    must(relocate_session_core(conn, "s1", "mar", cell_mar1, false, std::nullopt));
    RelocateResult first = must(relocate_session_core(conn, "s1", "mar", cell_mar1, true, std::nullopt));
    EXPECT_TRUE(first.applied);
    const std::string fork = *first.schedule_id;
    const std::string copy_of_s2 =
        must(conn.query_row("SELECT id FROM schedule_session WHERE schedule_id=?1 AND activity_id='a2'", {fork},
                            [](const db::Row& row) { return row.text(0); }));
    must(relocate_session_core(conn, copy_of_s2, "Día", cell_dia1, false, std::nullopt));
    RelocateResult second = must(relocate_session_core(conn, copy_of_s2, "Día", cell_dia1, true, std::nullopt));
    EXPECT_TRUE(second.applied);
    EXPECT_EQ(second.schedule_id, first.schedule_id);  // moved within the fork, no second fork
    return std::make_pair(std::vector<RelocateResult>{first, second},
                          must(conn.query_row(
                              "SELECT COALESCE(violations_json,'')||'|'||(SELECT group_concat(x, ';') FROM (SELECT "
                              "activity_id||'@'||day_id||'/'||period_id||'/'||COALESCE(room_id,'')||'/'||source||'/'||"
                              "locked AS x FROM schedule_session WHERE schedule_id=s.id ORDER BY x)) "
                              "FROM schedule s WHERE s.id=?1",
                              {fork}, [](const db::Row& row) { return row.text(0); })));
  };
  auto [direct_answers, direct_fork] = two_moves();
  EXPECT_EQ(direct_answers[0].report.soft_warnings,
            std::vector<std::string>{"Ana tiene marcado como «preferentemente no» el martes a 1ª hora."});
  EXPECT_NE(direct_fork.find("preferentemente no"), std::string::npos) << direct_fork;
  ASSERT_OK(conn.execute("DELETE FROM unavailability WHERE id='u1'"));
  auto [copied_answers, copied_fork] = two_moves();
  EXPECT_EQ(copied_answers[0].report, direct_answers[0].report);
  EXPECT_EQ(copied_answers[1].report, direct_answers[1].report);
  EXPECT_EQ(copied_fork, direct_fork);
}

TEST_P(CapturedSetup, WhereACheckWasJudgedServesOnlyWhileTheProjectIsUnchanged) {
  // Setup A (the fixture's) has no mark, setup B marks Ana on Tuesday; the
  // current setup is neither. Repeated checks may be judged where the last
  // one was, but any write to the project, through this connection or
  // another one, must be seen.
  const std::string marked = capture_marked_setup();
  const std::vector<std::string> none;
  const std::vector<std::string> mark{"Ana tiene marcado como «preferentemente no» el martes a 1ª hora."};
  auto check = [&] { return must(relocate_session_core(conn, "s1", "mar", cell_mar1, false, std::nullopt)).report.soft_warnings; };
  EXPECT_EQ(check(), none);
  EXPECT_EQ(check(), none);
  {
    auto other = db::open_project_file(path);
    ASSERT_TRUE(other.has_value()) << other.error().display();
    ASSERT_OK(other->execute("UPDATE schedule_batch SET context_id=?1", {marked}));
  }
  EXPECT_EQ(check(), mark);
  EXPECT_EQ(check(), mark);
  ASSERT_OK(conn.execute("UPDATE schedule_batch SET context_id=?1", {context_id}));
  EXPECT_EQ(check(), none);
}

TEST_P(CapturedSetup, ACheckLeavesTheFileByteIdenticalAndACommitCopiesBack) {
  ASSERT_OK(conn.execute("UPDATE project SET active_schedule_id='tt1'"));
  ASSERT_OK(conn.execute("UPDATE teacher SET name='Ana María' WHERE id='t1'"));  // current setup differs
  const std::string before = file_bytes(path);
  RelocateResult check = must(relocate_session_core(conn, "s1", "mar", cell_mar1, false, std::nullopt));
  EXPECT_FALSE(check.applied);
  EXPECT_EQ(file_bytes(path), before);

  const auto version = conn.query_int("SELECT context_version FROM project");
  RelocateResult done = must(relocate_session_core(conn, "s1", "mar", cell_mar1, true, std::nullopt));
  ASSERT_TRUE(done.applied);
  const std::string fork = *done.schedule_id;
  EXPECT_NE(fork, "tt1");
  auto active = conn.query_row("SELECT active_schedule_id FROM project", {}, [](const db::Row& r) { return r.text(0); });
  EXPECT_EQ(*active, fork);
  auto moved = conn.query_row("SELECT day_id||'@'||source FROM schedule_session WHERE schedule_id=?1 AND activity_id='a1'",
                              {fork}, [](const db::Row& r) { return r.text(0); });
  EXPECT_EQ(*moved, "mar@manual");
  // The project's own setup is untouched: the changed name stays, the counter too.
  auto name = conn.query_row("SELECT name FROM teacher WHERE id='t1'", {}, [](const db::Row& r) { return r.text(0); });
  EXPECT_EQ(*name, "Ana María");
  EXPECT_EQ(*conn.query_int("SELECT context_version FROM project"), *version);
}

INSTANTIATE_TEST_SUITE_P(Grids, CapturedSetup, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

}  // namespace
}  // namespace vestrano::testing
