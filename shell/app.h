// The program's start-up, its one window and its shutdown: the shared state,
// the dispatcher, the application context built on its own thread, the window
// "main", the solver warm-up, and, when the window goes, the end of what runs,
// the solver, and the event loop.
#pragma once

#include <functional>

#include "app/updater/settings.h"

namespace vestrano::shell {

class MainWindow;

// What a test harness may add to a run; the program itself passes none.
struct RunHooks {
  // Called on the UI thread each time the page has finished loading.
  std::function<void(MainWindow&)> page_loaded;
  // Changes the update checks' settings before anything runs (a test's own
  // update server, key and certificate authority).
  std::function<void(updater::UpdaterSettings&)> update_settings;
};

// Runs the program until its window has gone. Returns the exit status: 0 after
// a normal end, 101 when the application cannot be built or run (with the
// reason on standard error).
int run_app(const RunHooks& hooks = {});

}  // namespace vestrano::shell
