// All setup reads of a large school together: what the state snapshot and the
// setup capture pay on every refresh. Target: within 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "benchmarks/large_school.h"

namespace {

using namespace vestrano;

void BM_AllSetupReads(benchmark::State& state) {
  auto conn = bench::open_large_school();
  if (!conn) {
    state.SkipWithError(conn.error().display().c_str());
    return;
  }
  size_t rows = 0;
  for (auto _ : state) {
    auto project = crud::load_project_row(*conn);
    auto prefs = crud::load_preference_set(*conn);
    auto days = crud::list_days(*conn);
    auto periods = crud::list_periods(*conn);
    auto slots = crud::list_template_slots(*conn);
    auto teachers = crud::list_teachers(*conn);
    auto groups = crud::list_groups(*conn);
    auto rooms = crud::list_rooms(*conn);
    auto subjects = crud::list_subjects(*conn);
    auto activities = crud::list_activities(*conn);
    auto supports = crud::list_activity_supports(*conn);
    auto marks = crud::list_unavailabilities(*conn);
    auto rules = crud::list_entity_rules(*conn);
    auto locks = crud::list_session_locks(*conn);
    if (!project || !prefs || !days || !periods || !slots || !teachers || !groups || !rooms || !subjects ||
        !activities || !supports || !marks || !rules || !locks) {
      state.SkipWithError("a setup read failed");
      return;
    }
    rows = days->size() + periods->size() + slots->size() + teachers->size() + groups->size() + rooms->size() +
           subjects->size() + activities->size() + supports->size() + marks->size() + rules->size() + locks->size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AllSetupReads)->Unit(benchmark::kMillisecond);

// The same reads on the school saved to a file and opened as a project.
void BM_AllSetupReadsFromFile(benchmark::State& state) {
  auto mem = bench::open_large_school();
  char dir_template[] = "/tmp/vestrano-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!mem || !dir) {
    state.SkipWithError("could not build the school");
    return;
  }
  const std::string path = std::string(dir) + "/school.vestrano";
  auto conn = db::save_project_as(*mem, path);
  if (!conn) {
    state.SkipWithError(conn.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto activities = crud::list_activities(*conn);
    auto marks = crud::list_unavailabilities(*conn);
    auto teachers = crud::list_teachers(*conn);
    auto rooms = crud::list_rooms(*conn);
    auto others = crud::list_groups(*conn).has_value() && crud::list_subjects(*conn).has_value() &&
                  crud::list_days(*conn).has_value() && crud::list_template_slots(*conn).has_value() &&
                  crud::list_periods(*conn).has_value() && crud::list_activity_supports(*conn).has_value() &&
                  crud::list_entity_rules(*conn).has_value() && crud::list_session_locks(*conn).has_value() &&
                  crud::load_project_row(*conn).has_value() && crud::load_preference_set(*conn).has_value();
    benchmark::DoNotOptimize(others);
    benchmark::DoNotOptimize(activities);
    benchmark::DoNotOptimize(marks);
  }
  conn->close();
  std::remove(path.c_str());
  std::remove(dir);
}
BENCHMARK(BM_AllSetupReadsFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The reads one by one, to see which of them dominates.
template <class F>
void read_alone(benchmark::State& state, F read) {
  auto conn = vestrano::bench::open_large_school();
  if (!conn) {
    state.SkipWithError(conn.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto r = read(*conn);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_ListActivities(benchmark::State& s) { read_alone(s, vestrano::crud::list_activities); }
void BM_ListUnavailabilities(benchmark::State& s) { read_alone(s, vestrano::crud::list_unavailabilities); }
void BM_ListTeachers(benchmark::State& s) { read_alone(s, vestrano::crud::list_teachers); }
BENCHMARK(BM_ListActivities)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListUnavailabilities)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListTeachers)->Unit(benchmark::kMicrosecond);

}  // namespace
