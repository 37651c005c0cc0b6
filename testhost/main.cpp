// vestrano-testhost: starts the back end as the program does (idle state,
// the solver warmed up from the resource folder) and serves it on loopback
// HTTP. Prints one ready line with its port and token, then serves until
// SIGINT/SIGTERM, or until standard input closes with --exit-on-stdin-eof.
//
//   vestrano-testhost [--port N] [--exit-on-stdin-eof] [--update-endpoint URL]
//                     [--update-pubkey BASE64] [--update-ca FILE] [--update-install-folder DIR]
//
// With --update-endpoint it also runs the start-up update check.
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "app/commands/dispatcher.h"
#include "app/resident/engine.h"
#include "app/resident/warmup.h"
#include "app/state/app_state.h"
#include "app/state/shutdown.h"
#include "app/updater/update_check.h"
#include "testhost/bridge.h"
#include "testhost/event_hub.h"
#include "testhost/update_wiring.h"

namespace {

int usage() {
  std::fputs("uso: vestrano-testhost [--port N] [--exit-on-stdin-eof] [--update-endpoint URL] "
             "[--update-pubkey BASE64] [--update-ca FILE] [--update-install-folder DIR]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrano;

  unsigned long port = 0;
  bool exit_on_eof = false;
  testhost::UpdateOptions update_options;
  for (int i = 1; i < argc; ++i) {
    if (testhost::read_update_option(argc, argv, i, update_options)) continue;
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || port > 65535) return usage();
    } else if (std::strcmp(argv[i], "--exit-on-stdin-eof") == 0) {
      exit_on_eof = true;
    } else {
      return usage();
    }
  }

  // Signals are taken by one waiting thread only; every thread made from
  // here on inherits the mask. A peer that hangs up must not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  state::AppState app_state = state::AppState::create();
  auto hub = std::make_shared<testhost::EventHub>();
  state::AppHandle handle{std::make_shared<resident::InstalledHost>(), hub};
  auto update_dialog = std::make_shared<testhost::ScriptedUpdateDialog>();
  handle.updates = testhost::make_update_services(update_options, update_dialog);
  commands::Dispatcher dispatcher(app_state, handle);
  testhost::Bridge bridge(dispatcher, *hub, testhost::make_token());
  update_dialog->attach(&bridge.dialogs());
  testhost::Bridge* bridge_ptr = &bridge;

  auto bound = bridge.bind(static_cast<uint16_t>(port));
  if (!bound) {
    std::fprintf(stderr, "vestrano-testhost: %s\n", bound.error().c_str());
    return 1;
  }

  // Like the program at start: warm the solver up in the background.
  resident::spawn_engine_warmup(app_state.engine, handle.host);
  // And check for updates, when the test named a server.
  if (!update_options.endpoint.empty()) updater::spawn_auto_update(updater::UpdateApp{handle.updates, app_state.engine});

  // Stopping, from a signal or the end of standard input, in the program's
  // order: cancel what runs and stop the solver, then close the port and
  // wait for the calls in flight (serve() returns once they have ended).
  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool served = false, shut_down = false;
  std::atomic<bool> stopping{false};
  auto shut_down_once = [&] {
    if (stopping.exchange(true)) return;
    state::shut_down_back_end(app_state, [&] {
      bridge_ptr->stop();
      std::unique_lock<std::mutex> lock(stop_mutex);
      stop_cv.wait(lock, [&] { return served; });
    });
    {
      std::lock_guard<std::mutex> lock(stop_mutex);
      shut_down = true;
    }
    stop_cv.notify_all();
  };

  std::thread signals([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    shut_down_once();
  });
  signals.detach();
  if (exit_on_eof) {
    std::thread stdin_watch([&] {
      char buffer[256];
      while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      shut_down_once();
    });
    stdin_watch.detach();
  }

  std::printf("vestrano-testhost ready port=%u token=%s\n", static_cast<unsigned>(bound.value()),
              bridge.token().c_str());
  std::fflush(stdout);
  bridge.serve();
  {
    std::lock_guard<std::mutex> lock(stop_mutex);
    served = true;
  }
  stop_cv.notify_all();
  shut_down_once();  // when serving ended by itself
  {
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_cv.wait(lock, [&] { return shut_down; });
  }

  std::fflush(stdout);
  std::fflush(stderr);
  // Detached tasks may still hold work; the process ends here without
  // waiting for them, as the program's does when its event loop ends.
  _exit(0);
}
