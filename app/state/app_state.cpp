// Creation of the shared state and the two guards.
#include "app/state/app_state.h"

namespace vestrano::state {

// Builds the empty shared state and supplies its two guards. Each guard takes the mutex before
// testing what it protects, so the tested condition holds for as long as the caller keeps the
// returned lock.
AppState AppState::create() {
  return AppState{std::make_shared<ProjectCell>(), std::make_shared<PathCell>(),
                  generation::make_generation_cell(), resident::ResidentEngine()};
}

Expected<std::unique_lock<std::mutex>, AppError> lock_generation_idle(generation::GenerationCell& cell,
                                                                      AppError (*refusal)()) {
  std::unique_lock<std::mutex> lock(cell.mutex);
  if (!cell.state.idle()) return unexpected(refusal());
  return lock;
}

Expected<ProjectLock, AppError> lock_project(ProjectCell& cell) {
  std::unique_lock<std::mutex> lock(cell.mutex);
  if (!cell.connection) return unexpected(no_project());
  // The connection pointer stays usable because the lock travels in the same object.
  return ProjectLock(std::move(lock), *cell.connection);
}

}  // namespace vestrano::state
