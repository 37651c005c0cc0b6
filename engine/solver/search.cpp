// The search proper. A state holds per-cell occupancy of every resource and
// cached cost terms; a move is tried by changing the occupancy, recomputing
// only the terms it touches, and then committed or reverted.
#include "engine/solver/search.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vestrano::engine::search {

// The strings do not always follow the enumerator: RoomChanges gives "minimize_room_changes" and
// Discouraged gives "discouraged_weight". There is no default label, so a compiler can warn when a
// new criterion has no case; kCount falls through to the empty string.
const char* criterion_name(Criterion c) {
  switch (c) {
    case Criterion::AvoidGaps: return "avoid_gaps";
    case Criterion::CompactTeachers: return "compact_teachers";
    case Criterion::SpreadSubjects: return "spread_subjects";
    case Criterion::AvoidFirstLast: return "avoid_first_last";
    case Criterion::DailyBalance: return "daily_balance";
    case Criterion::RoomChanges: return "minimize_room_changes";
    case Criterion::SupportSpread: return "support_spread";
    case Criterion::Discouraged: return "discouraged_weight";
    case Criterion::UnassignedRooms: return "unassigned_rooms";
    case Criterion::Rules: return "rules";
    case Criterion::kCount: break;
  }
  return "";
}

// ---------------------------------------------------------------- random

