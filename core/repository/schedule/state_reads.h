// What get_state reads from an open project, all under one hold of the
// project lock, and the reply written from it once the lock is released.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/db/sqlite.h"
#include "core/records/state_reply.h"

namespace vestrano::schedule {

using db::Connection;

// The generation context of the active timetable as get_state needs it: its
// written form and what decides whether the timetable may be edited.
struct ActiveContext {
  std::shared_ptr<const std::string> text;  // serialize_generation_context of the stored row
  std::string setup_hash;                    // the hash stored with the captured setup
  bool complete_setup = false;               // the captured setup text is more than two characters
};

// The context of the timetable's batch, as load_schedule_context reads it;
// none when the timetable, its batch or its context does not exist. A row
// identical to the last one written is not decoded or written again.
Result<std::optional<ActiveContext>> read_active_context(const Connection& conn, std::string_view schedule_id);

// The placed sessions of one timetable written as get_state's list, straight
// from the rows: the text serialize_state_snapshot gives for load_sessions'
// records, and the same failure for a row that does not read.
Result<std::string> write_sessions_of(const Connection& conn, std::string_view schedule_id);

// Everything get_state reads. The batches' `context_is_current` and the
// snapshot's `active_schedule_editable` wait for the setup's hash, which
// settle_state gives once the setup has been written.
struct StateReads {
  StateReplyParts parts;
  std::optional<ActiveContext> active_context;
};
Result<StateReads> read_state(const Connection& conn);

// Writes the setup once, settles what depends on its hash and writes the
// reply. Needs no connection.
std::string write_state(StateReads reads);

// Whether a timetable with this context (none: no context) may be edited
// while the setup's hash is `current_setup_hash`; the same rule as
// context::check_schedule_editable.
bool active_schedule_editable(const std::optional<ActiveContext>& context, const std::string& current_setup_hash);

}  // namespace vestrano::schedule
