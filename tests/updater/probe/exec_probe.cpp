// A tiny program for the updater's real-exec test: it runs one update check
// that the user accepts, with a restarter that really replaces this process
// with the installed program. It returns only when the check failed.
//
//   updater_exec_probe ENDPOINT PUBKEY CA_FILE INSTALL_FOLDER
#include <cstdio>
#include <memory>
#include <variant>

#include "app/updater/restart.h"
#include "app/updater/update_check.h"

namespace {

class AcceptingDialog : public vestrano::updater::MessageDialogService {
 public:
  void show(const vestrano::updater::MessageDialogRequest&, std::function<void(bool)> on_answer) override {
    on_answer(true);
  }
};

class ExecRestarter : public vestrano::updater::Restarter {
 public:
  void restart(const std::filesystem::path& program) override { vestrano::updater::exec_new_version(program); }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrano::updater;
  if (argc != 5) {
    std::fputs("uso: updater_exec_probe ENDPOINT PUBKEY CA_FILE INSTALL_FOLDER\n", stderr);
    return 2;
  }
  auto services = std::make_shared<UpdateServices>();
  services->settings.endpoint = argv[1];
  services->settings.public_key = argv[2];
  services->settings.ca_file = argv[3];
  services->settings.install_folder = argv[4];
  services->dialogs = std::make_shared<AcceptingDialog>();
  services->restarter = std::make_shared<ExecRestarter>();
  UpdateOutcome outcome = run_update_check(UpdateApp{services, vestrano::resident::ResidentEngine()}, services->control);
  if (const auto* failure = std::get_if<UpdateFailure>(&outcome)) std::fprintf(stderr, "%s\n", failure->text.c_str());
  return 3;
}
