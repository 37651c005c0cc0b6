// The job slot: numbering, refusal, the cancel mark, stale job numbers, the
// guard's release and kill rules, and the overall deadline of a generation.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/generation/generation_state.h"
#include "app/platform/child_process.h"
#include "app/resident/engine.h"

namespace vestrano::generation {
namespace {

using namespace std::chrono_literals;

TEST(GenerationState, ClaimsAreNumberedFromOneAndARefusalDoesNotCount) {
  GenerationCell cell;
  EXPECT_EQ(claim_job(cell), std::optional<uint64_t>(1));
  EXPECT_EQ(claim_job(cell), std::nullopt);
  EXPECT_EQ(cell.state.job_counter, 1u);
  // Emptying the slot by hand takes the place of a guard's release. The counter is not reset with
  // it, so the next job gets number 2 and not 1 again.
  cell.state.current.reset();
  EXPECT_EQ(claim_job(cell), std::optional<uint64_t>(2));
  EXPECT_EQ(cell.state.current->job, 2u);
  EXPECT_FALSE(cell.state.current->cancel_requested);
}

// A job counts as running only while the slot holds its number without a cancel mark. An idle
// slot, another number and the mark all give true, so a run that has lost its slot is treated like
// a cancelled one.
TEST(GenerationState, ReleasedReplacedAndMarkedJobsCountAsCancelled) {
  GenerationCell cell;
  EXPECT_TRUE(generation_cancelled(cell, 1)) << "idle";
  const uint64_t job = *claim_job(cell);
  EXPECT_FALSE(generation_cancelled(cell, job));
  EXPECT_TRUE(generation_cancelled(cell, job + 1)) << "another job runs";
  cell.state.current->cancel_requested = true;
  EXPECT_TRUE(generation_cancelled(cell, job));
}

TEST(GenerationState, RecordingTheSolverChecksTheJobNumber) {
  GenerationCell cell;
  EXPECT_FALSE(record_solver_pid(cell, 1, SolverTarget{42, nullptr})) << "idle";
  const uint64_t job = *claim_job(cell);
  EXPECT_FALSE(record_solver_pid(cell, job + 1, SolverTarget{42, nullptr}));
  EXPECT_FALSE(cell.state.current->solver.has_value()) << "a stale job number changes nothing";
  EXPECT_TRUE(record_solver_pid(cell, job, SolverTarget{42, nullptr}));
  cell.state.current->cancel_requested = true;
  // The answer is false because of the mark, yet the target is replaced, 42 by 43. The caller
  // learns of the cancel while the slot still knows the newest process.
  EXPECT_FALSE(record_solver_pid(cell, job, SolverTarget{43, nullptr}));
  EXPECT_EQ(cell.state.current->solver->pid, 43u) << "stored even when cancelled";
}

TEST(GenerationState, CancelWhileIdleDoesNothing) {
  GenerationCell cell;
  resident::ResidentEngine engine;
  EXPECT_FALSE(cancel_running_job(cell, engine));
  EXPECT_TRUE(cell.state.idle());
  EXPECT_EQ(cell.state.job_counter, 0u);
}

TEST(GenerationState, CancelMarksTheJobTakesItsSolverAndStopsTheResidentSolver) {
  GenerationCell cell;
  resident::ResidentEngine engine;
  // The flag is set by hand, with no real solver behind it, so that its change to false shows that
  // the cancel reached the resident solver too.
  engine.ready->store(true);
  const uint64_t job = *claim_job(cell);
  ASSERT_TRUE(record_solver_pid(cell, job, SolverTarget{7, nullptr}));
  EXPECT_TRUE(cancel_running_job(cell, engine));
  ASSERT_TRUE(cell.state.current.has_value()) << "the job's own guard releases it";
  EXPECT_TRUE(cell.state.current->cancel_requested);
  EXPECT_FALSE(cell.state.current->solver.has_value());
  EXPECT_FALSE(engine.ready->load());
}

TEST(GenerationGuard, ReleasesOnlyItsOwnJob) {
  auto cell = make_generation_cell();
  resident::ResidentEngine engine;
  const uint64_t first = *claim_job(*cell);
  { GenerationGuard stale(cell, engine, first + 5); }
  EXPECT_FALSE(cell->state.idle()) << "a guard of another job number changes nothing";
  {
    // The job passes from guard to moved, and both end with this block. The slot must be idle
    // afterwards and the counter unchanged.
    GenerationGuard guard(cell, engine, first);
    GenerationGuard moved(std::move(guard));
  }
  EXPECT_TRUE(cell->state.idle());
  EXPECT_EQ(cell->state.job_counter, first);
}

// Polls every 5 ms for at most a minute, since a child is reaped some time after it is killed. The
// last call decides, so a child reaped right at the limit still counts.
bool wait_reaped(platform::ChildProcess& child) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!child.reaped() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  return child.reaped();
}

TEST(GenerationGuard, KillsARecordedProcessThatIsNotTheResidentSolver) {
  auto spawned = platform::spawn_child("/bin/sleep", {"30"}, "/");
  ASSERT_TRUE(spawned) << spawned.error();
  auto child = spawned->process;
  auto cell = make_generation_cell();
  resident::ResidentEngine engine;  // empty slot: the recorded process has left it
  const uint64_t job = *claim_job(*cell);
  // The engine's slot is empty, so the recorded process cannot be the resident solver, and the
  // guard has to kill it rather than leave it running.
  ASSERT_TRUE(record_solver_pid(*cell, job, SolverTarget{child->pid(), child}));
  { GenerationGuard guard(cell, engine, job); }
  EXPECT_TRUE(cell->state.idle());
  EXPECT_TRUE(wait_reaped(*child));
}

TEST(GenerationGuard, CancelKillsTheRecordedProcessBeforeTheGuardRuns) {
  auto spawned = platform::spawn_child("/bin/sleep", {"30"}, "/");
  ASSERT_TRUE(spawned) << spawned.error();
  auto child = spawned->process;
  auto cell = make_generation_cell();
  resident::ResidentEngine engine;
  const uint64_t job = *claim_job(*cell);
  ASSERT_TRUE(record_solver_pid(*cell, job, SolverTarget{child->pid(), child}));
  EXPECT_TRUE(cancel_running_job(*cell, engine));
  // Checked before the guard exists, so this does not depend on the guard. The guard still has
  // work afterwards, because a cancel leaves the job in the slot.
  EXPECT_TRUE(wait_reaped(*child));
  { GenerationGuard guard(cell, engine, job); }
  EXPECT_TRUE(cell->state.idle());
}

TEST(GenerationTimeout, FollowsTheLimitAndThePortfolio) {
  struct Case {
    double limit;
    int64_t portfolio;
    std::chrono::nanoseconds expected;
  };
  // A limit of 0 gives 14400 s, four hours, whatever the portfolio. The other values equal the
  // limit times the portfolio, counted as at least 3, plus 15 s: 10 s with 1 or 3 gives 45 s, 60 s
  // with 20 gives 1215 s. 2.25 s with 1 gives 21.75 s, so fractions must not be rounded to whole
  // seconds.
  const Case cases[] = {
      {0.0, 1, 14400s},  {0.0, 20, 14400s}, {1.0, 1, 18s},       {600.0, 20, 12015s},
      {10.0, 3, 45s},    {10.0, 1, 45s},    {30.0, 1, 105s},     {30.0, 5, 165s},
      {60.0, 20, 1215s}, {60.0, 1, 195s},   {60.0, 10, 615s},   {1.5, 4, 21s},     {2.25, 1, 21750ms},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generation_timeout(c.limit, c.portfolio), c.expected) << c.limit << " x " << c.portfolio;
  }
}

}  // namespace
}  // namespace vestrano::generation
