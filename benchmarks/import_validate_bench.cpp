// The large school's problem document (about 300 KB) imported with replace,
// into a new project and over the school itself, in memory and on disk; and
// the check before a generation on the large school.
// Goals: the import within 100 ms, the check within 5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/db/project_file.h"
#include "core/import_problem/import.h"
#include "core/problem/problem.h"
#include "core/validation/validate.h"
#include "large_school.h"

namespace {

using namespace vestrano;

db::Connection large_project() {
  auto conn = bench::open_large_school();
  if (!conn) std::abort();
  return std::move(conn).value();
}

// The school's document as the solver would get it, less the locks and marks
// that the school fixture puts on its break (not a placeable cell, so the
// importer would rightly refuse the document).
const std::string& large_school_document() {
  static const std::string text = [] {
    db::Connection conn = large_project();
    auto doc = problem::build_problem(conn, SolveOptions{});
    if (!doc) std::abort();
    std::set<std::pair<std::string, std::string>> placeable;
    for (const json::Value& day : (*doc)["grid"]["days"].as_array()) {
      for (const json::Value& p : day.find("periods")->as_array()) {
        placeable.emplace(day.find("id")->as_string(), p.as_string());
      }
    }
    json::Array kept;
    for (json::Value& lock : (*doc)["locks"].as_array()) {
      if (placeable.count({std::string(lock.find("day")->as_string()), std::string(lock.find("period")->as_string())})) {
        kept.push_back(std::move(lock));
      }
    }
    (*doc)["locks"] = json::Value(std::move(kept));
    for (const char* kind : {"teachers", "groups", "rooms", "activities"}) {
      for (json::Value& entity : (*doc)[kind].as_array()) {
        for (const char* key : {"unavailable", "discouraged"}) {
          json::Value* cells = entity.find(key);
          if (!cells || !cells->is_array()) continue;
          json::Array placeable_cells;
          for (json::Value& cell : cells->as_array()) {
            const json::Array& pair = cell.as_array();
            if (placeable.count({std::string(pair[0].as_string()), std::string(pair[1].as_string())})) placeable_cells.push_back(std::move(cell));
          }
          *cells = json::Value(std::move(placeable_cells));
        }
      }
    }
    return problem::problem_text(*doc);
  }();
  return text;
}

void import_once(benchmark::State& state, const db::Connection& conn) {
  auto summary = import_problem::import_problem_document(conn, large_school_document(), true);
  if (!summary) state.SkipWithError(summary.error().display().c_str());
}

void BM_ImportLargeSchoolIntoNewProject(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto conn = db::open_memory_project();
    if (!conn) std::abort();
    state.ResumeTiming();
    import_once(state, *conn);
  }
  state.counters["bytes"] = static_cast<double>(large_school_document().size());
}
BENCHMARK(BM_ImportLargeSchoolIntoNewProject)->Unit(benchmark::kMillisecond);

void BM_ImportLargeSchoolOverItself(benchmark::State& state) {
  db::Connection conn = large_project();
  for (auto _ : state) import_once(state, conn);
}
BENCHMARK(BM_ImportLargeSchoolOverItself)->Unit(benchmark::kMillisecond);

// On a project file, as the command does: the commit reaches the disk.
void BM_ImportLargeSchoolIntoProjectFile(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vestrano-import-bench-" + std::to_string(::getpid()) + ".vestrano"))
          .string();
  std::filesystem::remove(path);
  {
    auto conn = db::create_project_file(path);
    if (!conn) std::abort();
    for (auto _ : state) import_once(state, *conn);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ImportLargeSchoolIntoProjectFile)->Unit(benchmark::kMillisecond);

void BM_ValidateLargeSchool(benchmark::State& state) {
  db::Connection conn = large_project();
  for (auto _ : state) {
    auto issues = validation::validate_setup(conn);
    if (!issues) state.SkipWithError(issues.error().display().c_str());
    benchmark::DoNotOptimize(issues);
  }
}
BENCHMARK(BM_ValidateLargeSchool)->Unit(benchmark::kMillisecond);

}  // namespace
