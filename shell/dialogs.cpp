// GTK file choosers and message dialogs, answered through callbacks.
#include "shell/dialogs.h"

#include <memory>

#include "shell/save_name.h"
#include "shell/ui_thread.h"

namespace vestrano::shell {

namespace {

GtkWindow* g_dialog_parent = nullptr;
// The folder of the last path a chooser answered with, where the next one
// starts when it is given no place of its own.
std::string g_last_folder;

bool is_folder(const std::string& path) { return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

std::string folder_of(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string out = folder;
  g_free(folder);
  return out;
}

std::string base_name(const std::string& path) {
  gchar* base = g_path_get_basename(path.c_str());
  std::string out = base;
  g_free(base);
  return out;
}

// Where a chooser starts when the request names no existing folder.
std::string fallback_folder() {
  if (is_folder(g_last_folder)) return g_last_folder;
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && is_folder(documents)) return documents;
  return g_get_home_dir();
}

struct FileDialogState {
  FileDialogDone done;
  bool answered = false;
  bool save = false;
  bool must_be_new = false;
  // The chooser's filters beside the extensions each stands for.
  std::vector<std::pair<GtkFileFilter*, std::vector<std::string>>> filters;
  bool asking = false;  // a question or notice about the chosen name is open
};
// Shared with an open question, which may outlive the chooser.
using SharedFileDialogState = std::shared_ptr<FileDialogState>;

void answer_file(FileDialogState& state, std::vector<std::string> paths) {
  if (state.answered) return;
  state.answered = true;
  if (!paths.empty()) g_last_folder = folder_of(paths.front());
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

// Tells the user why the name cannot be used; the chooser stays open on it.
void refuse_name(GtkDialog* dialog, const SharedFileDialogState& state, const std::string& message) {
  MessageDialogRequest notice;
  notice.title = "Nombre no disponible";
  notice.message = message;
  notice.ok_label = "Aceptar";
  notice.cancel_label.clear();
  notice.kind = MessageKind::Warning;
  state->asking = true;
  show_message_dialog(GTK_WINDOW(dialog), notice, [state](bool) { state->asking = false; });
}

// The chooser's answer to a save: the name as typed gets the filter's
// extension when it has none. A folder of the resulting name is never
// offered for replacing, nor is a file when the save must make a new one:
// the chooser says why and stays open. Otherwise a file of that name is
// replaced only when the user says so. GTK's own question would cover the
// typed name alone, so this one is asked for every save. Declining leaves
// the chooser open on the completed name.
//
// A name typed with a path (whole, or with a folder part) belongs to that
// folder, not to the one the chooser shows: whenever the chooser stays open
// on a name, it shows the name's own folder, so that the next name typed
// bare is saved where the user meant.
void answer_save(GtkDialog* dialog, const SharedFileDialogState& state, const std::string& typed) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const std::string path = with_filter_extension(typed, chosen_extensions(chooser, *state));
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    answer_file(*state, {path});
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return;
  }
  const std::string base = base_name(path);
  gtk_file_chooser_set_current_folder(chooser, folder_of(path).c_str());
  gtk_file_chooser_set_current_name(chooser, base.c_str());
  if (is_folder(path)) {
    return refuse_name(dialog, state, "«" + base + "» es una carpeta. Escribe otro nombre para el archivo.");
  }
  if (state->must_be_new) {
    return refuse_name(dialog, state,
                       "Ya existe un archivo llamado «" + base + "». Escribe otro nombre para el proyecto nuevo.");
  }
  MessageDialogRequest question;
  question.title = "Reemplazar archivo";
  question.message = "Ya existe un archivo llamado «" + base + "». ¿Quieres reemplazarlo?";
  question.ok_label = "Reemplazar";
  question.cancel_label = "Cancelar";
  question.kind = MessageKind::Warning;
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
  // Always a folder to start in: without one, an open chooser shows GTK's
  // list of recent files, which holds no project.
  const std::string given = request.default_path.value_or("");
  const bool given_folder = is_folder(given);
  std::string start = fallback_folder();
  if (given_folder) start = given;
  else if (!given.empty() && is_folder(folder_of(given))) start = folder_of(given);
  gtk_file_chooser_set_current_folder(chooser, start.c_str());
  if (!given.empty() && !given_folder) {
    if (request.save) gtk_file_chooser_set_current_name(chooser, base_name(given).c_str());
    else if (g_file_test(given.c_str(), G_FILE_TEST_EXISTS)) gtk_file_chooser_set_filename(chooser, given.c_str());
  }
  auto state = std::make_shared<FileDialogState>();
  state->done = std::move(done);
  state->save = request.save;
  state->must_be_new = request.must_be_new;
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
  if (!request.cancel_label.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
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
