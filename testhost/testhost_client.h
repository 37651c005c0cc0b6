// For tests and benchmarks of the test host: start `vestrano-testhost` as a
// child process, read its ready line, and talk HTTP/1.1 to it on 127.0.0.1
// over one kept-alive connection. Header-only, plain POSIX, no HTTP library.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/expected.h"

extern char** environ;

namespace vestrano::testhost {

struct HttpResponse {
  int status = 0;
  std::string body;
};

// A TCP connection to the host that sends `text` (maybe nothing) and is then
// left open without reading. -1 when it cannot connect.
inline int open_raw_connection(uint16_t port, const std::string& text) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One connection to 127.0.0.1:port, reopened when the server closed it.
class LoopbackClient {
 public:
  LoopbackClient(uint16_t port, std::string token) : port_(port), token_(std::move(token)) {}
  ~LoopbackClient() { disconnect(); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  // Sends one request; `headers` replace the defaults of the same name
  // (Host, the token). An empty token value leaves the token out.
  Expected<HttpResponse, std::string> request(const std::string& method, const std::string& path,
                                              const std::string& body,
                                              std::map<std::string, std::string> headers = {}) {
    if (!headers.count("Host")) headers["Host"] = "127.0.0.1:" + std::to_string(port_);
    if (!headers.count("X-Vestrano-Token")) headers["X-Vestrano-Token"] = token_;
    std::string text = method + " " + path + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers) {
      if (!value.empty()) text += name + ": " + value + "\r\n";
    }
    text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    // A kept-alive connection the server has dropped fails on first use:
    // try once more on a fresh one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) {
        auto connected = connect_now();
        if (!connected) return unexpected(connected.error());
      }
      if (send_all(text)) {
        auto response = read_response();
        if (response) return response;
        if (attempt == 1) return response;
      }
      disconnect();
    }
    return unexpected(std::string("sin respuesta"));
  }

  // POST /invoke/<command> with an argument object.
  Expected<HttpResponse, std::string> invoke(const std::string& command, const std::string& args = "{}") {
    return request("POST", "/invoke/" + command, args);
  }

 private:
  Expected<void, std::string> connect_now() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return unexpected(std::string(std::strerror(errno)));
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::string err = std::strerror(errno);
      disconnect();
      return unexpected(err);
    }
    buffer_.clear();
    return {};
  }

  void disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool send_all(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads more bytes, waiting at most four minutes: a generation of a full
  // school answers late, later still in the sanitizer build on a busy machine.
  bool fill() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 240000) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  Expected<HttpResponse, std::string> read_response() {
    size_t header_end;
    while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return unexpected(std::string("conexión cerrada"));
    }
    const std::string head = buffer_.substr(0, header_end);
    HttpResponse response;
    if (head.size() < 12 || head.compare(0, 5, "HTTP/") != 0) return unexpected("respuesta rara: " + head);
    response.status = std::stoi(head.substr(9, 3));
    size_t length = 0;
    bool closes = false;
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos < head.size()) {
      size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, (next == std::string::npos ? head.size() : next) - pos - 2);
      std::string lower = line;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
      if (lower.rfind("connection:", 0) == 0 && lower.find("close") != std::string::npos) closes = true;
      pos = next;
    }
    buffer_.erase(0, header_end + 4);
    while (buffer_.size() < length) {
      if (!fill()) return unexpected(std::string("cuerpo incompleto"));
    }
    response.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    if (closes) disconnect();
    return response;
  }

  uint16_t port_;
  std::string token_;
  int fd_ = -1;
  std::string buffer_;
};

// A running test host: started with its standard input on a pipe (it stops
// when that closes) and its ready line read from its standard output.
class TesthostProcess {
 public:
  // `extra_env`: NAME=value entries added to this process's environment;
  // `extra_args`: options after --exit-on-stdin-eof.
  static Expected<TesthostProcess, std::string> start(const std::string& exe,
                                                      const std::vector<std::string>& extra_env = {},
                                                      const std::vector<std::string>& extra_args = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      return unexpected(std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
    for (const auto& e : extra_env) env_texts.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_texts{exe, "--exit-on-stdin-eof"};
    arg_texts.insert(arg_texts.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : arg_texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
      ::close(in[1]);
      ::close(out[0]);
      return unexpected("no se pudo lanzar " + exe + ": " + std::strerror(rc));
    }
    TesthostProcess p;
    p.pid_ = pid;
    p.stdin_ = in[1];
    p.stdout_ = out[0];
    auto ready = p.read_ready_line();
    if (!ready) return unexpected(ready.error());
    return p;
  }

  TesthostProcess(TesthostProcess&& o) noexcept
      : pid_(std::exchange(o.pid_, -1)), stdin_(std::exchange(o.stdin_, -1)), stdout_(std::exchange(o.stdout_, -1)),
        port_(o.port_), token_(std::move(o.token_)) {}
  TesthostProcess& operator=(TesthostProcess&&) = delete;
  ~TesthostProcess() { stop(); }

  uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }

  // Sends `signal` and waits up to `limit` for the host to end; true when it
  // ended in time (it is then reaped).
  bool signal_and_wait(int signal, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return false;
    ::kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Closes its input, waits up to five seconds for it to end, then kills it.
  void stop() {
    if (pid_ <= 0) return;
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (stdout_ >= 0) ::close(stdout_);
    stdout_ = -1;
  }

 private:
  TesthostProcess() = default;

  Expected<void, std::string> read_ready_line() {
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
      pollfd p{stdout_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > until || ::poll(&p, 1, 1000) < 0) {
        return unexpected(std::string("la línea de arranque no llegó"));
      }
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char c[256];
      ssize_t n = ::read(stdout_, c, sizeof c);
      if (n <= 0) return unexpected("el anfitrión terminó antes de estar listo: " + line);
      line.append(c, static_cast<size_t>(n));
    }
    const std::string port_key = "port=", token_key = "token=";
    size_t p = line.find(port_key), t = line.find(token_key);
    if (line.rfind("vestrano-testhost ready ", 0) != 0 || p == std::string::npos || t == std::string::npos) {
      return unexpected("línea de arranque inesperada: " + line);
    }
    port_ = static_cast<uint16_t>(std::stoul(line.substr(p + port_key.size())));
    size_t end = line.find_first_of(" \n", t);
    token_ = line.substr(t + token_key.size(), end - t - token_key.size());
    return {};
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  uint16_t port_ = 0;
  std::string token_;
};

}  // namespace vestrano::testhost
