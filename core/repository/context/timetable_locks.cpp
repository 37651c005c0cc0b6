// Carrying the active timetable's locked sessions into a generation's
// problem document. A lock whose activity is gone is dropped silently (there
// is nothing left to keep); one whose room is gone keeps its cell, as the
// setup's own locks do; one whose cell is no longer taught, or that the
// activity no longer has a session for, is left out and named, so a lock
// never fails a generation and never goes without a word.
#include "core/repository/context/timetable_locks.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "core/problem/problem.h"
#include "core/repository/context/capture.h"
#include "core/repository/context/restore.h"
#include "core/repository/crud/reads.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::context {

namespace {

using CellKey = std::pair<std::string, std::string>;  // day, period

std::string text_of(const json::Value* v) { return v && v->is_string() ? std::string(v->as_string()) : ""; }

int64_t int_of(const json::Value* v, int64_t fallback) {
  if (!v) return fallback;
  if (v->is_int()) return v->as_int();
  if (v->is_uint()) return static_cast<int64_t>(std::min<uint64_t>(v->as_uint(), 10000));
  return fallback;
}

const json::Array* array_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_array() ? &v->as_array() : nullptr;
}

std::map<std::string, const json::Value*> objects_by_id(const json::Value& problem, std::string_view list) {
  std::map<std::string, const json::Value*> out;
  if (const json::Array* items = array_member(problem, list)) {
    for (const json::Value& item : *items) {
      if (item.is_object()) out.emplace(text_of(item.find("id")), &item);
    }
  }
  return out;
}

// The teaching cells of a document's week as the solver numbers them: days in
// document order, each day's teaching periods in order, one index per cell.
struct Week {
  std::map<CellKey, int> index;
  std::set<std::string> days;
  std::vector<int> cell_day;
  std::vector<int> cell_rank;
  std::vector<int> day_first;
  std::vector<int> day_size;
};

Week week_of(const json::Value& problem) {
  Week w;
  const json::Value* grid = problem.is_object() ? problem.find("grid") : nullptr;
  const json::Array* days = grid ? array_member(*grid, "days") : nullptr;
  if (!days) return w;
  for (const json::Value& day : *days) {
    const std::string day_id = text_of(day.is_object() ? day.find("id") : nullptr);
    if (!w.days.insert(day_id).second) continue;  // the solver reads a repeated day once
    const int d = static_cast<int>(w.day_first.size());
    w.day_first.push_back(static_cast<int>(w.cell_day.size()));
    w.day_size.push_back(0);
    if (const json::Array* periods = array_member(day, "periods")) {
      for (const json::Value& p : *periods) {
        if (!p.is_string()) continue;
        if (!w.index.emplace(CellKey(day_id, std::string(p.as_string())), static_cast<int>(w.cell_day.size())).second)
          continue;
        w.cell_day.push_back(d);
        w.cell_rank.push_back(w.day_size[d]++);
      }
    }
  }
  return w;
}

// Whether the solver can place `cells` (ascending, distinct) as locks of one
// activity whose sessions come in units of `lengths`: each lock not covered
// by a unit already fixed takes a free unit, preferring the shortest that
// holds the run of locked cells starting there, else the longest; a lock with
// no free unit left is what the solver reports as more locks than sessions.
bool locks_fit(const Week& w, const std::vector<int>& cells, const std::vector<int>& lengths) {
  std::vector<int> start(lengths.size(), -1);
  for (size_t i = 0; i < cells.size(); ++i) {
    const int cell = cells[i];
    const int day = w.cell_day[cell];
    bool covered = false;
    for (size_t u = 0; u < lengths.size(); ++u) {
      if (start[u] >= 0 && w.cell_day[start[u]] == day && start[u] <= cell && cell < start[u] + lengths[u])
        covered = true;
    }
    if (covered) continue;
    int run = 1;
    while (i + run < cells.size() && cells[i + run] == cell + run && w.cell_day[cell + run] == day) ++run;
    int pick = -1;
    for (size_t u = 0; u < lengths.size(); ++u) {
      if (start[u] >= 0) continue;
      if (pick < 0) {
        pick = static_cast<int>(u);
        continue;
      }
      const int lu = lengths[u], lp = lengths[pick];
      const bool fits_u = lu >= run, fits_p = lp >= run;
      if ((fits_u && !fits_p) || (fits_u && fits_p && lu < lp) || (!fits_u && !fits_p && lu > lp))
        pick = static_cast<int>(u);
    }
    if (pick < 0) return false;
    int s = cell;
    const int first = w.day_first[day], size = w.day_size[day];
    if (w.cell_rank[cell] + lengths[pick] > size) s = std::max(first, first + size - lengths[pick]);
    start[pick] = s;
  }
  return true;
}

