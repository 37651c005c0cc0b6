// The repair run against the scripted stand-in solver: the request id, a
// preview and an immediate apply, the job slot in both directions, a missing
// project on each path, the deadline, cancels during the search and during
// the solver's start-up, and unreadable answers. The slot is idle after each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "../generation/generation_fixtures.h"
#include "app/generation/generation_state.h"
#include "app/generation/repair_run.h"
#include "app/resident/engine.h"
#include "core/repository/repair/repair.h"
#include "week_fixture.h"

namespace vestrano::generation {
namespace {

using namespace std::chrono_literals;
using testing::Week;

// Each test gets a fresh AppState, so the project, the job slot and the solver are not shared
// between tests. The script travels in an environment variable, which belongs to the whole
// process: two of these tests must not run at once in one process.
class RepairRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Week w(false);
    // s1 is free and is the session that gets dragged; s2 is locked, so a usable answer has to
    // leave a2 at mar 1.
    tt = w.timetable({{"s1", "a1", "Día", 1, "r1"}, {"s2", "a2", "mar", 1, {}, true}});
    // The Week is local to SetUp, so the cell ids that scripts and requests need later are kept as
    // members.
    target = w.cell("jue", 4);
    mar1 = w.cell("mar", 1);
    w_dia1 = w.cell("Día", 1);
    state.project->connection = std::move(w.conn);
    app.host = std::make_shared<testing_support::BuildFolderHost>();
    app.events = std::make_shared<testing_support::RecordingSink>();
  }
  void TearDown() override {
    // A successful search leaves the solver running, so it has to be stopped here or it would
    // outlive the test.
    resident::stop_engine(state.engine);
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");
  }

  // No sessions are set, which makes this a search; a request that carries sessions is an apply of
  // a preview and takes the other path through run_repair.
  RepairRequest search(bool commit = false) {
    RepairRequest r;
    r.session_id = "s1";
    r.day_id = "jue";
    r.period_id = target;
    r.commit = commit;
    return r;
  }
  // The run goes to its own thread so that a test can act while the solver is busy. The future
  // comes from std::async, so its destructor waits for run_repair: even when an assertion leaves
  // the test early, the thread ends before the fixture it points to is destroyed.
  std::future<Expected<RelocateResult, state::AppError>> start(const std::string& script, RepairRequest request,
                                                                std::chrono::nanoseconds deadline = 20s) {
    // A new solver reads the new script.
    resident::stop_engine(state.engine);
    ::setenv("VESTRANO_ENGINE_SCRIPT", script.c_str(), 1);
    // The request and the deadline are copied into the thread, since the parameters are gone once
    // start returns.
    return std::async(std::launch::async,
                      [this, request, deadline] { return run_repair(app, state, request, deadline); });
  }
  Expected<RelocateResult, state::AppError> run(const std::string& script, RepairRequest request,
                                                std::chrono::nanoseconds deadline = 20s) {
    return start(script, std::move(request), deadline).get();
  }
  // The slot is also written by the thread of a pending run, so it is read under its mutex.
  bool idle() {
    std::lock_guard<std::mutex> lock(state.generation->mutex);
    return state.generation->state.idle();
  }
  // Gives up after 2000 rounds of 5 ms, about 10 seconds, so a state that never comes fails the
  // test instead of hanging it. That is shorter than the 20 seconds the scripts sleep.
  template <class F>
  bool wait_for(F ready) {
    for (int i = 0; i < 2000; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // A claimed slot has a current job before a solver is recorded in it, so both are checked; the
  // first check also guards the access to the second.
  bool solver_recorded() {
    std::lock_guard<std::mutex> lock(state.generation->mutex);
    return state.generation->state.current && state.generation->state.current->solver.has_value();
  }
  // Gives "-" when no timetable is active and "?" when the query fails, so neither can pass for a
  // real id in a comparison.
  std::string active() {
    std::lock_guard<std::mutex> lock(state.project->mutex);
    auto r = state.project->connection->query_row("SELECT coalesce(active_schedule_id,'-') FROM project", {},
                                                  [](const db::Row& row) { return row.text(0); });
    return r ? *r : "?";
  }
  // The argument is spliced in after the schema member, so it must be bare members without outer
  // braces: "status":"INFEASIBLE" becomes
  // {"repair":[{"result":{"schema":3,"status":"INFEASIBLE"}}]}.
  std::string answer_with(const std::string& status_and_more) {
    return R"({"repair":[{"result":{"schema":3,)" + status_and_more + "}}]}";
  }
  // One change: a1 goes from Día 1 to the target on jue, and a2 stays in its locked cell.
  std::string feasible() {
    return answer_with(R"("status":"OPTIMAL","sessions":[{"activity":"a1","day":"jue","period":")" + target +
                       R"(","room":"r1"},{"activity":"a2","day":"mar","period":")" + mar1 +
                       R"("}],"repair_diff":{"changes":1,"moves":[{"activity":"a1"}]})");
  }

  state::AppState state = state::AppState::create();
  state::AppHandle app;
  std::string tt, target, mar1, w_dia1;
};

