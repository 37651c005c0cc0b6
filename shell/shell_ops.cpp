// The shell's own operations that the page may call (after the access check):
// events, native dialogs, zoom, and queries about the application, the window,
// the web view and the monitors. A granted operation not carried out here
// answers "Command X not found".
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/json/text.h"
#include "embedded/version.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"

namespace vestrano::shell {

namespace {

using ReplyFn = MainWindow::ReplyFn;

// Gives the text as a complete JSON string literal. Its result can go straight into ok(), which
// takes JSON and not plain text.
std::string text_json(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

std::string size_json(int64_t width, int64_t height) {
  std::string out = "{\"width\":";
  json::write_int(out, width);
  out += ",\"height\":";
  json::write_int(out, height);
  return out + "}";
}

std::string position_json(int64_t x, int64_t y) {
  std::string out = "{\"x\":";
  json::write_int(out, x);
  out += ",\"y\":";
  json::write_int(out, y);
  return out + "}";
}

std::string bool_json(bool b) { return b ? "true" : "false"; }

// {"name", "scaleFactor", "size", "position"}: physical pixels, as the page
// sizes its zoom offer by them.
std::string monitor_json(GdkMonitor* monitor) {
  // A missing monitor becomes the JSON value null, so callers may pass on a null pointer from GDK
  // without a check of their own.
  if (!monitor) return "null";
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // GDK gives the geometry in application pixels and the scale as a whole number. The product of
  // the two is the size in physical pixels.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  std::string out = "{\"name\":";
  // GDK may know no model name. The page then gets null, not an empty string.
  if (model) json::write_string(out, model);
  else out += "null";
  out += ",\"scaleFactor\":";
  json::write_double(out, static_cast<double>(scale));
  // Each side is widened to 64 bits before the multiplication, so the product cannot overflow int.
  // A 1920x1080 geometry at scale 2 is reported as 3840x2160.
  out += ",\"size\":" + size_json(int64_t{geometry.width} * scale, int64_t{geometry.height} * scale);
  out += ",\"position\":" + position_json(int64_t{geometry.x} * scale, int64_t{geometry.y} * scale);
  return out + "}";
}

// Before the window is realized it has no GdkWindow to locate, so the primary monitor stands in.
// That can be null too, which monitor_json turns into null.
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window) return gdk_display_get_monitor_at_window(display, gdk_window);
  return gdk_display_get_primary_monitor(display);
}

// Reads the optional text `key`; false when present but not a text.
bool optional_text(const json::Value& args, std::string_view key, std::optional<std::string>& out) {
  const json::Value* v = args.find(key);
  // An absent key and an explicit null both count as "not given": the result is true and `out`
  // keeps what it held.
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->as_string();
  return true;
}

// Works like optional_text: when the key is absent or null, `out` is left alone, so the default
// already in the request stands. Only a value of another type gives false.
bool optional_bool(const json::Value& args, std::string_view key, bool& out) {
  const json::Value* v = args.find(key);
  if (!v || v->is_null()) return true;
  if (!v->is_bool()) return false;
  out = v->as_bool();
  return true;
}

// Turns the page's [{name, extensions}] into filters. One malformed entry rejects the whole list;
// `out` may then already hold the entries before it, so a caller must drop it on false, as
// file_dialog does by returning.
bool read_filters(const json::Value& args, std::vector<FileFilter>& out) {
  const json::Value* v = args.find("filters");
  if (!v || v->is_null()) return true;
  if (!v->is_array()) return false;
  for (const json::Value& f : v->as_array()) {
    // For an entry that is not an object both pointers stay null, so the single test below also
    // covers that case.
    const json::Value* name = f.is_object() ? f.find("name") : nullptr;
    const json::Value* extensions = f.is_object() ? f.find("extensions") : nullptr;
    if (!name || !name->is_string() || !extensions || !extensions->is_array()) return false;
    FileFilter filter{std::string(name->as_string()), {}};
    for (const json::Value& e : extensions->as_array()) {
      if (!e.is_string()) return false;
      filter.extensions.emplace_back(e.as_string());
    }
    out.push_back(std::move(filter));
  }
  return true;
}

}  // namespace

// One call from the page while it is carried out. It holds references to the window and the
// envelope and lives only as long as run(), so whatever outlasts run(), such as a dialog's
// callback, must take its own copy of `reply` and must not capture `this`.
struct ShellOperations {
  MainWindow& w;
  const Envelope& call;
  ReplyFn reply;

