// The stand-in solver's in-memory form of one problem document: the week as a
// flat list of teaching cells, the resources with their per-cell marks and
// rules, and the activities cut into placeable units (blocks of sessions).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/value.h"

namespace vestrano::engine::search {

// A preference weight as the document gives it: 0 off, -1 obligatory,
// anything above 0 a soft weight.
inline constexpr int kHard = -1;

struct Rule {
  enum class Kind { AvoidFirst, AvoidLast, MaxPerDay };
  Kind kind = Kind::MaxPerDay;
  bool hard = false;
  int max_per_day = 1;
  int weight = 1;  // soft weight, at least 1
};

// A teacher, group or room. Marks are per cell: hard (unavailable) and soft
// (discouraged).
struct Entity {
  std::string id;
  std::string name;
  std::vector<uint8_t> unavailable;
  std::vector<uint8_t> discouraged;
  std::vector<Rule> rules;
  std::vector<std::string> features;  // rooms only
  bool declared = true;               // false when only referenced by an activity
};

struct SupportItem {
  int teacher = -1;
  int hours = 0;
};

struct Activity {
  std::string id;
  int teacher = -1;
  int group = -1;
  int subject = -1;
  int hours = 0;
  int block = 1;
  int fixed_room = -1;
  std::vector<std::string> required;  // activity's and subject's room features
  std::vector<SupportItem> supports;
  std::vector<Rule> rules;            // own rules, then the subject's
  std::vector<uint8_t> unavailable;
  std::vector<uint8_t> discouraged;
};

struct Lock {
  int activity = -1;
  int cell = -1;
  int room = -1;  // -1: the lock names no room
};

struct Preferences {
  int avoid_gaps = 0;
  bool gaps_teachers = false;
  bool gaps_groups = false;
  int compact_teachers = 0;
  int spread_subjects = 0;
  int spread_max = 1;
  int avoid_first_last = 0;
  int daily_balance = 0;
  int room_changes = 0;
  int support_spread = 0;
  int support_gap = 1;
  int discouraged_weight = 0;
};

struct Day {
  std::string id;
  std::string label;
  int first_cell = 0;
  int size = 0;  // teaching periods
};

// The longest time limit per timetable the solver takes from a document.
inline constexpr double kMaxTimeLimitSeconds = 86400.0;

struct Meta {
  int64_t seed = 0;
  double time_limit_seconds = 0.0;  // 0: none given
  int portfolio = 1;
  int workers = 1;
};

struct Problem {
  std::vector<Day> days;
  // Per cell: its day, its rank within the day, its period id and label.
  std::vector<int> cell_day;
  std::vector<int> cell_rank;
  std::vector<std::string> cell_period;
  std::vector<std::string> cell_period_label;
  std::vector<Entity> teachers, groups, rooms;
  std::vector<std::string> subject_names;
  std::vector<Activity> activities;
  std::vector<Lock> locks;
  Preferences prefs;
  Meta meta;
  // Cells named in the document that the grid does not know, and similar
  // oddities; reported as warnings, never fatal.
  std::vector<std::string> warnings;

  int cells() const { return static_cast<int>(cell_day.size()); }
  int ndays() const { return static_cast<int>(days.size()); }
  int cell_of(std::string_view day, std::string_view period) const;
  int day_of(std::string_view day) const;
  // How the interface names an activity: subject · group · teacher.
  std::string activity_label(int a) const;

  std::map<std::string, int, std::less<>> day_index;
  std::map<std::string, int, std::less<>> cell_index;  // day id + '\x1f' + period id
};

// Reads a problem document. Fails (with a Spanish message) only when the
// document is not usable at all; unknown references become warnings or
// implicit entities.
std::optional<Problem> read_problem(const json::Value& doc, std::string& error);

// One placeable unit: a block of `len` consecutive sessions of one activity,
// all on one day, sharing one room.
struct Unit {
  int activity = -1;
  int len = 1;
  // Teachers present at each offset of the block: the main teacher and the
  // supports assigned to that session.
  std::vector<std::vector<int>> teachers;
  // Which supports (index into the activity's support list) sit at each offset.
  std::vector<std::vector<int>> support_at;
  int group = -1;
  std::vector<int> rooms;  // candidate rooms; -1 stands for "no room"
  bool needs_room = false;  // fixed room or required features: "no room" not allowed
  bool wants_room = false;  // any room would do; going without one costs a little
  // Rooms of a unit that wants one but needs none, when they are handed out
  // after the search (`rooms` is then just "no room").
  std::vector<int> optional_rooms;
  int fixed_start = -1;     // locked placement
  int fixed_room = -2;      // -2: free choice among `rooms`
  int base_start = -1;      // repair baseline
  int base_room = -1;
  int forced_cell = -1;     // repair: the unit must cover this cell
  // Repair: the only start the unit may take (the dragged hour in the forced
  // cell, its block in order around it), or the one start it may not take
  // (that placement was already tried).
  int forced_start = -1;
  int barred_start = -1;
  // Repair: a cell the unit may not cover (the dragged session's own cell,
  // which a sibling must not fill again).
  int barred_cell = -1;
};

// Cuts every activity into units and gives the supports their sessions.
std::vector<Unit> build_units(const Problem& p);

}  // namespace vestrano::engine::search