TEST_F(RepairRun, ASearchPreviewsUnderItsOwnRequestIdAndLeavesTheSolverRunning) {
  // The scripted answer is filed under a request id instead of the operation name, so getting its
  // text back shows that the search was sent as repair-s1-1.
  auto by_id = run(R"({"id:repair-s1-1":[{"result":{"schema":3,"status":"INFEASIBLE","diagnosis":{"summary":"por id"}}}]})",
                   search());
  ASSERT_TRUE(by_id) << by_id.error().message;
  EXPECT_EQ(by_id->report.hard_blockers, std::vector<std::string>{"por id"});
  EXPECT_TRUE(idle());

  auto preview = run(feasible(), search());
  ASSERT_TRUE(preview) << preview.error().message;
  EXPECT_FALSE(preview->applied);
  EXPECT_EQ(preview->source_schedule_id, tt);
  ASSERT_TRUE(preview->repair_sessions);
  EXPECT_EQ(preview->repair_sessions->size(), 2u);
  EXPECT_EQ(active(), tt);
  EXPECT_TRUE(idle());
  EXPECT_TRUE(state.engine.running_pid().has_value());
}

TEST_F(RepairRun, ACommittedSearchAppliesTheAnswerAndAPreviewedApplyNeedsNoSolver) {
  auto applied = run(feasible(), search(true));
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_TRUE(applied->applied);
  EXPECT_EQ(active(), *applied->schedule_id);
  EXPECT_TRUE(idle());

  // An apply of previewed placements, while a job holds the slot.
  resident::stop_engine(state.engine);
  // The slot is claimed by hand to play a running generation. An apply needs no solver, so it must
  // neither be refused for this job nor release it.
  const uint64_t job = *claim_job(*state.generation);
  RepairRequest apply = search(true);
  apply.sessions = std::vector<RepairSessionPlacement>{{"a1", "vie", target, std::nullopt, {}}};
  // The first apply made its result the active timetable, so that one, not tt, is now the source
  // an apply must name.
  apply.source_schedule_id = *applied->schedule_id;
  auto done = run_repair(app, state, apply);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done->applied);
  // The solver was stopped before the apply, so a process here would mean that the apply had
  // started one.
  EXPECT_FALSE(state.engine.running_pid().has_value());
  EXPECT_FALSE(generation_cancelled(*state.generation, job));  // the slot untouched
  // Without its source timetable the apply is refused before anything else.
  apply.source_schedule_id.reset();
  auto refused = run_repair(app, state, apply);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), state::app_error_new("invalid_input",
                                                  "entrada inválida: falta el horario origen de la previsualización"));
  std::lock_guard<std::mutex> lock(state.generation->mutex);
  EXPECT_EQ(state.generation->state.current->job, job);
}

TEST_F(RepairRun, OneSolverJobAtATimeInBothDirections) {
  const uint64_t job = *claim_job(*state.generation);
  auto refused = run_repair(app, state, search());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), state::app_error_new("generation_active", "ya hay una generación en curso"));
  {
    std::lock_guard<std::mutex> lock(state.generation->mutex);
    EXPECT_EQ(state.generation->state.current->job, job);
    // The job was claimed directly and no run will release it, so the test frees the slot before
    // its own search.
    state.generation->state.current.reset();
  }
  auto pending = start(R"({"repair":[{"sleep_ms":20000}]})", search());
  // Waiting for the recorded solver puts the cancel in the middle of the search; the start-up case
  // has its own test.
  ASSERT_TRUE(wait_for([&] { return solver_recorded(); }));
  EXPECT_FALSE(claim_job(*state.generation).has_value()) << "a generation must wait for the search";
  cancel_running_job(*state.generation, state.engine);
  auto cancelled = pending.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), state::app_error_new("engine_cancelled", "generación cancelada por el usuario"));
  EXPECT_TRUE(idle());
  EXPECT_EQ(active(), tt);
}

