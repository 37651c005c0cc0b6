// AppState: the back end's one shared state (open project, its path, the
// solver-job slot, the resident solver) and the guards every command tests
// before it works. Lock order: generation, then project, then project path.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/events/event_sink.h"
#include "app/generation/generation_state.h"
#include "app/resident/engine.h"
#include "app/state/app_error.h"
#include "core/db/sqlite.h"

namespace vestrano::updater {
struct UpdateServices;
}

namespace vestrano::state {

// The open project: nothing but its connection.
struct ProjectCell {
  std::mutex mutex;
  std::optional<db::Connection> connection;
};
using SharedProject = std::shared_ptr<ProjectCell>;

// The path text exactly as the command that opened the project received it.
struct PathCell {
  std::mutex mutex;
  std::optional<std::string> path;
};
using SharedPath = std::shared_ptr<PathCell>;

// Copies share every cell, so a task or job can keep what it needs alive
// without holding on to the state as a whole.
struct AppState {
  SharedProject project;
  SharedPath project_path;
  generation::SharedGeneration generation;
  resident::ResidentEngine engine;

  // Idle: no project, no path, no job (counter 0), no solver process.
  static AppState create();
};

// What commands need of the program around them: where its resources are
// (the solver), and where its events go.
struct AppHandle {
  std::shared_ptr<const resident::EngineHost> host;
  std::shared_ptr<events::EventSink> events;
  // The update check's services and flag; none where nothing can be updated.
  std::shared_ptr<const updater::UpdateServices> updates = nullptr;
};

// The generation guard: the generation lock held while no job runs. A running
// job gives `refusal` and leaves the lock free.
Expected<std::unique_lock<std::mutex>, AppError> lock_generation_idle(generation::GenerationCell& cell,
                                                                      AppError (*refusal)());

// The project guard's hold: the project lock and the open connection.
class ProjectLock {
 public:
  ProjectLock(std::unique_lock<std::mutex> lock, db::Connection& conn) : lock_(std::move(lock)), conn_(&conn) {}
  db::Connection& conn() const { return *conn_; }

 private:
  std::unique_lock<std::mutex> lock_;
  db::Connection* conn_;
};

// The project guard: the project lock and the connection, or "no_project"
// with the lock released.
Expected<ProjectLock, AppError> lock_project(ProjectCell& cell);

// Turns a core result into a command result.
template <class T>
Expected<T, AppError> mapped(Result<T> r) {
  if (!r) return unexpected(app_error_from_core(r.error()));
  return std::move(r).value();
}
inline Expected<void, AppError> mapped(Result<void> r) {
  if (!r) return unexpected(app_error_from_core(r.error()));
  return {};
}

}  // namespace vestrano::state
