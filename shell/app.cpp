// run_app: start-up in order, the setup of the window, and shutdown.
#include "shell/app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/commands/dispatcher.h"
#include "app/resident/warmup.h"
#include "app/state/app_state.h"
#include "app/state/shutdown.h"
#include "app/updater/restart.h"
#include "app/updater/update_check.h"
#include "shell/app_context.h"
#include "shell/main_window.h"
#include "shell/update_wiring.h"

namespace vestrano::shell {

namespace {

int fatal(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return 101;
}

// How long shutdown waits for calls still answering once the solver is gone.
constexpr std::chrono::seconds kInFlightGrace{10};
constexpr std::chrono::seconds kRestartGrace{2};

}  // namespace

int run_app(const RunHooks& hooks) {
  // A solver that hangs up must not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  // The shared state, then the dispatcher with the program's resources and
  // the window's event channel.
  state::AppState app_state = state::AppState::create();
  auto events = std::make_shared<WindowEvents>();
  auto restart = std::make_shared<RestartRequest>();
  auto update_services = make_update_services(restart);
  if (hooks.update_settings) hooks.update_settings(update_services->settings);
  state::AppHandle handle{std::make_shared<resident::InstalledHost>(), events, update_services};
  const commands::Dispatcher dispatcher(app_state, handle);
  InFlightCalls in_flight;

  // The application context, once, on a thread with a large stack.
  auto context = build_app_context_on_thread(embedded::builtin_assets());
  if (!context) return fatal(context.error());

  // The toolkit reads no command line of ours; it finds the display itself.
  if (!gtk_init_check(nullptr, nullptr)) {
    return fatal("error ejecutando Vestrano: no se pudo abrir la pantalla gráfica");
  }

  // Setup: the window first; without it nothing else starts.
  std::string error;
  std::unique_ptr<MainWindow> window = MainWindow::create(context.value(), dispatcher, in_flight, error);
  if (!window) return fatal("error ejecutando Vestrano: " + error);
  events->attach(window.get());
  MainWindow* raw_window = window.get();
  window->on_loaded([&hooks, raw_window] {
    if (hooks.page_loaded) hooks.page_loaded(*raw_window);
  });
  window->on_destroyed([&] {
    // The window has gone: nothing more reaches the page. End what runs and
    // stop the solver for good first, so no call waits on it; then wait for
    // the calls in flight (their answers have nowhere to go, but their work,
    // a write to the project, ends); then end the loop.
    events->attach(nullptr);
    // A restart replaces this process with the new version: it waits less
    // for the other calls.
    const auto grace = restart->pending() ? kRestartGrace : kInFlightGrace;
    state::shut_down_back_end(app_state, [&] {
      if (!in_flight.wait_idle(grace)) {
        std::fprintf(stderr, "[shutdown] %d órdenes sin terminar al cerrar\n", in_flight.count());
      }
    });
    gtk_main_quit();
  });
  resident::spawn_engine_warmup(app_state.engine, handle.host);
  updater::spawn_auto_update(updater::UpdateApp{handle.updates, app_state.engine});

  gtk_main();

  // An update installed: the new version takes this process over.
  if (auto program = restart->get()) updater::exec_new_version(*program);

  std::fflush(stdout);
  std::fflush(stderr);
  // Detached tasks may still hold threads; the process ends here without
  // running destructors under them.
  _exit(0);
}

}  // namespace vestrano::shell
