// vestrano-window-probe: the program's own start-up, window and shutdown, with
// a test hook: once the page has loaded it prints "READY xid=N ms=T" (T: since
// the probe started), runs a script
// in the page (an async function body that may use `call(name, args, group)`),
// prints "RESULT <json>" and "NATIVE <json>" (what the window itself says),
// then closes the window as the close button would, unless --keep-open. The
// update checks may be pointed at a test's own server, key and authority.
// It also prints "JS CONTEXT RETIRED" once WebKit has let go of the
// JavaScript context it built the page's latest messages in (it keeps one and
// drops it after a while without messages).
//
//   vestrano-window-probe [--script FILE] [--keep-open]
//                         [--update-endpoint URL --update-pubkey KEY --update-ca FILE]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json/text.h"
#include "shell/app.h"
#include "shell/main_window.h"

// Last: Xlib's macros (None, Bool, ...) must not reach the headers above.
#include <gdk/gdkx.h>

namespace {

std::string g_script;
bool g_keep_open = false;
bool g_started = false;
std::chrono::steady_clock::time_point g_process_start;

constexpr const char* kPrelude = R"(
const bridge = window.webkit.messageHandlers.vestrano;
const send = async (message) => JSON.parse(await bridge.postMessage(message));
const call = (name, args = {}, group) => send(group ? {group, name, args} : {name, args});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
)";

// WebKit builds each page message in a JavaScript context it keeps between
// messages, and lets go of it (its engine with it, unless something else
// still holds the context) once its timer finds 10 s without any: the timer
// then stops. After each message, the first time that timer is found stopped
// is reported, so a test can answer a call afterwards, as a slow user does.
constexpr const char* kWebKitContextTimer = "SharedJSContextWK::Timer";
GSource* g_context_timer = nullptr;
bool g_message_since_retired = false;

gboolean on_page_message(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  g_message_since_retired = true;
  return TRUE;
}

// WebKit's timer among the sources of the main loop, looked up by its name.
GSource* find_context_timer() {
  GSource* newest = g_idle_source_new();
  const guint last = g_source_attach(newest, nullptr);
  g_source_destroy(newest);
  g_source_unref(newest);
  for (guint id = 1; id < last; ++id) {
    GSource* source = g_main_context_find_source_by_id(nullptr, id);
    const char* name = source ? g_source_get_name(source) : nullptr;
    if (name && std::strcmp(name, kWebKitContextTimer) == 0) return g_source_ref(source);
  }
  return nullptr;
}

gboolean check_context_retired(gpointer) {
  if (!g_message_since_retired) return G_SOURCE_CONTINUE;
  if (!g_context_timer) g_context_timer = find_context_timer();
  if (g_context_timer && g_source_get_ready_time(g_context_timer) == -1) {
    g_message_since_retired = false;
    std::printf("JS CONTEXT RETIRED\n");
    std::fflush(stdout);
  }
  return G_SOURCE_CONTINUE;
}

void watch_page_contexts() {
  gpointer type = g_type_class_ref(WEBKIT_TYPE_USER_CONTENT_MANAGER);
  g_signal_add_emission_hook(g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER),
                             0, on_page_message, nullptr, nullptr);
  g_type_class_unref(type);
  g_timeout_add(100, check_context_retired, nullptr);
}

void print_native(vestrano::shell::MainWindow& w) {
  int width = 0, height = 0;
  gtk_window_get_size(w.window(), &width, &height);
  int min_w = 0, min_h = 0;
  gtk_widget_get_size_request(GTK_WIDGET(w.view()), &min_w, &min_h);
  std::string out = "{\"title\":";
  vestrano::json::write_string(out, gtk_window_get_title(w.window()));
  out += ",\"zoom\":" + vestrano::json::double_text(webkit_web_view_get_zoom_level(w.view()));
  out += ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height);
  out += ",\"minWidth\":" + std::to_string(min_w) + ",\"minHeight\":" + std::to_string(min_h);
  const char* uri = webkit_web_view_get_uri(w.view());
  out += ",\"uri\":";
  vestrano::json::write_string(out, uri ? uri : "");
  out += "}";
  std::printf("NATIVE %s\n", out.c_str());
  std::fflush(stdout);
}

void script_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* w = static_cast<vestrano::shell::MainWindow*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string json;
  if (!value) {
    json = "{\"exception\":";
    vestrano::json::write_string(json, error ? error->message : "?");
    json += "}";
    g_clear_error(&error);
  } else {
    gchar* text = jsc_value_to_json(value, 0);
    json = text ? text : "null";
    g_free(text);
    g_object_unref(value);
  }
  std::printf("RESULT %s\n", json.c_str());
  std::fflush(stdout);
  print_native(*w);
  if (!g_keep_open) gtk_window_close(w->window());
}

void page_loaded(vestrano::shell::MainWindow& w) {
  if (g_started) return;
  g_started = true;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window()));
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_process_start);
  std::printf("READY xid=%lu ms=%.1f\n", gdk ? static_cast<unsigned long>(gdk_x11_window_get_xid(gdk)) : 0ul,
              ms.count());
  std::fflush(stdout);
  if (g_script.empty()) {
    print_native(w);
    if (!g_keep_open) gtk_window_close(w.window());
    return;
  }
  const std::string body = kPrelude + g_script;
  webkit_web_view_call_async_javascript_function(w.view(), body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, script_done, &w);
}

}  // namespace

int main(int argc, char** argv) {
  g_process_start = std::chrono::steady_clock::now();
  std::string endpoint, pubkey, ca;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::stringstream text;
      text << in.rdbuf();
      g_script = text.str();
    } else if (std::strcmp(argv[i], "--keep-open") == 0) {
      g_keep_open = true;
    } else if (std::strcmp(argv[i], "--update-endpoint") == 0 && i + 1 < argc) {
      endpoint = argv[++i];
    } else if (std::strcmp(argv[i], "--update-pubkey") == 0 && i + 1 < argc) {
      pubkey = argv[++i];
    } else if (std::strcmp(argv[i], "--update-ca") == 0 && i + 1 < argc) {
      ca = argv[++i];
    } else {
      std::fputs("uso: vestrano-window-probe [--script FICHERO] [--keep-open] [--update-endpoint URL "
                 "--update-pubkey CLAVE --update-ca FICHERO]\n",
                 stderr);
      return 2;
    }
  }
  watch_page_contexts();
  vestrano::shell::RunHooks hooks;
  hooks.page_loaded = page_loaded;
  if (!endpoint.empty()) {
    hooks.update_settings = [&](vestrano::updater::UpdaterSettings& settings) {
      settings.endpoint = endpoint;
      settings.public_key = pubkey;
      settings.ca_file = ca;
    };
  }
  return vestrano::shell::run_app(hooks);
}
