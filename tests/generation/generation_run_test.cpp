// Whole generations against the scripted stand-in solver: streamed and final
// timetables, the active timetable, and every way a run can end (infeasible,
// cancel, deadline, solver death, unreadable result, a second job). The job
// slot is idle again after each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "app/resident/engine.h"
#include "app/resident/warmup.h"
#include "app/state/app_state.h"
#include "core/db/project_file.h"
#include "generation_fixtures.h"

namespace vestrano::generation {
namespace {

using namespace std::chrono_literals;
using testing_support::active_schedule;
using testing_support::column_texts;

// One streamed solution of the script, with the number the solver gives it.
std::string progress(int index) {
  // progress(2) carries index 2 and objective value 12. The session is the same each time, so
  // every timetable stored from it adds exactly one row to schedule_session.
  return R"({"reply":{"kind":"progress","solution":{"status":"FEASIBLE","index":)" + std::to_string(index) +
         R"(,"objective_value":)" + std::to_string(10 + index) +
         R"(,"sessions":[{"activity":"a1","day":"lunes","period":"p1","room":"r1"}]}}})";
}

// Joins ready-made JSON actions in order, with a comma before all but the first: actions a and b
// give {"solve":[a,b]}. Each text must be valid JSON by itself, since nothing is checked here.
std::string solve_script(const std::vector<std::string>& actions) {
  std::string text = R"({"solve":[)";
  for (std::size_t i = 0; i < actions.size(); ++i) text += (i ? "," : "") + actions[i];
  return text + "]}";
}

// Twenty seconds, far beyond the 400 ms and 600 ms deadlines used below and as long as the default
// deadline, so a test that cancels must do so well before that.
const std::string kLongSleep = R"({"sleep_ms":20000})";

class GenerationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_memory_project();
    ASSERT_TRUE(opened) << opened.error().display();
    state.project->connection = std::move(opened).value();
    app.host = std::make_shared<testing_support::BuildFolderHost>();
    app.events = sink;
    options.time_limit_seconds = 1;
    options.portfolio = 3;
    options.workers = 1;
  }

  void TearDown() override {
    // A normal end leaves the resident solver running, so it has to be stopped here. The script
    // variable goes too, or the next test would begin with this one's script.
    resident::stop_engine(state.engine);
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");
  }

  // What the generate command does around the run: claim, guard, run.
  Result<EngineResult> generate(std::chrono::nanoseconds deadline = 20s) {
    std::optional<uint64_t> job = claim_job(*state.generation);
    if (!job) return unexpected(CoreError::invalid_input("ya hay una generación en curso"));
    // The guard lives until generate() returns, on success and failure alike, so the slot is
    // released before the future becomes ready. That is why the tests may check idle() right after
    // get().
    GenerationGuard guard(state.generation, state.engine, *job);
    return run_generation(deadline, app, state, *job, options);
  }

  // Sets the script before the job's thread exists, so the environment does not change under that
  // thread. The future comes from std::async, so its destructor waits for the run: even a test
  // that leaves early on a failed ASSERT cannot destroy the fixture while the job still uses it.
  std::future<Result<EngineResult>> start(const std::string& script, std::chrono::nanoseconds deadline = 20s) {
    ::setenv("VESTRANO_ENGINE_SCRIPT", script.c_str(), 1);
    return std::async(std::launch::async, [this, deadline] { return generate(deadline); });
  }

  Result<EngineResult> run(const std::string& script, std::chrono::nanoseconds deadline = 20s) {
    return start(script, deadline).get();
  }

  // Waits until the running job has recorded its solver, i.e. the request
  // is about to be or has been sent.
  bool wait_solver_recorded() {
    // Gives up after 1000 rounds of 5 ms, at least five seconds. The lock sits in an inner block
    // so that it is free during the sleep and the job can get in to record its solver.
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(state.generation->mutex);
        if (state.generation->state.current && state.generation->state.current->solver) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The run stores timetables through the same connection from its own thread, so the project
  // mutex is held for the whole query. The connection must be open, as it is dereferenced without
  // a check.
  std::vector<std::string> query(std::string_view sql) {
    std::lock_guard<std::mutex> lock(state.project->mutex);
    return column_texts(*state.project->connection, sql);
  }
  std::optional<std::string> active() {
    std::lock_guard<std::mutex> lock(state.project->mutex);
    return active_schedule(*state.project->connection);
  }
  bool idle() {
    std::lock_guard<std::mutex> lock(state.generation->mutex);
    return state.generation->state.idle();
  }

  state::AppState state = state::AppState::create();
  std::shared_ptr<testing_support::RecordingSink> sink = std::make_shared<testing_support::RecordingSink>();
  state::AppHandle app;
  SolveOptions options;
};

// One final result and the timetable it should make active. Positions count from 0 in the order of
// storing; nullopt means that the project ends with no active timetable.
struct ActiveCase {
  const char* name;
  std::string result;
  std::optional<int> active_position;  // among the streamed timetables
};

class StreamedActive : public GenerationRun, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(StreamedActive, StreamedSolutionsBecomeTimetablesAndTheResultPicksTheActiveOne) {
  auto result = run(solve_script({progress(0), progress(1), progress(2), GetParam().result}));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->status, EngineStatus::Optimal);

