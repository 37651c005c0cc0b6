// The two requests of the stand-in solver: "solve" builds a portfolio of
// timetables that differ from each other, streaming each one as it is found;
// "repair" places one forced session and moves as few others as it may.
#include "engine/solver/solver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <thread>

#include "engine/solver/diagnosis.h"
#include "engine/solver/model.h"
#include "engine/solver/search.h"

namespace vestrano::engine {

namespace {

using namespace search;

// The format number this engine writes on its replies.
constexpr int kSchema = 1;
// Time limit per timetable when the options give none.
constexpr double kDefaultSeconds = 30.0;
// Annealing steps per movable unit in a timetable's first cooling cycle; later
// cycles grow with the work already done (see the search's soft phase).
constexpr int kSolveEffort = 150;
// Timetables of one portfolio differ in at least this share of their sessions.
constexpr double kMinDifference = 0.2;

// An id that is absent or not a string is answered with an empty string, so replies built here
// still carry a string under "id".
json::Value id_of(const json::Value& request) {
  const json::Value* id = request.find("id");
  return id != nullptr && id->is_string() ? *id : json::Value("");
}

// Builds the short reply for a request that cannot be answered. It has none of the result fields,
// so a caller must look at "kind" before reading anything else.
json::Value error_reply(const json::Value& request, const char* code, const std::string& message) {
  return json::Value::object({{"id", id_of(request)}, {"kind", "error"}, {"code", code}, {"message", message}});
}

// Lays out the result fields as null or empty, so a path that ends early still returns them.
// "status" and "statistics" are not set here: whoever finishes the reply has to add both.
json::Value empty_result(const json::Value& request) {
  json::Value r = json::Value::object();
  r["id"] = id_of(request);
  r["kind"] = "result";
  r["schema"] = kSchema;
  r["objective_value"] = nullptr;
  r["sessions"] = nullptr;
  r["diagnosis"] = nullptr;
  r["quality"] = nullptr;
  r["solutions"] = nullptr;
  r["warnings"] = json::Value::array();
  r["repair_diff"] = nullptr;
  return r;
}

// Reads the steady clock, so a change of the system time during a search does not distort the
// measured duration.
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Reports the size of the problem in the terms of this search. A unit with 10 allowed starts and 3
// rooms adds 30 choices, one without rooms adds 10. The second figure counts the places where cost
// is kept: 20 resources, 5 days and 30 activities give 20*5 + 30*6 = 280.
json::Value statistics_json(double ms, const Instance& in, int64_t seed) {
  int64_t choices = 0;
  for (size_t u = 0; u < in.units.size(); ++u)
    choices += static_cast<int64_t>(in.starts[u].size() * std::max<size_t>(1, in.units[u].rooms.size()));
  const int64_t terms = static_cast<int64_t>(in.nres) * in.ndays +
                        static_cast<int64_t>(in.problem->activities.size()) * (in.ndays + 1);
  return json::Value::object({{"wall_time_ms", static_cast<int64_t>(std::llround(std::max(0.0, ms)))},
                              {"num_booleans", choices},
                              {"num_constraints", terms},
                              {"seed", seed}});
}

// The criteria that apply to this problem, each with its count.
json::Value quality_json(const Problem& p, const Instance& in, const Counts& counts) {
  // A criterion that is switched off is left out of the object altogether, so a count of 0 means
  // it was measured and not broken.
  const Preferences& pr = p.prefs;
  json::Value q = json::Value::object();
  auto put = [&](Criterion c, bool on) {
    if (on) q[criterion_name(c)] = json::Value::object({{"count", counts[static_cast<size_t>(c)]}});
  };
  put(Criterion::AvoidGaps, pr.avoid_gaps != 0 && (pr.gaps_groups || pr.gaps_teachers));
  put(Criterion::CompactTeachers, pr.compact_teachers != 0);
  put(Criterion::SpreadSubjects, pr.spread_subjects != 0);
  put(Criterion::AvoidFirstLast, pr.avoid_first_last != 0);
  put(Criterion::DailyBalance, pr.daily_balance != 0);
  put(Criterion::RoomChanges, pr.room_changes != 0);
  put(Criterion::SupportSpread, pr.support_spread != 0);
  put(Criterion::Discouraged, pr.discouraged_weight > 0);
  put(Criterion::UnassignedRooms, in.unassigned_weight > 0);
  // Hard rules are no quality criterion: the entry appears only if at least one teacher, group,
  // room or activity carries a rule that is not hard.
  bool soft_rules = false;
  auto scan = [&](const std::vector<Rule>& rules) {
    for (const Rule& r : rules) soft_rules = soft_rules || !r.hard;
  };
  for (const auto* list : {&p.teachers, &p.groups, &p.rooms})
    for (const Entity& e : *list) scan(e.rules);
  for (const Activity& a : p.activities) scan(a.rules);
  put(Criterion::Rules, soft_rules);
  return q;
}

// One session per period: activity, cell, room and the supports seated there.
struct Placed {
  // Index into the instance's units; with the offset (0 to len - 1) it names one hour, whose cell
  // is start[unit] + offset.
  int unit;
  int offset;
};

// Writes hour `j` of unit `u`. The cells of a unit are consecutive numbers, so its cell is simply
// the start plus `j`. The entries of `support_at[j]` are positions in the activity's support list,
// not teachers, hence the lookup in two steps. A negative room is written as null.
json::Value session_json(const Problem& p, const Instance& in, int u, int j, int start, int room) {
  const Unit& un = in.units[u];
  const Activity& act = p.activities[un.activity];
  const int c = start + j;
  json::Value supports = json::Value::array();
  for (int k : un.support_at[j]) supports.push_back(p.teachers[act.supports[k].teacher].id);
  return json::Value::object({{"activity", act.id},
                              {"day", p.days[p.cell_day[c]].id},
                              {"period", p.cell_period[c]},
                              {"room", room >= 0 ? json::Value(p.rooms[room].id) : json::Value(nullptr)},
                              {"supports", std::move(supports)}});
}

// Splits units into single hours and orders them by activity, then by cell, so the list does not
// depend on how the weekly hours were cut into blocks. `start` and `room` are indexed by unit.
json::Value sessions_json(const Problem& p, const Instance& in, const std::vector<int>& start,
                          const std::vector<int>& room) {
  std::vector<Placed> all;
  for (size_t u = 0; u < in.units.size(); ++u)
    for (int j = 0; j < in.units[u].len; ++j) all.push_back({static_cast<int>(u), j});
  std::stable_sort(all.begin(), all.end(), [&](const Placed& a, const Placed& b) {
    const int aa = in.units[a.unit].activity, ab = in.units[b.unit].activity;
    if (aa != ab) return aa < ab;
    return start[a.unit] + a.offset < start[b.unit] + b.offset;
  });
  json::Value list = json::Value::array();
  for (const Placed& s : all) list.push_back(session_json(p, in, s.unit, s.offset, start[s.unit], room[s.unit]));
  return list;
}

// Share of sessions of `b` that `a` does not have at the same cell.
double difference(const Instance& in, const std::vector<int>& a, const std::vector<int>& b) {
  // Counts hours per (activity, cell) and not per unit, so two equal units that merely swap places
  // make no difference. With `a` at cells 3 and 7, `b` at 7 and 3 gives 0, while `b` at 7 and 9
  // shares one hour of two and gives 0.5. Rooms are not compared.
  std::map<std::pair<int, int>, int> count;
  int64_t total = 0, same = 0;
  for (size_t u = 0; u < in.units.size(); ++u)
    for (int j = 0; j < in.units[u].len; ++j) {
      ++count[{in.units[u].activity, a[u] + j}];
      ++total;
    }
  for (size_t u = 0; u < in.units.size(); ++u)
    for (int j = 0; j < in.units[u].len; ++j) {
      auto it = count.find({in.units[u].activity, b[u] + j});
      if (it != count.end() && it->second > 0) {
        // Uses up the matched hour, so one session of `a` cannot match two of `b`.
        --it->second;
        ++same;
      }
    }
  // Without any sessions the result is 0, which also avoids dividing by zero.
  return total == 0 ? 0.0 : 1.0 - static_cast<double>(same) / static_cast<double>(total);
}

// Several independent searches on the worker threads; the best wins, ties
// going to the lowest worker so a seed always gives the same answer.
Outcome best_of(const Instance& in, uint64_t seed, int workers, const std::vector<int64_t>& extra,
                const std::vector<int>& init_start, const std::vector<int>& init_room, const SearchLimits& limits) {
  // One slot per worker, sized before any thread starts: each thread writes only its own element
  // and the vector never reallocates, so no lock is needed.
  std::vector<Outcome> outs(static_cast<size_t>(workers));
  std::vector<std::thread> threads;
  // Start the threads first, so that the race counts only the workers that run.
  std::vector<int> running = {0};
  // The threads capture this pointer by reference and read it only after `go` is set. It can
  // therefore be filled in once it is known how many threads really started.
  HardRace* race_slot = nullptr;
  std::atomic<bool> go{false};
  std::unique_ptr<HardRace> race;
  for (int w = 1; w < workers; ++w) {
    // Creating a thread can throw. The worker number is added to `running` only after that
    // succeeded, because a race that counted an absent worker would wait for it at the first
    // meeting.
    try {
      threads.emplace_back([&, w] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        SearchLimits mine = limits;
        mine.race = race_slot;
        mine.worker = w;
        outs[w] = run_search(in, mix_seed(seed, static_cast<uint64_t>(w)), extra, init_start, init_room, mine);
      });
      running.push_back(w);
    } catch (const std::exception&) {
      outs[w].feasible = false;  // no thread to be had: that worker simply does not run
    }
  }
  // A lone worker needs no race and keeps a null pointer. Otherwise two figures are passed, since
  // the numbers may have gaps: if 4 workers were wanted and number 2 did not start, 3 take part,
  // numbered 0, 1 and 3, all below 4.
  if (running.size() > 1) {
    race = std::make_unique<HardRace>(static_cast<int>(running.size()), workers);
    race_slot = race.get();
  }
  // The release store pairs with the acquire load in the threads: a worker that sees `go` also
  // sees the final `race_slot`.
  go.store(true, std::memory_order_release);
  SearchLimits first = limits;
  first.race = race_slot;
  first.worker = 0;
  // Worker 0 runs on the calling thread, so the search goes ahead even if no extra thread could be
  // created.
  outs[0] = run_search(in, mix_seed(seed, 0), extra, init_start, init_room, first);
  // The results may be read only after this join, and the threads also hold references to locals
  // of this function, the race among them.
  for (auto& t : threads) t.join();
  size_t best = 0;
  for (size_t w = 1; w < outs.size(); ++w) {
    const Outcome& a = outs[w];
    const Outcome& b = outs[best];
    // An empty timetable marks a worker that did not run. Among the rest a feasible outcome beats
    // an infeasible one, and only then does the lower objective count.
    if (a.start.empty()) continue;
    if ((a.feasible && !b.feasible) || (a.feasible == b.feasible && a.objective < b.objective)) best = w;
  }
  return outs[best];
}

// Locks become fixed units: a locked cell is covered by one unit of its
// activity, a run of locked cells by a block long enough where there is one.
void apply_locks(const Problem& p, std::vector<Unit>& units, std::vector<Conflict>& conflicts) {
  // Only `fixed_start` and `fixed_room` of existing units are written; no unit is added or split.
  // Grouping by activity and sorting by cell puts neighbouring locks side by side, which the run
  // detection below relies on.
  std::map<int, std::vector<Lock>> by_activity;
  for (const Lock& l : p.locks) by_activity[l.activity].push_back(l);
  for (auto& [a, locks] : by_activity) {
    std::sort(locks.begin(), locks.end(), [](const Lock& x, const Lock& y) { return x.cell < y.cell; });
    std::vector<int> mine;
    for (size_t u = 0; u < units.size(); ++u)
      if (units[u].activity == a) mine.push_back(static_cast<int>(u));
    for (size_t i = 0; i < locks.size(); ++i) {
      const int cell = locks[i].cell;
      const int day = p.cell_day[cell];
      // A lock that falls inside a unit fixed earlier needs no unit of its own. With locks on
      // cells 4 and 5 and a block of two fixed at 4, the second lock ends here.
      bool covered = false;
      for (int u : mine) {
        const Unit& un = units[u];
        if (un.fixed_start >= 0 && p.cell_day[un.fixed_start] == day && un.fixed_start <= cell &&
            cell < un.fixed_start + un.len)
          covered = true;
      }
      if (covered) continue;
      // Length of the stretch of locked cells that begins here, within one day. The day is looked
      // up only once the next lock is known to be that very cell, so the index is a real cell.
      int run = 1;
      while (i + run < locks.size() && locks[i + run].cell == cell + run && p.cell_day[cell + run] == day) ++run;
      // Picks the shortest free unit that holds the whole run, or the longest one if none does.
      // For a run of 2 and units of length 1, 3 and 2 the choice goes from 1 to 3 to 2; for a run
      // of 4 it ends at 3, and the cell left over gets another unit when the loop reaches its
      // lock.
      int pick = -1;
      for (int u : mine) {
        if (units[u].fixed_start >= 0) continue;
        if (pick < 0) { pick = u; continue; }
        const int lu = units[u].len, lp = units[pick].len;
        const bool fits_u = lu >= run, fits_p = lp >= run;
        if ((fits_u && !fits_p) || (fits_u && fits_p && lu < lp) || (!fits_u && !fits_p && lu > lp)) pick = u;
      }
      // No free unit is left for this lock. One conflict is enough for the activity, so its other
      // locks are skipped, while the remaining activities are still handled.
      if (pick < 0) {
        conflicts.push_back({"Hay más sesiones bloqueadas que sesiones semanales en «" + p.activity_label(a) + "».",
                             {{"Revisar las sesiones", json::Value::object({{"type", "open_tab"},
                                                                            {"tab", "activities"},
                                                                            {"entityId", p.activities[a].id}})}}});
        break;
      }
      Unit& un = units[pick];
      const Day& d = p.days[day];
      // A block that would run past the end of the day is pulled back so that it still covers the
      // locked cell. In a day of 6 cells starting at 12, a lock on cell 17 with a block of 2 gives
      // start 12 + 6 - 2 = 16, covering 16 and 17. The start does not go before the day's first
      // cell.
      int start = cell;
      if (p.cell_rank[cell] + un.len > d.size) start = std::max(d.first_cell, d.first_cell + d.size - un.len);
      un.fixed_start = start;
      // A lock that names no room is marked -2, which differs from the -1 that a repair stores for
      // a fixed unit whose baseline has no room.
      un.fixed_room = locks[i].room >= 0 ? locks[i].room : -2;
    }
  }
}

// Completes a reply as infeasible. `in` may be null; then the size figures are zero, while time
// and seed are still given.
json::Value infeasible(json::Value reply, const std::string& summary, const std::vector<Conflict>& conflicts,
                       double ms, const Instance* in, int64_t seed) {
  reply["status"] = "INFEASIBLE";
  reply["diagnosis"] = diagnosis_json(summary, conflicts);
  if (in != nullptr) reply["statistics"] = statistics_json(ms, *in, seed);
  else reply["statistics"] = json::Value::object({{"wall_time_ms", static_cast<int64_t>(std::llround(ms))},
                                                  {"num_booleans", 0}, {"num_constraints", 0}, {"seed", seed}});
  return reply;
}

// A single conflict serves as its own summary; several are only counted, since the diagnosis lists
// them. Meant for a list that is not empty.
std::string conflicts_summary(const std::vector<Conflict>& conflicts) {
  if (conflicts.size() == 1) return conflicts[0].message;
  return "Hay " + std::to_string(conflicts.size()) +
         " conflictos entre las restricciones obligatorias que impiden generar el horario.";
}

// One accepted timetable. `ev` is worked out from scratch once the optional rooms are handed out,
// so it leaves out the diversity term that steered the search. `index` is the place in streaming
// order.
struct Found {
  std::vector<int> start, room;
  Evaluation ev;
  double ms = 0;
  int64_t seed = 0;
  uint64_t index = 0;
};

// Only a soft cost of zero is called OPTIMAL. The search proves no lower bound, so a cost above
// zero is reported as FEASIBLE however good it may be.
json::Value solution_json(const Problem& p, const Instance& in, const Found& f) {
  return json::Value::object({{"status", f.ev.cost.soft == 0 ? "OPTIMAL" : "FEASIBLE"},
                              {"objective_value", static_cast<double>(f.ev.cost.soft)},
                              {"statistics", statistics_json(f.ms, in, f.seed)},
                              {"sessions", sessions_json(p, in, f.start, f.room)},
                              {"quality", quality_json(p, in, f.ev.counts)},
                              {"index", static_cast<unsigned long long>(f.index)}});
}

// Reads the problem, turns locks into fixed units and looks for contradictions before any search.
// It then builds the timetables one after another, each pushed away from those already accepted,
// streams each as it is accepted, and finally returns them sorted by soft cost.
json::Value solve_impl(const json::Value& request, const ProgressSink& emit, const std::atomic<bool>& stop) {
  const Clock::time_point t0 = Clock::now();
  const json::Value* doc = request.find("problem");
  if (doc == nullptr || !doc->is_object()) return error_reply(request, "INVALID_INPUT", "falta el problema");
  std::string error;
  std::optional<Problem> read = read_problem(*doc, error);
  if (!read) return error_reply(request, "INVALID_INPUT", error);
  const Problem& p = *read;
  json::Value reply = empty_result(request);
  for (const std::string& w : p.warnings) reply["warnings"].push_back(w);

  // Conflicts from the locks and from the necessary checks are collected in one list, so the user
  // sees them together. If there is any, no search is started.
  std::vector<Conflict> conflicts;
  std::vector<Unit> units = build_units(p);
  apply_locks(p, units, conflicts);
  // The units move into the instance here; from now on they must be read from `in.units`.
  const Instance in = build_instance(p, std::move(units), /*defer_optional_rooms=*/true);
  for (Conflict& c : check_necessary(p, in)) conflicts.push_back(std::move(c));
  if (!conflicts.empty()) return infeasible(std::move(reply), conflicts_summary(conflicts), conflicts, ms_since(t0), &in, p.meta.seed);

  // A limit of zero or less counts as not given and falls back to the default.
  const double per = p.meta.time_limit_seconds > 0 ? p.meta.time_limit_seconds : kDefaultSeconds;
  const int n = p.meta.portfolio;
  // The standard allows 0 here when the number of cores is unknown; the minimum of 1 keeps the
  // upper bound of the clamp below from falling under its lower bound.
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const int workers = std::clamp(p.meta.workers, 1, static_cast<int>(std::min(hw, 16u)));
  // Turns fractional seconds into clock ticks. The whole portfolio shares one end time: 3
  // timetables at 30 seconds get 30 * 3 * 0.97 - 0.05 = 87.25 seconds from the start of the
  // request.
  auto seconds = [](double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
  // Leave a margin for writing the answer.
  const Clock::time_point end_all = t0 + seconds(per * n * 0.97 - 0.05);

  const int nc = in.ncells;
  const size_t na = p.activities.size();
  // How many accepted timetables' sessions lie on each (activity, cell), stored at activity * nc +
  // cell. It is the source of the diversity cost.
  std::vector<int> prev_use(na * static_cast<size_t>(nc), 0);
  // Counted in hours, not units. With 5 movable hours out of 30 the share is about 0.17, below the
  // required fifth, so any difference at all is accepted.
  size_t movable_sessions = 0, all_sessions = 0;
  for (const Unit& un : in.units) {
    all_sessions += static_cast<size_t>(un.len);
    if (un.fixed_start < 0) movable_sessions += static_cast<size_t>(un.len);
  }
  // With nearly everything locked no two timetables can differ by a fifth;
  // then any difference at all is asked for.
  const double needed = all_sessions > 0 && static_cast<double>(movable_sessions) / all_sessions >= kMinDifference
                            ? kMinDifference
                            : 1e-9;

  std::vector<Found> found;
  // Keeps the timetable of a failed search, which is what the explanation works from if nothing
  // was found at all.
  Outcome last_failed;
  bool failed = false;
  for (int k = 0; k < n && !stop.load(); ++k) {
    const Clock::time_point mt0 = Clock::now();
    // The first timetable may use the time of the whole portfolio, because without it there is
    // nothing to return. Later ones get their own share, cut off at the common end.
    Clock::time_point member_end = found.empty() ? end_all : std::min(end_all, mt0 + seconds(per * 0.97));
    if (member_end <= mt0) break;
    SearchLimits limits;
    limits.deadline = member_end;
    limits.stop = &stop;
    limits.effort = kSolveEffort;
    // Each timetable has its own seed, the request's seed plus its position, so the same request
    // starts the same searches.
    const int64_t member_seed = p.meta.seed + k;
    std::optional<Outcome> chosen;
    // Starting price of repeating one earlier session: the largest soft weight rounded down to an
    // even number, but at least 2. A weight of 5 gives 4, a weight of 1 gives 2.
    int64_t weight = 2 * std::max<int64_t>(1, in.max_soft_weight / 2);
    // Up to three tries at a timetable that differs enough. They share one deadline, so a retry
    // gets only the time that is left.
    for (int attempt = 0; attempt < 3 && Clock::now() < member_end && !stop.load(); ++attempt) {
      std::vector<int64_t> extra;
      // For the first timetable `extra` stays empty and there is no diversity term. Fixed units
      // are skipped because they cannot move away from an overlap.
      if (!found.empty()) {
        extra.assign(in.units.size() * static_cast<size_t>(nc), 0);
        for (size_t u = 0; u < in.units.size(); ++u) {
          const Unit& un = in.units[u];
          if (un.fixed_start >= 0) continue;
          for (int s : in.starts[u]) {
            // Sums the earlier uses of each hour the unit would cover. If cell 7 was used twice
            // and cell 8 once, a block of two starting at 7 has overlap 3 and, at weight 4, costs
            // 12.
            int64_t overlap = 0;
            for (int j = 0; j < un.len; ++j) overlap += prev_use[un.activity * nc + s + j];
            extra[u * nc + s] = weight * overlap;
          }
        }
      }
      // The attempt number is mixed into the seed, so a retry also follows another random path and
      // not only another weight.
      Outcome out = best_of(in, mix_seed(static_cast<uint64_t>(member_seed), static_cast<uint64_t>(attempt)),
                            workers, extra, {}, {}, limits);
      // Retries exist to push timetables apart; more diversity cost would not help against hard
      // violations. `chosen` stays empty, which ends the portfolio as well.
      if (!out.feasible) {
        last_failed = std::move(out);
        failed = true;
        break;
      }
      // The closest earlier timetable decides: being far from one does not make up for being
      // nearly equal to another.
      double least = 1.0;
      for (const Found& f : found) least = std::min(least, difference(in, f.start, out.start));
      if (found.empty() || least >= needed) {
        chosen = std::move(out);
        break;
      }
      // Too similar: repeating an earlier placement becomes four times as dear, for example 4,
      // then 16, then 64.
      weight *= 4;
    }
    // Reached after a failed search, after three timetables that were too alike, or when time ran
    // out or a stop came. The portfolio ends with what it has.
    if (!chosen) break;
    Found f;
    f.start = chosen->start;
    f.room = chosen->room;
    // The search ran with optional rooms set aside, so they are handed out now. This has to come
    // before the evaluation, otherwise cost and counts would describe a timetable without those
    // rooms.
    assign_optional_rooms(in, f.start, f.room);
    f.ev = evaluate(in, f.start, f.room);
    f.ms = ms_since(mt0);
    f.seed = member_seed;
    f.index = found.size();
    // Only accepted timetables are recorded, so a rejected attempt leaves no trace in the
    // diversity cost of later ones.
    for (size_t u = 0; u < in.units.size(); ++u)
      for (int j = 0; j < in.units[u].len; ++j) ++prev_use[in.units[u].activity * nc + f.start[u] + j];
    // Must come before the move below, which empties `f`. Without a sink the timetable is only
    // kept for the final reply.
    if (emit) emit(json::Value::object({{"id", id_of(request)}, {"kind", "progress"}, {"solution", solution_json(p, in, f)}}));
    found.push_back(std::move(f));
  }

  const double total_ms = ms_since(t0);
  if (found.empty() && stop.load()) {
    // Told to stop (the input closed) before any timetable: no verdict.
    reply["status"] = "UNKNOWN";
    reply["statistics"] = statistics_json(total_ms, in, p.meta.seed);
    return reply;
  }
  if (found.empty()) {
    std::vector<Conflict> why;
    // The explanation needs a timetable to look at; if no search left one, the reply goes out
    // without individual conflicts.
    if (failed && !last_failed.start.empty()) why = explain_failure(p, in, last_failed.start, last_failed.room);
    return infeasible(std::move(reply),
                      "No se encontró ningún horario que cumpla todas las restricciones obligatorias en el tiempo disponible.",
                      why, total_ms, &in, p.meta.seed);
  }
  if (static_cast<int>(found.size()) < n)
    reply["warnings"].push_back("Solo se generaron " + std::to_string(found.size()) + " de " + std::to_string(n) +
                                " horarios distintos en el tiempo disponible.");
  // Best first; each keeps the index under which it was streamed, so the
  // caller can make the best one active.
  std::vector<size_t> order(found.size());
  // Positions are sorted instead of the timetables themselves. The stable sort leaves equal costs
  // in streaming order, so the earlier one is ranked first.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return found[a].ev.cost.soft < found[b].ev.cost.soft; });
  const Found& best = found[order[0]];
  json::Value solutions = json::Value::array();
  for (size_t i : order) solutions.push_back(solution_json(p, in, found[i]));
  // The top-level fields repeat the best timetable, which is also the first of "solutions". The
  // statistics differ: here the time is that of the whole request, in each solution that of its
  // own search.
  reply["status"] = best.ev.cost.soft == 0 ? "OPTIMAL" : "FEASIBLE";
  reply["objective_value"] = static_cast<double>(best.ev.cost.soft);
  reply["statistics"] = statistics_json(total_ms, in, p.meta.seed);
  reply["sessions"] = sessions_json(p, in, best.start, best.room);
  reply["quality"] = quality_json(p, in, best.ev.counts);
  reply["solutions"] = std::move(solutions);
  return reply;
}

// ---------------------------------------------------------------- repair

struct BaselineSession {
  int activity = -1;  // -1: unknown to the problem; passed through unchanged
  int cell = -1;
  // -1 stands both for a session without a room and for a room name the problem does not know.
  int room = -1;
  std::vector<std::string> supports;
  // The entry as received. The answer is written onto a copy of it, so fields this code does not
  // know survive the repair.
  json::Value original;
  // Filled in when the sessions are grouped: the session's new cell is start[unit] + offset.
  int unit = -1;
  int offset = 0;
};

json::Value slot_json(const Problem& p, int cell, int room) {
  return json::Value::object({{"day", p.days[p.cell_day[cell]].id},
                              {"period", p.cell_period[cell]},
                              {"room", room >= 0 ? json::Value(p.rooms[room].id) : json::Value(nullptr)}});
}

// Groups the baseline into units, pins locked and frozen ones, and lists the ways the forced
// session can reach its target. Each way is searched in order, starting from the baseline, and the
// first that gives a feasible timetable becomes the answer.
json::Value repair_impl(const json::Value& request, const std::atomic<bool>& stop) {
  const Clock::time_point t0 = Clock::now();
  const json::Value* doc = request.find("problem");
  const json::Value* rep = request.find("repair");
  if (doc == nullptr || !doc->is_object()) return error_reply(request, "INVALID_INPUT", "falta el problema");
  if (rep == nullptr || !rep->is_object()) return error_reply(request, "INVALID_INPUT", "falta el objeto de reparación");
  std::string error;
  std::optional<Problem> read = read_problem(*doc, error);
  if (!read) return error_reply(request, "INVALID_INPUT", error);
  Problem& p = *read;
  json::Value reply = empty_result(request);

  // Only the first entry of "force" is used; any further ones are ignored.
  const json::Value* force_list = rep->find("force");
  if (force_list == nullptr || !force_list->is_array() || force_list->as_array().empty() ||
      !force_list->as_array()[0].is_object())
    return error_reply(request, "INVALID_INPUT", "falta el movimiento forzado");
  const json::Value& force = force_list->as_array()[0];
  auto text = [](const json::Value& o, const char* k) {
    const json::Value* v = o.find(k);
    return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
  };
  std::map<std::string, int, std::less<>> act_ix, room_ix, teacher_ix;
  for (size_t a = 0; a < p.activities.size(); ++a) act_ix[p.activities[a].id] = static_cast<int>(a);
  for (size_t r = 0; r < p.rooms.size(); ++r) room_ix[p.rooms[r].id] = static_cast<int>(r);
  for (size_t t = 0; t < p.teachers.size(); ++t) teacher_ix[p.teachers[t].id] = static_cast<int>(t);
  auto force_act = act_ix.find(text(force, "activity"));
  const int force_cell = p.cell_of(text(force, "day"), text(force, "period"));
  if (force_act == act_ix.end() || force_cell < 0)
    return error_reply(request, "INVALID_INPUT", "el movimiento forzado no corresponde al problema");
  // The cell the session comes from, when the caller says: the session the
  // user dragged is the one that goes to the target, not just any session of
  // its activity.
  int origin_cell = -1;
  if (const json::Value* from = force.find("from"); from != nullptr && from->is_object())
    origin_cell = p.cell_of(text(*from, "day"), text(*from, "period"));
  // An absent or non-integer value means 0: no other session may move. Negative input is raised to
  // 0 too, because the search reads a negative cap as no cap at all. The upper bound keeps the
  // later cast to int in range.
  int64_t max_changes = 0;
  if (const json::Value* mc = rep->find("max_changes"); mc != nullptr && mc->is_int())
    max_changes = std::clamp<int64_t>(mc->as_int(), 0, 1000000);
  std::vector<std::string> frozen;
  if (const json::Value* fr = rep->find("frozen_activities"); fr != nullptr && fr->is_array())
    for (const json::Value& v : fr->as_array())
      if (v.is_string()) frozen.emplace_back(v.as_string());

  // The baseline sessions, grouped into units: runs of consecutive cells of
  // one activity on one day in one room, cut to the activity's block size.
  std::vector<BaselineSession> base;
  if (const json::Value* bl = rep->find("baseline"); bl != nullptr && bl->is_array())
    for (const json::Value& s : bl->as_array()) {
      // Even an entry that cannot be matched is kept, so the answer has as many sessions as the
      // baseline and in the same order. Activity and cell are set together: if either is unknown,
      // the activity stays -1 and the entry is passed through.
      BaselineSession b;
      b.original = s;
      if (s.is_object()) {
        auto it = act_ix.find(text(s, "activity"));
        const int cell = p.cell_of(text(s, "day"), text(s, "period"));
        if (it != act_ix.end() && cell >= 0) {
          b.activity = it->second;
          b.cell = cell;
          auto r = room_ix.find(text(s, "room"));
          b.room = r != room_ix.end() ? r->second : -1;
          if (const json::Value* sup = s.find("supports"); sup != nullptr && sup->is_array())
            for (const json::Value& t : sup->as_array())
              if (t.is_string()) b.supports.emplace_back(t.as_string());
        }
      }
      base.push_back(std::move(b));
    }
  // Sorts positions, not `base` itself, because the answer is written in the caller's order.
  std::vector<size_t> order;
  for (size_t i = 0; i < base.size(); ++i)
    if (base[i].activity >= 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (base[a].activity != base[b].activity) return base[a].activity < base[b].activity;
    return base[a].cell < base[b].cell;
  });
  std::vector<Unit> units;
  // Takes one run per pass and moves on by its length. With a block size of 2, hours at cells 4, 5
  // and 6 in one room become a unit of two at 4 and a unit of one at 6.
  for (size_t k = 0; k < order.size();) {
    const BaselineSession& first = base[order[k]];
    const Activity& act = p.activities[first.activity];
    size_t len = 1;
    while (k + len < order.size() && static_cast<int>(len) < act.block) {
      const BaselineSession& nx = base[order[k + len]];
      // The day check is needed because the last cell of one day and the first of the next have
      // consecutive numbers. Two sessions on the same cell do not form a run either and become
      // separate units.
      if (nx.activity != first.activity || nx.cell != first.cell + static_cast<int>(len) ||
          p.cell_day[nx.cell] != p.cell_day[first.cell] || nx.room != first.room)
        break;
      ++len;
    }
    Unit un;
    un.activity = first.activity;
    un.len = static_cast<int>(len);
    un.group = act.group;
    // The baseline place is what the search measures changes against, and what `covers` below
    // tests.
    un.base_start = first.cell;
    un.base_room = first.room;
    for (size_t j = 0; j < len; ++j) {
      BaselineSession& b = base[order[k + j]];
      b.unit = static_cast<int>(units.size());
      b.offset = static_cast<int>(j);
      // For one hour, `ts` holds the teachers it occupies, the activity's own first, and `at` the
      // support slots that are filled. A teacher already in `ts` is skipped, so nobody is booked
      // twice by the same hour.
      std::vector<int> ts, at;
      if (act.teacher >= 0) ts.push_back(act.teacher);
      for (const std::string& sid : b.supports) {
        auto t = teacher_ix.find(sid);
        if (t == teacher_ix.end() || std::find(ts.begin(), ts.end(), t->second) != ts.end()) continue;
        ts.push_back(t->second);
        for (size_t si = 0; si < act.supports.size(); ++si)
          if (act.supports[si].teacher == t->second) at.push_back(static_cast<int>(si));
      }
      // One entry per hour, even when empty, so both lists have `len` elements and can be indexed
      // by offset.
      un.teachers.push_back(std::move(ts));
      un.support_at.push_back(std::move(at));
    }
    units.push_back(std::move(un));
    k += len;
  }
  // Supports written on a session but unknown to the activity still occupy
  // their teacher; they are written back from the baseline as they were.

  // Locks and frozen activities keep their units where they are.
  for (Unit& un : units) {
    const std::string& aid = p.activities[un.activity].id;
    // Freezing pins every unit of the activity, while a lock pins only the unit whose baseline
    // hours contain the locked cell. The room is pinned along with the start.
    bool fix = std::find(frozen.begin(), frozen.end(), aid) != frozen.end();
    for (const Lock& l : p.locks)
      if (l.activity == un.activity && p.cell_day[l.cell] == p.cell_day[un.base_start] && l.cell >= un.base_start &&
          l.cell < un.base_start + un.len)
        fix = true;
    if (fix) {
      un.fixed_start = un.base_start;
      un.fixed_room = un.base_room;
    }
  }

  // Turns a timetable into the final reply by walking the baseline entries in their original
  // order. `start` and `room` must use the unit numbering of `units`, since each entry finds its
  // place through its stored unit and offset.
  auto finish = [&](const Instance& in, const std::vector<int>& start, const std::vector<int>& room) {
    const Evaluation ev = evaluate(in, start, room);
    json::Value sessions = json::Value::array();
    json::Value moves = json::Value::array();
    int64_t changes = 0;
    for (const BaselineSession& b : base) {
      if (b.activity < 0) {
        sessions.push_back(b.original);
        continue;
      }
      const int u = b.unit;
      const int cell = start[u] + b.offset;
      json::Value s = b.original;
      s["day"] = p.days[p.cell_day[cell]].id;
      s["period"] = p.cell_period[cell];
      s["room"] = room[u] >= 0 ? json::Value(p.rooms[room[u]].id) : json::Value(nullptr);
      if (s.find("supports") == nullptr || !s.find("supports")->is_array()) s["supports"] = json::Value::array();
      sessions.push_back(std::move(s));
      // A change of room alone is a move as well. Moves are counted per hour, so shifting a block
      // of two adds 2.
      if (cell != b.cell || room[u] != b.room) {
        moves.push_back(json::Value::object({{"activity", p.activities[b.activity].id},
                                             {"from", slot_json(p, b.cell, b.room)},
                                             {"to", slot_json(p, cell, room[u])}}));
        // Every reported move counts, the forced session's included: the
        // count is what the user reads above the list of moves.
        ++changes;
      }
    }
    reply["status"] = "FEASIBLE";
    reply["objective_value"] = static_cast<double>(ev.cost.soft);
    reply["statistics"] = statistics_json(ms_since(t0), in, p.meta.seed);
    reply["sessions"] = std::move(sessions);
    reply["quality"] = quality_json(p, in, ev.counts);
    reply["repair_diff"] = json::Value::object({{"changes", changes}, {"moves", std::move(moves)}});
    return reply;
  };

  const int fa = force_act->second;
  // Answers with the baseline as it stands: no search runs and the list of moves is empty. `units`
  // is copied, not moved, so it remains usable.
  auto baseline_answer = [&] {
    Instance in = build_instance(p, units);
    std::vector<int> s, r;
    for (const Unit& x : in.units) {
      s.push_back(x.base_start);
      r.push_back(x.base_room);
    }
    return finish(in, s, r);
  };
  // Tests against the baseline position, whatever a search may do with the unit later. The day is
  // compared as well as the range of cells.
  auto covers = [&](const Unit& un, int cell) {
    return p.cell_day[un.base_start] == p.cell_day[cell] && un.base_start <= cell && cell < un.base_start + un.len;
  };

  // Pinned units cannot be the one that moves; if nothing remains here, the final message says
  // that the activity is locked.
  std::vector<int> candidates;
  for (size_t u = 0; u < units.size(); ++u)
    if (units[u].activity == fa && units[u].fixed_start < 0) candidates.push_back(static_cast<int>(u));
  // Only the unit that holds the dragged session may take the target; when
  // the origin names none of the movable units, any of them may.
  std::vector<int> dragged;
  for (int u : candidates)
    if (origin_cell >= 0 && covers(units[u], origin_cell)) dragged.push_back(u);
  if (!dragged.empty()) {
    candidates = std::move(dragged);
  } else {
    // Without a known dragged session, a session of the activity already in
    // the target leaves nothing to do.
    for (const Unit& un : units)
      if (un.activity == fa && covers(un, force_cell)) return baseline_answer();
  }

  // The trials, in order. For the dragged session: first the dragged hour in
  // the target with its block in order around it; only when that cannot be
  // done, the block covering the target another way. Its own cell is never
  // filled again by another session of the activity.
  struct Trial {
    // One way of bringing this unit to the target. `forced_start` asks for one exact start,
    // `barred_start` rules one out, and -1 means no such demand. `last_of_unit` tells that no
    // other way follows for this unit, so a reason for the failure may be looked for.
    int unit;
    int forced_start = -1;
    int barred_start = -1;
    bool last_of_unit = true;
  };
  std::vector<Trial> trials;
  for (int u : candidates) {
    const Unit& un = units[u];
    const bool is_dragged = origin_cell >= 0 && covers(un, origin_cell);
    // The start that puts the dragged hour itself on the target. With a block on cells 10 and 11,
    // hour 11 dragged to cell 20 gives 20 - (11 - 10) = 19, so the block covers 19 and 20 in its
    // old order.
    const int ordered = is_dragged ? force_cell - (origin_cell - un.base_start) : -1;
    // The block has to start on the target's day and end within it. The test for a negative start
    // comes first because the others use it as an index.
    const bool fits = ordered >= 0 && p.cell_day[ordered] == p.cell_day[force_cell] &&
                      p.cell_rank[ordered] + un.len <= p.days[p.cell_day[ordered]].size;
    if (!fits) {
      trials.push_back({u});
      continue;
    }
    // The dragged session is already where it was asked to go.
    if (force_cell == origin_cell) return baseline_answer();
    // A single hour can cover the target in one way only, so this is its last trial. A block gets
    // a second one with this start ruled out, so the same placement is not searched twice.
    trials.push_back({u, ordered, -1, un.len == 1});
    if (un.len > 1) trials.push_back({u, -1, ordered, true});
  }

  // 15 seconds when no limit is given, and at most 40. The default leaves 15 * 0.95 - 0.05 = 14.2
  // seconds for all trials together.
  const double limit = std::min(p.meta.time_limit_seconds > 0 ? p.meta.time_limit_seconds : 15.0, 40.0);
  const Clock::time_point end_all =
      t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit * 0.95 - 0.05));
  std::string blocker;
  bool locked_only = candidates.empty();
  bool unit_placeable = false;  // some trial of the current unit had a start
  for (size_t ti = 0; ti < trials.size() && !stop.load(); ++ti) {
    const Trial& t = trials[ti];
    const int fu = t.unit;
    // Trials of one unit stand next to each other, so a change of unit is the moment to reset the
    // flag.
    if (ti == 0 || trials[ti - 1].unit != fu) unit_placeable = false;
    // Each trial marks its own copy, so the demands of one do not leak into the next or into
    // `units`.
    std::vector<Unit> trial = units;
    trial[fu].forced_cell = force_cell;
    trial[fu].forced_start = t.forced_start;
    trial[fu].barred_start = t.barred_start;
    // The other movable units of the activity are kept off the cell the dragged session leaves.
    // Otherwise one of them could take it, and on screen the session would seem not to have moved.
    if (origin_cell >= 0 && covers(units[fu], origin_cell))
      for (size_t u = 0; u < trial.size(); ++u)
        if (static_cast<int>(u) != fu && trial[u].activity == fa && trial[u].fixed_start < 0)
          trial[u].barred_cell = origin_cell;
    Instance in = build_instance(p, std::move(trial));
    // Makes moving one session dearer than ten times the largest soft weight: with a weight of 20
    // it costs 210. Keeping sessions in place thus outweighs small gains in quality. It has to be
    // set before the search below.
    in.change_weight = 10 * in.max_soft_weight + 10;
    // No allowed start covers the target, so the trial is dropped without spending search time.
    if (in.starts[fu].empty()) {
      // Explained only when no way of covering the target was open at all.
      if (blocker.empty() && t.last_of_unit && !unit_placeable) blocker = cell_blocker(p, in, fu, force_cell);
      continue;
    }
    unit_placeable = true;
    // The search starts from the baseline with only the forced unit moved, so whatever need not
    // change is already in place.
    std::vector<int> s, r;
    for (const Unit& x : in.units) {
      s.push_back(x.base_start);
      r.push_back(x.base_room);
    }
    s[fu] = in.starts[fu][0];
    // The first allowed room is only a fallback, used when the baseline room is not open to this
    // unit.
    r[fu] = in.units[fu].rooms.empty() ? -1 : in.units[fu].rooms[0];
    if (std::find(in.units[fu].rooms.begin(), in.units[fu].rooms.end(), r[fu]) == in.units[fu].rooms.end()) r[fu] = -1;
    // Keep the baseline room of the forced unit when it can stay there.
    if (std::find(in.units[fu].rooms.begin(), in.units[fu].rooms.end(), in.units[fu].base_room) !=
        in.units[fu].rooms.end())
      r[fu] = in.units[fu].base_room;
    SearchLimits limits;
    const Clock::time_point now = Clock::now();
    // Splits the time left evenly over the trials left: 12 seconds before 3 trials gives this one
    // 4. What a trial does not use passes on to the later ones. The divisor is at least 1 inside
    // the loop.
    limits.deadline = now + (end_all - now) / static_cast<int>(trials.size() - ti);
    limits.stop = &stop;
    limits.effort = effort_for_seconds(std::min(limit, 5.0));
    // The cap counts the other sessions; the dragged one (or its block) moves
    // on top of it, and every move is listed and counted in the answer.
    limits.max_changed_sessions = static_cast<int>(max_changes);
    // Ends a hopeless trial early so that the next gets its turn; with 60 units it gives up after
    // 2200 steps without progress.
    limits.hard_stall_limit = 1000 + 20 * in.units.size();
    Outcome out = run_search(in, mix_seed(static_cast<uint64_t>(p.meta.seed), ti), {}, s, r, limits);
    // The first feasible trial wins, so the order of `trials` is the order of preference.
    if (out.feasible) return finish(in, out.start, out.room);
  }
  // Picks the most specific reason known: nothing could move, the target itself was closed, or the
  // search found no arrangement within the permitted changes.
  std::vector<Conflict> conflicts;
  std::string summary;
  if (locked_only) {
    summary = "Todas las sesiones de esa actividad están bloqueadas; desbloquea alguna para moverla.";
  } else if (!blocker.empty()) {
    summary = blocker;
  } else {
    summary = "No hay reorganización corta que permita ese cambio respetando las restricciones obligatorias.";
    conflicts.push_back({"Con " + std::to_string(max_changes) +
                             " cambios como máximo no se encontró ninguna reorganización válida; prueba a permitir más cambios.",
                         {}});
  }
  // The first two cases have only a summary; it is repeated as a conflict so the diagnosis is not
  // left with an empty list.
  if (conflicts.empty()) conflicts.push_back({summary, {}});
  // Built from the units without any trial's marks, only to supply the size figures of the
  // statistics.
  Instance in = build_instance(p, units);
  return infeasible(std::move(reply), summary, conflicts, ms_since(t0), &in, p.meta.seed);
}

}  // namespace

// Turns standard exceptions into an error reply with the request's id, so the caller can still
// match the answer to its request.
json::Value solve_request(const json::Value& request, const ProgressSink& emit, const std::atomic<bool>& stop) {
  try {
    return solve_impl(request, emit, stop);
  } catch (const std::exception& e) {
    return error_reply(request, "ERROR", std::string("fallo interno del motor: ") + e.what());
  }
}

// Same protection as for solving. The stop flag is passed on to the search and is also checked
// between trials.
json::Value repair_request(const json::Value& request, const ProgressSink& emit, const std::atomic<bool>& stop) {
  (void)emit;  // a repair streams nothing: only its final answer counts
  try {
    return repair_impl(request, stop);
  } catch (const std::exception& e) {
    return error_reply(request, "ERROR", std::string("fallo interno del motor: ") + e.what());
  }
}

}  // namespace vestrano::engine
