// One timetable's placed sessions read into memory once, with the setup facts
// the probes ask about every session (enabled days, a day's teaching periods,
// a group's weekly hours). A recomputation of a whole timetable asks the same
// questions for each of its sessions; answering them from memory turns one
// scan of a day per question into a walk of a short list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/repository/relocate/probes.h"
#include "core/repository/relocate/statement_cache.h"

namespace vestrano::relocate {

// A placed session as the probes see it. `joined` says whether its activity
// row exists: the probes that join the activity table leave the others out.
struct SnapshotSession {
  std::string id;
  std::string activity_id;
  std::string day_id;
  std::string period_id;
  std::optional<std::string> room_id;
  std::vector<std::string> supports;
  bool joined = false;
  std::optional<std::string> teacher_id;
  std::optional<std::string> group_id;
  std::optional<std::string> subject_id;
};

class TimetableSnapshot {
 public:
  // Reads every session of `schedule_id` in one statement.
  static Result<TimetableSnapshot> load(Db& db, std::string_view schedule_id);

  // Puts a session in another cell, as a move will leave it, so that the
  // probes see the week after the move; an unknown id changes nothing.
  void place(std::string_view session_id, std::string_view day_id, std::string_view period_id);

  const std::string& schedule_id() const { return schedule_id_; }
  const SnapshotSession& session(size_t position) const { return sessions_[position]; }
  const std::vector<SnapshotSession>& sessions() const { return sessions_; }
  // Positions of the sessions of a day, of an activity (joined or not), and
  // of a group (joined only).
  const std::vector<size_t>& of_day(std::string_view day_id) const { return pick(by_day_, day_id); }
  const std::vector<size_t>& of_activity(std::string_view activity_id) const {
    return pick(by_activity_, activity_id);
  }
  const std::vector<size_t>& of_group(std::string_view group_id) const { return pick(by_group_, group_id); }
  // Positions of the joined sessions of a day whose activity's teacher or
  // one of whose supports is `teacher_id`, and of a group's joined sessions
  // of a day: the few sessions a day's probe about one teacher or group
  // looks at, instead of every session of the day.
  const std::vector<size_t>& of_day_teacher(std::string_view day_id, std::string_view teacher_id) const {
    return pick_in(by_day_teacher_, day_id, teacher_id);
  }
  const std::vector<size_t>& of_day_group(std::string_view day_id, std::string_view group_id) const {
    return pick_in(by_day_group_, day_id, group_id);
  }

  // Setup facts, filled the first time they are asked for. The setup does
  // not change while a snapshot is in use.
  std::optional<std::vector<std::string>> enabled_days;
  std::map<std::string, TeachingPeriodIndex, std::less<>> day_periods;
  std::map<std::string, int64_t, std::less<>> weekly_hours;
  // The enabled days with the number of teaching periods of each and their
  // sum, as the daily balance of every group weighs them.
  struct DayLoads {
    std::vector<std::string> days;
    std::vector<int64_t> sizes;
    int64_t total = 0;
  };
  std::optional<DayLoads> day_loads;
  // The unavailability marks counted by resource, id, day, period and
  // hardness (0 or 1, as the probes ask).
  using MarkKey = std::tuple<std::string, std::string, std::string, std::string, bool>;
  std::optional<std::map<MarkKey, int64_t>> marks;
  // The words of a cell (day and period), as sentences name it.
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> slot_phrases;

 private:
  using Positions = std::map<std::string, std::vector<size_t>, std::less<>>;
  using NestedPositions = std::map<std::string, Positions, std::less<>>;
  const std::vector<size_t>& pick(const Positions& by, std::string_view key) const;
  const std::vector<size_t>& pick_in(const NestedPositions& by, std::string_view outer, std::string_view key) const;
  // Builds the lookups by day, activity and group from the sessions.
  void index();

  std::string schedule_id_;
  std::vector<SnapshotSession> sessions_;
  Positions by_day_;
  Positions by_activity_;
  Positions by_group_;
  NestedPositions by_day_teacher_;
  NestedPositions by_day_group_;
  std::vector<size_t> none_;
};

// Whether `id` is one of the sessions a probe leaves out (the first two, as
// the statements' exclusion clauses).
bool is_excluded(const std::vector<std::string>& excluded, std::string_view id);

}  // namespace vestrano::relocate