uint64_t mix_seed(uint64_t a, uint64_t b) {
  // One SplitMix64 step: b picks an element of the stream seeded with a, and the unsigned
  // wrap-around is intended. The + 1 matters for a = 0 and b = 0, since the mixing below maps zero
  // to zero.
  uint64_t z = a + 0x9E3779B97F4A7C15ULL * (b + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Expands one seed into the four state words. The generator would stay stuck on an all-zero state;
// that cannot arise here, because the mixing is one-to-one and the four inputs differ, so at most
// one word is zero.
Rng::Rng(uint64_t seed) {
  for (int i = 0; i < 4; ++i) s_[i] = mix_seed(seed, static_cast<uint64_t>(i));
}

// This is xoshiro256**. The output and `t` are both taken from the old s_[1], so they must be
// computed before the xor steps overwrite it. The rotation helper needs k between 1 and 63, as a
// shift by 64 is undefined.
uint64_t Rng::next() {
  auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// ---------------------------------------------------------------- race

HardRace::HardRace(int workers, int numbering)
    : feasible_(static_cast<size_t>(numbering), 0), barrier_(workers, Decide{this}) {}

// Runs as the barrier's completion step, once per round, while the participating workers are
// blocked, so it can read their flags without a lock. A decision is sticky: once decided_ is true,
// later rounds cannot clear it.
void HardRace::Decide::operator()() noexcept {
  for (uint8_t f : race->feasible_) race->decided_ = race->decided_ || f != 0;
}

// Blocks until every worker still in the race has arrived, then gives them all the same answer.
// Workers arrive after equal numbers of iterations, not at equal times, so thread speed does not
// change who wins.
bool HardRace::keep_searching(int) {
  barrier_.arrive_and_wait();
  return !decided_;
}

// The flag is set before arriving so that this very round's completion step sees it. This arrival
// takes the place of the worker's next keep_searching call; the others wake in the same round and
// stop.
void HardRace::report_feasible(int worker) {
  feasible_[static_cast<size_t>(worker)] = 1;
  barrier_.arrive_and_wait();
}

// A worker that gives up must drop out of the barrier, or the others would wait for it forever in
// the next round.
void HardRace::leave() { barrier_.arrive_and_drop(); }

// ---------------------------------------------------------------- instance

namespace {

// A null `counts` means only the cost is wanted, as during the search; the tally is kept when the
// final answer is evaluated.
void bump(Counts* counts, Criterion c, int64_t n) {
  if (counts != nullptr) (*counts)[static_cast<size_t>(c)] += n;
}

// Adds a preference's share: obligatory ones count as hard violations.
void add_pref(Cost& out, int weight, int64_t n, Criterion c, Counts* counts) {
  // A weight of 3 with n = 2 adds 6 to the soft cost and 2 to the tally. An obligatory preference
  // adds n to the hard cost instead and leaves the tally alone.
  if (n <= 0 || weight == 0) return;
  if (weight == kHard) {
    out.hard += n;
  } else {
    out.soft += weight * n;
    bump(counts, c, n);
  }
}

// First/last-period rules of one entity at one cell; false when a hard one breaks.
bool edge_rules(const std::vector<Rule>& rules, bool first, bool last, int64_t& cost, Counts* counts) {
  // MaxPerDay rules never hit here; they depend on a whole day and are charged in res_day and
  // act_day. On a one-period day the cell is both first and last, so both edge kinds apply. After
  // a false return `cost` holds only the soft rules met so far and should be discarded.
  for (const Rule& r : rules) {
    bool hit = (r.kind == Rule::Kind::AvoidFirst && first) || (r.kind == Rule::Kind::AvoidLast && last);
    if (!hit) continue;
    if (r.hard) return false;
    cost += r.weight;
    bump(counts, Criterion::Rules, 1);
  }
  return true;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinity give 0, because
// converting them to an integer is undefined.
int64_t round_half_away(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Room share of a placement's static cost, with counts when asked.
int64_t room_part(const Instance& in, int u, int s, int r, Counts* counts) {
  const Unit& un = in.units[u];
  if (r < 0) {
    // Rooms handed out after the search cost nothing while it runs: the
    // search cannot change them. The answer's own evaluation counts them.
    if (counts == nullptr && !un.optional_rooms.empty()) return 0;
    // The charge is per session, so a block of two left without a room costs twice the weight. The
    // weight is 0 when the document declares no rooms.
    if (un.wants_room && in.unassigned_weight > 0) {
      bump(counts, Criterion::UnassignedRooms, un.len);
      return in.unassigned_weight * un.len;
    }
    return 0;
  }
  // The search path sums a table built once in build_instance. It relies on the caller having
  // checked that the block stays inside its day, since s + j simply walks along the flat cell
  // list.
  if (counts == nullptr) {
    int64_t c = 0;
    for (int j = 0; j < un.len; ++j) c += in.room_cost[r * in.ncells + s + j];
    return c;
  }
  // With counts asked for, the costs are worked out again from the room's marks and rules, because
  // the table has already merged the criteria into one number.
  const Problem& p = *in.problem;
  const Entity& room = p.rooms[r];
  int64_t c = 0;
  for (int j = 0; j < un.len; ++j) {
    const int cell = s + j;
    const int rank = p.cell_rank[cell];
    const int size = p.days[p.cell_day[cell]].size;
    if (room.discouraged[cell] && p.prefs.discouraged_weight > 0) {
      c += p.prefs.discouraged_weight;
      bump(counts, Criterion::Discouraged, 1);
    }
    edge_rules(room.rules, rank == 0, rank == size - 1, c, counts);
  }
  return c;
}

}  // namespace

// Returns the soft cost of starting unit u at cell s, or -1 when a hard mark or rule forbids it.
// Rooms are left out, since the room is chosen per placement and charged by room_part. Counts made
// before a -1 return are not taken back.
int64_t placement_cost(const Instance& in, int u, int s, Counts* counts) {
  const Problem& p = *in.problem;
  const Unit& un = in.units[u];
  const Activity& act = p.activities[un.activity];
  const int d = p.cell_day[s];
  const int rank0 = p.cell_rank[s];
  const int size = p.days[d].size;
  // This must come before the loop, or s + j would run on into the next day or past the last cell.
  // On a day of 6 periods, a block of 3 starting at rank 4 needs 7 and is refused.
  if (rank0 + un.len > size) return -1;
  const int dw = p.prefs.discouraged_weight;
  int64_t cost = 0;
  for (int j = 0; j < un.len; ++j) {
    const int c = s + j;
    const int rank = rank0 + j;
    const bool first = rank == 0;
    const bool last = rank == size - 1;
    // Each party pays for its own mark: with a weight of 2, a cell discouraged for the activity,
    // the group and one teacher costs 6. The dw > 0 test keeps the sum from going negative, which
    // would be mistaken for a refusal.
    auto marks = [&](const std::vector<uint8_t>& hard, const std::vector<uint8_t>& soft) {
      if (hard[c]) return false;
      if (soft[c] && dw > 0) {
        cost += dw;
        bump(counts, Criterion::Discouraged, 1);
      }
      return true;
    };
    if (!marks(act.unavailable, act.discouraged)) return -1;
    if (!edge_rules(act.rules, first, last, cost, counts)) return -1;
    if (un.group >= 0) {
      const Entity& g = p.groups[un.group];
      if (!marks(g.unavailable, g.discouraged)) return -1;
      if (!edge_rules(g.rules, first, last, cost, counts)) return -1;
    }
    // Teachers are checked offset by offset because a support may attend only some sessions of a
    // block; an hour they do not attend must not forbid the start.
    for (int t : un.teachers[j]) {
      const Entity& te = p.teachers[t];
      if (!marks(te.unavailable, te.discouraged)) return -1;
      if (!edge_rules(te.rules, first, last, cost, counts)) return -1;
    }
    // Charged once per edge session, however many people attend it and even if the period is both
    // first and last. When obligatory, it removes the start altogether instead of adding a hard
    // cost.
    if (first || last) {
      if (p.prefs.avoid_first_last == kHard) return -1;
      if (p.prefs.avoid_first_last > 0) {
        cost += p.prefs.avoid_first_last;
        bump(counts, Criterion::AvoidFirstLast, 1);
      }
    }
  }
  return cost;
}

// Precomputes what the search reads in its inner loop. The steps depend on each other: room tables
// first, then each unit's candidate rooms, then its allowed starts, which need both. The instance
// keeps a pointer to `p`, so the problem must outlive it.
Instance build_instance(const Problem& p, std::vector<Unit> units, bool defer_optional_rooms) {
  Instance in;
  in.problem = &p;
  in.units = std::move(units);
  in.nteachers = static_cast<int>(p.teachers.size());
  in.ngroups = static_cast<int>(p.groups.size());
  in.nrooms = static_cast<int>(p.rooms.size());
  in.nres = in.nteachers + in.ngroups + in.nrooms;
  in.ncells = p.cells();
  in.ndays = p.ndays();
  const int nc = in.ncells;
  const Preferences& pr = p.prefs;

  // Both tables are flat, indexed by room * cells + cell.
  in.room_ok.assign(static_cast<size_t>(in.nrooms * nc), 1);
  in.room_cost.assign(static_cast<size_t>(in.nrooms * nc), 0);
  for (int r = 0; r < in.nrooms; ++r) {
    const Entity& room = p.rooms[r];
    for (int c = 0; c < nc; ++c) {
      const int rank = p.cell_rank[c];
      const int size = p.days[p.cell_day[c]].size;
      int64_t cost = 0;
      // A hard edge rule of the room is folded into room_ok here, so the search need not look at
      // room edge rules again. For an unavailable cell the rules are skipped altogether.
      bool ok = !room.unavailable[c] && edge_rules(room.rules, rank == 0, rank == size - 1, cost, nullptr);
      if (room.discouraged[c]) cost += pr.discouraged_weight;
      in.room_ok[r * nc + c] = ok ? 1 : 0;
      in.room_cost[r * nc + c] = cost;
    }
  }
  std::vector<int> declared_rooms;
  for (int r = 0; r < in.nrooms; ++r)
    if (p.rooms[r].declared) declared_rooms.push_back(r);
  // Going without a room is a shortcoming only if there are declared rooms to hand out. Rooms that
  // activities merely refer to do not count.
  in.unassigned_weight = declared_rooms.empty() ? 0 : 1;

  // The sources of a unit's room are tried in order of authority: a room fixed on the unit, one
  // fixed on its activity, rooms covering the required features, any declared room, and finally no
  // room. An undeclared room can therefore be used only when it is fixed.
  for (Unit& un : in.units) {
    const Activity& act = p.activities[un.activity];
    un.rooms.clear();
    if (un.fixed_room >= 0) {
      un.rooms = {un.fixed_room};
      un.needs_room = true;
    } else if (act.fixed_room >= 0) {
      un.rooms = {act.fixed_room};
      un.needs_room = true;
    } else if (!act.required.empty()) {
      // A room must have all the required features. If none does, the list stays empty and the
      // start filter below finds no possible room at any start.
      for (int r : declared_rooms) {
        const auto& f = p.rooms[r].features;
        bool covers = std::all_of(act.required.begin(), act.required.end(), [&](const std::string& x) {
          return std::find(f.begin(), f.end(), x) != f.end();
        });
        if (covers) un.rooms.push_back(r);
      }
      un.needs_room = true;
    } else if (!declared_rooms.empty()) {
      un.wants_room = true;
      // Deferred units enter the search with "no room" as their single choice, so it spends no
      // steps on them; assign_optional_rooms later works from optional_rooms. A unit whose room is
      // already settled is not deferred.
      if (defer_optional_rooms && un.fixed_room == -2) {
        un.optional_rooms = declared_rooms;
        un.rooms = {-1};
      } else {
        un.rooms = declared_rooms;
        un.rooms.push_back(-1);
      }
    } else {
      un.rooms = {-1};
    }
    // A fixed_room of -1 pins the unit to "no room", unless the activity demands one. wants_room
    // stays as set above, so such a unit can still be charged for having no room.
    if (un.fixed_room == -1 && !un.needs_room) un.rooms = {-1};
  }

  const int nu = static_cast<int>(in.units.size());
  in.start_cost.assign(static_cast<size_t>(nu), {});
  in.starts.assign(static_cast<size_t>(nu), {});
  for (int u = 0; u < nu; ++u) {
    Unit& un = in.units[u];
    auto& costs = in.start_cost[u];
    // -1 marks a start as forbidden, and a start must pass each test below to get a real cost. The
    // search reads this table both as a permission and as a price.
    costs.assign(static_cast<size_t>(nc), -1);
    for (int s = 0; s < nc; ++s) {
      int64_t c = placement_cost(in, u, s, nullptr);
      if (c < 0) continue;
      // One candidate room open for the whole block is enough. Whether that room is taken by
      // another unit is not asked here, because it changes during the search.
      bool room_possible = false;
      for (int r : un.rooms) {
        if (r < 0) { room_possible = true; break; }
        bool ok = true;
        for (int j = 0; j < un.len && ok; ++j) ok = in.room_ok[r * nc + s + j] != 0;
        if (ok) { room_possible = true; break; }
      }
      if (!room_possible) continue;
      // The block has to cover the forced cell: with cell 7 and a length of 3, starts 5, 6 and 7
      // remain, as far as they fit the day.
      if (un.forced_cell >= 0 && !(s <= un.forced_cell && un.forced_cell < s + un.len &&
                                   p.cell_day[s] == p.cell_day[un.forced_cell]))
        continue;
      if (un.forced_start >= 0 && s != un.forced_start) continue;
      // No guard is needed for the default: barred_start is -1 then, and s is never negative.
      if (s == un.barred_start) continue;
      if (un.barred_cell >= 0 && s <= un.barred_cell && un.barred_cell < s + un.len) continue;
      costs[s] = c;
    }
    if (un.fixed_start >= 0) {
      // A lock stands whatever the rules say; the diagnosis reports a lock
      // that breaks a hard rule before any search starts.
      int64_t c = costs[un.fixed_start];
      // The cost is read before the row is wiped. A forbidden locked start had -1 and is raised to
      // 0, so it counts as allowed and the unit ends up with exactly one start.
      std::fill(costs.begin(), costs.end(), -1);
      costs[un.fixed_start] = std::max<int64_t>(c, 0);
    }
    for (int s = 0; s < nc; ++s)
      if (costs[s] >= 0) in.starts[u].push_back(s);
  }

  // The balanced daily load of a group: its weekly hours shared out in
  // proportion to the size of each day.
  in.expected.assign(static_cast<size_t>(in.ngroups * in.ndays), 0);
  int total_cells = nc;
  std::vector<int64_t> weekly(static_cast<size_t>(in.ngroups), 0);
  for (const Activity& a : p.activities)
    if (a.group >= 0) weekly[a.group] += a.hours;
  // With days of 6 and 4 periods and 7 weekly hours, the shares 4.2 and 2.8 round to 4 and 3. The
  // rounded shares need not add up to the week: 5 hours over two equal days give 3 and 3. An empty
  // grid gives 0 instead of dividing by zero.
  for (int g = 0; g < in.ngroups; ++g)
    for (int d = 0; d < in.ndays; ++d)
      in.expected[g * in.ndays + d] = total_cells == 0 ? 0 : static_cast<int>(round_half_away(
          static_cast<double>(p.days[d].size) * static_cast<double>(weekly[g]) / total_cells));

  // Running offsets that number all supports in one sequence: activities with 2, 0 and 1 supports
  // get bases 0, 2 and 2. Support k of activity a is then row support_base[a] + k in the State's
  // counters.
  in.support_base.assign(p.activities.size(), 0);
  for (size_t a = 0; a < p.activities.size(); ++a) {
    in.support_base[a] = in.nsupports;
    in.nsupports += static_cast<int>(p.activities[a].supports.size());
  }
  in.res_rules.assign(static_cast<size_t>(in.nres), {});
  // Only daily caps are kept for the search. First and last period rules depend on the cell alone
  // and are already inside start_cost, room_ok and room_cost.
  auto max_rules = [](const std::vector<Rule>& rules) {
    std::vector<Rule> out;
    for (const Rule& r : rules)
      if (r.kind == Rule::Kind::MaxPerDay) out.push_back(r);
    return out;
  };
  for (int t = 0; t < in.nteachers; ++t) in.res_rules[in.teacher_res(t)] = max_rules(p.teachers[t].rules);
  for (int g = 0; g < in.ngroups; ++g) in.res_rules[in.group_res(g)] = max_rules(p.groups[g].rules);
  for (int r = 0; r < in.nrooms; ++r) in.res_rules[in.room_res(r)] = max_rules(p.rooms[r].rules);
  in.act_rules.assign(p.activities.size(), {});
  for (size_t a = 0; a < p.activities.size(); ++a) in.act_rules[a] = max_rules(p.activities[a].rules);

  // The teacher pools list units by main teacher only. Swaps built from them do not look for units
  // where the teacher is a support; a clash caused that way shows up in the cost of the trial.
  in.units_of_group.assign(static_cast<size_t>(in.ngroups), {});
  in.units_of_teacher.assign(static_cast<size_t>(in.nteachers), {});
  for (int u = 0; u < nu; ++u) {
    const Unit& un = in.units[u];
    if (un.group >= 0) in.units_of_group[un.group].push_back(u);
    const int t = p.activities[un.activity].teacher;
    if (t >= 0) in.units_of_teacher[t].push_back(u);
  }
  // Lets State::collect skip the weekly terms of an activity when neither preference behind them
  // can produce a cost.
  in.any_activity_week_term = pr.room_changes != 0 || (pr.support_spread != 0 && in.nsupports > 0);
  // Sets the scale for the annealing temperature. It starts at 1 so that the temperature stays
  // useful when all preferences are off, and an obligatory weight of -1 can never win the maximum.
  int64_t w = std::max<int64_t>(1, pr.discouraged_weight);
  for (int x : {pr.avoid_gaps, pr.compact_teachers, pr.spread_subjects, pr.avoid_first_last, pr.daily_balance,
                pr.room_changes, pr.support_spread})
    w = std::max<int64_t>(w, x);
  in.max_soft_weight = w;
  return in;
}

// ---------------------------------------------------------------- optional rooms

namespace {

// Rooms handed out after the search: the occupancy the searched units left,
// each room's hard daily cap, and the rooms each activity already holds.
class RoomHandout {
 public:
  // Keeps references to the instance and the starts, so both must outlive it; `room` is read only
  // here. Rooms the search has already settled are booked first, so that handed-out rooms fit
  // around them.
  RoomHandout(const Instance& in, const std::vector<int>& start, const std::vector<int>& room)
      : in_(in), p_(*in.problem), start_(start) {
    busy_.assign(static_cast<size_t>(in.nrooms * in.ncells), 0);
    day_count_.assign(static_cast<size_t>(in.nrooms * in.ndays), 0);
    // The largest int stands for "no cap". When a room has several hard caps the smallest one
    // counts; soft caps play no part in the handout.
    day_cap_.assign(static_cast<size_t>(in.nrooms), std::numeric_limits<int>::max());
    held_.assign(p_.activities.size(), {});
    for (int r = 0; r < in.nrooms; ++r)
      for (const Rule& rule : in.res_rules[in.room_res(r)])
        if (rule.hard) day_cap_[r] = std::min(day_cap_[r], rule.max_per_day);
    for (size_t u = 0; u < in.units.size(); ++u)
      if (start[u] >= 0 && room[u] >= 0) take(static_cast<int>(u), room[u]);
  }

  // The unit must have a start. A room with 4 sessions that day and a cap of 5 refuses a block of
  // 2, as 6 is over the cap, even if its cells are free.
  bool fits(int u, int r) const {
    const Unit& un = in_.units[u];
    const int s = start_[u];
    if (day_count_[r * in_.ndays + p_.cell_day[s]] + un.len > day_cap_[r]) return false;
    for (int j = 0; j < un.len; ++j) {
      const size_t k = static_cast<size_t>(r * in_.ncells + s + j);
      if (!in_.room_ok[k] || busy_[k] != 0) return false;
    }
    return true;
  }

  // Books without checking; during the handout, callers ask fits first. There is no way to give a
  // room back, so a booking is final for the rest of the handout.
  void take(int u, int r) {
    const Unit& un = in_.units[u];
    const int s = start_[u];
    for (int j = 0; j < un.len; ++j) ++busy_[static_cast<size_t>(r * in_.ncells + s + j)];
    day_count_[r * in_.ndays + p_.cell_day[s]] += un.len;
    auto& held = held_[un.activity];
    if (std::find(held.begin(), held.end(), r) == held.end()) held.push_back(r);
  }

  // The unit's candidate rooms, those its activity already holds first (fewer
  // room changes), then the cheapest for the cells it stands on.
  std::vector<int> candidates(int u) const {
    const Unit& un = in_.units[u];
    std::vector<int> out = un.optional_rooms;
    const auto& held = held_[un.activity];
    auto cost = [&](int r) {
      int64_t c = 0;
      for (int j = 0; j < un.len; ++j) c += in_.room_cost[r * in_.ncells + start_[u] + j];
      return c;
    };
    // The sort is stable, so rooms that tie on both tests keep their declared order and the result
    // is repeatable.
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
      const bool ha = std::find(held.begin(), held.end(), a) != held.end();
      const bool hb = std::find(held.begin(), held.end(), b) != held.end();
      if (ha != hb) return ha;
      return cost(a) < cost(b);
    });
    return out;
  }

 private:
  const Instance& in_;
  const Problem& p_;
  const std::vector<int>& start_;
  std::vector<uint8_t> busy_;
  std::vector<int> day_count_, day_cap_;
  std::vector<std::vector<int>> held_;
};

}  // namespace

// Blocks go first, because they need several consecutive cells free in one room and are the
// hardest to fit. Single sessions then share what is left, cell by cell. A unit that gets nothing
// keeps -1.
void assign_optional_rooms(const Instance& in, const std::vector<int>& start, std::vector<int>& room) {
  std::vector<int> blocks;
  std::vector<std::vector<int>> singles(static_cast<size_t>(in.ncells));
  for (size_t u = 0; u < in.units.size(); ++u) {
    const Unit& un = in.units[u];
    if (un.optional_rooms.empty() || start[u] < 0) continue;
    // Any earlier room is cleared before RoomHandout is built; otherwise the unit's own old
    // booking would count as busy.
    room[u] = -1;
    if (un.len > 1) blocks.push_back(static_cast<int>(u));
    else singles[static_cast<size_t>(start[u])].push_back(static_cast<int>(u));
  }
  RoomHandout rooms(in, start, room);
  // Longer blocks choose first. Each takes the first room that fits and is not moved again, and
  // equal lengths keep the unit order.
  std::stable_sort(blocks.begin(), blocks.end(), [&](int a, int b) { return in.units[a].len > in.units[b].len; });
  for (int u : blocks)
    for (int r : rooms.candidates(u))
      if (rooms.fits(u, r)) {
        room[u] = r;
        rooms.take(u, r);
        break;
      }
  // Single sessions: a maximum matching of the cell's sessions to the rooms
  // still free there (augmenting paths), preferred rooms tried first.
  for (const std::vector<int>& here : singles) {
    if (here.empty()) continue;
    // Worked out afresh for each cell, since bookings in earlier cells change both the daily
    // counts and the rooms an activity already holds.
    std::vector<std::vector<int>> options(here.size());
    for (size_t i = 0; i < here.size(); ++i)
      for (int r : rooms.candidates(here[i]))
        if (rooms.fits(here[i], r)) options[i].push_back(r);
    std::vector<int> owner(static_cast<size_t>(in.nrooms), -1), mine(here.size(), -1);
    std::vector<uint8_t> seen;
    // If a wanted room is taken, its owner is asked to move to another of its options. Say A holds
    // room 1 and could also use room 2, while B can only use room 1: A moves to 2 and B gets 1.
    std::function<bool(size_t)> augment = [&](size_t i) {
      for (int r : options[i]) {
        // Each room is visited at most once per attempt, which keeps the recursion from going
        // round in circles.
        if (seen[static_cast<size_t>(r)]) continue;
        seen[static_cast<size_t>(r)] = 1;
        if (owner[r] < 0 || augment(static_cast<size_t>(owner[r]))) {
          owner[r] = static_cast<int>(i);
          mine[i] = r;
          return true;
        }
      }
      return false;
    };
    for (size_t i = 0; i < here.size(); ++i) {
      seen.assign(static_cast<size_t>(in.nrooms), 0);
      // The result can be ignored: on failure nothing has changed and the session stays without a
      // room. A session matched earlier may change rooms but does not lose its place.
      augment(i);
    }
    for (size_t i = 0; i < here.size(); ++i)
      if (mine[i] >= 0) {
        // Booked only once the matching is final. The rooms within one cell are all different, so
        // booking one cannot make another of these choices stop fitting.
        room[here[i]] = mine[i];
        rooms.take(here[i], mine[i]);
      }
  }
}

// ---------------------------------------------------------------- state

namespace {

// A marker for Change::r that asks try_changes to pick the room. It must differ from -1, which
// means "no room", and from -2, which Unit::fixed_room uses for a free choice.
constexpr int kAutoRoom = -3;
// The most placement changes one move may make (a window swap of a group's
// sessions).
constexpr int kMaxChanges = 8;

// Holds one timetable, possibly with clashes or unplaced units. After load, the occupancy and the
// cached terms agree with start and room; try_changes breaks that for the cached terms until
// exactly one commit or revert follows. Two trials in a row without either would corrupt the
// counters.
class State {
 public:
  // `extra` may be null or empty; otherwise it holds one added cost per unit and cell. The caches
  // start at zero, so load must run before any trial, not least because an empty day can already
  // cost something under the daily balance.
  State(const Instance& in, const std::vector<int64_t>* extra, bool with_change)
      : in_(in), p_(*in.problem), extra_(extra), with_change_(with_change) {
    nc_ = in.ncells;
    nd_ = in.ndays;
    na_ = static_cast<int>(p_.activities.size());
    nu_ = static_cast<int>(in.units.size());
    start.assign(static_cast<size_t>(nu_), -1);
    room.assign(static_cast<size_t>(nu_), -1);
    occ_.assign(static_cast<size_t>(in.nres * nc_), 0);
    act_cnt_.assign(static_cast<size_t>(na_ * nd_), 0);
    sup_cnt_.assign(static_cast<size_t>(in.nsupports * nd_), 0);
    act_rooms_.assign(static_cast<size_t>(na_), {});
    res_term_.assign(static_cast<size_t>(in.nres * nd_), Cost{});
    ad_term_.assign(static_cast<size_t>(na_ * nd_), Cost{});
    aw_term_.assign(static_cast<size_t>(na_), Cost{});
    res_stamp_.assign(res_term_.size(), 0);
    ad_stamp_.assign(ad_term_.size(), 0);
    aw_stamp_.assign(aw_term_.size(), 0);
  }

  // Indexed by unit, with -1 as start for "not placed". The Searcher reads these directly; writing
  // them from outside would leave the occupancy behind.
  std::vector<int> start, room;
  Cost total;            // terms + static costs (with extra and change terms)
  int changed = 0;       // sessions away from their baseline (repair)

  // ---- terms

  Cost res_day(int r, int d, Counts* counts) const {
    Cost out;
    const Day& day = p_.days[d];
    const uint16_t* o = &occ_[r * nc_ + day.first_cell];
    int64_t clash = 0, cnt = 0;
    int occupied = 0, first = -1, last = -1;
    for (int k = 0; k < day.size; ++k) {
      if (o[k] == 0) continue;
      cnt += o[k];
      // A cell holding three sessions counts as two clashes, so each one removed lowers the cost
      // and guides the search.
      clash += o[k] - 1;
      ++occupied;
      if (first < 0) first = k;
      last = k;
    }
    out.hard += clash;
    // An empty day has no gaps and no sessions to set against a cap.
    if (cnt == 0) return out;
    const Preferences& pr = p_.prefs;
    // Free periods between the first and last occupied ones: sessions in periods 0, 2 and 5 span 6
    // periods with 3 occupied, so there are 3 gaps. A doubly booked period counts once.
    const int64_t gaps = occupied >= 2 ? last - first + 1 - occupied : 0;
    // Resources are numbered teachers first, then groups, then rooms. Teachers can pay for gaps
    // under two preferences and groups under one; rooms go straight on to their daily caps.
    if (r < in_.nteachers) {
      if (pr.gaps_teachers) add_pref(out, pr.avoid_gaps, gaps, Criterion::AvoidGaps, counts);
      add_pref(out, pr.compact_teachers, gaps, Criterion::CompactTeachers, counts);
    } else if (r < in_.nteachers + in_.ngroups) {
      if (pr.gaps_groups) add_pref(out, pr.avoid_gaps, gaps, Criterion::AvoidGaps, counts);
    }
    for (const Rule& rule : in_.res_rules[r]) {
      // `cnt` counts sessions, not periods, so double bookings weigh on the cap as well. Six
      // sessions against a cap of 4 give an excess of 2, charged twice at the rule's weight.
      const int64_t excess = std::max<int64_t>(0, cnt - rule.max_per_day);
      if (excess == 0) continue;
      if (rule.hard) {
        out.hard += excess;
      } else {
        out.soft += rule.weight * excess;
        bump(counts, Criterion::Rules, excess);
      }
    }
    return out;
  }

  // The daily balance needs the empty days too, so it is kept apart from the
  // early return above.
  Cost res_day_full(int r, int d, Counts* counts) const {
    Cost out = res_day(r, d, counts);
    const int gfirst = in_.nteachers;
    if (p_.prefs.daily_balance != 0 && r >= gfirst && r < gfirst + in_.ngroups) {
      const Day& day = p_.days[d];
      int64_t cnt = 0;
      for (int k = 0; k < day.size; ++k) cnt += occ_[r * nc_ + day.first_cell + k];
      // Too many and too few sessions cost the same. A group expected to have 5 sessions pays for
      // 2 on a day with 3, and for all 5 on an empty day.
      const int64_t diff = std::llabs(cnt - in_.expected[(r - gfirst) * nd_ + d]);
      add_pref(out, p_.prefs.daily_balance, diff, Criterion::DailyBalance, counts);
    }
    return out;
  }

  Cost act_day(int a, int d, Counts* counts) const {
    Cost out;
    const int64_t cnt = act_cnt_[a * nd_ + d];
    if (cnt == 0) return out;
    const Preferences& pr = p_.prefs;
    if (pr.spread_subjects != 0) {
      // A block is one lesson: it never counts against the spread by itself.
      const int64_t cap = std::max(pr.spread_max, p_.activities[a].block);
      // With a spread limit of 1 and blocks of 2, two sessions on a day are free and a third
      // counts as 1 over.
      add_pref(out, pr.spread_subjects, std::max<int64_t>(0, cnt - cap), Criterion::SpreadSubjects, counts);
    }
    for (const Rule& rule : in_.act_rules[a]) {
      const int64_t excess = std::max<int64_t>(0, cnt - rule.max_per_day);
      if (excess == 0) continue;
      if (rule.hard) {
        out.hard += excess;
      } else {
        out.soft += rule.weight * excess;
        bump(counts, Criterion::Rules, excess);
      }
    }
    return out;
  }

  Cost act_week(int a, Counts* counts) const {
    Cost out;
    const Preferences& pr = p_.prefs;
    if (pr.room_changes != 0) {
      // Three different rooms in the week make two changes. Sessions without a room are not in the
      // list and do not count as a change.
      const int64_t distinct = static_cast<int64_t>(act_rooms_[a].size());
      add_pref(out, pr.room_changes, std::max<int64_t>(0, distinct - 1), Criterion::RoomChanges, counts);
    }
    if (pr.support_spread != 0) {
      const int ns = static_cast<int>(p_.activities[a].supports.size());
      for (int k = 0; k < ns; ++k) {
        const int* sc = &sup_cnt_[(in_.support_base[a] + k) * nd_];
        int prev = -1;
        int64_t close = 0;
        for (int d = 0; d < nd_; ++d) {
          if (sc[d] == 0) continue;
          // Each day with the support is compared only with the previous such day. With a gap of
          // 1, days 0, 1 and 3 give one close pair, 0 and 1.
          if (prev >= 0 && d - prev <= pr.support_gap) ++close;
          prev = d;
        }
        add_pref(out, pr.support_spread, close, Criterion::SupportSpread, counts);
      }
    }
    return out;
  }

  // The part of the cost that depends on this unit alone. It expects an allowed start, because the
  // -1 marker in start_cost would be added as if it were a price. An unplaced unit costs nothing
  // here.
  int64_t static_cost(int u, int s, int r) const {
    if (s < 0) return 0;
    int64_t c = in_.start_cost[u][s] + room_part(in_, u, s, r, nullptr);
    if (extra_ != nullptr && !extra_->empty()) c += (*extra_)[u * nc_ + s];
    if (with_change_ && in_.change_weight > 0 && changed_sessions(u, s, r) > 0)
      c += in_.change_weight * in_.units[u].len;
    return c;
  }

  int changed_sessions(int u, int s, int r) const {
    const Unit& un = in_.units[u];
    // Units without a baseline and the unit being dragged are not counted as changed. For the
    // others, a new start or just a new room counts the whole block, so a block of 2 gives 2.
    if (un.base_start < 0 || un.forced_cell >= 0 || s < 0) return 0;
    return (s != un.base_start || r != un.base_room) ? un.len : 0;
  }

  // ---- occupancy

  void place(int u, int s, int r, int sign) {
    // Adds the unit with sign +1 and takes it out with -1; taking out needs the same start and
    // room it was put in with. Clashes are allowed, because the occupancy is a count and not a
    // flag.
    const Unit& un = in_.units[u];
    const int a = un.activity;
    const int d = p_.cell_day[s];
    for (int j = 0; j < un.len; ++j) {
      const int c = s + j;
      for (int t : un.teachers[j]) occ_[in_.teacher_res(t) * nc_ + c] += sign;
      if (un.group >= 0) occ_[in_.group_res(un.group) * nc_ + c] += sign;
      if (r >= 0) occ_[in_.room_res(r) * nc_ + c] += sign;
      for (int k : un.support_at[j]) sup_cnt_[(in_.support_base[a] + k) * nd_ + d] += sign;
    }
    act_cnt_[a * nd_ + d] += sign * un.len;
    if (r >= 0) {
      auto& list = act_rooms_[a];
      // A short list of rooms with the number of sessions in each. An entry is erased when it
      // reaches zero, so the list's size is the number of distinct rooms, which act_week relies
      // on.
      auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == r; });
      if (it == list.end()) {
        list.emplace_back(r, sign * un.len);
      } else {
        it->second += sign * un.len;
        if (it->second == 0) list.erase(it);
      }
    }
  }

  // ---- keys of the terms a placement touches

  void collect(int u, int s, int r) {
    // Called for both the old and the new placement, so a trial recomputes each affected term
    // once. A key is row * days + day and is split again with division and remainder. A missed key
    // would leave a stale term in the cache and make `total` drift.
    if (s < 0) return;
    const Unit& un = in_.units[u];
    const int d = p_.cell_day[s];
    for (int j = 0; j < un.len; ++j)
      for (int t : un.teachers[j]) add_res(in_.teacher_res(t) * nd_ + d);
    if (un.group >= 0) add_res(in_.group_res(un.group) * nd_ + d);
    if (r >= 0) add_res(in_.room_res(r) * nd_ + d);
    const int ad = un.activity * nd_ + d;
    // A term is already listed if its stamp equals the current trial's number. Raising the number
    // starts a new trial without clearing the arrays.
    if (ad_stamp_[ad] != stamp_) { ad_stamp_[ad] = stamp_; ad_keys_.push_back(ad); }
    if (in_.any_activity_week_term && aw_stamp_[un.activity] != stamp_) {
      aw_stamp_[un.activity] = stamp_;
      aw_keys_.push_back(un.activity);
    }
  }
  void add_res(int key) {
    if (res_stamp_[key] == stamp_) return;
    res_stamp_[key] = stamp_;
    res_keys_.push_back(key);
  }

  // ---- rooms

  bool room_fits(int u, int s, int r) const {
    const Unit& un = in_.units[u];
    // "No room" fits only a unit that does not need one. For a real room only its own marks and
    // rules are tested; whether it is taken is a matter for room_free.
    if (r < 0) return !un.needs_room;
    for (int j = 0; j < un.len; ++j)
      if (!in_.room_ok[r * nc_ + s + j]) return false;
    return true;
  }
  bool room_free(int u, int s, int r) const {
    // The unit must have been lifted out first, or its own sessions would make the room look
    // taken. "No room" can be shared by any number of units.
    if (r < 0) return true;
    const int base = in_.room_res(r) * nc_;
    for (int j = 0; j < in_.units[u].len; ++j)
      if (occ_[base + s + j] != 0) return false;
    return true;
  }

  // The room for a unit about to be placed at `s` (the unit is not placed):
  // its previous room when it fits and is free, then a room its activity
  // already uses, then any free one; "no room" when allowed; else a clash.
  int choose_room(int u, int s, int hint, Rng& rng) const {
    const Unit& un = in_.units[u];
    // A settled room is returned even if it is taken; the clash then shows in the hard cost.
    if (un.fixed_room != -2) return un.fixed_room;
    if (un.rooms.size() == 1) return un.rooms[0];
    if (hint >= 0 && room_fits(u, s, hint) && room_free(u, s, hint)) return hint;
    // An activity's units may have different candidate lists, so a room used by a sibling is
    // checked against this unit's list as well.
    for (const auto& [r, n] : act_rooms_[un.activity])
      if (r != hint && std::find(un.rooms.begin(), un.rooms.end(), r) != un.rooms.end() &&
          room_fits(u, s, r) && room_free(u, s, r))
        return r;
    const uint32_t n = static_cast<uint32_t>(un.rooms.size());
    // Starting at a random place and wrapping round tries each candidate once without favouring
    // the front of the list.
    const uint32_t off = rng.below(n);
    for (uint32_t i = 0; i < n; ++i) {
      const int r = un.rooms[(off + i) % n];
      if (r >= 0 && room_fits(u, s, r) && room_free(u, s, r)) return r;
    }
    if (!un.needs_room) return -1;
    // A needed room that is open but already taken is accepted knowingly. The double booking
    // becomes a hard violation that further moves can remove.
    for (uint32_t i = 0; i < n; ++i) {
      const int r = un.rooms[(off + i) % n];
      if (room_fits(u, s, r)) return r;
    }
    return un.rooms[0];
  }

  // ---- trying changes

  struct Change {
    // The unit, its new start and its new room. A start of -1 takes the unit out, and the room may
    // be kAutoRoom.
    int u, s, r;
  };

  // Applies up to two placement changes to the occupancy and returns the cost
  // difference; commit() keeps them, revert() undoes them.
  Cost try_changes(const Change* ch, int n, Rng& rng) {
    // `n` may be as large as kMaxChanges, the size of pending_, and the units must all differ,
    // since a repeated one would be lifted out twice.
    ++stamp_;
    res_keys_.clear();
    ad_keys_.clear();
    aw_keys_.clear();
    npending_ = n;
    int64_t static_before = 0, static_after = 0;
    int changed_delta = 0;
    // Every changed unit is lifted out before any is put back, so that in a swap each finds the
    // other's cells and room free. The old placement is recorded and its terms collected while
    // start and room still hold it.
    for (int i = 0; i < n; ++i) {
      const int u = ch[i].u;
      pending_[i] = {u, start[u], room[u]};
      collect(u, start[u], room[u]);
      static_before += static_cost(u, start[u], room[u]);
      changed_delta -= changed_sessions(u, start[u], room[u]);
      if (start[u] >= 0) place(u, start[u], room[u], -1);
    }
    for (int i = 0; i < n; ++i) {
      const int u = ch[i].u;
      int r = ch[i].r;
      // Rooms are chosen one by one, with the old room as the hint, so a later change sees the
      // rooms that earlier ones in this trial have just taken.
      if (r == kAutoRoom) r = choose_room(u, ch[i].s, pending_[i].r, rng);
      start[u] = ch[i].s;
      room[u] = r;
      if (ch[i].s >= 0) place(u, ch[i].s, r, +1);
      collect(u, ch[i].s, r);
      static_after += static_cost(u, ch[i].s, r);
      changed_delta += changed_sessions(u, ch[i].s, r);
    }
    Cost before, after;
    new_res_.resize(res_keys_.size());
    new_ad_.resize(ad_keys_.size());
    new_aw_.resize(aw_keys_.size());
    for (size_t k = 0; k < res_keys_.size(); ++k) {
      const int key = res_keys_[k];
      // The old value comes from the cache and only the new one is computed. The new values wait
      // in new_res_, new_ad_ and new_aw_ until commit.
      before += res_term_[key];
      new_res_[k] = res_day_full(key / nd_, key % nd_, nullptr);
      after += new_res_[k];
    }
    for (size_t k = 0; k < ad_keys_.size(); ++k) {
      const int key = ad_keys_[k];
      before += ad_term_[key];
      new_ad_[k] = act_day(key / nd_, key % nd_, nullptr);
      after += new_ad_[k];
    }
    for (size_t k = 0; k < aw_keys_.size(); ++k) {
      const int key = aw_keys_[k];
      before += aw_term_[key];
      new_aw_[k] = act_week(key, nullptr);
      after += new_aw_[k];
    }
    // Static costs are all soft, so the hard difference comes from the terms alone.
    delta_.hard = after.hard - before.hard;
    delta_.soft = after.soft - before.soft + static_after - static_before;
    changed_delta_ = changed_delta;
    return delta_;
  }
  int changed_delta() const { return changed_delta_; }

  void commit() {
    // The new values stand in the same order as the keys collected by the trial, so both must be
    // left untouched between try_changes and commit.
    for (size_t k = 0; k < res_keys_.size(); ++k) res_term_[res_keys_[k]] = new_res_[k];
    for (size_t k = 0; k < ad_keys_.size(); ++k) ad_term_[ad_keys_[k]] = new_ad_[k];
    for (size_t k = 0; k < aw_keys_.size(); ++k) aw_term_[aw_keys_[k]] = new_aw_[k];
    total += delta_;
    changed += changed_delta_;
    npending_ = 0;
  }

  void revert() {
    // Works in two passes for the same reason as the trial: all new placements come out before the
    // old ones go back. The cached terms and totals were not touched by the trial and need no
    // repair. changed_delta stays readable afterwards.
    for (int i = npending_ - 1; i >= 0; --i) {
      const int u = pending_[i].u;
      if (start[u] >= 0) place(u, start[u], room[u], -1);
    }
    for (int i = 0; i < npending_; ++i) {
      const Change& old = pending_[i];
      start[old.u] = old.s;
      room[old.u] = old.r;
      if (old.s >= 0) place(old.u, old.s, old.r, +1);
    }
    npending_ = 0;
  }

  // Rebuilds everything from a whole timetable (units with start -1 stay out).
  void load(const std::vector<int>& s, const std::vector<int>& r) {
    std::fill(occ_.begin(), occ_.end(), 0);
    std::fill(act_cnt_.begin(), act_cnt_.end(), 0);
    std::fill(sup_cnt_.begin(), sup_cnt_.end(), 0);
    for (auto& l : act_rooms_) l.clear();
    start = s;
    room = r;
    total = Cost{};
    changed = 0;
    for (int u = 0; u < nu_; ++u)
      if (start[u] >= 0) {
        place(u, start[u], room[u], +1);
        total.soft += static_cost(u, start[u], room[u]);
        changed += changed_sessions(u, start[u], room[u]);
      }
    // Goes through every resource and day, used or not, because an empty day can carry a balance
    // cost. This sets `total` from scratch rather than by differences.
    for (int r2 = 0; r2 < in_.nres; ++r2)
      for (int d = 0; d < nd_; ++d) {
        res_term_[r2 * nd_ + d] = res_day_full(r2, d, nullptr);
        total += res_term_[r2 * nd_ + d];
      }
    for (int a = 0; a < na_; ++a) {
      for (int d = 0; d < nd_; ++d) {
        ad_term_[a * nd_ + d] = act_day(a, d, nullptr);
        total += ad_term_[a * nd_ + d];
      }
      aw_term_[a] = act_week(a, nullptr);
      total += aw_term_[a];
    }
  }

  // Whether the unit's group and teachers are all free at the cells of start
  // `s`, the unit's own present cells not counted.
  bool people_free(int u, int s) const {
    const Unit& un = in_.units[u];
    const int cur = start[u];
    for (int j = 0; j < un.len; ++j) {
      const int c = s + j;
      // The offset at which the unit itself already stands on this cell, or -1. A block of 2 at
      // cell 4 moving to 5 finds itself on cell 5 at offset 1, so a group count of 1 there is no
      // obstacle.
      const int own = cur >= 0 && c >= cur && c < cur + un.len ? c - cur : -1;
      if (un.group >= 0 && occ_[in_.group_res(un.group) * nc_ + c] > (own >= 0 ? 1 : 0)) return false;
      for (int t : un.teachers[j]) {
        // The teachers present at that old offset are the ones to discount, and they may differ
        // from those needed at the new one when supports attend only some sessions.
        int mine = 0;
        if (own >= 0)
          for (int t2 : un.teachers[own]) mine += t2 == t;
        if (occ_[in_.teacher_res(t) * nc_ + c] > mine) return false;
      }
    }
    return true;
  }

  // Whether a placed unit takes part in a hard violation.
  bool in_conflict(int u) const {
    const int s = start[u];
    // An unplaced unit counts as in conflict so that the search picks it up.
    if (s < 0) return true;
    const Unit& un = in_.units[u];
    const int d = p_.cell_day[s];
    auto busy = [&](int res) {
      // Reads the cached terms, so it may only be asked between trials. When a teacher breaks a
      // hard daily cap, all their units on that day are reported, since moving any one of them
      // would help.
      if (res_term_[res * nd_ + d].hard > 0) return true;
      for (int j = 0; j < un.len; ++j)
        if (occ_[res * nc_ + s + j] > 1) return true;
      return false;
    };
    for (int j = 0; j < un.len; ++j)
      for (int t : un.teachers[j])
        if (busy(in_.teacher_res(t))) return true;
    if (un.group >= 0 && busy(in_.group_res(un.group))) return true;
    if (room[u] >= 0 && busy(in_.room_res(room[u]))) return true;
    if (ad_term_[un.activity * nd_ + d].hard > 0) return true;
    if (in_.any_activity_week_term && aw_term_[un.activity].hard > 0) return true;
    return false;
  }

  // Counts of the whole timetable, for the answer.
  Evaluation evaluate_all() const {
    Evaluation ev;
    for (int u = 0; u < nu_; ++u) {
      if (start[u] < 0) continue;
      // start_cost cannot be used here, because it has no split by criterion. A lock on a
      // forbidden cell gives -1, which is raised to 0. The extra and change costs that steer the
      // search are left out of this evaluation.
      ev.cost.soft += std::max<int64_t>(0, placement_cost(in_, u, start[u], &ev.counts));
      ev.cost.soft += room_part(in_, u, start[u], room[u], &ev.counts);
    }
    for (int r = 0; r < in_.nres; ++r)
      for (int d = 0; d < nd_; ++d) ev.cost += res_day_full(r, d, &ev.counts);
    for (int a = 0; a < na_; ++a) {
      for (int d = 0; d < nd_; ++d) ev.cost += act_day(a, d, &ev.counts);
      ev.cost += act_week(a, &ev.counts);
    }
    return ev;
  }

 private:
  const Instance& in_;
  const Problem& p_;
  const std::vector<int64_t>* extra_;
  bool with_change_;
  int nc_ = 0, nd_ = 0, na_ = 0, nu_ = 0;
  // One row per resource and one column per cell; a value above 1 is a clash.
  std::vector<uint16_t> occ_;
  std::vector<int> act_cnt_, sup_cnt_;
  std::vector<std::vector<std::pair<int, int>>> act_rooms_;
  std::vector<Cost> res_term_, ad_term_, aw_term_;
  // The number of the last trial that touched each term; see collect.
  std::vector<uint32_t> res_stamp_, ad_stamp_, aw_stamp_;
  uint32_t stamp_ = 0;
  std::vector<int> res_keys_, ad_keys_, aw_keys_;
  std::vector<Cost> new_res_, new_ad_, new_aw_;
  Change pending_[kMaxChanges]{};
  int npending_ = 0;
  Cost delta_;
  int changed_delta_ = 0;
};

// ---------------------------------------------------------------- driver

class Searcher {
 public:
  // The state keeps a pointer to `extra`, which must therefore live as long as the Searcher.
  Searcher(const Instance& in, uint64_t seed, const std::vector<int64_t>& extra, const SearchLimits& limits)
      : in_(in), st_(in, &extra, true), rng_(seed), limits_(limits), started_(Clock::now()) {
    const int nu = static_cast<int>(in.units.size());
    for (int u = 0; u < nu; ++u)
    {
      // Sorts units by what may still change: start and room, or room only. Units without any
      // allowed start, and locked ones with no choice of room, land in neither list and are not
      // picked for moves.
      const Unit& un = in.units[u];
      if (un.fixed_start < 0 && !in.starts[u].empty()) movable_.push_back(u);
      else if (un.fixed_start >= 0 && un.fixed_room == -2 && un.rooms.size() > 1) room_only_.push_back(u);
    }
    // For each unit and start, the iteration up to which that start is barred to it.
    tabu_.assign(static_cast<size_t>(nu * in.ncells), 0);
  }

  Outcome run(const std::vector<int>& init_start, const std::vector<int>& init_room) {
    Outcome out;
    // An initial timetable may be partial, since construct then places the units that are still
    // out. Without one, all units begin unplaced.
    if (!init_start.empty()) st_.load(init_start, init_room);
    else st_.load(std::vector<int>(in_.units.size(), -1), std::vector<int>(in_.units.size(), -1));
    construct();
    bool feasible = phase_hard();
    // A worker reports success or leaves, except when it lost: the race is then decided, and no
    // further round will wait for it.
    if (limits_.race != nullptr) {
      if (feasible) limits_.race->report_feasible(limits_.worker);
      else if (!lost_race_) limits_.race->leave();
    }
    if (feasible) {
      out.first_feasible_ms = elapsed_ms();
      phase_soft();
    }
    // A hard cost of zero is not enough, because a unit left out of the timetable causes no clash.
    // A unit without allowed starts therefore makes the result infeasible.
    out.feasible = st_.total.hard == 0 && all_placed();
    if (out.feasible && has_best_) {
      out.start = best_start_;
      out.room = best_room_;
      out.objective = best_soft_;
    } else {
      out.start = st_.start;
      out.room = st_.room;
      out.objective = st_.total.soft;
    }
    out.iterations = iterations_;
    return out;
  }

 private:
  double elapsed_ms() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
  }
  bool out_of_time() const {
    // Relaxed order is enough, as the flag carries no other data; seeing it late only costs a few
    // more steps.
    if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed)) return true;
    return Clock::now() >= limits_.deadline;
  }
  bool all_placed() const {
    for (int s : st_.start)
      if (s < 0) return false;
    return true;
  }
  bool over_cap(int changed_delta) const {
    // A negative limit means no cap.
    return limits_.max_changed_sessions >= 0 && st_.changed + changed_delta > limits_.max_changed_sessions;
  }
  static bool better(const Cost& a, const Cost& b) {
    // One hard violation outweighs any amount of soft cost; soft cost decides only between equals.
    return a.hard != b.hard ? a.hard < b.hard : a.soft < b.soft;
  }

  // Most constrained units first: fixed ones, then few allowed starts, long
  // blocks, busy teachers and groups.
  void construct() {
    const int nu = static_cast<int>(in_.units.size());
    std::vector<int> order;
    for (int u = 0; u < nu; ++u)
      if (st_.start[u] < 0 && !in_.starts[u].empty()) order.push_back(u);
    // Shuffling before a stable sort leaves equally constrained units in random order, so
    // different seeds build different timetables.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng_.below(static_cast<uint32_t>(i))]);
    auto key = [&](int u) {
      const Unit& un = in_.units[u];
      if (un.fixed_start >= 0) return -1.0;
      // Low keys go first: a block of 2 with 12 starts scores 6 and comes before a single session
      // with 10 starts. Locked units get -1 and precede them all.
      return static_cast<double>(in_.starts[u].size()) / un.len;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    for (int u : order) {
      int best_s = -1;
      Cost best{std::numeric_limits<int64_t>::max(), 0};
      int ties = 0;
      for (int s : in_.starts[u]) {
        State::Change ch{u, s, kAutoRoom};
        Cost d = st_.try_changes(&ch, 1, rng_);
        st_.revert();
        if (over_cap(st_.changed_delta())) continue;
        if (better(d, best)) {
          best = d;
          best_s = s;
          ties = 1;
        } else if (d.hard == best.hard && d.soft == best.soft && rng_.below(static_cast<uint32_t>(++ties)) == 0) {
          best_s = s;
        }
      }
      // When the change cap refuses every start, the unit still goes to its first allowed one, so
      // that the next phase has it on the grid.
      if (best_s < 0) best_s = in_.starts[u][0];
      State::Change ch{u, best_s, kAutoRoom};
      // The trial was undone, so the winner is applied again. The room is drawn anew and can
      // differ from the one weighed.
      st_.try_changes(&ch, 1, rng_);
      st_.commit();
    }
  }

  // Tabu search on the hard violations: each step moves one conflicting unit
  // to its best start (or swaps it with a unit of its group standing there).
  bool phase_hard() {
    if (st_.total.hard == 0) return all_placed();
    if (movable_.empty() && room_only_.empty()) return false;
    // Locked units stay where they are, but a lock that names no room leaves
    // their room to the search like any other.
    std::vector<int> candidates = movable_;
    candidates.insert(candidates.end(), room_only_.begin(), room_only_.end());
    const int nc = in_.ncells;
    int64_t best_hard = st_.total.hard;
    uint64_t stall = 0;
    // With 100 movable units, the search waits 4000 steps without progress before it shakes the
    // timetable.
    const uint64_t stall_limit = 2000 + 20 * movable_.size();
    std::vector<int> conflicts;
    uint64_t it = 0;
    uint64_t since_best = 0;
    while (st_.total.hard > 0) {
      ++it;
      ++iterations_;
      if ((it & 15) == 0 && out_of_time()) return false;
      // Rounds go by iteration count, and the steps skipped by `continue` below count too, so all
      // workers meet after the same amount of work.
      if (limits_.race != nullptr && it % kRaceRound == 0 && !limits_.race->keep_searching(limits_.worker)) {
        lost_race_ = true;
        return false;
      }
      // Testing every unit at each step would be slow, so the list is rebuilt every 64 steps or
      // when it runs out. Entries can go stale in between and are dropped when picked.
      if (conflicts.empty() || (it & 63) == 0) {
        conflicts.clear();
        for (int u : candidates)
          if (st_.in_conflict(u)) conflicts.push_back(u);
        if (conflicts.empty()) conflicts = candidates;  // hard terms not tied to a unit
      }
      const size_t pick = rng_.below(static_cast<uint32_t>(conflicts.size()));
      const int u = conflicts[pick];
      if (!st_.in_conflict(u) && conflicts.size() > 1) {
        conflicts[pick] = conflicts.back();
        conflicts.pop_back();
        continue;
      }
      const Unit& un = in_.units[u];
      const int cur = st_.start[u];
      Cost best{std::numeric_limits<int64_t>::max(), 0};
      State::Change best_ch[kMaxChanges];
      int best_n = 0, ties = 0;
      // Tries a candidate, undoes it and keeps the best so far. A tabu start is refused unless it
      // would beat the lowest hard cost reached; a target of -1 skips the tabu test, as for a room
      // change on the spot.
      auto consider = [&](const State::Change* ch, int n, int target) {
        Cost d = st_.try_changes(ch, n, rng_);
        const int cd = st_.changed_delta();
        st_.revert();
        if (over_cap(cd)) return;
        const bool aspire = st_.total.hard + d.hard < best_hard;
        if (!aspire && target >= 0 && tabu_[u * nc + target] > it) return;
        if (better(d, best)) {
          best = d;
          ties = 1;
        } else if (d.hard == best.hard && d.soft == best.soft) {
          if (rng_.below(static_cast<uint32_t>(++ties)) != 0) return;
        } else {
          return;
        }
        best_n = n;
        for (int i = 0; i < n; ++i) best_ch[i] = ch[i];
      };
      // Another room at the same start, for units whose room the rules demand.
      if (cur >= 0 && un.fixed_room == -2 && un.rooms.size() > 1 && un.needs_room) {
        for (int r : un.rooms) {
          if (r == st_.room[u] || !st_.room_fits(u, cur, r)) continue;
          State::Change ch{u, cur, r};
          consider(&ch, 1, -1);
        }
      }
      const auto& starts = in_.starts[u];
      const size_t ns = starts.size();
      // The starts to weigh: those where the unit's people are free come
      // first (a tight group may have only a handful), then a random sample.
      trial_.clear();
      if (un.fixed_start < 0 && ns > 0) {
        // Two passes from random places in the list: up to 32 starts where the people are free,
        // then others until 48 are chosen. This bounds the work per step for units with many
        // starts.
        const size_t off = rng_.below(static_cast<uint32_t>(ns));
        for (size_t i = 0; i < ns && trial_.size() < kFreeStarts; ++i) {
          const int s = starts[(off + i) % ns];
          if (s != cur && st_.people_free(u, s)) trial_.push_back(s);
        }
        const size_t fill = std::min<size_t>(ns, kWeighedStarts);
        const size_t off2 = rng_.below(static_cast<uint32_t>(ns));
        for (size_t i = 0; i < ns && trial_.size() < fill; ++i) {
          const int s = starts[(off2 + i) % ns];
          if (s != cur && std::find(trial_.begin(), trial_.end(), s) == trial_.end()) trial_.push_back(s);
        }
      }
      for (const int s : trial_) {
        State::Change ch{u, s, kAutoRoom};
        consider(&ch, 1, s);
        if (un.group >= 0 && cur >= 0) {
          for (int v : in_.units_of_group[un.group]) {
            // A plain swap needs a unit of equal length standing exactly at s, not locked, and
            // allowed where this one stands now.
            if (v == u || st_.start[v] != s || in_.units[v].len != un.len || in_.units[v].fixed_start >= 0 ||
                in_.start_cost[v][cur] < 0)
              continue;
            State::Change sw[2] = {{u, s, kAutoRoom}, {v, cur, kAutoRoom}};
            consider(sw, 2, s);
          }
          window_swap(u, cur, s, in_.units_of_group[un.group], consider);
        }
        const int teacher = in_.problem->activities[un.activity].teacher;
        if (teacher >= 0 && cur >= 0) window_swap(u, cur, s, in_.units_of_teacher[teacher], consider);
      }
      if (cur >= 0) eject_moves(u, consider);
      if (best_n == 0 && un.fixed_start >= 0) {
        // A locked unit with no better room: leave it; its neighbours move.
      } else if (best_n == 0) {
        // Everything tabu: a random step keeps the search moving.
        State::Change ch{u, starts[rng_.below(static_cast<uint32_t>(ns))], kAutoRoom};
        // Taken whatever it costs, short of the change cap.
        Cost d = st_.try_changes(&ch, 1, rng_);
        (void)d;
        if (over_cap(st_.changed_delta())) st_.revert();
        else st_.commit();
      } else {
        st_.try_changes(best_ch, best_n, rng_);
        st_.commit();
        // The start just left is barred for 5 to 14 iterations plus a quarter of the conflict
        // count. With 20 conflicts that is 10 to 19, long enough to keep the unit from bouncing
        // straight back.
        if (cur >= 0) tabu_[u * nc + cur] = it + 5 + rng_.below(10) + conflicts.size() / 4;
        // In a move of two units, the second is also kept for a shorter time from the start the
        // first one took over.
        if (best_n == 2 && st_.start[best_ch[1].u] >= 0)
          tabu_[best_ch[1].u * nc + best_ch[0].s] = it + 3 + rng_.below(6);
      }
      // Must come before best_hard is updated below, or an improvement would go unnoticed.
      // since_best decides when to give up, while `stall` decides when to shake.
      if (st_.total.hard < best_hard) since_best = 0;
      else if (limits_.hard_stall_limit > 0 && ++since_best > limits_.hard_stall_limit) return false;
      if (st_.total.hard < best_hard) {
        best_hard = st_.total.hard;
        stall = 0;
      } else if (++stall > stall_limit) {
        // Stuck: shake a few conflicting units to random allowed starts.
        const size_t kicks = 2 + rng_.below(1 + static_cast<uint32_t>(std::min<size_t>(conflicts.size(), 8)));
        for (size_t k = 0; k < kicks && !conflicts.empty(); ++k) {
          const int v = conflicts[rng_.below(static_cast<uint32_t>(conflicts.size()))];
          const auto& vs = in_.starts[v];
          State::Change ch{v, vs[rng_.below(static_cast<uint32_t>(vs.size()))], kAutoRoom};
          st_.try_changes(&ch, 1, rng_);
          if (over_cap(st_.changed_delta())) st_.revert();
          else st_.commit();
        }
        stall = 0;
        // The bar is reset to the shaken timetable, so progress is measured from there.
        best_hard = st_.total.hard;
      }
    }
    return all_placed();
  }

  // Exchanges the sessions of two windows of the unit's length in the week of
  // one group or one teacher (`pool`, the units that share it): the unit goes
  // to `s`, and the units of the pool that lie wholly inside the window at
  // `s` go to the same offsets of the window at `cur`. Lets a block trade
  // places with shorter sessions, which single moves and swaps cannot.
  template <typename Consider>
  void window_swap(int u, int cur, int s, const std::vector<int>& pool, Consider& consider) {
    const Unit& un = in_.units[u];
    const Problem& p = *in_.problem;
    // Overlapping windows cannot be exchanged, because the shared cells would have to hold both
    // sides.
    if (p.cell_day[s] == p.cell_day[cur] && s < cur + un.len && cur < s + un.len) return;  // overlapping windows
    State::Change ch[kMaxChanges];
    int n = 0;
    ch[n++] = {u, s, kAutoRoom};
    for (int v : pool) {
      if (v == u) continue;
      const int sv = st_.start[v];
      if (sv < 0 || p.cell_day[sv] != p.cell_day[s]) continue;
      const int len = in_.units[v].len;
      if (sv + len <= s || sv >= s + un.len) continue;
      // A unit only partly inside the window would be torn apart, so the whole exchange is
      // dropped.
      if (sv < s || sv + len > s + un.len) return;  // sticks out of the window
      if (in_.units[v].fixed_start >= 0 || n == kMaxChanges) return;
      // For a window at 10 and a unit leaving 3, sessions at 10 and 11 go to 3 and 4. Each target
      // must be allowed for its unit, or nothing is proposed.
      const int to = cur + (sv - s);
      if (in_.start_cost[v][to] < 0) return;
      ch[n++] = {v, to, kAutoRoom};
    }
    // A lone unit of the same length is the plain swap, already weighed.
    if (n < 2 || (n == 2 && in_.units[ch[1].u].len == un.len)) return;
    consider(ch, n, s);
  }

  // Ejection: the unit takes a start where exactly one other unit stands in
  // the way of its group or teacher, and that unit moves on to a start where
  // its own people are free. Reaches what a move or a swap alone cannot.
  template <typename Consider>
  void eject_moves(int u, Consider& consider) {
    const Unit& un = in_.units[u];
    const Problem& p = *in_.problem;
    const int teacher = p.activities[un.activity].teacher;
    int tried = 0;
    for (const int s : trial_) {
      // A start with free people was already weighed as a plain move. At most 6 blocked starts
      // with 4 targets each are looked at, so a call adds no more than 24 candidates.
      if (st_.people_free(u, s)) continue;
      if (++tried > kEjectStarts) break;
      int blocker = -1;
      bool several = false;
      auto scan = [&](const std::vector<int>& pool) {
        for (int v : pool) {
          const int sv = st_.start[v];
          if (v == u || sv < 0 || p.cell_day[sv] != p.cell_day[s]) continue;
          if (sv + in_.units[v].len <= s || sv >= s + un.len) continue;
          // Two different units in the way rule this start out. The same unit found through both
          // the group and the teacher still counts as one.
          if (blocker >= 0 && blocker != v) several = true;
          blocker = v;
        }
      };
      if (un.group >= 0) scan(in_.units_of_group[un.group]);
      if (teacher >= 0) scan(in_.units_of_teacher[teacher]);
      if (several || blocker < 0 || in_.units[blocker].fixed_start >= 0) continue;
      const auto& vs = in_.starts[blocker];
      const size_t nv = vs.size();
      const size_t off = rng_.below(static_cast<uint32_t>(nv));
      int found = 0;
      for (size_t i = 0; i < nv && found < kEjectTargets; ++i) {
        const int s2 = vs[(off + i) % nv];
        if (s2 == st_.start[blocker]) continue;
        // The blocker's new place must not overlap the cells the unit is about to take;
        // people_free cannot see this, as it looks at the present occupancy.
        if (p.cell_day[s2] == p.cell_day[s] && s2 < s + un.len && s < s2 + in_.units[blocker].len) continue;
        if (!st_.people_free(blocker, s2)) continue;
        ++found;
        State::Change ch[2] = {{u, s, kAutoRoom}, {blocker, s2, kAutoRoom}};
        consider(ch, 2, s);
      }
    }
  }

  void save_best() {
    best_start_ = st_.start;
    best_room_ = st_.room;
    best_soft_ = st_.total.soft;
    has_best_ = true;
  }

  // Simulated annealing on the soft penalty; moves that would bring back a
  // hard violation (or exceed a repair's change cap) are refused.
  void phase_soft() {
    // Saved before anything else, so that an early return still leaves a result to hand back.
    save_best();
    if (movable_.empty() || best_soft_ == 0) return;
    // With a top weight of 4 the start is 1.6, and a step that costs 4 more passes with a chance
    // of about 8 in 100. At the end temperature even a step that costs 1 more is practically never
    // taken.
    const double t_start = 0.6 + 0.25 * static_cast<double>(in_.max_soft_weight);
    const double t_end = 0.02;
    // The cycle length follows the effort asked for (derived from the time
    // limit, never from the clock, so that a seed repeats its answer).
    // A cycle is at least as long as half the steps already spent, so the
    // search ends once it has gone a good while, relative to the work done so
    // far, without finding anything better: the time limit is only a bound.
    const uint64_t base_cycle = 5000 + static_cast<uint64_t>(std::max(1, limits_.effort)) * movable_.size();
    const int idle_limit = 2;
    double t0 = t_start;
    int idle_cycles = 0;
    uint64_t spent = 0;
    while (idle_cycles < idle_limit) {
      // With a base of 20000 the first three cycles are that long; the fourth takes half of the
      // 60000 spent, 30000.
      const uint64_t cycle = std::max(base_cycle, spent / 2);
      spent += cycle;
      bool improved = false;
      double temp = t0;
      // The temperature is lowered once every 256 steps, so the factor is chosen to bring it from
      // t0 to about t_end over the whole cycle.
      const double factor = std::pow(t_end / t0, 256.0 / static_cast<double>(cycle));
      for (uint64_t i = 0; i < cycle; ++i) {
        ++iterations_;
        if ((i & 255) == 0) {
          if (out_of_time()) return finish_soft();
          temp *= factor;
        }
        State::Change ch[2];
        int n = pick_move(ch);
        if (n == 0) continue;
        Cost d = st_.try_changes(ch, n, rng_);
        // This phase starts without hard violations and takes no step that adds one, so the
        // timetable stays feasible throughout.
        if (d.hard > 0 || over_cap(st_.changed_delta())) {
          st_.revert();
          continue;
        }
        // Better and equal steps always pass; equal ones let the search drift across plateaus.
        // Worse ones pass more rarely the more they cost and the cooler it is.
        if (d.soft <= 0 || rng_.unit() < std::exp(-static_cast<double>(d.soft) / temp)) {
          st_.commit();
          if (st_.total.hard == 0 && st_.total.soft < best_soft_) {
            save_best();
            improved = true;
            if (best_soft_ == 0) return finish_soft();
          }
        } else {
          st_.revert();
        }
      }
      idle_cycles = improved ? 0 : idle_cycles + 1;
      // Next cycle starts from the best timetable, a little cooler.
      st_.load(best_start_, best_room_);
      // Each restart is cooler by 30 percent, but not below 0.16, so some worse steps remain
      // possible.
      t0 = std::max(t_end * 8, t0 * 0.7);
    }
    finish_soft();
  }
  void finish_soft() { st_.load(best_start_, best_room_); }

  // Proposes one random step: 45 percent moves to another start, 43 percent swaps, 12 percent room
  // changes. A return of 0 means the draw led nowhere and the step is spent.
  int pick_move(State::Change* ch) {
    const int u = movable_[rng_.below(static_cast<uint32_t>(movable_.size()))];
    const Unit& un = in_.units[u];
    const double r = rng_.unit();
    if (r < 0.45) {
      const auto& s = in_.starts[u];
      const int target = s[rng_.below(static_cast<uint32_t>(s.size()))];
      if (target == st_.start[u]) return 0;
      ch[0] = {u, target, kAutoRoom};
      return 1;
    }
    if (r < 0.88) {
      const std::vector<int>* pool = nullptr;
      const int t = in_.problem->activities[un.activity].teacher;
      // A unit with both a group and a teacher draws its partner from the group in 7 of 10 cases.
      // A unit with only one of them uses that pool.
      if (un.group >= 0 && (t < 0 || rng_.unit() < 0.7)) pool = &in_.units_of_group[un.group];
      else if (t >= 0) pool = &in_.units_of_teacher[t];
      if (pool == nullptr || pool->size() < 2) return 0;
      const int v = (*pool)[rng_.below(static_cast<uint32_t>(pool->size()))];
      const Unit& vn = in_.units[v];
      const int su = st_.start[u], sv = st_.start[v];
      if (v == u || vn.fixed_start >= 0 || vn.len != un.len || su == sv) return 0;
      // Both units must be allowed at each other's start. Clashes with third units are not tested
      // here; they show in the hard cost of the trial.
      if (in_.start_cost[u][sv] < 0 || in_.start_cost[v][su] < 0) return 0;
      ch[0] = {u, sv, kAutoRoom};
      ch[1] = {v, su, kAutoRoom};
      return 2;
    }
    if (un.fixed_room != -2 || un.rooms.size() < 2) return 0;
    const int r2 = un.rooms[rng_.below(static_cast<uint32_t>(un.rooms.size()))];
    // The room may still be taken at that time; the annealing then refuses the step because of the
    // clash.
    if (r2 == st_.room[u] || !st_.room_fits(u, st_.start[u], r2)) return 0;
    ch[0] = {u, st_.start[u], r2};
    return 1;
  }

  const Instance& in_;
  State st_;
  Rng rng_;
  SearchLimits limits_;
  Clock::time_point started_;
  std::vector<int> movable_;
  std::vector<int> room_only_;  // locked units whose room is still to choose
  bool lost_race_ = false;
  std::vector<int> trial_;
  static constexpr size_t kFreeStarts = 32;
  static constexpr size_t kWeighedStarts = 48;
  static constexpr int kEjectStarts = 6;
  static constexpr int kEjectTargets = 4;
  std::vector<uint64_t> tabu_;
  uint64_t iterations_ = 0;
  std::vector<int> best_start_, best_room_;
  int64_t best_soft_ = 0;
  bool has_best_ = false;
};

}  // namespace

int effort_for_seconds(double seconds) {
  // Ten seconds give 500. Limits of 3 seconds or less stay at 150, and from 60 seconds on the
  // effort stops growing at 3000.
  return static_cast<int>(std::clamp(std::lround(seconds * 50.0), 150L, 3000L));
}

Evaluation evaluate(const Instance& in, const std::vector<int>& start, const std::vector<int>& room) {
  // Scores the timetable alone, without extra costs or a charge for changes, so results can be
  // compared whatever steered the search.
  State st(in, nullptr, false);
  st.load(start, room);
  return st.evaluate_all();
}

Outcome run_search(const Instance& in, uint64_t seed, const std::vector<int64_t>& extra,
                   const std::vector<int>& initial_start, const std::vector<int>& initial_room,
                   const SearchLimits& limits) {
  // Each call has its own Searcher and random stream and only reads the instance, so the seed
  // fixes the sequence of steps; the deadline, the stop flag and the race can only end it sooner.
  Searcher s(in, seed, extra, limits);
  return s.run(initial_start, initial_room);
}

}  // namespace vestrano::engine::search
