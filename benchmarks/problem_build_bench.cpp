// The problem document of a large school (5 days of 8 lessons and a break,
// 90 teachers, 40 groups, 45 rooms, 30 subjects, 400 activities with
// supports, marks, rules and locks) built from an in-memory project and
// written as text. Goal: read, built and written within 20 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "core/db/project_file.h"
#include "core/problem/problem.h"
#include "core/repository/context/restore.h"

namespace {

using namespace vestrano;

constexpr int kDays = 5;
constexpr int kSlots = 8;
constexpr int kTeachers = 90;
constexpr int kGroups = 40;
constexpr int kRooms = 45;
constexpr int kSubjects = 30;
constexpr int kActivities = 400;

std::string id(const char* prefix, int n) { return prefix + std::to_string(n); }

SetupSnapshot large_school() {
  static const char* const kDayIds[kDays] = {"lun", "mar", "mié", "jue", "vie"};
  SetupSnapshot s;
  s.grid.grid_mode = GridMode::Uniform;
  s.grid.block_minutes = 55;
  for (int d = 0; d < kDays; ++d) s.grid.days.push_back(Day{kDayIds[d], id("D", d), id("Día ", d), d, true});
  for (int k = 0; k < kSlots; ++k) {
    const int64_t start = 480 + 55 * k + (k >= 3 ? 30 : 0);
    s.grid.template_slots.push_back({id("s", k), id("Hora ", k + 1), k, start, start + 55, PeriodKind::Slot});
  }
  s.grid.template_slots.push_back({"recreo", "Recreo", kSlots, 645, 675, PeriodKind::Break});
  for (int t = 0; t < kTeachers; ++t) s.teachers.push_back({id("t", t), id("Docente ", t), "#336699", "Dep", 20});
  for (int g = 0; g < kGroups; ++g) s.groups.push_back({id("g", g), id("Grupo ", g), 25, std::nullopt});
  for (int r = 0; r < kRooms; ++r) {
    s.rooms.push_back({id("r", r), id("Aula ", r), r % 5 == 0 ? std::vector<std::string>{"lab"} : std::vector<std::string>{}, 30, std::nullopt});
  }
  for (int j = 0; j < kSubjects; ++j) {
    s.subjects.push_back({id("m", j), id("Materia ", j), j % 6 == 0 ? std::vector<std::string>{"lab"} : std::vector<std::string>{}, std::nullopt});
  }
  for (int a = 0; a < kActivities; ++a) {
    s.activities.push_back({id("a", a), id("g", a % kGroups), id("m", a % kSubjects), id("t", a % kTeachers), 3,
                            a % 4 == 0 ? 2 : 1, {}, a % 9 == 0 ? std::optional(id("r", a % kRooms)) : std::nullopt,
                            a + 1});
    if (a % 4 == 0) s.activity_supports.push_back({id("sup", a), id("a", a), id("t", (a + 7) % kTeachers), 1, 0});
  }
  s.preferences.avoid_gaps = 5;
  s.preferences.compact_teachers = 3;
  s.preferences.spread_subjects = 4;
  s.preferences.support_spread = 2;
  int mark = 0;
  for (int t = 0; t < kTeachers; ++t) {
    for (int k = 0; k < 6; ++k) {
      s.unavailabilities.push_back({id("u", mark++), ResourceKind::Teacher, id("t", t), kDayIds[(t + k) % kDays],
                                    id("s", (t * 3 + k) % kSlots), k % 2 == 0, 0});
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    s.unavailabilities.push_back({id("u", mark++), ResourceKind::Group, id("g", g), "vie", id("s", kSlots - 1), true, 0});
  }
  for (int t = 0; t < kTeachers; t += 3) {
    s.rules.push_back({id("rt", t), EntityType::Teacher, id("t", t), RuleKind::MaxPerDay, false, 2, 5});
  }
  for (int j = 0; j < kSubjects; j += 2) {
    s.rules.push_back({id("rm", j), EntityType::Subject, id("m", j), RuleKind::AvoidLast, false, 1, std::nullopt});
  }
  for (int a = 0; a < 50; ++a) {
    s.locks.push_back({id("l", a), id("a", a * 7), kDayIds[a % kDays],
                       problem::day_slot_period_id(kDayIds[a % kDays], id("s", a % kSlots)), std::nullopt});
  }
  return s;
}

db::Connection large_project() {
  auto conn = db::open_memory_project();
  if (!conn) std::abort();
  if (!context::restore_setup_snapshot(*conn, large_school(), 1)) std::abort();
  return std::move(conn).value();
}

SolveOptions options() {
  SolveOptions o;
  o.time_limit_seconds = 60.0;
  o.workers = 8;
  o.portfolio = 3;
  o.relative_gap_limit = 0.01;
  return o;
}

// The whole road a generation takes: reads, document, canonical text.
void BM_BuildAndWriteProblem(benchmark::State& state) {
  db::Connection conn = large_project();
  size_t bytes = 0;
  for (auto _ : state) {
    auto doc = problem::build_problem(conn, options());
    if (!doc) state.SkipWithError(doc.error().display().c_str());
    std::string text = problem::problem_text(*doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildAndWriteProblem)->Unit(benchmark::kMillisecond);

// The parts: the fourteen reads alone, and the document from records alone.
void BM_ReadSetup(benchmark::State& state) {
  db::Connection conn = large_project();
  for (auto _ : state) benchmark::DoNotOptimize(problem::read_problem_setup(conn));
}
BENCHMARK(BM_ReadSetup)->Unit(benchmark::kMillisecond);

void BM_AssembleAndWrite(benchmark::State& state) {
  db::Connection conn = large_project();
  auto setup = problem::read_problem_setup(conn);
  if (!setup) std::abort();
  for (auto _ : state) {
    std::string text = problem::problem_text(problem::assemble_problem(*setup, options()));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AssembleAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