// The units the solver makes of an activity: blocks of `block`, the last one
// shorter when the hours do not divide.
std::vector<int> unit_lengths(int64_t hours, int64_t block) {
  std::vector<int> out;
  if (block < 1) block = 1;
  for (int64_t left = std::min<int64_t>(hours, 10000); left > 0; left -= block)
    out.push_back(static_cast<int>(std::min(block, left)));
  return out;
}

// A day's label and the place of each teaching period in its day, for every
// day of a grid, switched-off days included.
struct GridNames {
  std::map<std::string, std::string> day_label;
  std::map<CellKey, int> rank;  // from 1
};

GridNames names_of(const GridSnapshot& grid) {
  GridNames names;
  SetupSnapshot setup;
  setup.grid = grid;
  for (Day& d : setup.grid.days) d.enabled = true;
  const json::Value doc = problem::assemble_problem(setup, SolveOptions{});
  for (const Day& d : grid.days) names.day_label.emplace(d.id, d.label);
  const Week w = week_of(doc);
  for (const auto& [cell, index] : w.index) names.rank.emplace(cell, w.cell_rank[index] + 1);
  return names;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string name_in(const std::map<std::string, const json::Value*>& objects, const std::string& id) {
  auto it = objects.find(id);
  return it == objects.end() ? std::string() : text_of(it->second->find("name"));
}

// "Subject · Group" of an activity of the document, as the page names it;
// the teacher or the id stand in for what is missing.
std::string activity_label(const json::Value& problem, const std::string& activity_id) {
  const auto activities = objects_by_id(problem, "activities");
  auto it = activities.find(activity_id);
  if (it == activities.end()) return activity_id;
  const json::Value& a = *it->second;
  std::vector<std::string> parts;
  for (const auto& [member, list] : {std::pair<std::string_view, std::string_view>("subject", "subjects"),
                                     std::pair<std::string_view, std::string_view>("group", "groups")}) {
    const std::string name = name_in(objects_by_id(problem, list), text_of(a.find(member)));
    if (!name.empty()) parts.push_back(name);
  }
  if (parts.empty()) {
    const std::string teacher = name_in(objects_by_id(problem, "teachers"), text_of(a.find("teacher")));
    parts.push_back(teacher.empty() ? activity_id : teacher);
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += " \xC2\xB7 ";
    out += parts[i];
  }
  return out;
}

std::string sessions_text(int64_t n) {
  return n == 1 ? "1 sesión semanal" : std::to_string(n) + " sesiones semanales";
}

}  // namespace

TimetableLockSelection add_timetable_locks(json::Value& problem, const std::vector<ScheduleSession>& sessions) {
  TimetableLockSelection selection;
  if (!problem.is_object()) return selection;
  const auto activities = objects_by_id(problem, "activities");
  const auto rooms = objects_by_id(problem, "rooms");
  const Week w = week_of(problem);

  json::Value* locks = problem.find("locks");
  if (!locks || !locks->is_array()) {
    problem.as_object().insert_or_assign("locks", json::Value(json::Array{}));
    locks = problem.find("locks");
  }
  // The cells the setup's own locks pin, by activity, as the solver reads
  // them (locks of unknown activities or cells are ignored there).
  std::map<std::string, std::set<int>> pinned;
  for (const json::Value& l : locks->as_array()) {
    if (!l.is_object()) continue;
    const std::string activity = text_of(l.find("activity"));
    auto cell = w.index.find({text_of(l.find("day")), text_of(l.find("period"))});
    if (activities.count(activity) && cell != w.index.end()) pinned[activity].insert(cell->second);
  }

  // The candidates by activity, each with its cell; a lock the setup already
  // holds needs nothing, one left out for its cell is named at once.
  constexpr int kNoCell = std::numeric_limits<int>::max();
  struct Candidate {
    const ScheduleSession* session;
    int cell;
  };
  std::map<std::string, std::vector<Candidate>> by_activity;
  for (const ScheduleSession& s : sessions) {
    if (!s.locked || !activities.count(s.activity_id)) continue;
    auto cell = w.index.find({s.day_id, s.period_id});
    if (cell != w.index.end() && pinned[s.activity_id].count(cell->second)) continue;
    by_activity[s.activity_id].push_back({&s, cell == w.index.end() ? kNoCell : cell->second});
  }

  for (auto& [activity, candidates] : by_activity) {
    // Day and period order; cells no longer taught go last, named in the
    // order of their ids.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return std::tie(a.cell, a.session->day_id, a.session->period_id) <
             std::tie(b.cell, b.session->day_id, b.session->period_id);
    });
    const json::Value& a = *activities.at(activity);
    const int64_t block = std::max<int64_t>(1, int_of(a.find("block_size"), 1));
    const std::vector<int> lengths = unit_lengths(int_of(a.find("hours_per_week"), 0), block);
    const std::set<int>& own = pinned[activity];
    std::vector<int> kept(own.begin(), own.end());

    auto keep = [&](const ScheduleSession& s) {
      const bool room_known = s.room_id && rooms.count(*s.room_id);
      locks->as_array().push_back(json::Value::object({{"activity", json::Value(s.activity_id)},
                                                       {"day", json::Value(s.day_id)},
                                                       {"period", json::Value(s.period_id)},
                                                       {"room", room_known ? json::Value(*s.room_id) : json::Value()}}));
      ++selection.added;
    };

    size_t i = 0;
    while (i < candidates.size()) {
      const Candidate& c = candidates[i];
      if (c.cell == kNoCell) {
        const LeftOutReason why = w.days.count(c.session->day_id) ? LeftOutReason::PeriodGone : LeftOutReason::DayOff;
        selection.left_out.push_back({*c.session, why});
        ++i;
        continue;
      }
      if (std::find(kept.begin(), kept.end(), c.cell) != kept.end()) {  // the same cell locked twice
        ++i;
        continue;
      }
      // One chunk: the run of locked cells that follow on the same day, at
      // most a block long, kept or left out whole.
      size_t end = i + 1;
      while (end < candidates.size() && end - i < static_cast<size_t>(block) && candidates[end].cell != kNoCell &&
             candidates[end].cell == candidates[end - 1].cell + 1 && w.cell_day[candidates[end].cell] == w.cell_day[c.cell])
        ++end;
      std::vector<int> trial = kept;
      for (size_t k = i; k < end; ++k) trial.push_back(candidates[k].cell);
      std::sort(trial.begin(), trial.end());
      trial.erase(std::unique(trial.begin(), trial.end()), trial.end());
      const bool fits = locks_fit(w, trial, lengths);
      for (size_t k = i; k < end; ++k) {
        if (fits) keep(*candidates[k].session);
        else selection.left_out.push_back({*candidates[k].session, LeftOutReason::NoSessionLeft});
      }
      if (fits) kept = std::move(trial);
      i = end;
    }
  }
  return selection;
}

