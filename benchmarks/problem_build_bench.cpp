// The problem document of the large school shared by the benchmarks (80
// teachers, 40 groups, 60 rooms, 30 subjects, 1,500 activities, 5 days of 8
// periods, marks, supports, rules and locks) built from an in-memory project
// and written as text. Goal: read, built and written within 20 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/problem/problem.h"
#include "core/records/setup_store.h"
#include "large_school.h"

namespace {

using namespace vestrano;

db::Connection large_project() {
  auto conn = bench::open_large_school();
  if (!conn) std::abort();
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

// The parts: the setup reads alone (the store's setup snapshot), and the
// document from records alone.
void BM_ReadSetup(benchmark::State& state) {
  db::Connection conn = large_project();
  for (auto _ : state) benchmark::DoNotOptimize(read_current_setup(conn));
}
BENCHMARK(BM_ReadSetup)->Unit(benchmark::kMillisecond);

void BM_AssembleAndWrite(benchmark::State& state) {
  db::Connection conn = large_project();
  auto setup = read_current_setup(conn);
  if (!setup) std::abort();
  for (auto _ : state) {
    std::string text = problem::problem_text(problem::assemble_problem(*setup, options()));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AssembleAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
