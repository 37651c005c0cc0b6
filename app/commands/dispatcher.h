// The door of the back end: selects a command by its exact name, reads its
// arguments, runs it inline (synchronous commands) or as a detached task
// (asynchronous ones), and answers the responder exactly once. It knows
// nothing of the transport that carried the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/commands/call.h"
#include "app/commands/responder.h"
#include "app/state/app_state.h"
#include "core/json/value.h"

namespace vestrano::commands {

enum class Runs { Sync, Async };

using Handler = Reply (*)(Call&);

struct CommandEntry {
  std::string_view name;
  Runs runs;
  Handler handler;
};

// Every command the dispatcher knows, in no particular order.
const std::vector<CommandEntry>& command_table();
// The entry of exactly this name (byte for byte), or nullptr.
const CommandEntry* find_command(std::string_view name);

// The shell's own reply texts.
std::string command_not_found_text(std::string_view name);  // "Command X not found"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reader_text);

class Dispatcher {
 public:
  Dispatcher(state::AppState state, state::AppHandle app) : state_(std::move(state)), app_(std::move(app)) {}

  // Runs the call if the name selects a command and returns true; returns
  // false and leaves the responder alone otherwise. A synchronous command has
  // answered on return; an asynchronous one answers from its task.
  bool invoke_handler(std::string_view name, json::Value args, Responder responder) const;

  // invoke_handler, answering an unknown name with the shell's not-found text.
  void dispatch(std::string_view name, json::Value args, Responder responder) const;

  const state::AppState& state() const { return state_; }
  const state::AppHandle& app() const { return app_; }

 private:
  state::AppState state_;
  state::AppHandle app_;
};

}  // namespace vestrano::commands
