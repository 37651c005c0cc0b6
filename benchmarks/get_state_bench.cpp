// get_state on the large school shared by the benchmarks, with 3 batches of 5
// timetables of 1,200 placed sessions each, the active one with a captured
// generation context: the reads from the project and the reply written.
// Goal: within 8 ms, since the interface reads the state after every edit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"
#include "core/json/text.h"
#include "core/records/setup_store.h"
#include "core/repository/context/capture.h"
#include "core/repository/crud/reads.h"
#include "core/repository/schedule/state_reads.h"
#include "core/repository/schedule/portfolio.h"
#include "large_school.h"
#include "school_portfolio.h"

namespace {

using namespace vestrano;

using bench::add_portfolio;
using bench::must;
using bench::NoSolverHost;

void BM_GetStateWithPortfolio(benchmark::State& state) {
  state::AppState app = state::AppState::create();
  auto conn = bench::open_large_school();
  must(conn.has_value());
  add_portfolio(*conn);
  app.project->connection.emplace(std::move(conn).value());
  commands::Dispatcher dispatcher(app, state::AppHandle{std::make_shared<NoSolverHost>(),
                                                        std::make_shared<events::NullEventSink>()});
  size_t bytes = 0;
  for (auto _ : state) {
    std::string reply;
    bool resolved = false;
    dispatcher.dispatch("get_state", json::Value::object(), commands::Responder([&](bool ok, std::string text) {
                          resolved = ok;
                          reply = std::move(text);
                        }));
    if (!resolved) {
      state.SkipWithError(reply.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
    bytes = reply.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  app.project->connection.reset();
}
BENCHMARK(BM_GetStateWithPortfolio)->Unit(benchmark::kMillisecond);

// One teacher edit, then get_state, in the process: after an edit one setup
// list differs from the last reply's and must be written again.
void BM_EditThenGetState(benchmark::State& state) {
  state::AppState app = state::AppState::create();
  auto conn = bench::open_large_school();
  must(conn.has_value());
  add_portfolio(*conn);
  app.project->connection.emplace(std::move(conn).value());
  commands::Dispatcher dispatcher(app, state::AppHandle{std::make_shared<NoSolverHost>(),
                                                        std::make_shared<events::NullEventSink>()});
  int n = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    bool resolved = false;
    std::string reply;
    auto answer = [&] {
      return commands::Responder([&](bool ok, std::string text) {
        resolved = ok;
        reply = std::move(text);
      });
    };
    auto edit = json::parse(R"({"t":{"id":"tea0","name":"Docente )" + std::to_string(n++ % 7) +
                            R"(","department":"Ciencias","max_hours":20}})");
    must(edit.has_value());
    dispatcher.dispatch("upsert_teacher", *edit, answer());
    if (resolved) {
      resolved = false;
      dispatcher.dispatch("get_state", json::Value::object(), answer());
    }
    if (!resolved) {
      state.SkipWithError(reply.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
    bytes = reply.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  app.project->connection.reset();
}
BENCHMARK(BM_EditThenGetState)->Unit(benchmark::kMillisecond);

// The same reads one by one, each timed on its own: the median milliseconds of
// every part appear as counters, so a change shows where the time went. The
// active context is written once and then reused, as after every edit.
void BM_GetStateParts(benchmark::State& state) {
  auto conn = bench::open_large_school();
  must(conn.has_value());
  add_portfolio(*conn);
  const db::Connection& c = *conn;
  enum Part { ProjectRow, ActiveContext, SetupReads, Sessions, Batches, Schedules, SetupHash, Reply, kParts };
  static const char* const kNames[kParts] = {"project_row", "active_context", "setup_reads", "sessions",
                                             "batches",     "schedules",      "setup_hash",  "reply"};
  std::vector<std::vector<double>> millis(kParts);
  auto timed = [&](Part part, auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    auto result = work();
    millis[part].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    must(result.has_value());
    return std::move(result).value();
  };
  for (auto _ : state) {
    StateReplyParts parts;
    StateSnapshot& s = parts.snapshot;
    s.project = timed(ProjectRow, [&] { return crud::load_project_row(c); });
    const std::string active = s.project.active_schedule_id.value_or("");
    auto context = timed(ActiveContext, [&] { return schedule::read_active_context(c, active); });
    must(context.has_value());
    parts.active_context = context->text;
    parts.setup = timed(SetupReads, [&] { return read_current_setup(c, s.project); });
    s.preferences = parts.setup.preferences;
    parts.sessions = timed(Sessions, [&] { return schedule::write_sessions_of(c, active); });
    s.batches = timed(Batches, [&] { return schedule::list_schedule_batches(c, std::string()); });
    s.schedules = timed(Schedules, [&] { return schedule::list_schedules(c); });
    const WrittenSetup setup =
        timed(SetupHash, [&]() -> Result<WrittenSetup> { return write_setup_once(parts.setup); });
    std::string reply = timed(Reply, [&]() -> Result<std::string> { return write_state_reply(parts, setup); });
    benchmark::DoNotOptimize(reply);
  }
  for (int p = 0; p < kParts; ++p) {
    std::vector<double>& v = millis[p];
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    state.counters[kNames[p]] = v[v.size() / 2];
  }
}
BENCHMARK(BM_GetStateParts)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
