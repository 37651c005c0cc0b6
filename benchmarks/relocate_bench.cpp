// Relocation and repair on the benchmarks' large school, sized so that a
// timetable exists (about 1,000 weekly sessions), solved once by the stand-in
// solver; its generated timetable (with a captured setup) is the active one.
// Goals: a check of a move or a swap within 5 ms (it answers every drag), a
// repair search with its preview, through the real stand-in, within 3 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "app/generation/repair_run.h"
#include "app/resident/engine.h"
#include "app/state/app_state.h"
#include "core/repository/relocate/relocate.h"
#include "core/repository/schedule/portfolio.h"
#include "core/json/text.h"
#include "large_school.h"

namespace {

using namespace vestrano;

class BuildHost : public resident::EngineHost {
 public:
  Expected<std::filesystem::path, std::string> resolve_resource(
      const std::filesystem::path& relative) const override {
    return std::filesystem::path(VESTRANO_BUILD_DIR "/bin") / relative;
  }
  void diagnostic_line(std::string_view) const override {}
};

class NullSink : public events::EventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

bench::LargeSchoolSize solvable_size() {
  bench::LargeSchoolSize n;
  n.activities = 400;  // hours 1..4 each: 1,000 weekly sessions
  n.groups = 41;       // so that every group gets a mix of 1- to 4-hour activities
  n.locks = 0;
  n.hard_marks_per_teacher = 2;
  return n;
}

// The school, its generated timetable active, and the picks of the moves.
struct Fixture {
  state::AppState state = state::AppState::create();
  state::AppHandle app;
  std::string error;
  std::string status;
  std::vector<ScheduleSession> sessions;
  // A move: a session and a cell of its day it does not occupy.
  std::string move_session, move_day, move_period;
  // A swap: a session and another one of the same day.
  std::string swap_session, swap_partner, swap_day, swap_period;

  Fixture() {
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");
    app.host = std::make_shared<BuildHost>();
    app.events = std::make_shared<NullSink>();
    auto conn = bench::open_large_school(solvable_size());
    if (!conn) {
      error = conn.error().display();
      return;
    }
    state.project->connection = std::move(conn).value();
    SolveOptions o;
    o.time_limit_seconds = 20;
    o.portfolio = 1;
    o.workers = 1;
    o.seed = 1;
    auto job = generation::claim_job(*state.generation);
    {
      generation::GenerationGuard guard(state.generation, state.engine, *job);
      auto result = generation::run_generation(std::chrono::seconds(120), app, state, *job, o);
      if (!result) {
        error = result.error().display();
        return;
      }
      status = std::string(engine_status_text(result->status));
      for (const std::string& w : result->warnings) status += " / " + w;
      if (result->diagnosis) status += " / " + json::to_text(*result->diagnosis);
    }
    const db::Connection& c = *state.project->connection;
    auto loaded = schedule::load_active_sessions(c);
    if (!loaded || loaded->empty()) {
      error = "no timetable was generated: " + status;
      return;
    }
    sessions = std::move(loaded).value();
    const ScheduleSession& first = sessions.front();
    move_session = first.id;
    move_day = first.day_id;
    for (const ScheduleSession& s : sessions) {
      if (s.day_id == first.day_id && s.period_id != first.period_id && s.id != first.id) {
        swap_session = first.id;
        swap_partner = s.id;
        swap_day = s.day_id;
        swap_period = s.period_id;
        break;
      }
    }
    // The move goes to the swap partner's cell: the checks then meet the
    // occupants there and report their sentences.
    move_period = swap_period;
  }
  ~Fixture() { resident::stop_engine(state.engine); }
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

void check(benchmark::State& st, bool swap) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  const db::Connection& c = *f.state.project->connection;
  const std::optional<std::string> partner = swap ? std::optional<std::string>(f.swap_partner) : std::nullopt;
  for (auto _ : st) {
    auto r = relocate::relocate_session_core(c, f.move_session, f.move_day, f.move_period, false, partner);
    if (!r) {
      st.SkipWithError(r.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_RelocateCheckMove(benchmark::State& st) { check(st, false); }
void BM_RelocateCheckSwap(benchmark::State& st) { check(st, true); }

// A search for a repair of the move and its preview, end to end.
void BM_RepairSearchAndPreview(benchmark::State& st) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  generation::RepairRequest request;
  request.session_id = f.move_session;
  request.day_id = f.move_day;
  request.period_id = f.move_period;
  for (auto _ : st) {
    auto r = generation::run_repair(f.app, f.state, request);
    if (!r) {
      st.SkipWithError(r.error().message.c_str());
      break;
    }
    // 1 when the solver proposed a reorganisation, 0 when it found none.
    st.counters["proposed"] = r->report.hard_blockers.empty() ? 1 : 0;
    st.counters["moves"] = r->report.cascade ? static_cast<double>(r->report.cascade->moves.size()) : 0;
  }
}

// Repetitions report the median among their aggregates.
BENCHMARK(BM_RelocateCheckMove)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RelocateCheckSwap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RepairSearchAndPreview)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
