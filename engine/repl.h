// The stand-in solver's line loop: reads one request object per line from
// standard input and answers on standard output, one object per line. Each
// solve or repair runs on its own thread, so a ping is answered while a
// search is under way. The loop ends at the end of input.
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

#include "core/json/value.h"

namespace vestrano::engine {

class Script;

// Whole writes to standard output and standard error, one at a time, so the
// lines of concurrent requests never interleave.
class Output {
 public:
  void write_stdout(std::string_view bytes);
  void write_stderr(std::string_view bytes);
  // The compact text of `message` and a line feed.
  void write_message(const json::Value& message);

 private:
  std::mutex mutex_;
};

// Runs the loop until the end of input; `script` (may be null) replaces the
// default answers for the requests it names. Returns the exit code.
int run_repl(const Script* script);

// The default answer to one request, written to `out`. `stop` turns true when
// the input has ended.
void answer_request(const json::Value& request, Output& out, const std::atomic<bool>& stop);

// An error reply for request `id` (null when the request had none).
json::Value error_reply(const json::Value& id, std::string_view code, std::string_view message);

}  // namespace vestrano::engine
