// All setup reads of a large school together (read_current_setup): what the
// state snapshot and the setup capture pay on every refresh. Target: within
// 2 ms, in memory and from a project file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "benchmarks/large_school.h"
#include "core/records/setup_store.h"

namespace {

using namespace vestrano;

size_t row_count(const SetupSnapshot& s) {
  return s.grid.days.size() + s.grid.periods.size() + s.grid.template_slots.size() + s.teachers.size() +
         s.groups.size() + s.rooms.size() + s.subjects.size() + s.activities.size() + s.activity_supports.size() +
         s.unavailabilities.size() + s.rules.size() + s.locks.size();
}

void read_setups(benchmark::State& state, const db::Connection& conn) {
  size_t rows = 0;
  for (auto _ : state) {
    auto setup = read_current_setup(conn);
    if (!setup) {
      state.SkipWithError(setup.error().display().c_str());
      return;
    }
    rows = row_count(*setup);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_AllSetupReads(benchmark::State& state) {
  auto conn = bench::open_large_school();
  if (!conn) {
    state.SkipWithError(conn.error().display().c_str());
    return;
  }
  read_setups(state, *conn);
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
  } else {
    read_setups(state, *conn);
    conn->close();
  }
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

