// The portfolio of generated timetables: batches, timetables (the `schedule`
// table) and their placed sessions, and the project's active timetable.
// Free functions over one connection (the project's or a working copy).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/records/portfolio.h"

namespace vestrano::schedule {

using db::Connection;

// ---- writes without a transaction of their own ----
// These run in autocommit, or inside the caller's transaction (storing solver
// solutions, relocation and repair wrap them in theirs).

// A new, empty batch. `params` is stored as compact JSON text (NULL when
// absent). Returns the new batch id.
Result<std::string> create_batch(const Connection& conn, const std::optional<std::string>& label,
                                 const std::optional<json::Value>& params,
                                 const std::optional<std::string>& context_id);

// A new timetable of `batch_id` with its sessions. `fork` stores the source
// 'fork' (else 'solver'); quality and statistics are stored as compact JSON
// text. Then every lock frozen in the batch's generation context marks the
// matching sessions (same activity, day and period) as locked. The batch is
// not checked. Returns the new timetable id.
Result<std::string> insert_schedule(const Connection& conn, std::string_view batch_id,
                                    const std::optional<std::string>& parent_id, bool fork,
                                    const std::optional<std::string>& label, const std::optional<std::string>& status,
                                    std::optional<double> objective_value, const std::optional<json::Value>& quality,
                                    const std::optional<json::Value>& statistics,
                                    const std::vector<ScheduleSession>& sessions);

// Rewrites every session of a timetable: each session gets a new id (its own
// id is ignored), one insert statement per session. `new_ids`, when given,
// receives the new ids in the order of `sessions`.
Result<void> replace_sessions(const Connection& conn, std::string_view schedule_id,
                              const std::vector<ScheduleSession>& sessions,
                              std::vector<std::string>* new_ids = nullptr);

// A copy of a timetable in the same batch: label + " (copia)", parent = the
// source, source 'fork', the same sessions under new ids. An unknown id fails
// with Db. Returns the new timetable id.
Result<std::string> insert_fork(const Connection& conn, std::string_view schedule_id);

// insert_fork, also telling which row of the fork copies which session of the
// source: (source session id, copy id) pairs.
struct Fork {
  std::string id;
  std::vector<std::pair<std::string, std::string>> copies;
};
Result<Fork> insert_fork_with_copies(const Connection& conn, std::string_view schedule_id);

// Single statements; an unknown id changes nothing and is no error.
// An empty label stores NULL; any other text is stored unchanged.
Result<void> rename_schedule(const Connection& conn, std::string_view schedule_id, std::string_view label);
Result<void> set_schedule_favorite(const Connection& conn, std::string_view schedule_id, bool favorite);
// Stored whether or not a timetable has that id.
Result<void> set_active_schedule(const Connection& conn, std::string_view schedule_id);

// ---- operations with their own transaction ----

// insert_fork in a transaction of its own.
Result<std::string> fork_schedule(const Connection& conn, std::string_view schedule_id);
// Sets a session's locked flag; when the session's timetable is the active one
// and its batch has no generation context, mirrors the flag into the setup's
// locks (adds one lock for the cell, or removes every lock of the cell).
// An unknown session id fails with Db and changes nothing.
Result<void> set_session_locked(const Connection& conn, std::string_view session_id, bool locked);
// Removes the timetable and its sessions, clears the active id when it named
// it, removes every batch left without timetables and every unreferenced
// generation context.
Result<void> delete_schedule(const Connection& conn, std::string_view schedule_id);
// Removes the batch, its timetables and their sessions, clears an active id
// that names no remaining timetable, and removes unreferenced contexts.
Result<void> delete_batch(const Connection& conn, std::string_view batch_id);

// ---- reads ----

// Every batch, newest first, with its context's label and hashes and whether
// it was generated from the current setup.
Result<std::vector<BatchSummary>> list_schedule_batches(const Connection& conn);
// The same, for a caller that has just read the whole setup and hashed it
// (get_state), so the setup is not read a second time.
Result<std::vector<BatchSummary>> list_schedule_batches(const Connection& conn, const std::string& current_setup_hash);
// Whether a batch whose context stored `setup_hash` (none: no context) was
// generated from the setup whose hash is `current_setup_hash`.
bool batch_context_is_current(const std::optional<std::string>& setup_hash, const std::string& current_setup_hash);
// Every timetable of every batch, newest first.
Result<std::vector<ScheduleSummary>> list_schedules(const Connection& conn);
// The placed sessions of one timetable (?1), in the columns session_from_row
// takes, and that mapper (strict types; an unreadable supports list gives no
// supports).
inline constexpr std::string_view kSessionsOfTimetableSql =
    "SELECT id, activity_id, day_id, period_id, room_id, locked, source, supports_json "
    "FROM schedule_session WHERE schedule_id=?1";
Result<ScheduleSession> session_from_row(const db::Row& row);
// The sessions of one timetable (empty for an unknown id), in no set order.
Result<std::vector<ScheduleSession>> load_sessions(const Connection& conn, std::string_view schedule_id);
// The sessions of the active timetable; empty when there is none.
Result<std::vector<ScheduleSession>> load_active_sessions(const Connection& conn);

// A stored JSON column: no text or an unreadable text gives no value.
std::optional<json::Value> parse_json_column(const std::optional<std::string>& text);

}  // namespace vestrano::schedule
