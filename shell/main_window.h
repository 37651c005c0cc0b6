// The window "main": a GTK window holding the web view that shows the front
// end from the program's own scheme, refuses every other address, keeps its
// local storage in the user's data folder, and carries the bridge between the
// page and the back end. UI thread only, except where a comment says otherwise.
#pragma once

#include <webkit2/webkit2.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/events/event_sink.h"
#include "shell/app_context.h"
#include "shell/envelope.h"

namespace vestrano::shell {

// The program's own scheme and the address of its index page.
inline constexpr std::string_view kScheme = "vestrano-app";
inline constexpr std::string_view kOrigin = "vestrano-app://app";
inline constexpr std::string_view kStartUrl = "vestrano-app://app/index.html";
// The name under which the page finds the bridge: window.webkit.messageHandlers.vestrano
inline constexpr std::string_view kHandlerName = "vestrano";

// Whether an address is one of the program's own pages.
bool is_own_page(std::string_view uri);

// Calls taken by the dispatcher that have not answered yet; shutdown waits
// for them after the solver has been stopped. Any thread.
class InFlightCalls {
 public:
  void begin();
  void end();
  // True when none is left within `timeout`.
  bool wait_idle(std::chrono::milliseconds timeout);
  int count();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

class MainWindow;

// The back end's events on their way to the page: emit() from any thread;
// delivery on the UI thread to the window, while there is one.
class WindowEvents final : public events::EventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override;
  void attach(MainWindow* window);  // UI thread; nullptr detaches

 private:
  MainWindow* window_ = nullptr;  // read and written on the UI thread only
};

class MainWindow {
 public:
  // Creates the window and its web view, starts loading the index page and
  // shows the window. Null with a message when it cannot be made.
  static std::unique_ptr<MainWindow> create(const ApplicationContext& context,
                                            const commands::Dispatcher& dispatcher, InFlightCalls& in_flight,
                                            std::string& error);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const ApplicationContext& context() const { return context_; }

  // Called once when the window is destroyed (by the user closing it, or by
  // the program); the object stays usable for queries that need no widget.
  void on_destroyed(std::function<void()> callback) { on_destroyed_ = std::move(callback); }
  bool destroyed() const { return destroyed_; }
  // False from the moment the window is destroyed; answers still on their
  // way keep it, so a late one finds the window gone.
  std::shared_ptr<const bool> alive() const { return alive_; }

  // Called each time the page has finished loading.
  void on_loaded(std::function<void()> callback) { on_loaded_ = std::move(callback); }

  // Delivers one event to every listener of `name` in the page.
  void deliver_event(std::string_view name, std::string_view payload_json);

  // Listener registry of the page's event.listen / event.unlisten.
  int64_t listen(const std::string& event);
  bool unlisten(const std::string& event, int64_t id);

  // Answers one call of the page: `reply_json` is the whole reply object.
  using ReplyFn = std::function<void(std::string reply_json)>;

  // Entry of one message from the page (exposed for the signal handler).
  void handle_message(std::string_view envelope_json, std::string_view page_uri, ReplyFn reply);

 private:
  MainWindow(const ApplicationContext& context, const commands::Dispatcher& dispatcher, InFlightCalls& in_flight);
  void run_shell_operation(const Envelope& envelope, ReplyFn reply);

  static void on_destroy_signal(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  const ApplicationContext& context_;
  const commands::Dispatcher& dispatcher_;
  InFlightCalls& in_flight_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  bool destroyed_ = false;
  std::function<void()> on_destroyed_;
  std::function<void()> on_loaded_;
  std::map<std::string, std::set<int64_t>, std::less<>> listeners_;
  int64_t next_listener_ = 1;
  // Shared with answers still on their way, so a late one finds the window gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  friend struct ShellOperations;
};

}  // namespace vestrano::shell
