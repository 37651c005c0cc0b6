// Routes of the loopback bridge and its checks: loopback-only binding, the
// Host and Origin of this bridge, and the per-run token on every call.
#include "testhost/bridge.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <random>

#include "core/json/text.h"
#include "embedded/asset_table.h"
#include "testhost/connection_pool.h"

namespace vestrano::testhost {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

// Connections served at once. A browser keeps several idle connections and a
// long-poll per page; a test drives a few pages: this leaves room for all of
// them and for the calls, whose answer must never wait behind an idle peer.
constexpr size_t kMaxConnectionThreads = 128;
// Long-polls that may wait at once; past this a poll answers at once with
// what there is, so waiting polls can never take the threads calls need.
constexpr int kMaxWaitingPolls = 32;
// How long a kept-alive connection may sit idle before it is closed and its
// thread is free again.
constexpr time_t kIdleKeepAliveSeconds = 1;
// How long stop() lets the requests in flight finish writing their answers.
constexpr std::chrono::seconds kAnswerGrace{5};

// Comparison whose time does not depend on where the texts differ.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Page files leave identity-encoded. The library compresses every text/*
// body on the fly at its highest Brotli level when the browser accepts it,
// which costs most of a second for the page's script; a body given through a
// sized provider is sent as it is. (JSON answers carry a charset parameter,
// which the library never compresses, and keep the plain body: an answer in
// flight must still leave while the server stops.)
void set_identity_content(httplib::Response& res, std::string body, const std::string& content_type) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(shared->size(), content_type,
                           [shared](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(shared->data() + offset, length);
                           });
}

void send_json(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_content(std::move(body), kJson);
}

std::string text_json(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

}  // namespace

std::string make_token() {
  std::random_device device;  // the system's generator (/dev/urandom)
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    uint32_t word = device();
    for (int k = 0; k < 4; ++k) {
      const unsigned byte = (word >> (8 * k)) & 0xffu;
      token.push_back(hex[byte >> 4]);
      token.push_back(hex[byte & 15u]);
    }
  }
  return token;
}

