// The window "main", its web view, the program's scheme, the navigation
// policy, the right-click menu, the storage folder, and the bridge's message
// handler.
#include "shell/main_window.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "app/updater/update_check.h"
#include "core/json/text.h"
#include "shell/context_menu.h"
#include "shell/dialogs.h"
#include "shell/ui_thread.h"

namespace vestrano::shell {

bool is_own_page(std::string_view uri) {
  const std::string prefix = std::string(kOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

void InFlightCalls::begin() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void InFlightCalls::end() {
  std::lock_guard lock(mutex_);
  if (--count_ == 0) cv_.notify_all();
}

bool InFlightCalls::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return count_ == 0; });
}

int InFlightCalls::count() {
  std::lock_guard lock(mutex_);
  return count_;
}

void WindowEvents::emit(std::string_view name, const json::Value& payload) {
  // Serialised here, on the emitting thread: the page only ever receives text
  // written by our own JSON writer.
  post_to_ui([this, name = std::string(name), payload = json::to_text(payload)] {
    if (window_) window_->deliver_event(name, payload);
  });
}

void WindowEvents::attach(MainWindow* window) { window_ = window; }

namespace {

// Serves the packed front end under vestrano-app://app/... (decoded: the
// table keeps only the compressed bytes); 404 for anything else.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const embedded::AssetTable*>(data);
  std::optional<embedded::Asset> asset;
  if (is_own_page(webkit_uri_scheme_request_get_uri(request))) {
    asset = embedded::get(*assets, embedded::key_for_path(webkit_uri_scheme_request_get_path(request)));
  }
  const std::string type = asset ? std::string(asset->content_type) : std::string("text/plain; charset=utf-8");
  auto* body = new std::string(asset ? std::move(asset->body) : std::string("no existe"));
  const gint64 size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  if (!asset) webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The window shows our own pages and nothing else, and opens no other window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_own_page(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The JavaScript values of the answers to the page are built in WebKit's own
// context, never in one of the program's. WebKit hands each page message in
// a context it shares between messages and lets go of after some seconds
// without any, and with that context goes the engine it runs on. A second
// engine beside it corrupts WebKit's memory: one the program kept for its
// answers did within a few thousand answers, and a context held by a late
// answer past WebKit's release, or made for it, did when it ended. So the
// context of the newest message is held only weakly; an answer given while
// WebKit still has it is built there, and a later one asks WebKit for its
// context again (the result of evaluating a constant in the page comes in
// it) and is given from that result.
GWeakRef g_webkit_context;

// WebKit's context while it still has it (a reference of the caller's), or null.
JSCContext* webkit_context() { return static_cast<JSCContext*>(g_weak_ref_get(&g_webkit_context)); }

// The reply travels as its JSON text, which the page parses: handing WebKit
// an object makes it copy the object value by value across the process
// boundary, ten times slower for a large state than the text.
void give_answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& reply_json) {
  JSCValue* answer = jsc_value_new_string(context, reply_json.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

struct LateAnswer {
  WebKitScriptMessageReply* reply;
  std::string json;
};

void on_webkit_context_back(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LateAnswer> late(static_cast<LateAnswer*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    JSCContext* context = jsc_value_get_context(value);
    g_weak_ref_set(&g_webkit_context, context);
    give_answer(late->reply, context, late->json);
    g_object_unref(value);
  } else {
    // Only when the page is gone or going: nobody waits for the answer.
    webkit_script_message_reply_return_error_message(late->reply, error ? error->message : "sin respuesta");
    g_clear_error(&error);
  }
  webkit_script_message_reply_unref(late->reply);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  gchar* text = jsc_value_to_json(value, 0);
  const std::string envelope = text ? text : "null";
  g_free(text);
  const char* uri = window->destroyed() ? nullptr : webkit_web_view_get_uri(window->view());
  g_weak_ref_set(&g_webkit_context, jsc_value_get_context(value));
  auto pending = std::make_shared<WebKitScriptMessageReply*>(webkit_script_message_reply_ref(reply));
  window->handle_message(envelope, uri ? uri : "", [pending, window, alive = window->alive()](std::string reply_json) {
    WebKitScriptMessageReply* waiting = std::exchange(*pending, nullptr);
    if (!waiting) return;
    if (JSCContext* context = webkit_context()) {
      give_answer(waiting, context, reply_json);
      g_object_unref(context);
      webkit_script_message_reply_unref(waiting);
    } else if (*alive) {
      const char* constant = "0";
      webkit_web_view_evaluate_javascript(window->view(), constant, -1, nullptr, nullptr, nullptr,
                                          on_webkit_context_back, new LateAnswer{waiting, std::move(reply_json)});
    } else {
      webkit_script_message_reply_unref(waiting);
    }
  });
  return TRUE;
}

std::string data_folder(const char* base) {
  gchar* path = g_build_filename(base, "vestrano", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

MainWindow::MainWindow(const ApplicationContext& context, const commands::Dispatcher& dispatcher,
                       InFlightCalls& in_flight)
    : context_(context), dispatcher_(dispatcher), in_flight_(in_flight) {}

std::unique_ptr<MainWindow> MainWindow::create(const ApplicationContext& context,
                                               const commands::Dispatcher& dispatcher, InFlightCalls& in_flight,
                                               std::string& error) {
  std::unique_ptr<MainWindow> self(new MainWindow(context, dispatcher, in_flight));

  // Local storage and the web view's other data live in the user's XDG data
  // folder, so the page's settings survive a restart.
  const std::string data_dir = data_folder(g_get_user_data_dir());
  const std::string cache_dir = data_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  self->web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!self->web_context_) {
    error = "no se pudo crear el contexto de la vista web";
    return nullptr;
  }
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(self->web_context_, scheme.c_str(), serve_asset,
                                         const_cast<embedded::AssetTable*>(context.assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  self->content_ = webkit_user_content_manager_new();
  const std::string handler(kHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(self->content_, handler.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(self->content_, signal.c_str(), G_CALLBACK(on_script_message), self.get());

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->web_context_,
                                            "user-content-manager", self->content_, nullptr));
  if (!view) {
    error = "no se pudo crear la vista web";
    return nullptr;
  }
  self->view_ = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());
  // A right-click offers editing in text fields and nothing else: Back, Reload
  // and the like belong to a browser, not to this window.
  limit_context_menu(self->view_);
  // The smallest inner size: the window cannot be made smaller than its page.
  gtk_widget_set_size_request(view, kMinWidth, kMinHeight);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = GTK_WINDOW(window);
  const std::string title(kWindowTitle);
  gtk_window_set_title(self->window_, title.c_str());
  gtk_window_set_default_size(self->window_, kInnerWidth, kInnerHeight);
  if (context.default_icon.pixels) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(context.default_icon.pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(context.default_icon.width),
                                               static_cast<int>(context.default_icon.height),
                                               static_cast<int>(context.default_icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(self->window_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy_signal), self.get());
  set_dialog_parent(self->window_);

  const std::string start(kStartUrl);
  webkit_web_view_load_uri(self->view_, start.c_str());
  gtk_widget_show_all(window);
  return self;
}

MainWindow::~MainWindow() {
  *alive_ = false;
  if (!destroyed_ && window_) gtk_widget_destroy(GTK_WIDGET(window_));
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (web_context_) g_object_unref(web_context_);
}

void MainWindow::on_destroy_signal(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->destroyed_) return;
  self->destroyed_ = true;
  *self->alive_ = false;
  self->listeners_.clear();
  set_dialog_parent(nullptr);
  if (self->on_destroyed_) self->on_destroyed_();
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // A new page starts with no listeners: the old page's are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) self->listeners_.clear();
  if (event == WEBKIT_LOAD_FINISHED && self->on_loaded_) self->on_loaded_();
}

int64_t MainWindow::listen(const std::string& event) {
  const int64_t id = next_listener_++;
  listeners_[event].insert(id);
  return id;
}

bool MainWindow::unlisten(const std::string& event, int64_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return false;
  const bool removed = it->second.erase(id) > 0;
  if (it->second.empty()) listeners_.erase(it);
  return removed;
}

void MainWindow::deliver_event(std::string_view name, std::string_view payload_json) {
  if (destroyed_) return;
  auto it = listeners_.find(name);
  if (it == listeners_.end()) return;
  for (int64_t id : it->second) {
    std::string message = "{\"event\":";
    json::write_string(message, name);
    message += ",\"id\":";
    json::write_int(message, id);
    message += ",\"payload\":";
    message.append(payload_json);
    message += '}';
    const std::string script = "window.__vestranoBridge?.event?.(" + message + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void MainWindow::handle_message(std::string_view envelope_json, std::string_view page_uri, ReplyFn reply) {
  auto envelope = parse_envelope(envelope_json);
  if (!envelope) return reply(text_error_reply(envelope.error()));
  const Envelope& call = envelope.value();
  std::optional<std::string_view> group;
  if (call.group) group = *call.group;
  const std::string label(kWindowLabel);
  const Caller caller{label, label, is_own_page(page_uri) ? GrantOrigin::Local : GrantOrigin::Remote};
  switch (check_call(*context_.access, group, call.name, caller)) {
    case Verdict::Refused:
      return reply(text_error_reply(not_allowed_text(full_name(group, call.name))));
    case Verdict::ToShell:
      return run_shell_operation(call, std::move(reply));
    case Verdict::ToDispatcher:
      break;
  }
  // Shutdown waits for the calls in flight so that their writes to the
  // project end. An update check writes nothing there and may wait on the
  // network or on the user for long: shutdown does not wait for it, and it
  // ends with the process, as the start-up check does.
  InFlightCalls* in_flight = call.name == updater::kCheckCommand ? nullptr : &in_flight_;
  if (in_flight) in_flight->begin();
  std::shared_ptr<bool> alive = alive_;
  commands::Responder responder([in_flight, alive, reply](bool resolved, std::string text) {
    if (in_flight) in_flight->end();
    // Asynchronous commands answer from a worker; the page is touched only on
    // the UI thread, and not at all once the window has gone.
    post_to_ui([alive, reply, resolved, text = std::move(text)] {
      if (*alive) reply(resolved ? ok_reply(text) : error_reply(text));
    });
  });
  dispatcher_.dispatch(call.name, call.args, responder);
}

}  // namespace vestrano::shell
