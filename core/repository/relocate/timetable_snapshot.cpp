// Reading a timetable into memory for the probes, and finding its sessions
// by day, activity and group.
#include "core/repository/relocate/timetable_snapshot.h"

#include "core/records/setup.h"

namespace vestrano::relocate {

namespace {

// LEFT JOIN: the probes that do not join the activity table still see a
// session whose activity row is missing.
constexpr std::string_view kSnapshotSql =
    "SELECT ss.id, ss.activity_id, ss.day_id, ss.period_id, ss.room_id, ss.supports_json, a.id IS NOT NULL, "
    "a.teacher_id, a.group_id, a.subject_id FROM schedule_session ss LEFT JOIN activity a ON a.id = ss.activity_id "
    "WHERE ss.schedule_id=?1";

Result<SnapshotSession> snapshot_row(const db::Row& row) {
  SnapshotSession s;
  VESTRANO_ASSIGN(s.id, row.text(0));
  VESTRANO_ASSIGN(s.activity_id, row.text(1));
  VESTRANO_ASSIGN(s.day_id, row.text(2));
  VESTRANO_ASSIGN(s.period_id, row.text(3));
  VESTRANO_ASSIGN(s.room_id, row.opt_text(4));
  VESTRANO_ASSIGN(std::optional<std::string> supports, row.opt_text(5));
  if (supports) s.supports = string_list_or_empty(*supports);
  // False when the join found no activity; teacher, group and subject are then NULL as well, and
  // index() keeps the session out of the maps by group and teacher.
  VESTRANO_ASSIGN(s.joined, row.flag(6));
  VESTRANO_ASSIGN(s.teacher_id, row.opt_text(7));
  VESTRANO_ASSIGN(s.group_id, row.opt_text(8));
  VESTRANO_ASSIGN(s.subject_id, row.opt_text(9));
  return s;
}

}  // namespace

Result<TimetableSnapshot> TimetableSnapshot::load(Db& db, std::string_view schedule_id) {
  TimetableSnapshot t;
  t.schedule_id_ = std::string(schedule_id);
  VESTRANO_ASSIGN(t.sessions_, db.query_list<SnapshotSession>(kSnapshotSql, {schedule_id}, snapshot_row));
  // The maps hold positions in sessions_, so they can be built only after the list is filled.
  t.index();
  return t;
}

// Changes only the copy in memory, and leaves the room as it is. An unknown session id changes
// nothing.
void TimetableSnapshot::place(std::string_view session_id, std::string_view day_id, std::string_view period_id) {
  for (SnapshotSession& s : sessions_) {
    if (s.id != session_id) continue;
    s.day_id = std::string(day_id);
    s.period_id = std::string(period_id);
    // The maps are keyed by day, so the moved session has to leave its old entries; all of them
    // are rebuilt.
    index();
    return;
  }
}

void TimetableSnapshot::index() {
  // place() runs this again on filled maps; without clearing, old positions would remain beside
  // the new ones.
  by_day_.clear();
  by_activity_.clear();
  by_group_.clear();
  by_day_teacher_.clear();
  by_day_group_.clear();
  for (size_t i = 0; i < sessions_.size(); ++i) {
    const SnapshotSession& s = sessions_[i];
    by_day_[s.day_id].push_back(i);
    by_activity_[s.activity_id].push_back(i);
    // A session without an activity row can be found by day and by activity only.
    if (!s.joined) continue;
    if (s.group_id) {
      by_group_[*s.group_id].push_back(i);
      by_day_group_[s.day_id][*s.group_id].push_back(i);
    }
    Positions& teachers = by_day_teacher_[s.day_id];
    auto add_teacher = [&](const std::string& teacher) {
      std::vector<size_t>& positions = teachers[teacher];
      // A teacher may be both main teacher and support of one session. Positions only rise, so
      // looking at the last one is enough: for session 4 with teacher T and supports [T, U], T
      // gets 4 once.
      if (positions.empty() || positions.back() != i) positions.push_back(i);
    };
    if (s.teacher_id) add_teacher(*s.teacher_id);
    for (const std::string& support : s.supports) add_teacher(support);
  }
}

// An unknown key gives the shared empty list, so callers can loop without a check. The reference
// points into the snapshot and must not be kept across place(), which rebuilds the maps.
const std::vector<size_t>& TimetableSnapshot::pick(const Positions& by, std::string_view key) const {
  auto it = by.find(key);
  return it == by.end() ? none_ : it->second;
}

const std::vector<size_t>& TimetableSnapshot::pick_in(const NestedPositions& by, std::string_view outer,
                                                     std::string_view key) const {
  auto it = by.find(outer);
  return it == by.end() ? none_ : pick(it->second, key);
}

bool is_excluded(const std::vector<std::string>& excluded, std::string_view id) {
  // Only the first two ids are compared: with [A, B, C], C is not excluded. An empty list excludes
  // nothing.
  for (size_t i = 0; i < excluded.size() && i < 2; ++i) {
    if (excluded[i] == id) return true;
  }
  return false;
}

}  // namespace vestrano::relocate
