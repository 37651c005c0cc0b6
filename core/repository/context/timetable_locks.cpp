// Carrying the active timetable's locked sessions into a generation's
// problem document. What no longer exists in the setup the document was
// built from (an activity, a day, a teaching period or a room) is skipped:
// a lock left over from an older setup never makes a generation fail.
#include "core/repository/context/timetable_locks.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "core/repository/schedule/portfolio.h"

namespace vestrano::context {

namespace {

using Cell = std::tuple<std::string, std::string, std::string>;  // activity, day, period

std::string text_of(const json::Value* v) { return v && v->is_string() ? std::string(v->as_string()) : ""; }

const json::Array* array_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_array() ? &v->as_array() : nullptr;
}

std::set<std::string> ids_of(const json::Value& problem, std::string_view list) {
  std::set<std::string> ids;
  if (const json::Array* items = array_member(problem, list)) {
    for (const json::Value& item : *items) {
      if (item.is_object()) ids.insert(text_of(item.find("id")));
    }
  }
  return ids;
}

// (day id, teaching period id) of every cell of the document's grid.
std::set<std::pair<std::string, std::string>> teaching_cells(const json::Value& problem) {
  std::set<std::pair<std::string, std::string>> cells;
  const json::Value* grid = problem.is_object() ? problem.find("grid") : nullptr;
  if (!grid) return cells;
  const json::Array* days = array_member(*grid, "days");
  if (!days) return cells;
  for (const json::Value& day : *days) {
    const std::string day_id = text_of(day.is_object() ? day.find("id") : nullptr);
    if (const json::Array* periods = array_member(day, "periods")) {
      for (const json::Value& p : *periods) {
        if (p.is_string()) cells.emplace(day_id, std::string(p.as_string()));
      }
    }
  }
  return cells;
}

}  // namespace

size_t add_timetable_locks(json::Value& problem, const std::vector<ScheduleSession>& sessions) {
  if (!problem.is_object()) return 0;
  std::vector<const ScheduleSession*> locked;
  for (const ScheduleSession& s : sessions) {
    if (s.locked) locked.push_back(&s);
  }
  if (locked.empty()) return 0;
  std::sort(locked.begin(), locked.end(), [](const ScheduleSession* a, const ScheduleSession* b) {
    return std::tie(a->activity_id, a->day_id, a->period_id) < std::tie(b->activity_id, b->day_id, b->period_id);
  });

  const std::set<std::string> activities = ids_of(problem, "activities");
  const std::set<std::string> rooms = ids_of(problem, "rooms");
  const auto cells = teaching_cells(problem);

  json::Value* locks = problem.find("locks");
  if (!locks || !locks->is_array()) {
    problem.as_object().insert_or_assign("locks", json::Value(json::Array{}));
    locks = problem.find("locks");
  }
  std::set<Cell> pinned;
  for (const json::Value& l : locks->as_array()) {
    if (l.is_object()) pinned.emplace(text_of(l.find("activity")), text_of(l.find("day")), text_of(l.find("period")));
  }

  size_t added = 0;
  for (const ScheduleSession* s : locked) {
    if (!activities.count(s->activity_id) || !cells.count({s->day_id, s->period_id})) continue;
    if (s->room_id && !rooms.count(*s->room_id)) continue;
    if (!pinned.emplace(s->activity_id, s->day_id, s->period_id).second) continue;
    locks->as_array().push_back(json::Value::object({{"activity", json::Value(s->activity_id)},
                                                     {"day", json::Value(s->day_id)},
                                                     {"period", json::Value(s->period_id)},
                                                     {"room", s->room_id ? json::Value(*s->room_id) : json::Value()}}));
    ++added;
  }
  return added;
}

Result<size_t> add_active_timetable_locks(const db::Connection& conn, json::Value& problem) {
  VESTRANO_ASSIGN(std::vector<ScheduleSession> sessions, schedule::load_active_sessions(conn));
  return add_timetable_locks(problem, sessions);
}

}  // namespace vestrano::context
