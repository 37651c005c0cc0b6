// The sessions locked on the active timetable, kept in their cells by the
// next generation: they join the problem's locks (beside the setup's own),
// so locking a session never changes the setup a timetable was generated from.
#pragma once

#include <cstddef>
#include <vector>

#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/records/portfolio.h"

namespace vestrano::context {

// Appends to the problem document's "locks" one lock per locked session of
// `sessions` whose activity, day, teaching period and room (when it has one)
// the document still holds, unless a lock of that activity already pins that
// cell. The added locks come in (activity, day, period) order. Returns how
// many were added.
size_t add_timetable_locks(json::Value& problem, const std::vector<ScheduleSession>& sessions);

// The same with the sessions of the project's active timetable (none when no
// timetable is active).
Result<size_t> add_active_timetable_locks(const db::Connection& conn, json::Value& problem);

}  // namespace vestrano::context
