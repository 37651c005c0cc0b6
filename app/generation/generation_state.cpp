// The job slot: claim, check, record, cancel and release, each a short
// section under the generation mutex. Kills happen after the mutex is
// released, so it is never held together with the solver slot's mutex.
#include "app/generation/generation_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vestrano::generation {

std::optional<uint64_t> claim_job(GenerationCell& cell) {
  std::lock_guard<std::mutex> lock(cell.mutex);
  if (cell.state.current) return std::nullopt;
  cell.state.job_counter += 1;
  cell.state.current = RunningJob{cell.state.job_counter, std::nullopt, false, std::nullopt};
  return cell.state.job_counter;
}

bool generation_cancelled(GenerationCell& cell, uint64_t job) {
  std::lock_guard<std::mutex> lock(cell.mutex);
  const auto& current = cell.state.current;
  if (!current || current->job != job) return true;
  return current->cancel_requested;
}

void record_generation_run(GenerationCell& cell, uint64_t job, int64_t requested) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::lock_guard<std::mutex> lock(cell.mutex);
  auto& current = cell.state.current;
  if (!current || current->job != job) return;
  current->generation = GenerationRunInfo{requested, static_cast<int64_t>(now.count()), std::nullopt};
}

void record_generation_batch(GenerationCell& cell, uint64_t job, const std::string& batch_id) {
  std::lock_guard<std::mutex> lock(cell.mutex);
  auto& current = cell.state.current;
  if (!current || current->job != job || !current->generation) return;
  current->generation->batch_id = batch_id;
}

std::optional<std::pair<uint64_t, GenerationRunInfo>> running_generation(GenerationCell& cell) {
  std::lock_guard<std::mutex> lock(cell.mutex);
  const auto& current = cell.state.current;
  if (!current || !current->generation) return std::nullopt;
  return std::make_pair(current->job, *current->generation);
}

bool record_solver_pid(GenerationCell& cell, uint64_t job, SolverTarget target) {
  std::lock_guard<std::mutex> lock(cell.mutex);
  auto& current = cell.state.current;
  if (!current || current->job != job) return false;
  current->solver = std::move(target);
  return !current->cancel_requested;
}

void kill_generation_target(const KillTarget& target) {
  // Only through our own handle: a bare process id may already name a
  // stranger once the child has been reaped.
  if (!target || !target->process) return;
  resident::kill_process_tree(*target->process);
}

bool cancel_running_job(GenerationCell& cell, const resident::ResidentEngine& engine) {
  KillTarget taken;
  {
    std::lock_guard<std::mutex> lock(cell.mutex);
    auto& current = cell.state.current;
    if (!current) return false;
    current->cancel_requested = true;
    taken = std::exchange(current->solver, std::nullopt);
  }
  kill_generation_target(taken);
  resident::stop_engine(engine);
  return true;
}

GenerationGuard::GenerationGuard(SharedGeneration cell, resident::ResidentEngine engine, uint64_t job)
    : cell_(std::move(cell)), engine_(std::move(engine)), job_(job) {}

GenerationGuard::GenerationGuard(GenerationGuard&& other) noexcept
    : cell_(std::move(other.cell_)), engine_(other.engine_), job_(other.job_) {
  other.cell_.reset();
}

GenerationGuard::~GenerationGuard() {
  if (!cell_) return;
  KillTarget taken;
  bool released = false;
  {
    std::lock_guard<std::mutex> lock(cell_->mutex);
    auto& current = cell_->state.current;
    if (current && current->job == job_) {
      taken = std::move(current->solver);
      current.reset();
      released = true;
    }
  }
  if (!released) return;
  // A job whose recorded solver is still the resident one leaves it running
  // for the next job; anything else it recorded is no longer ours to keep.
  std::shared_ptr<platform::ChildProcess> resident_process = engine_.running_process();
  if (taken && resident_process && resident_process == taken->process) return;
  kill_generation_target(taken);
}

std::chrono::nanoseconds generation_timeout(double time_limit_seconds, int64_t portfolio) {
  if (!(time_limit_seconds > 0.0)) return std::chrono::seconds(14400);
  const double q = portfolio >= 2 ? static_cast<double>(portfolio) : 1.0;
  const double seconds = time_limit_seconds * std::max(q, 3.0) + 15.0;
  const double whole = std::floor(seconds);
  const auto nanos = static_cast<int64_t>(std::llround((seconds - whole) * 1e9));
  return std::chrono::seconds(static_cast<int64_t>(whole)) + std::chrono::nanoseconds(nanos);
}

}  // namespace vestrano::generation
