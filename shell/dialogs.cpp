// GTK file choosers and message dialogs, answered through callbacks.
#include "shell/dialogs.h"

#include <memory>

#include "shell/save_name.h"
#include "shell/ui_thread.h"

namespace vestrano::shell {

namespace {

GtkWindow* g_dialog_parent = nullptr;

struct FileDialogState {
  FileDialogDone done;
  bool answered = false;
  bool save = false;
  // The chooser's filters beside the extensions each stands for.
  std::vector<std::pair<GtkFileFilter*, std::vector<std::string>>> filters;
  bool asking = false;  // the question about replacing a file is open
};
// Shared with an open question, which may outlive the chooser.
using SharedFileDialogState = std::shared_ptr<FileDialogState>;

void answer_file(FileDialogState& state, std::vector<std::string> paths) {
  if (state.answered) return;
  state.answered = true;
  state.done(std::move(paths));
}

// The extensions of the filter the user has chosen (the first one when the
// chooser reports none).
std::vector<std::string> chosen_extensions(GtkFileChooser* chooser, const FileDialogState& state) {
  GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
  for (const auto& [filter, extensions] : state.filters) {
    if (filter == current) return extensions;
  }
  return state.filters.empty() ? std::vector<std::string>{} : state.filters.front().second;
}

// The chooser's answer to a save: the name as typed gets the filter's
// extension when it has none, and a file of the resulting name is replaced
// only when the user says so. GTK's own question would cover the typed name
// alone, so this one is asked for every save. Declining leaves the chooser
// open on the completed name.
void answer_save(GtkDialog* dialog, const SharedFileDialogState& state, const std::string& typed) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const std::string path = with_filter_extension(typed, chosen_extensions(chooser, *state));
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    answer_file(*state, {path});
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return;
  }
  gchar* base = g_path_get_basename(path.c_str());
  MessageDialogRequest question;
  question.title = "Reemplazar archivo";
  question.message = std::string("Ya existe un archivo llamado «") + base + "». ¿Quieres reemplazarlo?";
  question.ok_label = "Reemplazar";
  question.cancel_label = "Cancelar";
  question.kind = MessageKind::Warning;
  gtk_file_chooser_set_current_name(chooser, base);
  g_free(base);
  state->asking = true;
  show_message_dialog(GTK_WINDOW(dialog), question, [dialog, state, path](bool replace) {
    state->asking = false;
    // The chooser went while the question was open: it has answered already.
    if (state->answered || !replace) return;
    // The question is still inside its own answer, and the chooser is its
    // parent: the chooser goes once the question has gone. Hidden now, it
    // holds the window no longer (a modal chooser's grab ends when it hides).
    gtk_widget_hide(GTK_WIDGET(dialog));
    answer_file(*state, {path});
    g_idle_add(
        [](gpointer chooser) {
          gtk_widget_destroy(GTK_WIDGET(chooser));
          g_object_unref(chooser);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog));
  });
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
  const SharedFileDialogState state = *static_cast<SharedFileDialogState*>(data);
  if (state->asking) return;
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    if (state->save && paths.size() == 1) return answer_save(dialog, state, paths.front());
  }
  answer_file(*state, std::move(paths));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_file_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<SharedFileDialogState*>(data);
  answer_file(**state, {});
  delete state;
}

struct MessageState {
  MessageDialogDone done;
  bool answered = false;
};

void answer_message(MessageState* state, bool confirmed) {
  if (state->answered) return;
  state->answered = true;
  state->done(confirmed);
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  answer_message(static_cast<MessageState*>(data), response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_message_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<MessageState*>(data);
  answer_message(state, false);
  delete state;
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const FileDialogRequest& request, FileDialogDone done) {
  const GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = request.title ? request.title->c_str() : (request.save ? "Guardar" : "Abrir");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancelar", GTK_RESPONSE_CANCEL,
                                                  request.save ? "_Guardar" : "_Abrir", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // A save asks about replacing a file itself, for the name it completes.
  if (!request.save) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (request.default_path && !request.default_path->empty()) {
    const std::string& path = *request.default_path;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (request.save) {
      gchar* folder = g_path_get_dirname(path.c_str());
      gchar* base = g_path_get_basename(path.c_str());
      if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(folder);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    }
  }
  auto state = std::make_shared<FileDialogState>();
  state->done = std::move(done);
  state->save = request.save;
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    state->filters.emplace_back(filter, f.extensions);
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // Patterns are case-sensitive in GTK: "*.[vV][eE]..." accepts both cases.
      std::string pattern = "*.";
      for (char c : ext) {
        const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
        if (lower != upper) pattern += std::string("[") + lower + upper + "]";
        else pattern += c;
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  auto* holder = new SharedFileDialogState(std::move(state));
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), holder);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_file_destroy), holder);
  gtk_widget_show(dialog);
}

void show_message_dialog(GtkWindow* parent, const MessageDialogRequest& request, MessageDialogDone done) {
  const GtkMessageType type = request.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                              : request.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                                     : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s",
                                             request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), request.modal ? TRUE : FALSE);
  auto* state = new MessageState{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), state);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_message_destroy), state);
  gtk_widget_show(dialog);
}

void ask_from_any_thread(MessageDialogRequest request, MessageDialogDone done) {
  post_to_ui([request = std::move(request), done = std::move(done)]() mutable {
    if (!g_dialog_parent) return;
    show_message_dialog(g_dialog_parent, request, std::move(done));
  });
}

void set_dialog_parent(GtkWindow* window) { g_dialog_parent = window; }

GtkWindow* dialog_parent() { return g_dialog_parent; }

}  // namespace vestrano::shell
