// Selecting a command by name, reading its arguments and answering once;
// asynchronous commands move the whole call into a detached task.
#include "app/commands/dispatcher.h"

#include <algorithm>
#include <exception>

#include "app/commands/families.h"
#include "app/runtime/pool.h"
#include "core/json/text.h"

namespace vestrano::commands {

Reply Reply::text_error(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return Reply{false, std::move(out)};
}

// Records the failure and returns false so that a reader can end with `return fail(...)`. Keeping
// the first failure depends on the readers testing failed_ before they call this, since a second
// call would overwrite the text.
bool Args::fail(std::string_view key, const std::string& reader_text) {
  failed_ = true;
  failure_ = invalid_args_text(key, command_, reader_text);
  return false;
}

// Fails like required(): a missing key and a malformed list both end in the same reply text, and
// out is assigned only after the whole list has been decoded.
bool Args::cells(std::string_view key, std::vector<SlotPair>& out) {
  if (failed_) return false;
  const json::Value* v = object_.find(key);
  if (!v) return fail(key, "command " + command_ + " missing required key " + std::string(key));
  auto r = slot_pairs_from_value(*v);
  if (!r) return fail(key, r.error().message);
  out = std::move(r).value();
  return true;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// A missing "path" for open_project reads: invalid args `path` for command `open_project`: command
// open_project missing required key path.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reader_text) {
  std::string text = "invalid args `";
  text.append(key);
  text += "` for command `";
  text.append(command);
  text += "`: ";
  text.append(reader_text);
  return text;
}

namespace {

std::vector<CommandEntry> build_table() {
  std::vector<CommandEntry> table;
  add_project_commands(table);
  add_state_commands(table);
  add_generation_commands(table);
  add_setup_commands(table);
  add_portfolio_commands(table);
  add_import_commands(table);
  add_update_commands(table);
  add_relocation_commands(table);
  add_platform_commands(table);
  // find_command searches by bisection with this same ordering, so the sort has to come after the
  // last family has added its entries.
  std::sort(table.begin(), table.end(),
            [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
  return table;
}

void answer(const Responder& responder, Reply reply) {
  if (!reply.settles) return;
  if (reply.resolved) responder.resolve(std::move(reply.json));
  else responder.reject(std::move(reply.json));
}

// Nothing a command does should throw; if something does all the same, the
// call is still answered and the exception stays on this side of the door.
void run_and_answer(Handler handler, Call& call, const Responder& responder) {
  try {
    answer(responder, handler(call));
  } catch (const std::exception& e) {
    answer(responder, Reply::error(state::app_error_new(state::kInternal, e.what())));
  } catch (...) {
    answer(responder, Reply::error(state::app_error_new(state::kInternal, kUnansweredMessage)));
  }
}

}  // namespace

const std::vector<CommandEntry>& command_table() {
  // Built on the first call and kept until the program ends, so the entry pointers that
  // find_command returns stay valid. Initialisation of a local static is thread-safe.
  static const std::vector<CommandEntry> table = build_table();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  const auto& table = command_table();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const CommandEntry& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first name not less than the one sought, which may merely be a
  // neighbour: "open_proj" can land on "open_project". The comparison turns such a near miss into
  // nullptr.
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

bool Dispatcher::invoke_handler(std::string_view name, json::Value args, Responder responder) const {
  const CommandEntry* entry = find_command(name);
  if (!entry) return false;
  // The name is copied into a string because the caller's view may not outlive an asynchronous
  // call.
  Call call{std::string(name), std::move(args), state_, app_};
  if (entry->runs == Runs::Sync) {
    run_and_answer(entry->handler, call, responder);
    return true;
  }
  Handler handler = entry->handler;
  // The task owns the call for as long as the handler runs, which matters because Args keeps a
  // reference to call.args. The lambda is mutable because a handler takes a non-const Call&.
  runtime::spawn_detached(
      [handler, call = std::move(call), responder]() mutable { run_and_answer(handler, call, responder); });
  return true;
}

void Dispatcher::dispatch(std::string_view name, json::Value args, Responder responder) const {
  // The responder is passed by copy, so it is still usable here when no command has the name.
  if (!invoke_handler(name, std::move(args), responder)) responder.reject(Reply::text_error(command_not_found_text(name)).json);
}

}  // namespace vestrano::commands
