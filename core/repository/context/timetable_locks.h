// The sessions locked on the active timetable, kept in their cells by the
// next generation: they join the problem's locks (beside the setup's own),
// so locking a session never changes the setup a timetable was generated from.
// A lock that cannot be kept is left out and named, never a failed generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/records/portfolio.h"
#include "core/records/setup.h"

namespace vestrano::context {

// Why a locked session could not join the problem's locks.
enum class LeftOutReason {
  DayOff,       // its day is no longer a teaching day (switched off or gone)
  PeriodGone,   // its period is no longer a teaching period of that day
  NoSessionLeft  // the activity has fewer sessions than locks now
};

struct LeftOutLock {
  ScheduleSession session;
  LeftOutReason reason = LeftOutReason::DayOff;
};

struct TimetableLockSelection {
  size_t added = 0;
  std::vector<LeftOutLock> left_out;  // in the order the warnings name them
};

// Appends to the problem document's "locks" one lock per locked session of
// `sessions` whose activity, day and teaching period the document still
// holds, unless a lock of that activity already pins that cell; a room the
// document no longer holds is dropped from the lock, the cell kept. An
// activity keeps as many of these locks as its sessions still allow beside
// the setup's own locks, in day and period order and whole blocks at a time
// where it has blocks; the others are left out. Sessions of activities the
// document no longer holds are skipped without a word. The added locks come
// by activity, then day and period.
TimetableLockSelection add_timetable_locks(json::Value& problem, const std::vector<ScheduleSession>& sessions);

// The warning that names one left-out lock, e.g. "No se ha podido respetar el
// bloqueo de «Inglés · 1º ESO A» del viernes a 2ª hora: el viernes ya no es
// lectivo." Names come from `problem` (subject and group) and from the grids
// given (day labels, the period's place among its day's teaching periods),
// the first grid that knows the day or period being used.
std::string left_out_lock_warning(const json::Value& problem, const std::vector<const GridSnapshot*>& grids,
                                  const LeftOutLock& lock);

// add_timetable_locks with the sessions of the project's active timetable
// (none when no timetable is active). Returns the warnings naming the locks
// left out, named with the current grid and the one the timetable was
// generated on.
Result<std::vector<std::string>> add_active_timetable_locks(const db::Connection& conn, json::Value& problem);

}  // namespace vestrano::context
