// The hard rules of a problem document checked one by one on placed sessions.
#include "tests/checker/hard_rules.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace vestrano::checker {

namespace {

using json::Array;
using json::Value;

// A missing key, or a member that is not a list, gives the shared static empty list, so callers
// can loop over an optional key without testing for it first. The reference otherwise points into
// `v` and lives only as long as `v` does.
const Array& arr(const Value& v, const char* k) {
  static const Array empty;
  const Value* x = v.find(k);
  return x != nullptr && x->is_array() ? x->as_array() : empty;
}
const Value& field(const Value& v, const char* k) {
  static const Value null;
  const Value* x = v.find(k);
  return x != nullptr ? *x : null;
}
// Missing keys and non-string values both come back as empty text, and the callers below read
// empty as "not given": an activity whose group is null adds no group to a session.
std::string str(const Value& v, const char* k) {
  const Value* x = v.find(k);
  return x != nullptr && x->is_string() ? std::string(x->as_string()) : std::string();
}

}  // namespace

// Works in passes: index the document, walk the sessions while counting, then judge the totals of
// days, activities and locks. It never stops at the first breach, so one session can yield several
// texts. The maps hold pointers into `problem`, which must stay unchanged throughout.
std::vector<std::string> hard_breaches(const Value& problem, const Value& sessions) {
  std::vector<std::string> out;
  std::map<std::string, std::pair<std::string, int>> where;  // period id -> (day, rank)
  std::map<std::string, int> day_size;
  // Ranks restart at 0 in each day and follow the order of the list, so periods p1, p2, p3 get
  // ranks 0, 1, 2 and a day size of 3. The key is the period id alone, which ties an id to one
  // day.
  for (const Value& d : arr(field(problem, "grid"), "days")) {
    int k = 0;
    for (const Value& p : arr(d, "periods")) where[std::string(p.as_string())] = {str(d, "id"), k++};
    day_size[str(d, "id")] = k;
  }
  // Turns a list of [day, period] pairs into a set that can be asked for one cell. Each entry must
  // hold at least two strings, since both positions are read without a check.
  auto cells_of = [](const Value& e, const char* k) {
    std::set<std::pair<std::string, std::string>> s;
    for (const Value& c : arr(e, k)) s.emplace(c.as_array()[0].as_string(), c.as_array()[1].as_string());
    return s;
  };
  std::map<std::string, const Value*> acts, rooms;
  for (const Value& a : arr(problem, "activities")) acts[str(a, "id")] = &a;
  for (const Value& r : arr(problem, "rooms")) rooms[str(r, "id")] = &r;
  // The prefix keeps the kinds apart: a teacher and a group that share the id "a" become "t:a" and
  // "g:a" and never clash with each other.
  std::map<std::string, const Value*> ent;  // "t:"/"g:"/"r:" + id
  for (const Value& t : arr(problem, "teachers")) ent["t:" + str(t, "id")] = &t;
  for (const Value& g : arr(problem, "groups")) ent["g:" + str(g, "id")] = &g;
  for (const Value& r : arr(problem, "rooms")) ent["r:" + str(r, "id")] = &r;

  std::map<std::string, int> per_activity;
  std::map<std::tuple<std::string, std::string, std::string>, int> busy;  // (entity, day, period)
  std::map<std::tuple<std::string, std::string>, int> per_day;           // (entity, day)
  std::map<std::string, std::map<std::string, std::vector<int>>> ranks;   // activity -> day -> ranks
  const Value* prefs = problem.find("preferences");
  const Value* afl = prefs != nullptr ? prefs->find("avoid_first_last") : nullptr;
  // The presence of the "hard" key decides; its value is not read.
  const bool hard_edges = afl != nullptr && afl->find("hard") != nullptr;

  for (const Value& s : sessions.as_array()) {
    const std::string a = str(s, "activity"), day = str(s, "day"), per = str(s, "period");
    const std::string at = a + " " + day + " " + per;
    if (!acts.count(a)) { out.push_back("unknown activity " + a); continue; }
    // A skipped session is not counted for its activity either. An activity of 2 hours with one
    // session in a wrong cell is reported here and again below as having 1 session. Past this
    // point `where` and `day_size` are known to hold the keys.
    if (!where.count(per) || where[per].first != day) { out.push_back("no such cell " + at); continue; }
    const Value& act = *acts[a];
    ++per_activity[a];
    const int rank = where[per].second;
    // In a day of one period both are true, as rank 0 equals 1 - 1.
    const bool first = rank == 0, last = rank == day_size[day] - 1;
    ranks[a][day].push_back(rank);
    if (hard_edges && (first || last)) out.push_back("first/last period with the hard preference: " + at);
    std::vector<std::string> involved;
    if (!str(act, "teacher").empty()) involved.push_back("t:" + str(act, "teacher"));
    for (const Value& t : arr(s, "supports")) involved.push_back("t:" + std::string(t.as_string()));
    if (!str(act, "group").empty()) involved.push_back("g:" + str(act, "group"));
    const std::string room = str(s, "room");
    if (!room.empty()) involved.push_back("r:" + room);
    for (const std::string& e : involved) {
      // The count goes up before the test, so three sessions of one teacher in a cell give two
      // texts, at counts 2 and 3.
      if (++busy[{e, day, per}] > 1) out.push_back("clash of " + e + " at " + day + " " + per);
      ++per_day[{e, day}];
      // An entity the document does not list still takes part in clashes, but has no cells or
      // rules to check.
      if (!ent.count(e)) continue;
      if (cells_of(*ent[e], "unavailable").count({day, per})) out.push_back(e + " unavailable at " + at);
      for (const Value& r : arr(*ent[e], "rules")) {
        if (!field(r, "hard").as_bool()) continue;
        if ((str(r, "kind") == "avoid_first" && first) || (str(r, "kind") == "avoid_last" && last))
          out.push_back(e + " breaks " + str(r, "kind") + " at " + at);
      }
    }
    if (cells_of(act, "unavailable").count({day, per})) out.push_back("activity unavailable at " + at);
    for (const Value& r : arr(act, "rules"))
      if (field(r, "hard").as_bool() && ((str(r, "kind") == "avoid_first" && first) || (str(r, "kind") == "avoid_last" && last)))
        out.push_back("activity breaks " + str(r, "kind") + " at " + at);
    const Value& fixed = field(act, "room_fixed");
    // A session without a room also fails here, because its empty text differs from the fixed id.
    if (fixed.is_string() && room != fixed.as_string()) out.push_back("fixed room not kept: " + at);
    if (!arr(act, "room_required").empty()) {
      // With no known room there is no feature list to compare, so one text stands for all the
      // required features.
      if (!rooms.count(room)) {
        out.push_back("no room with the required features: " + at);
      } else {
        for (const Value& f : arr(act, "room_required")) {
          const Array& have = arr(*rooms[room], "features");
          if (std::find(have.begin(), have.end(), f) == have.end()) out.push_back("room lacks feature: " + at);
        }
      }
    }
  }
  // Daily maxima of every entity and activity.
  for (const auto& [key, n] : per_day) {
    // Totals are complete only after the walk, so five sessions against a maximum of four give one
    // text for the day.
    if (!ent.count(std::get<0>(key))) continue;
    for (const Value& r : arr(*ent[std::get<0>(key)], "rules"))
      if (field(r, "hard").as_bool() && str(r, "kind") == "max_per_day" && n > field(r, "max_per_day").as_int())
        out.push_back(std::get<0>(key) + " over its daily maximum on " + std::get<1>(key));
  }
  for (const Value& act : arr(problem, "activities")) {
    const std::string a = str(act, "id");
    const int64_t hours = field(act, "hours_per_week").as_int();
    // Indexing creates a zero for an activity that was never placed, so it is reported too.
    if (per_activity[a] != hours)
      out.push_back(a + " has " + std::to_string(per_activity[a]) + " sessions, wants " + std::to_string(hours));
    // Blocks: the sessions of a day form runs of consecutive periods, and
    // cutting the runs into blocks must need no more blocks than the load has.
    const int64_t block = field(act, "block_size").as_int();
    // Counts the blocks needed, each run rounded up. With 5 hours in blocks of 2 the load allows
    // (5 + 1) / 2 = 3. Ranks 0, 1, 3, 4, 5 form runs of 2 and 3, needing 1 + 2 = 3, which fits;
    // runs of 1, 1 and 3 need 4 and are a breach. The block size must be at least 1, being the
    // divisor.
    int64_t pieces = 0;
    for (auto& [day, rs] : ranks[a]) {
      // Sessions come in any order, and runs can only be seen in sorted ranks. A repeated rank is
      // not one more than its neighbour, so it starts a new run.
      std::sort(rs.begin(), rs.end());
      for (size_t i = 0; i < rs.size();) {
        size_t j = i + 1;
        while (j < rs.size() && rs[j] == rs[j - 1] + 1) ++j;
        pieces += (static_cast<int64_t>(j - i) + block - 1) / block;
        i = j;
      }
      for (const Value& r : arr(act, "rules"))
        if (field(r, "hard").as_bool() && str(r, "kind") == "max_per_day" &&
            static_cast<int64_t>(rs.size()) > field(r, "max_per_day").as_int())
          out.push_back(a + " over its daily maximum on " + day);
    }
    // Too few pieces fail as well as too many, so an unplaced activity gets this text besides the
    // one for its count.
    if (pieces != (hours + block - 1) / block) out.push_back(a + " is not placed in whole blocks");
  }
  // Locks.
  for (const Value& l : arr(problem, "locks")) {
    // A lock that names no room is kept by a session in any room, as long as activity, day and
    // period agree.
    bool kept = false;
    for (const Value& s : sessions.as_array())
      if (str(s, "activity") == str(l, "activity") && str(s, "day") == str(l, "day") &&
          str(s, "period") == str(l, "period") && (str(l, "room").empty() || str(s, "room") == str(l, "room")))
        kept = true;
    if (!kept) out.push_back("lock not kept: " + str(l, "activity") + " " + str(l, "period"));
  }
  return out;
}

}  // namespace vestrano::checker
