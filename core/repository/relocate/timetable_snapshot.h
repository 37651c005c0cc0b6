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
};

class TimetableSnapshot {
 public:
  // Reads every session of `schedule_id` in one statement.
  static Result<TimetableSnapshot> load(Db& db, std::string_view schedule_id);

  const std::string& schedule_id() const { return schedule_id_; }
  const SnapshotSession& session(size_t position) const { return sessions_[position]; }
  // Positions of the sessions of a day, of an activity (joined or not), and
  // of a group (joined only).
  const std::vector<size_t>& of_day(std::string_view day_id) const { return pick(by_day_, day_id); }
  const std::vector<size_t>& of_activity(std::string_view activity_id) const {
    return pick(by_activity_, activity_id);
  }
  const std::vector<size_t>& of_group(std::string_view group_id) const { return pick(by_group_, group_id); }

  // Setup facts, filled the first time they are asked for. The setup does
  // not change while a snapshot is in use.
  std::optional<std::vector<std::string>> enabled_days;
  std::map<std::string, TeachingPeriodIndex, std::less<>> day_periods;
  std::map<std::string, int64_t, std::less<>> weekly_hours;

 private:
  using Positions = std::map<std::string, std::vector<size_t>, std::less<>>;
  const std::vector<size_t>& pick(const Positions& by, std::string_view key) const;

  std::string schedule_id_;
  std::vector<SnapshotSession> sessions_;
  Positions by_day_;
  Positions by_activity_;
  Positions by_group_;
  std::vector<size_t> none_;
};

// Whether `id` is one of the sessions a probe leaves out (the first two, as
// the statements' exclusion clauses).
bool is_excluded(const std::vector<std::string>& excluded, std::string_view id);

}  // namespace vestrano::relocate