  EXPECT_EQ(query("SELECT label FROM schedule ORDER BY rowid"),
            (std::vector<std::string>{"Horario 1", "Horario 2", "Horario 3"}));
  EXPECT_EQ(query("SELECT count(DISTINCT batch_id) FROM schedule"), std::vector<std::string>{"1"});
  // Each row keeps the status it was streamed with; the OPTIMAL of the final result does not
  // overwrite it.
  EXPECT_EQ(query("SELECT status FROM schedule ORDER BY rowid"),
            (std::vector<std::string>{"FEASIBLE", "FEASIBLE", "FEASIBLE"}));
  EXPECT_EQ(query("SELECT count(*) FROM schedule_session"), std::vector<std::string>{"3"});
  const std::pair<std::string, std::string> changed{"vestrano://portfolio-changed", "true"};
  // One event for each streamed timetable and none for the final result, which here only decides
  // the active one.
  EXPECT_EQ(sink->events(), (std::vector<std::pair<std::string, std::string>>(3, changed)));

  const auto ids = query("SELECT id FROM schedule ORDER BY rowid");
  if (GetParam().active_position) {
    EXPECT_EQ(active(), ids[static_cast<std::size_t>(*GetParam().active_position)]);
  } else {
    EXPECT_EQ(active(), std::nullopt);
  }
  EXPECT_TRUE(idle());
  EXPECT_TRUE(state.engine.running_pid().has_value()) << "a normal end keeps the resident solver";
}

// With index 2 the third timetable, Horario 3, becomes active. Without an index, or without
// solutions, the first one does. Index 5 lies past the three streamed timetables, and then none is
// active; there is no fallback to the first.
INSTANTIATE_TEST_SUITE_P(
    FinalIndex, StreamedActive,
    ::testing::Values(
        ActiveCase{"IndexTwo", R"({"result":{"schema":1,"status":"OPTIMAL","solutions":[{"index":2,"sessions":[]}]}})", 2},
        ActiveCase{"IndexAbsent", R"({"result":{"schema":1,"status":"OPTIMAL","solutions":[{"sessions":[]}]}})", 0},
        ActiveCase{"NoSolutions", R"({"result":{"schema":1,"status":"OPTIMAL"}})", 0},
        ActiveCase{"IndexBeyond", R"({"result":{"schema":1,"status":"OPTIMAL","solutions":[{"index":5,"sessions":[]}]}})",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenerationRun, AFinalResultWithoutStreamingIsStoredTogether) {
  // Nothing is streamed, so the final result itself supplies both timetables. They are numbered in
  // its order, and each takes its own status, not the FEASIBLE of the result as a whole.
  auto result = run(solve_script({R"({"result":{"schema":1,"status":"FEASIBLE","solutions":[
      {"status":"OPTIMAL","sessions":[{"activity":"a1","day":"lunes","period":"p1"}]},
      {"status":"FEASIBLE","sessions":[{"activity":"a1","day":"martes","period":"p1"}]}]}})"}));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(query("SELECT label || ' ' || status FROM schedule ORDER BY rowid"),
            (std::vector<std::string>{"Horario 1 OPTIMAL", "Horario 2 FEASIBLE"}));
  EXPECT_EQ(active(), query("SELECT id FROM schedule ORDER BY rowid").front());
  EXPECT_TRUE(sink->events().empty());
  // The batch names the captured setup and carries the problem's meta.
  EXPECT_EQ(query("SELECT label FROM schedule_batch"), std::vector<std::string>{"Generación"});
  // The join finds a row only if context_id points to an existing captured context; a missing or
  // wrong id would give 0.
  EXPECT_EQ(query("SELECT count(*) FROM schedule_batch b JOIN generation_context g ON g.id = b.context_id"),
            std::vector<std::string>{"1"});
  // The 3 is the portfolio set in SetUp, which has to survive from the options into the stored
  // parameters.
  EXPECT_EQ(query("SELECT json_extract(params_json, '$.portfolio') FROM schedule_batch"), std::vector<std::string>{"3"});
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, AnInfeasibleResultRemovesTheEmptyBatchAndStillResolves) {
  auto result = run(solve_script(
      {R"({"result":{"schema":1,"status":"INFEASIBLE","diagnosis":{"summary":"sin hueco"},"warnings":["w"]}})"}));
  // Infeasible is an answer of the solver and not a failure of the run, so it comes back as a
  // value that carries the status, the warnings and the diagnosis.
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->status, EngineStatus::Infeasible);
  EXPECT_EQ(result->warnings, std::vector<std::string>{"w"});
  ASSERT_TRUE(result->diagnosis.has_value());
  EXPECT_TRUE(query("SELECT id FROM schedule_batch").empty());
  EXPECT_TRUE(query("SELECT id FROM schedule").empty());
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, ACancelKeepsTheTimetablesAlreadyStreamed) {
  // The text antes is only a marker and names no stored timetable. If it is still there at the
  // end, neither the streaming nor the cancel touched the active timetable.
  ASSERT_TRUE(state.project->connection->execute("UPDATE project SET active_schedule_id='antes' WHERE id='default'"));
  auto pending = start(solve_script({progress(0), progress(1), kLongSleep,
                                     R"({"result":{"schema":1,"status":"OPTIMAL"}})"}));
  // Two events mean that both timetables have arrived and the script has reached its long sleep,
  // so the cancel falls between the stream and the final result.
  ASSERT_TRUE(sink->wait_for(2));
  EXPECT_TRUE(cancel_running_job(*state.generation, state.engine));
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "generación cancelada por el usuario");
  EXPECT_EQ(query("SELECT label FROM schedule ORDER BY rowid"), (std::vector<std::string>{"Horario 1", "Horario 2"}));
  EXPECT_EQ(active(), std::optional<std::string>("antes"));
  EXPECT_TRUE(idle());
  EXPECT_FALSE(state.engine.running_pid().has_value()) << "the cancel stopped the solver";
}

