// The teaching load on top of the grid: activities, their support teachers,
// and sessions locked to a cell; with their field tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record.h"
#include "core/records/fields.h"

namespace vestrano {

// Describes what has to be placed on the grid: an activity with its weekly hours and block size,
// the extra teachers who support it, and sessions pinned to a given day and period. Supports and
// locks are separate records that point back to their activity by id, so one activity can have
// several of each and the activity itself does not list them. The field tables at the end fix the
// JSON keys, their order and which of them may be missing.
struct Activity {
  std::string id;
  std::optional<std::string> group_id;
  std::optional<std::string> subject_id;
  std::optional<std::string> teacher_id;
  int64_t hours_per_week = 0;
  // The 1 applies only to a record built in code; the field table gives no default, so JSON has to
  // supply the key.
  int64_t block_size = 1;
  std::vector<std::string> room_required;
  std::optional<std::string> room_fixed;
  int64_t position = 0;
  bool operator==(const Activity&) const = default;
};

struct ActivitySupport {
  std::string id;
  std::string activity_id;
  std::string teacher_id;
  // Counted apart from the activity's hours_per_week, and the record does not check one against
  // the other.
  int64_t hours = 0;
  int64_t position = 0;
  bool operator==(const ActivitySupport&) const = default;
};

struct SessionLock {
  std::string id;
  std::string activity_id;
  std::string day_id;
  std::string period_id;
  // Absent means the lock fixes the day and period but names no room.
  std::optional<std::string> room_id;
  bool operator==(const SessionLock&) const = default;
};

void serialize_activity(std::string& out, const Activity& a);
void serialize_activity_support(std::string& out, const ActivitySupport& s);
void serialize_session_lock(std::string& out, const SessionLock& l);
Expected<Activity, JsonError> activity_from_value(const json::Value& v);
Expected<ActivitySupport, JsonError> activity_support_from_value(const json::Value& v);
Expected<SessionLock, JsonError> session_lock_from_value(const json::Value& v);

}  // namespace vestrano

namespace vestrano::json {

template <>
struct RecordTraits<Activity> {
  static constexpr std::string_view name = "Activity";
  // Of the optional ids only group_id may be left out; subject_id, teacher_id and room_fixed have
  // no default maker, so their keys must be present even when there is nothing to name. position
  // comes last, and an activity without it reads as 0.
  static const auto& fields() {
    static const auto table = std::make_tuple(
        field("id", &Activity::id), optional("group_id", &Activity::group_id, &records::absent<std::string>),
        optional("subject_id", &Activity::subject_id), optional("teacher_id", &Activity::teacher_id),
        field("hours_per_week", &Activity::hours_per_week), field("block_size", &Activity::block_size),
        field("room_required", &Activity::room_required), optional("room_fixed", &Activity::room_fixed),
        field("position", &Activity::position, &records::int_default<0>));
    return table;
  }
};

template <>
struct RecordTraits<ActivitySupport> {
  static constexpr std::string_view name = "ActivitySupport";
  // Supports that leave out position all read as 0, so position alone cannot order them.
  static const auto& fields() {
    static const auto table =
        std::make_tuple(field("id", &ActivitySupport::id), field("activity_id", &ActivitySupport::activity_id),
                        field("teacher_id", &ActivitySupport::teacher_id), field("hours", &ActivitySupport::hours),
                        field("position", &ActivitySupport::position, &records::int_default<0>));
    return table;
  }
};

template <>
struct RecordTraits<SessionLock> {
  static constexpr std::string_view name = "SessionLock";
  // No field has a default maker, so even room_id needs its key, although the member itself can be
  // empty.
  static const auto& fields() {
    static const auto table =
        std::make_tuple(field("id", &SessionLock::id), field("activity_id", &SessionLock::activity_id),
                        field("day_id", &SessionLock::day_id), field("period_id", &SessionLock::period_id),
                        optional("room_id", &SessionLock::room_id));
    return table;
  }
};

}  // namespace vestrano::json