  // `value_json` must already be JSON: "null", a number, or text that went through text_json.
  void ok(std::string value_json) { reply(ok_reply(value_json)); }
  // Answers the call with an error naming the argument and the operation. It ends the call, so
  // operations return straight after it and do not reply a second time.
  void bad_args(std::string_view key, std::string_view why) {
    reply(text_error_reply(commands::invalid_args_text(key, full_name(*call.group, call.name), why)));
  }
  void not_found() { reply(text_error_reply(commands::command_not_found_text(full_name(*call.group, call.name)))); }

  GtkWindow* window() { return w.window(); }
  // The window's whole-number scale factor. GTK measures in application pixels, and the size and
  // position answers multiply by this to give physical ones.
  int scale() { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window())); }

  void run() {
    using Op = void (ShellOperations::*)();
    // Built on the first call and shared by all later ones. The key is the group and the name
    // joined by a dot; a new operation needs an entry here to be reachable.
    static const std::unordered_map<std::string, Op> ops = {
        {"app.version", &ShellOperations::app_version},
        {"app.name", &ShellOperations::app_name},
        {"app.identifier", &ShellOperations::app_identifier},
        {"app.shell_version", &ShellOperations::app_shell_version},
        {"event.listen", &ShellOperations::event_listen},
        {"event.unlisten", &ShellOperations::event_unlisten},
        {"event.emit", &ShellOperations::event_emit},
        {"event.emit_to", &ShellOperations::event_emit_to},
        {"dialog.open", &ShellOperations::dialog_open},
        {"dialog.save", &ShellOperations::dialog_save},
        {"dialog.message", &ShellOperations::dialog_message},
        {"webview.set_webview_zoom", &ShellOperations::set_zoom},
        {"webview.webview_size", &ShellOperations::webview_size},
        {"webview.webview_position", &ShellOperations::webview_position},
        {"window.current_monitor", &ShellOperations::current_monitor},
        {"window.primary_monitor", &ShellOperations::primary_monitor},
        {"window.available_monitors", &ShellOperations::available_monitors},
        {"window.title", &ShellOperations::title},
        {"window.inner_size", &ShellOperations::inner_size},
        {"window.outer_size", &ShellOperations::outer_size},
        {"window.inner_position", &ShellOperations::inner_position},
        {"window.outer_position", &ShellOperations::outer_position},
        {"window.scale_factor", &ShellOperations::scale_factor},
        {"window.is_focused", &ShellOperations::is_focused},
        {"window.is_maximized", &ShellOperations::is_maximized},
        {"window.is_minimized", &ShellOperations::is_minimized},
        {"window.is_fullscreen", &ShellOperations::is_fullscreen},
        {"window.is_visible", &ShellOperations::is_visible},
        {"window.is_resizable", &ShellOperations::is_resizable},
        {"window.is_decorated", &ShellOperations::is_decorated},
    };
    auto it = ops.find(full_name(*call.group, call.name));
    // The operations use the window's widgets without checking them, so this one test guards them
    // all. After the window is destroyed even app.version, which needs no widget, is answered as
    // not found.
    if (it == ops.end() || w.destroyed()) return not_found();
    (this->*(it->second))();
  }

  // app
  void app_version() { ok(text_json(w.context().configuration.version)); }
  void app_name() { ok(text_json(w.context().configuration.product_name)); }
  void app_identifier() { ok(text_json(w.context().configuration.identifier)); }
  void app_shell_version() {
    // These functions report the WebKit library loaded at run time, which can differ from the
    // headers the program was built with.
    ok(text_json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                 "." + std::to_string(webkit_get_micro_version())));
  }

  // event
  bool event_name(std::string& out) {
    const json::Value* e = call.args.find("event");
    // An empty name is refused like a missing one. On false the error has already been sent, so
    // the caller just returns.
    if (!e || !e->is_string() || e->as_string().empty()) {
      bad_args("event", "se esperaba el nombre del evento");
      return false;
    }
    out = e->as_string();
    return true;
  }
  std::string payload() {
    const json::Value* p = call.args.find("payload");
    // The payload travels on as JSON text, whatever its type. Without one, listeners get null.
    return p ? json::to_text(*p) : "null";
  }
  void event_listen() {
    std::string name;
    if (!event_name(name)) return;
    std::string out;
    // The answer is the listener's id. The page has to keep it, since event.unlisten asks for both
    // the name and this id.
    json::write_int(out, w.listen(name));
    ok(out);
  }
  void event_unlisten() {
    std::string name;
    if (!event_name(name)) return;
    const json::Value* id = call.args.find("id");
    if (!id || !id->is_int()) return bad_args("id", "se esperaba el número de la escucha");
    // The result is not looked at: an id that is not registered gets the same null answer as one
    // that was removed.
    w.unlisten(name, id->as_int());
    ok("null");
  }
  void event_emit() {
    std::string name;
    if (!event_name(name)) return;
    const std::string p = payload();
    // The call is answered before the event is handed to the page, so the answer does not depend
    // on whether anyone listens.
    ok("null");
    w.deliver_event(name, p);
  }
  void event_emit_to() {
    std::string name;
    if (!event_name(name)) return;
    const json::Value* target = call.args.find("target");
    if (!target || !target->is_string()) return bad_args("target", "se esperaba el nombre del destino");
    const std::string p = payload();
    ok("null");
    // Only this window's own label leads to a delivery. Any other target is still answered with
    // null, and the event goes nowhere.
    if (target->as_string() == kWindowLabel) w.deliver_event(name, p);
  }

  // dialog
  void file_dialog(bool save) {
    // Shared by open and save. The arguments are checked one after another, the first bad one ends
    // the call with its name in the error, and no dialog is shown until all have passed.
    FileDialogRequest request;
    request.save = save;
    if (!optional_text(call.args, "title", request.title)) return bad_args("title", "se esperaba un texto");
    if (!optional_text(call.args, "defaultPath", request.default_path)) {
      return bad_args("defaultPath", "se esperaba un texto");
    }
    if (!optional_bool(call.args, "multiple", request.multiple)) return bad_args("multiple", "se esperaba un booleano");
    if (!optional_bool(call.args, "directory", request.directory)) {
      return bad_args("directory", "se esperaba un booleano");
    }
    if (!optional_bool(call.args, "mustBeNew", request.must_be_new)) {
      return bad_args("mustBeNew", "se esperaba un booleano");
    }
    if (!read_filters(call.args, request.filters)) return bad_args("filters", "se esperaba [{name, extensions}]");
    // `multiple` shapes the answer only when opening; a save is answered with a single path even
    // if the page set it.
    const bool list = !save && request.multiple;
    // The callback holds its own copy of `reply` and the flag, because this object is gone once
    // run() returns and the dialog may answer later.
    show_file_dialog(window(), request, [reply = reply, list](std::vector<std::string> paths) {
      std::string out;
      // No path gives null, even where a list was asked for, so the page never sees an empty
      // array. With `multiple`, one path "/a" gives ["/a"]; without it, plain "/a".
      if (paths.empty()) {
        out = "null";
      } else if (list) {
        out = "[";
        for (size_t i = 0; i < paths.size(); ++i) {
          if (i) out += ',';
          json::write_string(out, paths[i]);
        }
        out += ']';
      } else {
        json::write_string(out, paths.front());
      }
      reply(ok_reply(out));
    });
  }
  void dialog_open() { file_dialog(false); }
  void dialog_save() { file_dialog(true); }
  void dialog_message() {
    MessageDialogRequest request;
    std::optional<std::string> message, title, kind, ok_label, cancel_label;
    // The one required text. optional_text accepts an absent or null key, so the second test is
    // what catches a missing message.
    if (!optional_text(call.args, "message", message) || !message) return bad_args("message", "se esperaba un texto");
    if (!optional_text(call.args, "title", title)) return bad_args("title", "se esperaba un texto");
    if (!optional_text(call.args, "kind", kind)) return bad_args("kind", "se esperaba un texto");
    if (!optional_text(call.args, "okLabel", ok_label)) return bad_args("okLabel", "se esperaba un texto");
    if (!optional_text(call.args, "cancelLabel", cancel_label)) return bad_args("cancelLabel", "se esperaba un texto");
    request.message = *message;
    // The product name replaces only a missing title; an empty string from the page is kept as
    // given.
    request.title = title.value_or(w.context().configuration.product_name);
    if (ok_label) request.ok_label = *ok_label;
    if (cancel_label) request.cancel_label = *cancel_label;
    // An empty optional equals no text, so a missing or unknown kind matches neither line and the
    // request keeps its default kind.
    if (kind == "warning") request.kind = MessageKind::Warning;
    if (kind == "error") request.kind = MessageKind::Error;
    show_message_dialog(window(), request, [reply = reply](bool confirmed) { reply(ok_reply(bool_json(confirmed))); });
  }

  // webview
  void set_zoom() {
    const json::Value* v = call.args.find("value");
    // The finiteness test is needed because NaN compares false with both limits and would
    // otherwise get through. The limits themselves are allowed: 0.2 and 10 pass, 0.1 does not.
    if (!v || !v->is_number() || !std::isfinite(v->as_number()) || v->as_number() < 0.2 || v->as_number() > 10) {
      return bad_args("value", "se esperaba un factor entre 0.2 y 10");
    }
    webkit_web_view_set_zoom_level(w.view(), v->as_number());
    ok("null");
  }
  void webview_size() {
    GtkAllocation a;
    // The size of the web view alone, without the rest of the window. An 800x600 allocation at
    // scale 2 is answered as 1600x1200.
    gtk_widget_get_allocation(GTK_WIDGET(w.view()), &a);
    ok(size_json(int64_t{a.width} * scale(), int64_t{a.height} * scale()));
  }
  void webview_position() {
    int x = 0, y = 0;
    // Maps the view's top left corner into the window's coordinates, so the answer is relative to
    // the window and not to the screen. If GTK cannot translate, x and y stay 0.
    gtk_widget_translate_coordinates(GTK_WIDGET(w.view()), GTK_WIDGET(window()), 0, 0, &x, &y);
    ok(position_json(int64_t{x} * scale(), int64_t{y} * scale()));
  }

  // window
  void current_monitor() { ok(monitor_json(monitor_of(window()))); }
  void primary_monitor() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window()));
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // Some displays name no primary monitor. The first one listed is used then, and null is
    // answered only when there is none at all.
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    ok(monitor_json(m));
  }
  void available_monitors() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window()));
    // The array is built by hand, with a comma before every entry but the first. With no monitors
    // it is "[]".
    std::string out = "[";
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (i) out += ',';
      out += monitor_json(gdk_display_get_monitor(display, i));
    }
    ok(out + "]");
  }
  void title() {
    const char* t = gtk_window_get_title(window());
    // GTK returns null for a window without a title, which is answered as an empty string.
    ok(text_json(t ? t : ""));
  }
  void inner_size() {
    int width = 0, height = 0;
    gtk_window_get_size(window(), &width, &height);
    ok(size_json(int64_t{width} * scale(), int64_t{height} * scale()));
  }
  void outer_size() {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window()));
    // Without a GdkWindow there is no frame to measure. inner_size sends the answer itself, so the
    // return is needed to avoid a second one.
    if (!g) return inner_size();
    GdkRectangle frame;
    // The frame extents take in the window manager's title bar and borders where there are any,
    // which gtk_window_get_size leaves out.
    gdk_window_get_frame_extents(g, &frame);
    ok(size_json(int64_t{frame.width} * scale(), int64_t{frame.height} * scale()));
  }
  void inner_position() {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window()));
    int x = 0, y = 0;
    // The origin is in root window coordinates, that is, relative to the screen. A window not yet
    // realized is reported at 0,0.
    if (g) gdk_window_get_origin(g, &x, &y);
    ok(position_json(int64_t{x} * scale(), int64_t{y} * scale()));
  }
  void outer_position() {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window()));
    // inner_position meets the same missing GdkWindow, so the answer in this case is 0,0.
    if (!g) return inner_position();
    GdkRectangle frame;
    gdk_window_get_frame_extents(g, &frame);
    ok(position_json(int64_t{frame.x} * scale(), int64_t{frame.y} * scale()));
  }
  void scale_factor() { ok(json::double_text(static_cast<double>(scale()))); }
  GdkWindowState state() {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window()));
    // With no GdkWindow no flag is set, so is_minimized and is_fullscreen both answer false.
    return g ? gdk_window_get_state(g) : GdkWindowState{};
  }
  void is_focused() { ok(bool_json(gtk_window_is_active(window()))); }
  void is_maximized() { ok(bool_json(gtk_window_is_maximized(window()))); }
  // Masking leaves either zero or the flag's own bit, and the conversion to bool makes any nonzero
  // result true.
  void is_minimized() { ok(bool_json(state() & GDK_WINDOW_STATE_ICONIFIED)); }
  void is_fullscreen() { ok(bool_json(state() & GDK_WINDOW_STATE_FULLSCREEN)); }
  void is_visible() { ok(bool_json(gtk_widget_get_visible(GTK_WIDGET(window())))); }
  void is_resizable() { ok(bool_json(gtk_window_get_resizable(window()))); }
  void is_decorated() { ok(bool_json(gtk_window_get_decorated(window()))); }
};

void MainWindow::run_shell_operation(const Envelope& envelope, ReplyFn reply) {
  // The temporary lives until run() returns. `envelope` is held by reference and need not outlive
  // this call, while `reply` is moved in and copied by the dialogs that need it longer.
  ShellOperations{*this, envelope, std::move(reply)}.run();
}

}  // namespace vestrano::shell
