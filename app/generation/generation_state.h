// The one-job-at-a-time slot for solver work (a generation or the solver
// search of a repair): the state record, its mutex cell, claiming and
// releasing a job, the cancel mark, and the overall deadline of a generation.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/platform/child_process.h"
#include "app/resident/engine.h"

namespace vestrano::generation {

// The solver process a job uses. We keep our own handle to the child next to
// its id: a kill always goes through the handle, which never signals a
// process id the system has reaped and handed to someone else.
struct SolverTarget {
  uint32_t pid = 0;
  std::shared_ptr<platform::ChildProcess> process;
};

// What is taken out of a running job so that its process can be killed once
// the generation mutex is released. Empty kills nothing.
using KillTarget = std::optional<SolverTarget>;

// What a generation tells about itself while it runs, so that a page loaded
// meanwhile can follow it.
struct GenerationRunInfo {
  int64_t requested = 0;              // the portfolio size asked for
  int64_t started_at_ms = 0;          // system clock, milliseconds since the epoch
  std::optional<std::string> batch_id;  // once the run has made its batch
};

// The job that holds the slot.
struct RunningJob {
  uint64_t job = 0;                   // equals job_counter just after the claim; the first is 1
  std::optional<SolverTarget> solver; // recorded once the solver is ready ("pid")
  bool cancel_requested = false;      // set by a cancel, never cleared while the job runs
  std::optional<GenerationRunInfo> generation;  // a generation, not a repair
};

// Idle when `current` is empty. `job_counter` counts every claim ever made and
// is never reset.
struct GenerationState {
  std::optional<RunningJob> current;
  uint64_t job_counter = 0;

  bool idle() const { return !current.has_value(); }
};

// The shared cell over the state: one plain mutex. Every operation below
// locks it only for a few reads and writes; never hold it across a wait,
// except the final store of a generation. Lock order: generation before
// project. Share it as std::shared_ptr<GenerationCell>.
struct GenerationCell {
  std::mutex mutex;
  GenerationState state;
};
using SharedGeneration = std::shared_ptr<GenerationCell>;

inline SharedGeneration make_generation_cell() { return std::make_shared<GenerationCell>(); }

// Claims the slot: the new job number, or nothing when a job already runs
// (the caller refuses with "generation_active"). A refusal leaves the counter
// as it was.
std::optional<uint64_t> claim_job(GenerationCell& cell);

// True when the slot is idle, holds another job, or this job's cancel mark is
// set: a released or replaced job counts as cancelled.
bool generation_cancelled(GenerationCell& cell, uint64_t job);

// Marks the job as a generation of `requested` timetables started now, or
// adds the batch it stores into; a stale job number changes nothing.
void record_generation_run(GenerationCell& cell, uint64_t job, int64_t requested);
void record_generation_batch(GenerationCell& cell, uint64_t job, const std::string& batch_id);

// The running generation's job number and description; nothing when the slot
// is idle or holds a repair.
std::optional<std::pair<uint64_t, GenerationRunInfo>> running_generation(GenerationCell& cell);

// Records the solver the job uses. True when the job is still current and not
// cancelled; the target is stored even when the job is cancelled. A stale job
// number changes nothing and gives false.
bool record_solver_pid(GenerationCell& cell, uint64_t job, SolverTarget target);

// Kills the tree of the target's process; empty does nothing. Silent about a
// process that has already gone.
void kill_generation_target(const KillTarget& target);

// The cancel of the running job, as the cancel command does it: marks the job
// cancelled and takes its solver out of the state, releases the mutex, kills
// that process tree, then stops the resident solver so every pending request
// gets ENGINE_KILLED. Idle: does nothing and returns false. The state stays
// Running; the job's own guard sets it idle.
bool cancel_running_job(GenerationCell& cell, const resident::ResidentEngine& engine);

// Owned by the task that claimed a job for as long as the job lasts; its
// destruction is the only thing that sets the slot idle again. A resident
// solver that is still the job's own process is left running for the next
// job; a recorded process that has left the slot is killed.
class GenerationGuard {
 public:
  GenerationGuard(SharedGeneration cell, resident::ResidentEngine engine, uint64_t job);
  GenerationGuard(GenerationGuard&& other) noexcept;
  GenerationGuard& operator=(GenerationGuard&&) = delete;
  GenerationGuard(const GenerationGuard&) = delete;
  GenerationGuard& operator=(const GenerationGuard&) = delete;
  ~GenerationGuard();

  uint64_t job() const { return job_; }

 private:
  SharedGeneration cell_;  // empty once moved from
  resident::ResidentEngine engine_;
  uint64_t job_ = 0;
};

// The overall deadline of a generation from its normalised time limit (0 or
// [1, 600] seconds) and portfolio size ([1, 20]): 4 hours for a limit of 0,
// else limit * max(portfolio, 3) + 15 seconds, to the nearest nanosecond.
std::chrono::nanoseconds generation_timeout(double time_limit_seconds, int64_t portfolio);

}  // namespace vestrano::generation