TEST_F(GenerationRun, ACancelWhileTheSolverStartsEndsAsCancelled) {
  // The solver's first ping hangs, so the run is still in its start-up.
  ::setenv("VESTRANO_ENGINE_SCRIPT", R"({"ping":[{"sleep_ms":20000},{"pong":true}]})", 1);
  auto pending = std::async(std::launch::async, [this] { return generate(); });
  // A running process together with a held start lock shows that the start-up has begun but not
  // finished. The loop ends after 1000 rounds even if that never happens, and the checks below
  // then decide.
  for (int i = 0; i < 1000 && !(state.engine.running_pid() && state.engine.start_lock->is_locked()); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(50ms);  // let the ping go out
  EXPECT_TRUE(cancel_running_job(*state.generation, state.engine));
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineCancelled)) << result.error().display();
  EXPECT_TRUE(query("SELECT id FROM schedule_batch").empty());
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, ACancelBehindWarmupsOfADeafSolverEndsAsCancelledAtOnce) {
  // The solver never answers its ping. The program's warm-up pings it under
  // the start lock and the project's warm-up queues behind; the run waits
  // behind both. The cancel must not wait for their pings (two minutes each).
  ::setenv("VESTRANO_ENGINE_SCRIPT", R"({"ping":[]})", 1);
  for (int i = 0; i < 2; ++i) resident::spawn_engine_warmup(state.engine, app.host);
  for (int i = 0; i < 1000 && !(state.engine.running_pid() && state.engine.start_lock->is_locked()); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  auto pending = std::async(std::launch::async, [this] { return generate(); });
  // A timeout is the wanted outcome: it shows that the run is still waiting behind the warm-ups.
  // Had it already ended, the cancel would have nothing to act on.
  ASSERT_EQ(pending.wait_for(300ms), std::future_status::timeout);
  EXPECT_TRUE(cancel_running_job(*state.generation, state.engine));
  // Far sooner than the pings it must not wait for, even on a busy machine.
  ASSERT_EQ(pending.wait_for(30s), std::future_status::ready);
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "generación cancelada por el usuario");
  EXPECT_TRUE(idle());
  resident::close_engine(state.engine);  // no solver for the queued warm-up
}

