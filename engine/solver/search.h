// The local search of the stand-in solver: a greedy construction, a tabu
// search that removes hard violations, then simulated annealing on the soft
// penalty that never lets a hard violation back in. Costs are kept
// incrementally per (resource, day), per (activity, day) and per activity.
#pragma once

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/solver/model.h"

namespace vestrano::engine::search {

using Clock = std::chrono::steady_clock;

// The soft criteria the answer counts, under the preference names the
// interface shows.
enum class Criterion {
  AvoidGaps,
  CompactTeachers,
  SpreadSubjects,
  AvoidFirstLast,
  DailyBalance,
  RoomChanges,
  SupportSpread,
  Discouraged,
  UnassignedRooms,
  Rules,
  kCount
};
const char* criterion_name(Criterion c);
using Counts = std::array<int64_t, static_cast<size_t>(Criterion::kCount)>;

struct Cost {
  int64_t hard = 0;
  int64_t soft = 0;
  Cost& operator+=(const Cost& o) { hard += o.hard; soft += o.soft; return *this; }
  Cost& operator-=(const Cost& o) { hard -= o.hard; soft -= o.soft; return *this; }
};

// Everything about a problem that does not change while searching: the units
// with their allowed starts, static placement costs, room tables.
struct Instance {
  const Problem* problem = nullptr;
  std::vector<Unit> units;
  int nteachers = 0, ngroups = 0, nrooms = 0, nres = 0, ncells = 0, ndays = 0;
  // Per unit and cell: static soft cost of starting there, or -1 when a hard
  // rule forbids it.
  std::vector<std::vector<int64_t>> start_cost;
  std::vector<std::vector<int>> starts;
  std::vector<uint8_t> room_ok;     // room * ncells + cell
  std::vector<int64_t> room_cost;   // room * ncells + cell
  int64_t unassigned_weight = 0;    // per session without a room, when rooms exist
  std::vector<int> expected;        // group * ndays + day: balanced daily load
  std::vector<int> support_base;    // first support slot of each activity
  int nsupports = 0;
  std::vector<std::vector<Rule>> res_rules;  // max-per-day rules per resource
  std::vector<std::vector<Rule>> act_rules;  // max-per-day rules per activity
  std::vector<std::vector<int>> units_of_group;
  std::vector<std::vector<int>> units_of_teacher;
  bool any_activity_week_term = false;
  // Repair: moving a unit away from its baseline costs this per session.
  int64_t change_weight = 0;

  int teacher_res(int t) const { return t; }
  int group_res(int g) const { return nteachers + g; }
  int room_res(int r) const { return nteachers + ngroups + r; }
  int64_t max_soft_weight = 1;
};

// Builds the instance; the units are taken as given (locks and repair
// baselines already marked on them). With `defer_optional_rooms`, units that
// would take any room but need none search without one: no hard rule asks for
// their room, so the search must not be slowed or misled by it, and
// `assign_optional_rooms` hands rooms out once the timetable stands.
Instance build_instance(const Problem& p, std::vector<Unit> units, bool defer_optional_rooms = false);

// Gives free rooms to the placed units that want one but need none, as many
// as the rooms left free by the rest allow: blocks first, then a matching
// per cell for single sessions. Never creates a clash or breaks a room's rule.
void assign_optional_rooms(const Instance& in, const std::vector<int>& start, std::vector<int>& room);

// Static soft cost of one unit at one start without the room part, with the
// counts per criterion when asked; -1 when the start breaks a hard rule.
int64_t placement_cost(const Instance& in, int u, int start, Counts* counts);

// A whole timetable evaluated from scratch (no diversity or repair terms).
struct Evaluation {
  Cost cost;
  Counts counts{};
};
Evaluation evaluate(const Instance& in, const std::vector<int>& start, const std::vector<int>& room);

// Workers searching one problem side by side race to the first timetable
// with no hard violation. They meet every few thousand steps; at the first
// meeting where any has one, those that have one go on to polish it and the
// rest stop. Meetings fall on step counts, never on the clock, so a seed
// gives the same answer on any machine.
class HardRace {
 public:
  // `workers` take part; their numbers are below `numbering`.
  HardRace(int workers, int numbering);
  // A worker still searching: false once another has won.
  bool keep_searching(int worker);
  // A worker that has a timetable with no hard violation; it is among the winners.
  void report_feasible(int worker);
  // A worker that gives up (time, stop, no progress) leaves the race.
  void leave();

 private:
  struct Decide {
    HardRace* race;
    void operator()() noexcept;
  };
  std::vector<uint8_t> feasible_;
  bool decided_ = false;
  std::barrier<Decide> barrier_;
};

// Steps of the hard phase between two meetings of a race.
inline constexpr uint64_t kRaceRound = 1024;

struct SearchLimits {
  Clock::time_point deadline;
  const std::atomic<bool>* stop = nullptr;
  // Repair: at most this many sessions other than the forced ones may leave
  // their baseline; negative means no cap.
  int max_changed_sessions = -1;
  // Annealing steps per movable unit in one cooling cycle.
  int effort = 150;
  // When above 0: give up once the hard violations have not dropped for this
  // many steps (a repair that cannot be done should say so quickly).
  uint64_t hard_stall_limit = 0;
  // Set when several workers search side by side: this worker's race.
  HardRace* race = nullptr;
  int worker = 0;
};

// The effort that fits a time limit per timetable.
int effort_for_seconds(double seconds);

struct Outcome {
  std::vector<int> start, room;
  bool feasible = false;
  int64_t objective = 0;  // search objective (soft + extra terms)
  double first_feasible_ms = -1.0;
  uint64_t iterations = 0;
};

// One independent search from a seed. `extra` (may be empty) adds a cost per
// unit and start cell (units * ncells): the diversity term of a portfolio.
// `initial` (may be empty) is a starting timetable, else one is constructed.
Outcome run_search(const Instance& in, uint64_t seed, const std::vector<int64_t>& extra,
                   const std::vector<int>& initial_start, const std::vector<int>& initial_room,
                   const SearchLimits& limits);

// Small, platform-independent random numbers: results must repeat for a seed.
class Rng {
 public:
  explicit Rng(uint64_t seed);
  uint64_t next();
  // Uniform in [0, n).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) * n >> 32); }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t s_[4];
};

uint64_t mix_seed(uint64_t a, uint64_t b);

}  // namespace vestrano::engine::search