bool host_allowed(std::string_view host, uint16_t port) {
  const std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool origin_allowed(std::string_view origin, uint16_t port) {
  const std::string p = std::to_string(port);
  return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

std::optional<Asset> find_asset(std::string_view path) {
  // The table keeps files compressed; the test host sends them decoded.
  auto asset = embedded::get(embedded::builtin_assets(), embedded::key_for_path(path));
  if (!asset) return std::nullopt;
  return Asset{std::move(asset->body), std::string(asset->content_type)};
}

Bridge::Bridge(commands::Dispatcher& dispatcher, EventHub& events, std::string token)
    : dispatcher_(dispatcher), events_(events), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {
  install_routes();
}

Bridge::~Bridge() { stop(); }

Expected<uint16_t, std::string> Bridge::bind(uint16_t port) {
  // Loopback only: nothing outside this machine can reach the back end.
  if (port == 0) {
    int bound = server_->bind_to_any_port("127.0.0.1");
    if (bound <= 0) return unexpected(std::string("no se pudo abrir un puerto en 127.0.0.1"));
    port_ = static_cast<uint16_t>(bound);
  } else {
    if (!server_->bind_to_port("127.0.0.1", port)) {
      return unexpected("no se pudo abrir el puerto " + std::to_string(port) + " en 127.0.0.1");
    }
    port_ = port;
  }
  // The library listens with a backlog of five: a browser opening a handful
  // of connections at once would see some of them wait a second or more for
  // a SYN retry. Listening again on the bound socket widens the queue.
  if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return port_;
}

void Bridge::serve() { server_->listen_after_bind(); }

void Bridge::stop() {
  events_.close();
  {
    // The calls in flight answer first; a bound, in case one never does.
    std::unique_lock<std::mutex> lock(in_flight_mutex_);
    in_flight_cv_.wait_for(lock, kAnswerGrace, [this] { return in_flight_.empty(); });
  }
  if (server_) server_->stop();
}

void Bridge::install_routes() {
  httplib::Server& s = *server_;
  // Headers and body leave in separate writes: without this, Nagle's rule
  // and the client's delayed acknowledgement add tens of milliseconds a call.
  s.set_tcp_nodelay(true);
  // A request is in flight from its routing until its answer has been
  // written (the library calls the logger after the last byte): stop()
  // waits for those, so no answer is cut short by the closing server.
  s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    {
      std::lock_guard<std::mutex> lock(in_flight_mutex_);
      in_flight_.erase(&req);
    }
    in_flight_cv_.notify_all();
  });
  s.new_task_queue = [] { return new ConnectionPool(kMaxConnectionThreads); };
  s.set_keep_alive_timeout(kIdleKeepAliveSeconds);
  // Remember the listening socket, to widen its queue of pending connections
  // once bound (see bind()).
  s.set_socket_options([this](int sock) {
    httplib::default_socket_options(sock);
    listen_socket_ = sock;
  });

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(in_flight_mutex_);
      in_flight_.insert(&req);
    }
    if (!host_allowed(req.get_header_value("Host"), port_)) {
      send_json(res, 403, text_json("host no permitido"));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !origin_allowed(req.get_header_value("Origin"), port_)) {
      send_json(res, 403, text_json("origen no permitido"));
      return httplib::Server::HandlerResponse::Handled;
    }
    // Assets are public; everything that reaches the back end needs the token.
    const bool is_asset = req.method == "GET" && req.path.rfind("/events", 0) != 0;
    if (!is_asset && !same_secret(req.get_header_value(kTokenHeader), token_)) {
      send_json(res, 401, text_json("token ausente o incorrecto"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Any name at all, as the window's bridge passes any: the dispatcher is
  // the one that says which names exist.
  s.Post(R"(/invoke/([\s\S]*))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    // A numbered call waits for the earlier calls of its page; it has passed
    // once it is queued for the UI thread (or refused before that).
    const auto number = parse_call_number(req.get_header_value(kCallHeader));
    if (number) call_order_.wait_turn(*number);
    struct Turn {
      CallOrder& order;
      const std::optional<CallNumber>& number;
      bool done = false;
      void pass() {
        if (number && !done) order.passed(*number);
        done = true;
      }
      ~Turn() { pass(); }
    } turn{call_order_, number};
    json::Value args = json::Value::object();
    if (!req.body.empty()) {
      auto parsed = json::parse(req.body);
      if (!parsed) {
        send_json(res, 400, text_json("el cuerpo no es JSON: " + parsed.error().message));
        return;
      }
      args = std::move(parsed).value();
    }
    struct Answer {
      bool resolved;
      std::string json;
    };
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    commands::Responder responder([promise](bool resolved, std::string text) {
      promise->set_value(Answer{resolved, std::move(text)});
    });
    // Calls enter the back end on the UI thread, as they do in the window;
    // asynchronous commands then answer from their own task.
    ui_.post([this, name, args = std::move(args), responder]() mutable {
      dispatcher_.dispatch(name, std::move(args), responder);
    });
    turn.pass();
    Answer a = answer.get();
    send_json(res, a.resolved ? 200 : 400, std::move(a.json));
  });

  s.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    uint64_t after = 0;
    long wait_ms = 25000;
    try {
      if (req.has_param("after")) after = std::stoull(req.get_param_value("after"));
      if (req.has_param("wait_ms")) wait_ms = std::stol(req.get_param_value("wait_ms"));
    } catch (const std::exception&) {
      send_json(res, 400, text_json("parámetros de /events no válidos"));
      return;
    }
    wait_ms = std::clamp(wait_ms, 0L, 60000L);
    if (waiting_polls_.fetch_add(1) >= kMaxWaitingPolls) wait_ms = 0;
    std::string events = events_.poll(after, std::chrono::milliseconds(wait_ms));
    waiting_polls_.fetch_sub(1);
    send_json(res, 200, std::move(events));
  });

  s.Post(R"(/dialog/([a-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto answer = dialogs_.take(req.matches[1]);
    if (!answer) return send_json(res, 404, text_json(answer.error()));
    send_json(res, 200, std::move(answer).value());
  });

  s.Post("/script/dialogs", [this](const httplib::Request& req, httplib::Response& res) {
    auto parsed = json::parse(req.body);
    if (!parsed) return send_json(res, 400, text_json("el cuerpo no es JSON: " + parsed.error().message));
    auto added = dialogs_.add(parsed.value());
    if (!added) return send_json(res, 400, text_json(added.error()));
    send_json(res, 200, "null");
  });

  s.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    if (auto asset = find_asset(req.path)) {
      set_identity_content(res, std::move(asset->body), asset->content_type);
      return;
    }
    send_json(res, 404, text_json("no existe: " + req.path));
  });
}

}  // namespace vestrano::testhost
