// Update settings from the test host's command line, the scripted dialog and
// the reported restart.
#include "testhost/update_wiring.h"

#include <cstring>

namespace vestrano::testhost {

// Carries update options from the command line into the services of the update check. Each option
// name is paired with a pointer to the member it fills; a match stores the next argument and
// leaves i on that value, not after it. make_update_services lays the options over the built-in
// settings and adds the dialog and the restarter.
bool read_update_option(int argc, char** argv, int& i, UpdateOptions& options) {
  struct Option {
    const char* name;
    std::string UpdateOptions::*field;
  } known[] = {{"--update-endpoint", &UpdateOptions::endpoint},
               {"--update-pubkey", &UpdateOptions::public_key},
               {"--update-ca", &UpdateOptions::ca_file},
               {"--update-install-folder", &UpdateOptions::install_folder}};
  for (const auto& o : known) {
    // A known option in last place has no value: it returns false with i unchanged, just like an
    // unknown option.
    if (std::strcmp(argv[i], o.name) == 0 && i + 1 < argc) {
      options.*o.field = argv[++i];
      return true;
    }
  }
  return false;
}

void ScriptedUpdateDialog::show(const updater::MessageDialogRequest&, std::function<void(bool)> on_answer) {
  // Null until attach() is called, and then the answer is false.
  DialogScript* script = script_.load();
  bool confirmed = false;
  if (script) {
    auto answer = script->take("message");
    confirmed = answer && answer.value() == "true";
  }
  // Answers on the calling thread, before show() returns.
  on_answer(confirmed);
}

void ReportingRestarter::restart(const std::filesystem::path& new_executable) {
  updater::stderr_line("vestrano-testhost: reinicio pedido: " + new_executable.string());
}

std::shared_ptr<updater::UpdateServices> make_update_services(const UpdateOptions& options,
                                                              std::shared_ptr<ScriptedUpdateDialog> dialog) {
  auto services = std::make_shared<updater::UpdateServices>();
  // An empty endpoint or key keeps the built-in one; the two paths below are assigned even when
  // empty.
  if (!options.endpoint.empty()) services->settings.endpoint = options.endpoint;
  if (!options.public_key.empty()) services->settings.public_key = options.public_key;
  services->settings.ca_file = options.ca_file;
  services->settings.install_folder = options.install_folder;
  services->dialogs = std::move(dialog);
  services->restarter = std::make_shared<ReportingRestarter>();
  return services;
}

}  // namespace vestrano::testhost
