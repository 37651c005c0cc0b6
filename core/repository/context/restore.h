// What a timetable's generation context allows: reading it, deciding whether
// the timetable may be edited, putting its captured setup back into the
// project, and opening an in-memory working copy with that setup.
#pragma once

#include <optional>
#include <string_view>

#include "core/db/sqlite.h"
#include "core/records/portfolio.h"
#include "core/records/setup.h"

namespace vestrano::context {

using db::Connection;

// The context of the timetable's batch; none when the timetable, its batch or
// its context does not exist.
Result<std::optional<GenerationContext>> load_schedule_context(const Connection& conn,
                                                               std::string_view schedule_id);

// Success when the timetable may be edited, ScheduleNotEditable when it
// belongs to another version of the setup. Unknown timetables are editable.
Result<void> ensure_schedule_editable(const Connection& conn, std::string_view schedule_id);
Result<void> check_schedule_editable(const Connection& conn, std::string_view schedule_id);
// The same for the timetable of one placed session (unknown sessions are editable).
Result<void> ensure_session_editable(const Connection& conn, std::string_view session_id);

// Replaces every setup table and the grid settings by `setup` and sets the
// change counter to `version`, in one transaction: all or nothing.
Result<void> restore_setup_snapshot(const Connection& conn, const SetupSnapshot& setup, int64_t version);

// Puts the setup captured for the timetable's batch back into the project
// (the whole setup, not only the grid; the portfolio stays as it is).
Result<void> load_setup_from_schedule(const Connection& conn, std::string_view schedule_id);
Result<void> restore_grid_from_schedule(const Connection& conn, std::string_view schedule_id);

// Copies the whole database into a new in-memory one (online backup, 64 pages
// a step) and returns it.
Result<db::Connection> copy_to_memory(const Connection& conn);
// An in-memory copy of the project whose setup is the timetable's captured
// one; the project itself is not touched. The caller owns the copy.
Result<db::Connection> open_schedule_context(const Connection& conn, std::string_view schedule_id);
// The same working copy holding, of the portfolio, only that timetable with
// its sessions, its batch and its context (with the project row and the
// preferences under the restored setup): all that a move on the timetable
// reads or writes, without copying every other timetable of the project.
Result<db::Connection> open_timetable_working_copy(const Connection& conn, std::string_view schedule_id);

}  // namespace vestrano::context
