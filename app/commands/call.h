// What one command works with: the call (its name, argument object, the shared
// state and the application handle), the reading of its arguments by the
// table's conventions, and its reply as a JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/app_error.h"
#include "app/state/app_state.h"
#include "core/json/record.h"
#include "core/json/value.h"
#include "core/records/arguments.h"

namespace vestrano::commands {

// A command's answer: a value to resolve with, or an error to reject with,
// both already written as compact JSON.
struct Reply {
  bool resolved = true;
  std::string json;
  // False for a call that must never be answered (the program is being
  // replaced by its new version).
  bool settles = true;

  static Reply value(std::string json_text) { return Reply{true, std::move(json_text)}; }
  static Reply null() { return Reply{true, "null"}; }
  static Reply error(const state::AppError& e) { return Reply{false, state::app_error_to_json(e)}; }
  // A rejection with a plain JSON string: the shell's own texts.
  static Reply text_error(std::string_view text);
  static Reply unsettled() { return Reply{true, {}, false}; }
};

// A finished command body: null, a record, list or scalar in its one JSON
// form, or the AppError.
template <class T>
Reply reply_of(const Expected<T, state::AppError>& r) {
  if (!r) return Reply::error(r.error());
  return Reply::value(json::encode_text(r.value()));
}
inline Reply reply_of(const Expected<void, state::AppError>& r) {
  if (!r) return Reply::error(r.error());
  return Reply::null();
}

// One call as the dispatcher hands it to a command body. The state and the
// handle are copies that share the program's cells, so an asynchronous call
// owns everything it touches.
struct Call {
  std::string name;
  json::Value args;  // the argument object (anything else reads as empty)
  state::AppState state;
  state::AppHandle app;
};

// Reads the arguments of one call in the table's order. The first failure
// is kept; the call is then rejected with `failure()` before any guard.
class Args {
 public:
  explicit Args(const Call& call) : command_(call.name), object_(call.args) {}

  // A required argument of any kind with a JSON form: text, boolean,
  // integer, a record, a list of them.
  template <class T>
  bool required(std::string_view key, T& out) {
    if (failed_) return false;
    const json::Value* v = object_.find(key);
    if (!v) return fail(key, "command " + command_ + " missing required key " + std::string(key));
    auto r = json::decode_argument<T>(*v);
    if (!r) return fail(key, r.error().message);
    out = std::move(r).value();
    return true;
  }

  // "X or null": a missing key or null reads as none.
  template <class T>
  bool optional(std::string_view key, std::optional<T>& out) {
    if (failed_) return false;
    const json::Value* v = object_.find(key);
    if (!v || v->is_null()) {
      out.reset();
      return true;
    }
    auto r = json::decode_argument<T>(*v);
    if (!r) return fail(key, r.error().message);
    out = std::move(r).value();
    return true;
  }

  // A list of cells: each a JSON array of exactly two texts.
  bool cells(std::string_view key, std::vector<SlotPair>& out);

  bool ok() const { return !failed_; }
  // The shell's invalid-arguments reply for the first failure.
  Reply failure() const { return Reply::text_error(failure_); }

 private:
  bool fail(std::string_view key, const std::string& reader_text);

  std::string command_;
  const json::Value& object_;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace vestrano::commands
