// What an update check needs of the program around it, supplied by the
// desktop shell, the test host or a test: the question to the user (a native
// message dialog), the restart into the new version, where diagnostic lines
// go, the settings, and the single-flight flag they all share.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/updater/control.h"
#include "app/updater/settings.h"

namespace vestrano::updater {

struct MessageDialogRequest {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::string cancel_label;
};

// A message dialog with two buttons. `show` must not block: it returns at
// once and calls `on_answer` exactly once later, from any thread, with true
// for the confirming button and false for anything else (the other button,
// the dialog closed). When the dialog cannot be shown (the event loop has
// ended) it drops `on_answer` without calling it.
class MessageDialogService {
 public:
  virtual ~MessageDialogService() = default;
  virtual void show(const MessageDialogRequest& request, std::function<void(bool)> on_answer) = 0;
};

// Ends this program and starts `new_executable` in its place. The desktop
// shell's restarter does not return: it tears the program down in order
// (window, event loop, solver) and then calls exec_new_version (restart.h).
// A restarter in tests records the call and returns.
class Restarter {
 public:
  virtual ~Restarter() = default;
  virtual void restart(const std::filesystem::path& new_executable) = 0;
};

// Writes one line to standard error.
void stderr_line(std::string_view line);

// Everything update checks share, built once at start-up.
struct UpdateServices {
  UpdateControl control;
  UpdaterSettings settings = built_in_settings();
  std::shared_ptr<MessageDialogService> dialogs;
  std::shared_ptr<Restarter> restarter;
  std::function<void(std::string_view)> diagnostic = stderr_line;
};

}  // namespace vestrano::updater
