// check_for_updates: runs the shared update check as its own task and
// answers with the check's JSON, or rejects with a plain text (this command's
// errors carry no code): a Spanish sentence for the step that failed, then
// the failing part's own words. It reads no argument and takes no guard.
#include <exception>
#include <variant>

#include "app/commands/families.h"
#include "app/updater/update_check.h"

namespace vestrano::commands {

namespace {

Reply check_for_updates(Call& call) {
  try {
    updater::UpdateApp app{call.app.updates, call.state.engine};
    updater::UpdateControl control = call.app.updates ? call.app.updates->control : updater::UpdateControl();
    updater::UpdateOutcome outcome = updater::run_update_check(app, control);
    if (const auto* result = std::get_if<updater::UpdateCheckResult>(&outcome))
      return Reply::value(updater::to_json(*result));
    if (const auto* failure = std::get_if<updater::UpdateFailure>(&outcome)) return Reply::text_error(updater::failure_message(*failure));
    // The new version is installed and the program is being replaced.
    return Reply::unsettled();
  } catch (const std::exception& e) {
    return Reply::text_error(e.what());
  }
}

}  // namespace

void add_update_commands(std::vector<CommandEntry>& table) {
  table.push_back({updater::kCheckCommand, Runs::Async, check_for_updates});
}

}  // namespace vestrano::commands
