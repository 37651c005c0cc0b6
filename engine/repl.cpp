// The line loop of the stand-in solver and its default answers.
#include "engine/repl.h"

#include <errno.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <string>
#include <thread>

#include "core/json/text.h"
#include "engine/script.h"

#ifdef VESTRANO_HAVE_SOLVER
#include "engine/solver/solver.h"
#endif

namespace vestrano::engine {

namespace {

// Reads requests as lines from standard input and writes JSON replies, one per line, to standard
// output. run_repl cuts and parses the lines and gives a request its own thread, which plays
// scripted actions or calls answer_request; an unscripted ping is answered on the reading thread.
// The threads share one Output, whose mutex keeps messages whole, and one stop flag, raised at end
// of input. Replies can overtake each other, so answer_request copies the request's id into those
// it builds.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the reader is gone; nothing useful left to do with the bytes
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\f") == std::string_view::npos;
}

// A request on its own thread; finished ones are joined as new ones come.
struct Worker {
  std::thread thread;
  // The thread holds its own copy of this pointer, so the flag stays valid when the Worker is
  // moved into the list.
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

void Output::write_stdout(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_all(1, bytes);
}

void Output::write_stderr(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_all(2, bytes);
}

void Output::write_message(const json::Value& message) {
  std::string line = json::to_text(message);
  // The newline joins the text before the single locked write, so another thread's message cannot
  // land between them.
  line += '\n';
  write_stdout(line);
}

json::Value error_reply(const json::Value& id, std::string_view code, std::string_view message) {
  return json::Value::object({{"id", id},
                              {"kind", json::Value("error")},
                              {"code", json::Value(code)},
                              {"message", json::Value(message)}});
}

void answer_request(const json::Value& request, Output& out, const std::atomic<bool>& stop) {
  const json::Value* id_member = request.find("id");
  const json::Value id = id_member ? *id_member : json::Value();
  const json::Value* op_member = request.find("op");
  // An op that is missing or not a string becomes empty and ends in UNKNOWN_OP.
  const std::string op = op_member && op_member->is_string() ? std::string(op_member->as_string()) : std::string();

  if (op == "ping") {
    out.write_message(json::Value::object({{"id", id}, {"kind", json::Value("pong")}}));
    return;
  }
  if (op == "solve" || op == "repair") {
#ifdef VESTRANO_HAVE_SOLVER
    auto sink = [&out](const json::Value& message) { out.write_message(message); };
    // An exception escaping a thread would end the process, so a std::exception becomes an error
    // reply instead.
    try {
      out.write_message(op == "solve" ? solve_request(request, sink, stop)
                                      : repair_request(request, sink, stop));
    } catch (const std::exception& e) {
      out.write_message(error_reply(id, "INTERNAL", std::string("error interno del motor: ") + e.what()));
    }
#else
    (void)stop;
    out.write_message(error_reply(id, "NO_SOLVER", "este motor no tiene ningún solver instalado"));
#endif
    return;
  }
  out.write_message(error_reply(id, "UNKNOWN_OP", "operación desconocida: " + op));
}

int run_repl(const Script* script) {
  // Threads use `out` and `stop` by reference, so they must be joined before this function
  // returns.
  Output out;
  std::atomic<bool> stop{false};
  std::list<Worker> workers;

  auto start_worker = [&](json::Value request, const json::Array* actions) {
    for (auto it = workers.begin(); it != workers.end();) {
      // Only threads that have set their flag are joined, so a running search does not hold up the
      // reading loop.
      if (it->done->load()) { it->thread.join(); it = workers.erase(it); }
      else ++it;
    }
    Worker w;
    w.thread = std::thread([&out, &stop, script, actions, request = std::move(request), done = w.done] {
      if (actions) script->play(*actions, request, out, stop);
      else answer_request(request, out, stop);
      done->store(true);
    });
    workers.push_back(std::move(w));
  };

  auto handle_line = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_blank(line)) return;
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) {
      std::string why = parsed ? "la petición no es un objeto" : parsed.error().message;
      out.write_message(error_reply(json::Value(), "BAD_REQUEST", why));
      return;
    }
    json::Value request = std::move(parsed).value();
    // The actions are passed on as a pointer, so the script must outlive the worker threads.
    const json::Array* actions = script ? script->actions_for(request) : nullptr;
    const json::Value* op = request.find("op");
    // A ping is answered at once on this thread, so it never waits for a search.
    if (!actions && op && op->is_string() && op->as_string() == "ping") {
      answer_request(request, out, stop);
      return;
    }
    start_worker(std::move(request), actions);
  };

  std::string buffer;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Bytes left from earlier reads contain no newline, so the search starts at the new ones. With
    // "ab" kept and "c\nd" read, scan is 2, "abc" is handled and "d" stays.
    std::size_t scan = buffer.size();
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t lf; (lf = buffer.find('\n', std::max(start, scan))) != std::string::npos; start = lf + 1) {
      handle_line(std::string_view(buffer).substr(start, lf - start));
    }
    buffer.erase(0, start);
  }
  // A last line without a newline is still a request.
  if (!buffer.empty()) handle_line(buffer);

  // End of input: searches stop early, then every request thread is joined.
  stop.store(true);
  for (auto& w : workers) w.thread.join();
  return 0;
}

}  // namespace vestrano::engine