TEST_F(RepairRun, ACancelDuringTheSolversStartUpIsACancel) {
  auto pending = start(R"({"ping":[{"sleep_ms":20000}]})", search());
  // The script delays the answer to ping, so the process exists but is not ready yet. The wait is
  // therefore on the pid and not on the recorded solver.
  ASSERT_TRUE(wait_for([&] { return state.engine.running_pid().has_value(); }));
  ASSERT_TRUE(cancel_running_job(*state.generation, state.engine));
  auto cancelled = pending.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, "engine_cancelled");
  EXPECT_TRUE(idle());
}

TEST_F(RepairRun, MissingProjectOnEachPath) {
  state.project->connection.reset();
  auto searched = run_repair(app, state, search());
  ASSERT_FALSE(searched);
  EXPECT_EQ(searched.error(), state::app_error_new("invalid_input", "entrada inválida: no hay proyecto abierto"));
  EXPECT_TRUE(idle());
  // Besides reading as idle, the slot must really accept a new job. That job is then cleared by
  // hand.
  EXPECT_TRUE(claim_job(*state.generation).has_value()) << "the claim was released";
  {
    std::lock_guard<std::mutex> lock(state.generation->mutex);
    state.generation->state.current.reset();
  }
  RepairRequest apply = search(true);
  // An empty list still counts as sessions given, so the request takes the apply path. The missing
  // project is reported before the empty list is, and with another code than on the search path.
  apply.sessions = std::vector<RepairSessionPlacement>{};
  apply.source_schedule_id = "tt1";
  auto applied = run_repair(app, state, apply);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), state::app_error_new("no_project", "no hay proyecto abierto"));
}

TEST_F(RepairRun, NoAnswerBeforeTheDeadlineStopsTheSolver) {
  // The script sleeps for 20 seconds against a deadline of 300 ms, so the deadline comes first.
  // The solver is still busy then, which is why it is stopped and not kept for the next search.
  auto late = run(R"({"repair":[{"sleep_ms":20000}]})", search(), 300ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), state::app_error_new("engine_timeout", "el motor superó el tiempo máximo de generación"));
  EXPECT_TRUE(idle());
  EXPECT_FALSE(state.engine.running_pid().has_value());
  EXPECT_EQ(active(), tt);
}

TEST_F(RepairRun, UnreadableAndErrorAnswersFailAndWriteNothing) {
  // The sessions are a string where a list is needed. Both answers here are requested with an
  // immediate apply, so the unchanged active timetable at the end shows that neither wrote
  // anything.
  auto unreadable = run(answer_with(R"("status":"OPTIMAL","sessions":"nope")"), search(true));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, "engine_failed");
  // rfind with position 0 tests for a prefix; the rest of the message is the reader's own
  // description of the error.
  EXPECT_EQ(unreadable.error().message.rfind("el motor devolvió el código de salida -1: repair: ", 0), 0u)
      << unreadable.error().message;
  EXPECT_TRUE(idle());
  auto error = run(R"({"repair":[{"error":{"code":"BOOM","message":"sin memoria"}}]})", search(true));
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().code, "engine_failed");
  EXPECT_EQ(error.error().message, "el motor devolvió el código de salida -1: sin memoria");
  EXPECT_EQ(active(), tt);
  EXPECT_TRUE(idle());
}

// A solver that leaves the dragged session where it was (here it puts
// nothing in the target) has not done what was asked: the preview is
// blocked, and an immediate apply writes nothing.
TEST_F(RepairRun, AnAnswerThatLeavesTheDraggedSessionIsRefused) {
  const std::string elsewhere =
      answer_with(R"("status":"FEASIBLE","sessions":[{"activity":"a1","day":"Día","period":")" + w_dia1 +
                  R"(","room":"r1"},{"activity":"a2","day":"mar","period":")" + mar1 + R"("}])");
  for (bool commit : {false, true}) {
    auto r = run(elsewhere, search(commit));
    // A refused answer is a successful run with a blocked report, not an error, and it looks the
    // same with and without commit.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->applied);
    EXPECT_EQ(r->report.hard_blockers, std::vector<std::string>{std::string(repair::kInfeasible)});
    EXPECT_FALSE(r->repair_sessions);
    EXPECT_EQ(active(), tt);
    EXPECT_TRUE(idle());
  }
}

// A missing limit becomes 6 and a given one is clamped to 0..30: 100 gives 30 and -5 gives 0,
// while both ends stay as they are.
TEST(RepairRunLimits, ChangeLimitIsSettledBeforeAnythingElse) {
  EXPECT_EQ(settle_max_changes(std::nullopt), 6);
  EXPECT_EQ(settle_max_changes(100), 30);
  EXPECT_EQ(settle_max_changes(-5), 0);
  EXPECT_EQ(settle_max_changes(0), 0);
  EXPECT_EQ(settle_max_changes(30), 30);
}

}  // namespace
}  // namespace vestrano::generation
