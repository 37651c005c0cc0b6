// The native dialogs of the window: choosing a file to open or a name to save
// under (GTK file choosers), and a message with two buttons of our own words.
// None blocks: each answers once through its callback, on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace vestrano::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
  bool save = false;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> title;
  // A folder to start in, or a file: an open starts beside it (selected), a
  // save in its folder with its name offered. Without a usable one the
  // chooser starts in the last folder a chooser answered with, else the
  // user's documents folder, else the home folder.
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  // A save that makes a new file: a name that is taken is refused (the
  // chooser says so and stays open) instead of offered for replacing.
  bool must_be_new = false;
};

// The chosen paths (one, or several with `multiple`); empty when cancelled.
using FileDialogDone = std::function<void(std::vector<std::string> paths)>;

// UI thread only.
void show_file_dialog(GtkWindow* parent, const FileDialogRequest& request, FileDialogDone done);

enum class MessageKind { Info, Warning, Error };

struct MessageDialogRequest {
  std::string title;
  std::string message;
  std::string ok_label = "Aceptar";
  std::string cancel_label = "Cancelar";  // empty: the confirming button alone
  MessageKind kind = MessageKind::Info;
  // A modal dialog holds its window: the window takes no input and cannot be
  // closed until the dialog is answered.
  bool modal = true;
};

// True for the confirming button; false for the other button, Escape, the
// close button, or the dialog going away with its window.
using MessageDialogDone = std::function<void(bool confirmed)>;

// UI thread only. `done` runs exactly once.
void show_message_dialog(GtkWindow* parent, const MessageDialogRequest& request, MessageDialogDone done);

// From any thread: shows the message over the main window on the UI thread.
// Without a main window (the program is closing) `done` is dropped uncalled.
// For the back end's own questions (the update offer).
void ask_from_any_thread(MessageDialogRequest request, MessageDialogDone done);

// The main window the back end's questions appear over (set while it exists).
void set_dialog_parent(GtkWindow* window);
GtkWindow* dialog_parent();

}  // namespace vestrano::shell
