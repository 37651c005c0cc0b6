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

// What the user reads first when a check fails, by the step that failed.
inline constexpr std::string_view kNotConfiguredSentence =
    "La búsqueda de actualizaciones no está configurada en esta copia de Vestrano.";
inline constexpr std::string_view kNoConnectionSentence = "No se pudo conectar con el servidor de actualizaciones.";
inline constexpr std::string_view kBadAnswerSentence = "El servidor de actualizaciones no dio una respuesta válida.";
inline constexpr std::string_view kDownloadSentence = "No se pudo descargar la actualización.";
inline constexpr std::string_view kSignatureSentence = "La actualización descargada no tiene una firma válida.";
inline constexpr std::string_view kInstallSentence = "No se pudo instalar la actualización.";

// How a check ended: an answer, an error, or (only when the restarter
// returned, as in tests) the new version installed and the restart asked for.
// An error is the failing part's own text (written as it is to standard
// error) and, unless that text is already ours, a sentence for the user.
struct UpdateFailure {
  std::string text;
  std::string_view sentence = {};
};

// The failure as the user reads it: the sentence, then "Detalle: " and the
// text; the text alone when there is no sentence.
std::string failure_message(const UpdateFailure& failure);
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
