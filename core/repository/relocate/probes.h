// The questions the rule evaluator asks about one timetable: sessions of a
// teacher, group, room or activity on a day, free gaps inside a day, the
// balance of a group's days, the spacing of support teachers and the rooms of
// an activity; and the index of a day's teaching periods. Each sees the
// timetable as it would be after the move: the excluded sessions are left out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/repository/relocate/statement_cache.h"

namespace vestrano::relocate {

// Period id -> its 0-based rank among the teaching periods of one day. From
// template slots every teaching slot is present twice (its per-day id and
// its own id) with one rank.
class TeachingPeriodIndex {
 public:
  void add(std::string id, int64_t rank);
  size_t size() const { return ranks_.size(); }
  bool empty() const { return ranks_.empty(); }
  std::optional<int64_t> rank(std::string_view period_id) const;
  int64_t first() const { return first_; }
  int64_t last() const { return last_; }

 private:
  std::map<std::string, int64_t, std::less<>> ranks_;
  int64_t first_ = 0;
  int64_t last_ = 0;
};

// The fixed column selectors written into probe statements; nothing else is
// ever written into a statement's text.
enum class Column { Teacher, Group, Activity, Room };
std::string_view column_text(Column c);

// " AND ss.id <> ?n" for the first and second excluded id, numbered from `first_param`.
std::string exclusion_suffix(const std::vector<std::string>& excluded, int first_param);

// Both kept with a held timetable once read; the read_ forms always ask.
Result<std::vector<std::string>> enabled_day_ids(Db& db);
Result<TeachingPeriodIndex> teaching_periods_of_day(Db& db, std::string_view day_id);
Result<std::vector<std::string>> read_enabled_day_ids(Db& db);
Result<TeachingPeriodIndex> read_teaching_periods_of_day(Db& db, std::string_view day_id);

Result<int64_t> count_day_sessions(Db& db, std::string_view schedule_id, std::string_view day_id,
                                   const std::vector<std::string>& excluded, Column column, std::string_view value);
Result<int64_t> check_day_gaps(Db& db, std::string_view schedule_id, std::string_view day_id,
                               std::string_view period_id, const std::vector<std::string>& excluded, Column column,
                               std::string_view value, const TeachingPeriodIndex& index);
Result<bool> check_daily_balance(Db& db, std::string_view schedule_id, std::string_view group_id,
                                 std::string_view day_id, const std::vector<std::string>& excluded);
Result<bool> check_support_spacing(Db& db, std::string_view schedule_id, std::string_view activity_id,
                                   std::string_view day_id, const std::vector<std::string>& supports,
                                   const std::vector<std::string>& excluded, int64_t min_gap);
Result<bool> distinct_activity_rooms(Db& db, std::string_view schedule_id, std::string_view activity_id,
                                     std::string_view room_id, const std::vector<std::string>& excluded);

// The expected sessions of a day: size * weekly / total, rounded half away
// from zero, saturated to the 64-bit range (not-a-number gives 0).
int64_t expected_day_load(int64_t size, int64_t weekly, int64_t total);

}  // namespace vestrano::relocate
