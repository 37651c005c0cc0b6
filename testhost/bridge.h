// The loopback HTTP bridge: the same dispatcher the program's window uses,
// reached over HTTP on 127.0.0.1 only. Every request must name this host
// (Host, and Origin when sent) and carry the token made at start.
//
//   POST /invoke/<command>   body: the argument object (empty body: {}).
//                            200 with the value, or 400 with what the call
//                            was rejected with (an error object, or a text).
//                            With X-Vestrano-Call "<page>:<n>", a page's calls
//                            reach the back end in the order it numbered them.
//   GET  /events?after=N&wait_ms=M   long-poll of the back end's events
//                            (answers at once when too many polls wait).
//   POST /dialog/<kind>      the next scripted answer of an open, save or
//                            message dialog (null when none is queued).
//   POST /script/dialogs     queues dialog answers (see dialog_script.h).
//   GET anything else        the embedded front end ("/": the index page),
//                            decoded; 404 when the path is not in it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "testhost/call_order.h"
#include "testhost/dialog_script.h"
#include "testhost/event_hub.h"
#include "testhost/ui_thread.h"

namespace httplib {
class Server;
struct Request;
}

namespace vestrano::testhost {

// The header that carries the token.
inline constexpr const char* kTokenHeader = "X-Vestrano-Token";
// The header that numbers a page's calls, "<page id>:<n>" (call_order.h).
inline constexpr const char* kCallHeader = "X-Vestrano-Call";

// 32 random bytes in lower-case hexadecimal, from the system's generator.
std::string make_token();

// Whether a request's Host and Origin name this bridge and nothing else.
bool host_allowed(std::string_view host, uint16_t port);
bool origin_allowed(std::string_view origin, uint16_t port);

// A file of the embedded front end, decoded: its bytes and content type.
// "/" names the index page; a path that is not in the table gives none.
struct Asset {
  std::string body;
  std::string content_type;
};
std::optional<Asset> find_asset(std::string_view path);

class Bridge {
 public:
  Bridge(commands::Dispatcher& dispatcher, EventHub& events, std::string token);
  ~Bridge();

  // Binds 127.0.0.1 on `port` (0: any free port). Returns the port bound.
  Expected<uint16_t, std::string> bind(uint16_t port);
  // Serves until stop(); call on a thread of its own.
  void serve();
  // Wakes the long-polls, lets the requests in flight write their answers
  // (up to a few seconds), then closes the port; serve() returns once every
  // connection's thread has ended.
  void stop();

  const std::string& token() const { return token_; }
  // The scripted dialog answers, which the update check's dialog reads too.
  DialogScript& dialogs() { return dialogs_; }

 private:
  void install_routes();

  commands::Dispatcher& dispatcher_;
  EventHub& events_;
  std::string token_;
  DialogScript dialogs_;
  UiThread ui_;
  CallOrder call_order_{std::chrono::milliseconds(2000)};
  std::unique_ptr<httplib::Server> server_;
  uint16_t port_ = 0;
  std::atomic<int> waiting_polls_{0};
  std::mutex in_flight_mutex_;
  std::condition_variable in_flight_cv_;
  std::set<const httplib::Request*> in_flight_;
  int listen_socket_ = -1;
};

}  // namespace vestrano::testhost