std::string left_out_lock_warning(const json::Value& problem, const std::vector<const GridSnapshot*>& grids,
                                  const LeftOutLock& lock) {
  const ScheduleSession& s = lock.session;
  std::string day = s.day_id;
  std::optional<int> rank;
  bool day_named = false;
  for (const GridSnapshot* grid : grids) {
    if (!grid) continue;
    const GridNames names = names_of(*grid);
    if (!day_named) {
      if (auto it = names.day_label.find(s.day_id); it != names.day_label.end() && !it->second.empty()) {
        day = lower_ascii(it->second);
        day_named = true;
      }
    }
    if (!rank) {
      if (auto it = names.rank.find({s.day_id, s.period_id}); it != names.rank.end()) rank = it->second;
    }
  }
  const std::string label = activity_label(problem, s.activity_id);
  std::string out = "No se ha podido respetar el bloqueo de \xC2\xAB" + label + "\xC2\xBB del " + day;
  if (rank) out += " a " + std::to_string(*rank) + "\xC2\xAA hora";
  out += ": ";
  switch (lock.reason) {
    case LeftOutReason::DayOff:
      out += "el " + day + " ya no es lectivo.";
      break;
    case LeftOutReason::PeriodGone:
      out += "esa hora ya no es lectiva.";
      break;
    case LeftOutReason::NoSessionLeft: {
      int64_t hours = 0, block = 1;
      if (const json::Array* list = array_member(problem, "activities")) {
        for (const json::Value& a : *list) {
          if (!a.is_object() || text_of(a.find("id")) != s.activity_id) continue;
          hours = int_of(a.find("hours_per_week"), 0);
          block = int_of(a.find("block_size"), 1);
        }
      }
      if (hours <= 0) {
        out += "la actividad ya no tiene sesiones semanales.";
      } else {
        out += "la actividad ya solo tiene " + sessions_text(hours);
        if (block > 1) out += " en bloques de " + std::to_string(block);
        out += ".";
      }
      break;
    }
  }
  return out;
}

Result<std::vector<std::string>> add_active_timetable_locks(const db::Connection& conn, json::Value& problem) {
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  if (!project.active_schedule_id) return std::vector<std::string>();
  VESTRANO_ASSIGN(std::vector<ScheduleSession> sessions, schedule::load_sessions(conn, *project.active_schedule_id));
  const TimetableLockSelection selection = add_timetable_locks(problem, sessions);
  std::vector<std::string> warnings;
  if (selection.left_out.empty()) return warnings;
  // Named with the grid as it is now, then the one the timetable was
  // generated on (which still knows a period deleted since).
  VESTRANO_ASSIGN(GridSnapshot current, load_grid_snapshot(conn, project));
  VESTRANO_ASSIGN(std::optional<GenerationContext> generated, load_schedule_context(conn, *project.active_schedule_id));
  const std::vector<const GridSnapshot*> grids{&current, generated ? &generated->setup.grid : nullptr};
  for (const LeftOutLock& lock : selection.left_out) warnings.push_back(left_out_lock_warning(problem, grids, lock));
  return warnings;
}

}  // namespace vestrano::context
