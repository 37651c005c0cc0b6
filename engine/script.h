// The stand-in solver's scripted mode, for tests of the solver interface.
// VESTRANO_ENGINE_SCRIPT holds a JSON object (or "@" and the path of a file
// holding one). Its keys select requests: "id:<request id>" first, then the
// request's "op", then "*"; each value is a list of actions played in order
// on the request's own thread:
//   {"sleep_ms": n}                      wait (cut short at the end of input)
//   {"wait_file": "path"}                wait until that file exists (cut short
//                                        likewise): a test lets the answer go on
//   {"pong": true}                       {"id":…,"kind":"pong"}
//   {"result": {…}}                      the members, with "id" and "kind":"result"
//   {"error": {"code": c, "message": m}} an error reply
//   {"reply": {…}}                       this object as the reply ("id" added if missing)
//   {"progress": n}                      n progress lines, solutions indexed 0..n-1
//   {"raw": "text"}                      these bytes as they are; "{id}" and
//                                        "{grandchild}" are replaced
//   {"padded": {"bytes": n, "reply": {…}}} the reply padded with spaces to a
//                                        line of exactly n bytes with its line feed
//   {"stderr": "text"} / {"stderr_flood": n}  text, or n bytes, on standard error
//   {"grandchild": true}                 starts a child process that sleeps 60 s
//   {"exit": code}                       ends the whole process at once
// A request that no key selects gets the default answer. No actions at all
// means silence.
#pragma once

#include <atomic>
#include <string>

#include "core/json/value.h"
#include "core/util/expected.h"
#include "engine/repl.h"

namespace vestrano::engine {

class Script {
 public:
  // The script from the environment text: a JSON object, or "@path".
  static Expected<Script, std::string> load(const std::string& text);

  // The actions for a request, or null when the script does not name it.
  const json::Array* actions_for(const json::Value& request) const;

  // Plays `actions` for `request`.
  void play(const json::Array& actions, const json::Value& request, Output& out,
            const std::atomic<bool>& stop) const;

 private:
  json::Value rules_;
};

}  // namespace vestrano::engine
