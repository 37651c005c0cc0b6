// Playing the scripted answers of the stand-in solver.
#include "engine/script.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/json/text.h"

namespace vestrano::engine {

namespace {

// The search goes on after the inserted text, so a replacement that itself holds `from` is not
// expanded again and the loop ends. `from` must not be empty; play passes the fixed marks "{id}"
// and "{grandchild}".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// An "id" already in the scripted reply is kept, so a script can answer under another id; the
// "result" action overwrites it instead.
json::Value with_id(json::Value reply, const json::Value& id) {
  if (!reply.find("id")) reply["id"] = id;
  return reply;
}

// Sleeps in small steps so that the end of input cuts the wait short.
void sleep_ms(int64_t ms, const std::atomic<bool>& stop) {
  // The steady clock keeps the wait right when the system time is changed. A zero or negative `ms`
  // returns at once.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits in small steps until `path` exists or the input has ended.
void wait_for_file(const std::string& path, const std::atomic<bool>& stop) {
  while (!stop.load() && ::access(path.c_str(), F_OK) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Arguments of the wrong type fall back instead of failing: {"sleep_ms": true} waits 0 ms.
int64_t int_or(const json::Value& v, int64_t fallback) { return v.is_int() ? v.as_int() : fallback; }

}  // namespace

// Failures come back as text for the caller to show. The "@" is followed once: what the file holds
// goes straight to the parser. The values under the keys are not checked here; actions_for passes
// over those that are not arrays.
Expected<Script, std::string> Script::load(const std::string& text) {
  std::string source = text;
  if (!source.empty() && source[0] == '@') {
    std::ifstream in(source.substr(1), std::ios::binary);
    if (!in) return unexpected("cannot read script file " + source.substr(1));
    source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto parsed = json::parse(source);
  if (!parsed) return unexpected("script: " + parsed.error().message);
  if (!parsed->is_object()) return unexpected(std::string("script: not a JSON object"));
  Script script;
  script.rules_ = std::move(parsed).value();
  return script;
}

// A key whose value is not an array counts as missing, and the search moves on to the next key. An
// empty array does select the request and plays nothing, which differs from null. The pointer
// leads into rules_, so the script must outlive its use.
const json::Array* Script::actions_for(const json::Value& request) const {
  auto lookup = [&](const std::string& key) -> const json::Array* {
    const json::Value* v = rules_.find(key);
    return v && v->is_array() ? &v->as_array() : nullptr;
  };
  const json::Value* id = request.find("id");
  if (id && id->is_string()) {
    if (auto* a = lookup("id:" + std::string(id->as_string()))) return a;
  }
  const json::Value* op = request.find("op");
  if (op && op->is_string()) {
    if (auto* a = lookup(std::string(op->as_string()))) return a;
  }
  return lookup("*");
}

// Actions run in list order on the calling thread, and a name that matches no branch is passed
// over. The script itself is not changed, so the state of one play, such as the last child's pid,
// stays in local variables.
void Script::play(const json::Array& actions, const json::Value& request, Output& out,
                  const std::atomic<bool>& stop) const {
  const json::Value* id_member = request.find("id");
  const json::Value id = id_member ? *id_member : json::Value();
  // An id that is not a string leaves this empty, so "{id}" in a raw text is then replaced by
  // nothing.
  const std::string id_text = id.is_string() ? std::string(id.as_string()) : std::string();
  pid_t grandchild = 0;

  // The end of input only cuts waits short: the remaining answers are still
  // written, so a piped script plays whole and an orphaned one ends soon.
  for (const json::Value& action : actions) {
    if (!action.is_object() || action.as_object().empty()) continue;
    // One member is read per object, so two actions need two objects in the list.
    const auto& [name, arg] = *action.as_object().begin();

    if (name == "sleep_ms") {
      sleep_ms(int_or(arg, 0), stop);
    } else if (name == "wait_file") {
      if (arg.is_string()) wait_for_file(std::string(arg.as_string()), stop);
    } else if (name == "pong") {
      out.write_message(json::Value::object({{"id", id}, {"kind", json::Value("pong")}}));
    } else if (name == "result") {
      json::Value reply = arg.is_object() ? arg : json::Value::object();
      // Set after the copy, so the request's id and the kind replace whatever the script put under
      // these keys.
      reply["id"] = id;
      reply["kind"] = json::Value("result");
      out.write_message(reply);
    } else if (name == "error") {
      const json::Value* code = arg.find("code");
      const json::Value* message = arg.find("message");
      json::Value reply = json::Value::object({{"id", id}, {"kind", json::Value("error")}});
      if (code) reply["code"] = *code;
      if (message) reply["message"] = *message;
      out.write_message(reply);
    } else if (name == "reply") {
      out.write_message(with_id(arg, id));
    } else if (name == "progress") {
      for (int64_t i = 0, n = int_or(arg, 0); i < n; ++i) {
        json::Value solution = json::Value::object();
        solution["index"] = json::Value(static_cast<long long>(i));
        solution["sessions"] = json::Value::array();
        out.write_message(json::Value::object(
            {{"id", id}, {"kind", json::Value("progress")}, {"solution", std::move(solution)}}));
      }
    } else if (name == "raw") {
      if (!arg.is_string()) continue;
      // No line feed is added; the script must hold its own. "{grandchild}" becomes 0 unless an
      // earlier action of this same play started a child.
      std::string text = replace_all(std::string(arg.as_string()), "{id}", id_text);
      text = replace_all(std::move(text), "{grandchild}", std::to_string(grandchild));
      out.write_stdout(text);
    } else if (name == "padded") {
      const json::Value* bytes = arg.find("bytes");
      const json::Value* reply = arg.find("reply");
      if (!bytes || !bytes->is_int() || !reply) continue;
      std::string line = json::to_text(with_id(*reply, id));
      const auto want = static_cast<std::size_t>(bytes->as_int());
      // The line feed counts: a 30-byte reply with "bytes" 100 gets 69 spaces, then the feed. A
      // reply already too long is sent uncut.
      if (line.size() + 1 < want) line.append(want - 1 - line.size(), ' ');
      line += '\n';
      out.write_stdout(line);
    } else if (name == "stderr") {
      if (arg.is_string()) out.write_stderr(arg.as_string());
    } else if (name == "stderr_flood") {
      std::string chunk(4095, 'x');
      chunk += '\n';
      // Output goes out in whole chunks of 4096 bytes, so a count of 5000 writes two chunks, 8192
      // bytes.
      for (int64_t left = int_or(arg, 0); left > 0; left -= static_cast<int64_t>(chunk.size())) {
        out.write_stderr(chunk);
      }
    } else if (name == "grandchild") {
      pid_t pid = ::fork();
      if (pid == 0) {
        // Only async-signal-safe calls after fork in a threaded process.
        ::sleep(60);
        ::_exit(0);
      }
      // The parent goes on at once and keeps the pid for later raw texts. A failed fork leaves the
      // former value.
      if (pid > 0) grandchild = pid;
    } else if (name == "exit") {
      ::_exit(static_cast<int>(int_or(arg, 0)));
    }
  }
}

}  // namespace vestrano::engine
