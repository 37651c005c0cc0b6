// The window's dialog and restarter for the update check.
#include "shell/update_wiring.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include "shell/dialogs.h"
#include "shell/ui_thread.h"

namespace vestrano::shell {

void WindowUpdateDialog::show(const updater::MessageDialogRequest& request, std::function<void(bool)> on_answer) {
  MessageDialogRequest dialog;
  dialog.title = request.title;
  dialog.message = request.message;
  dialog.ok_label = request.confirm_label;
  dialog.cancel_label = request.cancel_label;
  // The question stays over the window but does not hold it: the user may
  // close the window meanwhile (the question goes with it, as "Más tarde").
  dialog.modal = false;
  ask_from_any_thread(std::move(dialog), std::move(on_answer));
}

void RestartRequest::set(std::filesystem::path program) {
  std::lock_guard lock(mutex_);
  program_ = std::move(program);
}

std::optional<std::filesystem::path> RestartRequest::get() {
  std::lock_guard lock(mutex_);
  return program_;
}

bool RestartRequest::pending() {
  std::lock_guard lock(mutex_);
  return program_.has_value();
}

void WindowRestarter::restart(const std::filesystem::path& new_executable) {
  request_->set(new_executable);
  // Closing the window runs the program's shutdown in its one order; the
  // main thread then executes the new program.
  post_to_ui([] {
    if (GtkWindow* window = dialog_parent()) gtk_widget_destroy(GTK_WIDGET(window));
  });
  for (;;) pause();
}

std::shared_ptr<updater::UpdateServices> make_update_services(std::shared_ptr<RestartRequest> restart) {
  auto services = std::make_shared<updater::UpdateServices>();
  services->dialogs = std::make_shared<WindowUpdateDialog>();
  services->restarter = std::make_shared<WindowRestarter>(std::move(restart));
  return services;
}

}  // namespace vestrano::shell