TEST_F(GenerationRun, TheDeadlineEndsTheRunAndKeepsWhatStreamed) {
  // The deadline runs out during the 20 s sleep. The first timetable has to be stored within these
  // 400 ms, so a much shorter deadline could make the test fail on a slow machine.
  auto result = run(solve_script({progress(0), kLongSleep}), 400ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "el motor superó el tiempo máximo de generación");
  EXPECT_EQ(query("SELECT label FROM schedule"), std::vector<std::string>{"Horario 1"});
  // Streaming alone makes no timetable active; that takes a final result, which this run did not
  // get.
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, TheDeadlineAfterACancelWasRequestedEndsAsCancelled) {
  auto pending = start(solve_script({progress(0), kLongSleep}), 600ms);
  ASSERT_TRUE(wait_solver_recorded());
  {
    // Only the mark: the solver is left to run into the deadline.
    std::lock_guard<std::mutex> lock(state.generation->mutex);
    state.generation->state.current->cancel_requested = true;
  }
  auto result = pending.get();
  ASSERT_FALSE(result);
  // Both endings apply here, and the cancel mark wins over the deadline: the run reports a cancel,
  // not an exceeded time limit.
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineCancelled)) << result.error().display();
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, TheSolverDyingMidRunFailsTheRunAndKeepsWhatStreamed) {
  // The script exits with code 3, yet the expected message says -1, so the real exit code does not
  // show in the error. The timetable streamed before the exit stays.
  auto result = run(solve_script({progress(0), R"({"sleep_ms":50})", R"({"exit":3})"}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineFailed));
  EXPECT_EQ(result.error().display(), "el motor devolvió el código de salida -1: el motor terminó inesperadamente");
  EXPECT_EQ(query("SELECT label FROM schedule"), std::vector<std::string>{"Horario 1"});
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, AResultThatDoesNotReadFailsTheRun) {
  auto result = run(solve_script({R"({"reply":{"kind":"result","status":"OPTIMAL"}})"}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineFailed));
  // rfind with position 0 matches only at the very start, so this checks a prefix. The rest is the
  // parser's own wording, of which just the name of the missing field, schema, is checked.
  EXPECT_EQ(result.error().display().rfind(
                "el motor devolvió el código de salida -1: no se pudo parsear el result del REPL: ", 0),
            0u)
      << result.error().display();
  EXPECT_NE(result.error().display().find("schema"), std::string::npos);
  EXPECT_TRUE(query("SELECT id FROM schedule_batch").empty());
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, AStreamedValueThatDoesNotReadFailsTheRunOnceTheSolverReplies) {
  // The second value has no sessions and cannot be read. From then on nothing is stored, not even
  // the readable progress(2), and the valid final result does not save the run: the reading error
  // is what it returns.
  auto result = run(solve_script({progress(0), R"({"reply":{"kind":"progress","solution":{"status":"OPTIMAL"}}})",
                                  progress(2), R"({"result":{"schema":1,"status":"OPTIMAL"}})"}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::Json)) << result.error().display();
  EXPECT_EQ(query("SELECT label FROM schedule"), std::vector<std::string>{"Horario 1"});
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, ASecondGenerationWhileOneRunsIsRefused) {
  auto pending = start(solve_script({kLongSleep, R"({"result":{"schema":1,"status":"OPTIMAL"}})"}));
  ASSERT_TRUE(wait_solver_recorded());
  // The refused claim must leave this number alone. Once the first job is released, the next claim
  // gets exactly counter + 1, so no number is skipped or used twice.
  const uint64_t counter = state.generation->state.job_counter;
  EXPECT_EQ(claim_job(*state.generation), std::nullopt);
  EXPECT_EQ(state.generation->state.job_counter, counter);
  cancel_running_job(*state.generation, state.engine);
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineCancelled));
  EXPECT_TRUE(idle());
  EXPECT_EQ(claim_job(*state.generation), std::optional<uint64_t>(counter + 1));
}

TEST_F(GenerationRun, WithoutAProjectTheRunIsInvalidInputAndStartsNoSolver) {
  // With the connection gone, query() and active() must not be called in this test, as they
  // dereference it.
  state.project->connection.reset();
  auto result = run(solve_script({R"({"result":{"schema":1,"status":"OPTIMAL"}})"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "entrada inválida: no hay proyecto abierto");
  EXPECT_FALSE(state.engine.running_pid().has_value());
  EXPECT_TRUE(idle());
}

TEST_F(GenerationRun, ARunReleasedBeforeItStartsIsCancelled) {
  // The slot is new, so the claim cannot be refused and its value may be taken directly. The guard
  // on the next line releases the job at once, which makes the number stale before the run begins.
  const uint64_t job = *claim_job(*state.generation);
  { GenerationGuard release(state.generation, state.engine, job); }
  // Called directly, because generate() would claim a new and valid job.
  auto result = run_generation(20s, app, state, job, options);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineCancelled));
  EXPECT_TRUE(query("SELECT id FROM schedule_batch").empty());
}

}  // namespace
}  // namespace vestrano::generation
