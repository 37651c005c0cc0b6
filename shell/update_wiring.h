// The update check in the desktop program: its question is a native message
// dialog over the window, and its restart closes the window (which ends what
// runs and stops the solver) before the new version takes this process over.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "app/updater/services.h"

namespace vestrano::shell {

class WindowUpdateDialog final : public updater::MessageDialogService {
 public:
  void show(const updater::MessageDialogRequest& request, std::function<void(bool)> on_answer) override;
};

// What the restarter asks of the rest of the program: the executable to run
// once the event loop has ended.
class RestartRequest {
 public:
  void set(std::filesystem::path program);
  std::optional<std::filesystem::path> get();
  bool pending();

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> program_;
};

class WindowRestarter final : public updater::Restarter {
 public:
  explicit WindowRestarter(std::shared_ptr<RestartRequest> request) : request_(std::move(request)) {}
  // Records the new program, closes the window on the UI thread, and never
  // returns: the main thread executes the new program once shutdown is done.
  [[noreturn]] void restart(const std::filesystem::path& new_executable) override;

 private:
  std::shared_ptr<RestartRequest> request_;
};

// The services of the program's update checks: built-in settings, the window's
// dialog, the window's restarter.
std::shared_ptr<updater::UpdateServices> make_update_services(std::shared_ptr<RestartRequest> restart);

}  // namespace vestrano::shell
