// get_state: the whole open project in one reply, read under one hold of the
// project lock so the picture is consistent. It never looks at the solver-job
// slot, so the interface can refresh while a generation runs.
#include <optional>

#include "app/commands/families.h"
#include "core/repository/schedule/state_reads.h"

namespace vestrano::commands {

namespace {

Reply get_state(Call& call) {
  std::optional<schedule::StateReads> reads;
  {
    auto project = state::lock_project(*call.state.project);
    if (!project) return Reply::error(project.error());
    auto read = schedule::read_state(project->conn());
    if (!read) return Reply::error(state::app_error_from_core(read.error()));
    reads = std::move(read).value();
  }
  // The records no longer need the connection: the setup is hashed and the
  // reply written after the lock is released, so other users of the project
  // wait only for the reads.
  return Reply::value(schedule::write_state(std::move(*reads)));
}

}  // namespace

void add_state_commands(std::vector<CommandEntry>& table) {
  table.push_back({"get_state", Runs::Sync, get_state});
}

}  // namespace vestrano::commands
