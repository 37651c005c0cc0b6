// The update check in the test host: its settings come from the command line
// (the program itself reads none), the message dialog takes the next scripted
// "message" answer (true: "Instalar y reiniciar"; anything else, or nothing
// queued: the dialog closed), and a restart is only reported on standard error.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/updater/services.h"
#include "testhost/dialog_script.h"

namespace vestrano::testhost {

struct UpdateOptions {
  std::string endpoint;
  std::string public_key;
  std::string ca_file;
  std::string install_folder;
};

// Reads one "--update-endpoint URL", "--update-pubkey BASE64",
// "--update-ca FILE" or "--update-install-folder DIR" at argv[i]; true (and i
// past the value) when it was one of them.
bool read_update_option(int argc, char** argv, int& i, UpdateOptions& options);

class ScriptedUpdateDialog : public updater::MessageDialogService {
 public:
  // The script is the bridge's; it lives as long as the host serves.
  void attach(DialogScript* script) { script_.store(script); }
  void show(const updater::MessageDialogRequest& request, std::function<void(bool)> on_answer) override;

 private:
  std::atomic<DialogScript*> script_{nullptr};
};

class ReportingRestarter : public updater::Restarter {
 public:
  void restart(const std::filesystem::path& new_executable) override;
};

// The services of the update check: the built-in settings with what the
// options replace, the scripted dialog and the reporting restarter.
std::shared_ptr<updater::UpdateServices> make_update_services(const UpdateOptions& options,
                                                              std::shared_ptr<ScriptedUpdateDialog> dialog);

}  // namespace vestrano::testhost
