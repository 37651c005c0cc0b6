// The state snapshot of a large school, built in memory: the whole setup, the
// 1,200 placed sessions of the active timetable, 3 batches of 5 timetables and
// the active generation context. Measures writing the reply and reading it
// back (parse), and the stored setup text written, hashed and read back.
// Goal: the reply written and read within 15 ms.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "core/json/text.h"
#include "core/records/portfolio.h"
#include "core/records/setup.h"
#include "core/records/state_reply.h"
#include "core/util/sha256.h"

namespace {

using namespace vestrano;

// Times the text form of a large school's state: the whole reply written, the reply written and
// parsed, the reply joined from prepared parts, and the setup text written, hashed and read back.
// No database is involved. One function builds the setup and a second wraps it in a full state
// with sessions, batches, timetables and a generation context. The benchmarks build this data
// before their timed loops, so the loops measure text work and not the fixture. Rows refer to each
// other through ids rebuilt from the same prefixes and indexes, which must agree between the two
// builders.
constexpr int kDays = 5;
constexpr int kSlots = 8;
constexpr int kTeachers = 90;
constexpr int kGroups = 40;
constexpr int kRooms = 45;
constexpr int kSubjects = 30;
constexpr int kActivities = 400;  // 3 sessions each: 1,200 placed sessions
// Must stay three times kActivities: session n belongs to activity n / 3, so the last one, 1199,
// falls on act-399. A larger value would name activities that do not exist.
constexpr int kSessionsPerTimetable = 1200;

std::string id(const char* prefix, int n) { return prefix + std::to_string(n); }

SetupSnapshot large_setup() {
  static const char* const kDayIds[kDays] = {"lun", "mar", "mié", "jue", "vie"};
  SetupSnapshot s;
  s.grid.grid_mode = GridMode::Uniform;
  s.grid.grid_range_start = 480;
  s.grid.grid_range_end = 900;
  s.grid.grid_snap_min = 5;
  for (int d = 0; d < kDays; ++d) s.grid.days.push_back(Day{kDayIds[d], id("D", d), id("Día ", d), d, true});
  for (int k = 0; k < kSlots; ++k) {
    // Slots run back to back: slot 0 ends at 535, where slot 1 starts.
    s.grid.template_slots.push_back(
        TemplateSlot{id("t", k), std::to_string(k + 1) + "ª", k, 480 + 55 * k, 535 + 55 * k, PeriodKind::Slot});
  }
  for (int t = 0; t < kTeachers; ++t) {
    s.teachers.push_back(Teacher{id("prof-", t), id("Profesora Núñez ", t), "#1a2b3c", "Ciencias", 20 + t % 5});
  }
  for (int g = 0; g < kGroups; ++g) s.groups.push_back(Group{id("grp-", g), id("ESO ", g), 28, 30});
  for (int r = 0; r < kRooms; ++r) s.rooms.push_back(Room{id("aula-", r), id("Aula ", r), {"pizarra", "pc"}, 30, 40});
  for (int j = 0; j < kSubjects; ++j)
    s.subjects.push_back(Subject{id("asig-", j), id("Matemáticas ", j), {"pc"}, "#ffaa00"});
  for (int a = 0; a < kActivities; ++a) {
    s.activities.push_back(Activity{id("act-", a),
                                    id("grp-", a % kGroups),
                                    id("asig-", a % kSubjects),
                                    id("prof-", a % kTeachers),
                                    3,
                                    1,
                                    {"pc"},
                                    std::nullopt,
                                    a});
    // A quarter of the activities, 100 in all, get a support. The teacher is 7 places after the
    // activity's own, wrapping at 90, so the two always differ: act-84 has prof-84 and is
    // supported by prof-1.
    if (a % 4 == 0)
      s.activity_supports.push_back(
          ActivitySupport{id("sup-", a), id("act-", a), id("prof-", (a + 7) % kTeachers), 1, 0});
  }
  for (int t = 0; t < kTeachers; ++t) {
    for (int k = 0; k < 4; ++k) {
      // t * 4 + k numbers the marks without gaps, so the 4 has to match the inner loop's bound:
      // teacher 2 owns u-8 to u-11. The marks run diagonally, from the first day's t0 to the
      // fourth day's t3, alternating hard and soft.
      s.unavailabilities.push_back(Unavailability{id("u-", t * 4 + k), ResourceKind::Teacher, id("prof-", t),
                                                  kDayIds[k % kDays], id("t", k), k % 2 == 0, 0});
    }
    s.rules.push_back(Rule{id("rule-", t), EntityType::Teacher, id("prof-", t), RuleKind::MaxPerDay, false, 4, 5});
  }
  for (int l = 0; l < 60; ++l) {
    // Day and slot advance together. As 5 and 8 share no factor, the first 40 locks cover the 40
    // cells once each, and lock 40 returns to the cell of lock 0.
    s.locks.push_back(SessionLock{id("lock-", l), id("act-", l), kDayIds[l % kDays],
                                  per_day_period_id(kDayIds[l % kDays], id("t", l % kSlots)), std::nullopt});
  }
  return s;
}

// Copies the lists of a single setup into the state and then puts that same setup in the context,
// so both places hold equal rows.
StateSnapshot large_state() {
  // Must match the day ids in large_setup, because the sessions below refer to the days copied
  // from there.
  static const char* const kDayIds[kDays] = {"lun", "mar", "mié", "jue", "vie"};
  SetupSnapshot setup = large_setup();
  StateSnapshot s;
  s.project.id = "default";
  s.project.name = "IES Gran Instituto";
  s.project.grid_mode = GridMode::Uniform;
  // Has to equal an id built in the batch loop below; this is timetable 0 of batch 0.
  s.project.active_schedule_id = "sched-0-0";
  s.project.context_version = 4242;
  s.days = setup.grid.days;
  s.template_slots = setup.grid.template_slots;
  s.teachers = setup.teachers;
  s.groups = setup.groups;
  s.rooms = setup.rooms;
  s.subjects = setup.subjects;
  s.activities = setup.activities;
  s.supports = setup.activity_supports;
  s.locks = setup.locks;
  s.preferences = setup.preferences;
  s.unavailabilities = setup.unavailabilities;
  s.rules = setup.rules;
  for (int n = 0; n < kSessionsPerTimetable; ++n) {
    const char* day = kDayIds[n % kDays];
    // Session 47 belongs to act-15 and sits on day 2, slot 1, in aula-2. Days change fastest, so
    // the first activity's three sessions fall on three different days. One session in 12 also
    // lists a teacher, which gives the text both empty and filled lists.
    s.sessions.push_back(ScheduleSession{
        id("18c2f4a9b1e0-", n), id("act-", n / 3), day, per_day_period_id(day, id("t", (n / kDays) % kSlots)),
        id("aula-", n % kRooms), n % 50 == 0, SessionSource::Solver,
        n % 12 == 0 ? std::vector<std::string>{id("prof-", n % kTeachers)} : std::vector<std::string>{}});
  }
  // Local types can be passed to the two converters below only because those are templates, so the
  // field names here must be the ones the converters read.
  struct Stats {
    int64_t wall_time_ms, num_booleans, num_constraints, seed;
  };
  struct Count {
    int64_t count;
  };
  for (int b = 0; b < 3; ++b) {
    BatchSummary batch;
    batch.id = id("batch-", b);
    batch.created_at = std::to_string(1735689600 + b);
    batch.label = "Generación";
    batch.params = json::Value::object({{"time_limit_seconds", 30.0}, {"portfolio", 5}, {"workers", 8}});
    batch.context_id = "ctx-0";
    batch.context_label = "40 huecos · uniforme · libre";
    batch.context_is_current = b == 0;
    // Fixed text as long as a SHA-256 in hex, so the reply has a realistic size. Nothing is hashed
    // here; the context below repeats the same values.
    batch.setup_hash = std::string(64, 'a');
    batch.content_hash = std::string(64, 'b');
    s.batches.push_back(batch);
    for (int k = 0; k < 5; ++k) {
      ScheduleSummary sched;
      sched.id = id("sched-", b) + "-" + std::to_string(k);
      sched.batch_id = batch.id;
      sched.label = "Horario " + std::to_string(k + 1);
      sched.status = "Feasible";
      sched.objective_value = 1234.5 + k;
      sched.statistics = engine_statistics_to_json(Stats{30000, 120000, 450000, k});
      sched.quality = quality_map_to_json(std::map<std::string, Count>{{"gaps", {12}}, {"first_last", {3}}});
      // The step of 10 per batch is wider than its 5 timetables, so the times are distinct and
      // rise in order: batch 1 ends at 1735689714 and batch 2 starts at 1735689720.
      sched.created_at = std::to_string(1735689700 + b * 10 + k);
      s.schedules.push_back(sched);
    }
  }
  GenerationContext ctx;
  ctx.id = "ctx-0";
  ctx.created_at = "1735689599";
  ctx.label = "40 huecos · uniforme · libre";
  ctx.context_version_at_capture = 4242;
  ctx.grid = setup.grid;
  // The reply carries the setup lists twice, once at the top level and once inside this context,
  // which adds much to its size.
  ctx.setup = setup;
  ctx.problem = json::Value::object({{"schema", 3}, {"meta", json::Value::object({{"name", "IES"}})}});
  ctx.setup_hash = std::string(64, 'a');
  ctx.content_hash = std::string(64, 'b');
  s.active_context = std::move(ctx);
  s.active_schedule_editable = true;
  return s;
}

void BM_StateSnapshotWriteAndRead(benchmark::State& state) {
  const StateSnapshot snapshot = large_state();
  size_t bytes = 0;
  for (auto _ : state) {
    // A new string on each pass keeps the cost of growing the buffer inside the measured time.
    std::string out;
    serialize_state_snapshot(out, snapshot);
    auto parsed = json::parse(out);
    if (!parsed) state.SkipWithError("reply did not parse");
    bytes = out.size();
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateSnapshotWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_StateSnapshotWrite(benchmark::State& state) {
  // Same data and writer as the benchmark above, so the difference between their times is roughly
  // the cost of parsing.
  const StateSnapshot snapshot = large_state();
  for (auto _ : state) {
    std::string out;
    serialize_state_snapshot(out, snapshot);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StateSnapshotWrite)->Unit(benchmark::kMillisecond);

// The same reply as get_state writes it, beside BM_StateSnapshotWrite: the
// setup lists written once for both the setup text (hashed) and the reply,
// the active context spliced in as the text written when it was first seen.
// "changed" writes a setup whose lists all differ from the last call's, so
// nothing written before is reused; "unchanged" writes the same setup again.
void BM_StateReplyFromParts(benchmark::State& state) {
  const bool changed = state.range(0) != 0;
  const StateSnapshot snapshot = large_state();
  // The setup lists go into parts.setup and the rest into parts.snapshot, whose own setup lists
  // stay empty. Of the grid, just the days and slots are copied.
  StateReplyParts parts;
  parts.setup.grid.days = snapshot.days;
  parts.setup.grid.template_slots = snapshot.template_slots;
  parts.setup.teachers = snapshot.teachers;
  parts.setup.groups = snapshot.groups;
  parts.setup.rooms = snapshot.rooms;
  parts.setup.subjects = snapshot.subjects;
  parts.setup.activities = snapshot.activities;
  parts.setup.activity_supports = snapshot.supports;
  parts.setup.unavailabilities = snapshot.unavailabilities;
  parts.setup.rules = snapshot.rules;
  parts.setup.locks = snapshot.locks;
  parts.snapshot.project = snapshot.project;
  parts.snapshot.sessions = snapshot.sessions;
  parts.snapshot.batches = snapshot.batches;
  parts.snapshot.schedules = snapshot.schedules;
  auto context = std::make_shared<std::string>();
  // Written before the loop, so the context's own serialization is not timed. The dereference
  // relies on large_state having filled the optional.
  serialize_generation_context(*context, *snapshot.active_context);
  parts.active_context = context;
  // A second setup with one changed row in each of the eleven lists filled above. A list added
  // there needs a change here too, or its text would be the same on both sides. front() requires
  // all of them to be non-empty.
  SetupSnapshot other = parts.setup;
  other.grid.days.front().label += "*";
  other.grid.template_slots.front().label += "*";
  other.teachers.front().name += "*";
  other.groups.front().name += "*";
  other.rooms.front().name += "*";
  other.subjects.front().name += "*";
  other.activities.front().position += 1;
  other.activity_supports.front().hours += 1;
  other.unavailabilities.front().weight += 1;
  other.rules.front().weight += 1;
  other.locks.front().day_id += "*";
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    if (changed) {
      // Passes alternate between the two setups: the first swaps the altered one in, writes it and
      // swaps it back after the write; the second writes the original. Consecutive passes
      // therefore never see equal lists.
      flip = !flip;
      if (flip) std::swap(parts.setup, other);
    }
    const WrittenSetup setup = write_setup_once(parts.setup);
    std::string out = write_state_reply(parts, setup);
    // Puts the original back, so that parts.setup holds it at the start of the next pass whichever
    // way flip turns.
    if (changed && flip) std::swap(parts.setup, other);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
// The argument arrives as state.range(0): 1 runs the changed case first, then 0 the unchanged one.
BENCHMARK(BM_StateReplyFromParts)->ArgName("changed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SetupTextWriteHashRead(benchmark::State& state) {
  const SetupSnapshot setup = large_setup();
  for (auto _ : state) {
    std::string text = write_setup_snapshot_json(setup);
    // The hash is taken over the exact text just written, and the same text is then read back, so
    // the three steps share one string.
    std::string hash = sha256_hex(text);
    auto back = setup_snapshot_from_json(text);
    if (!back) state.SkipWithError("setup text did not read back");
    benchmark::DoNotOptimize(hash);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SetupTextWriteHashRead)->Unit(benchmark::kMillisecond);

}  // namespace
