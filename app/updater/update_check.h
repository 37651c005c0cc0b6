// The update check shared by the start-up task and the command
// check_for_updates: take the flag, ask the server for its manifest, ask the
// user, and on "Instalar y reiniciar" download, verify, install and restart.
// Every function here blocks its caller while it waits for the network or
// the user: run it from a task.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/resident/engine.h"
#include "app/updater/check_result.h"
#include "app/updater/services.h"

namespace vestrano::updater {

// The texts of the question put to the user.
inline constexpr std::string_view kDialogTitle = "Actualización disponible";
inline constexpr std::string_view kDialogConfirm = "Instalar y reiniciar";
inline constexpr std::string_view kDialogCancel = "Más tarde";
// The message with the announced version in place.
std::string dialog_message(std::string_view version);

// The front end's command that runs a check.
inline constexpr std::string_view kCheckCommand = "check_for_updates";

inline constexpr std::string_view kDialogDroppedText = "se cerró el diálogo de actualización sin respuesta";
inline constexpr std::string_view kNoEndpointText = "Updater does not have any endpoints set.";
inline constexpr std::string_view kAutoUpdateFailedPrefix = "automatic update failed: ";

// What one check needs: the shared services and the solver it stops before
// the new version takes the old one's place.
struct UpdateApp {
  std::shared_ptr<const UpdateServices> services;
  resident::ResidentEngine engine;
};

// How a check ended: an answer, an error text, or (only when the restarter
// returned, as in tests) the new version installed and the restart asked for.
struct UpdateFailure {
  std::string text;
};
struct RestartRequested {};
using UpdateOutcome = std::variant<UpdateCheckResult, UpdateFailure, RestartRequested>;

// The shared routine. Busy without any network access when another check
// holds the flag; the flag is free again whenever it returns or throws.
UpdateOutcome run_update_check(const UpdateApp& app, UpdateControl control);

// The start-up check: run_update_check, and an error as one diagnostic line
// "automatic update failed: <text>". Other outcomes leave no trace.
void auto_update_task(const UpdateApp& app, UpdateControl control);

// Starts auto_update_task as a detached task and returns at once.
void spawn_auto_update(UpdateApp app);

}  // namespace vestrano::updater
