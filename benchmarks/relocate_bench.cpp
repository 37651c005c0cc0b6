// Relocation and repair on the benchmarks' large school, sized so that a
// timetable exists (about 1,000 weekly sessions), solved once by the stand-in
// solver; its generated timetable (with a captured setup) is the active one.
// Goals: a check of a move or a swap within 5 ms (it answers every drag), a
// repair search with its preview, through the real stand-in, within 3 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/generation/generation_run.h"
#include "app/generation/generation_state.h"
#include "app/generation/repair_run.h"
#include "app/resident/engine.h"
#include "app/state/app_state.h"
#include "core/db/project_file.h"
#include "core/examples/builtin_examples.h"
#include "core/import_problem/import.h"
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
  // A move the checks allow: a session and a free cell it may take.
  std::string free_session, free_day, free_period;

  std::filesystem::path folder;

  // The large school in memory, one timetable.
  Fixture() : Fixture(bench::open_large_school(solvable_size()), 1, 20) {}
  // The largest built-in example in a project file, as the page meets it:
  // one batch of five timetables.
  explicit Fixture(std::string_view example) {
    folder = std::filesystem::temp_directory_path() / ("vestrano-relocate-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto conn = db::create_project_file((folder / "Instituto.vestrano").string());
    if (!conn) {
      error = conn.error().display();
      return;
    }
    auto text = examples::builtin_example_by_id(example);
    if (!text) {
      error = "unknown example";
      return;
    }
    auto imported = import_problem::import_problem_document(*conn, *text, true);
    if (!imported) {
      error = imported.error().display();
      return;
    }
    generate(std::move(conn).value(), 5, 5);
  }
  Fixture(Result<db::Connection> conn, int portfolio, int seconds) {
    if (!conn) {
      error = conn.error().display();
      return;
    }
    generate(std::move(conn).value(), portfolio, seconds);
  }

  void generate(db::Connection conn, int portfolio, int seconds) {
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");
    app.host = std::make_shared<BuildHost>();
    app.events = std::make_shared<NullSink>();
    state.project->connection = std::move(conn);
    SolveOptions o;
    o.time_limit_seconds = seconds;
    o.portfolio = portfolio;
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
    find_allowed_move(c);
  }

  // The first session and cell (among the cells the timetable uses) whose
  // check reports no hard blocker.
  void find_allowed_move(const db::Connection& c) {
    std::vector<std::pair<std::string, std::string>> cells;
    for (const ScheduleSession& s : sessions) {
      std::pair<std::string, std::string> cell{s.day_id, s.period_id};
      if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
    }
    for (size_t i = 0; i < sessions.size() && i < 50; ++i) {
      for (const auto& [day, period] : cells) {
        auto r = relocate::relocate_session_core(c, sessions[i].id, day, period, false, std::nullopt);
        if (r && r->report.hard_blockers.empty() && (day != sessions[i].day_id || period != sessions[i].period_id)) {
          free_session = sessions[i].id;
          free_day = day;
          free_period = period;
          return;
        }
      }
    }
  }
  ~Fixture() {
    resident::stop_engine(state.engine);
    if (!folder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

Fixture& example_fixture() {
  static Fixture* f = new Fixture(std::string_view("ies_completo"));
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
    // A write between the checks, so that each is judged afresh: a check of
    // an unchanged project is judged where the previous one was.
    st.PauseTiming();
    auto touched = c.execute("UPDATE project SET name = name");
    st.ResumeTiming();
    if (!touched) {
      st.SkipWithError(touched.error().display().c_str());
      break;
    }
    auto r = relocate::relocate_session_core(c, f.move_session, f.move_day, f.move_period, false, partner);
    if (!r) {
      st.SkipWithError(r.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_RelocateCheckMove(benchmark::State& st) { check(st, false); }

// A committed move on the generated timetable: the drop of a drag, with
// `check_first` as the page makes it (a check of the move, then its commit).
// Each commit forks the solver timetable; the fork is removed and the
// generated timetable made active again outside the timed part.
void commit_on_solver_timetable(benchmark::State& st, Fixture& f, bool check_first = false) {
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  if (f.free_session.empty()) {
    st.SkipWithError("no session of the timetable may move anywhere");
    return;
  }
  const db::Connection& c = *f.state.project->connection;
  auto original = c.query_row("SELECT active_schedule_id FROM project WHERE id='default'", {},
                              [](const db::Row& row) { return row.text(0); });
  if (!original) {
    st.SkipWithError(original.error().display().c_str());
    return;
  }
  for (auto _ : st) {
    if (check_first) {
      auto checked = relocate::relocate_session_core(c, f.free_session, f.free_day, f.free_period, false, std::nullopt);
      if (!checked) {
        st.SkipWithError(checked.error().display().c_str());
        break;
      }
    }
    auto r = relocate::relocate_session_core(c, f.free_session, f.free_day, f.free_period, true, std::nullopt);
    st.PauseTiming();
    if (!r || !r->schedule_id) {
      st.SkipWithError(r ? "the move was not applied" : r.error().display().c_str());
      break;
    }
    auto removed = schedule::delete_schedule(c, *r->schedule_id);
    auto restored = schedule::set_active_schedule(c, *original);
    if (!removed || !restored) {
      st.SkipWithError("could not put the generated timetable back");
      break;
    }
    st.ResumeTiming();
  }
}

void BM_RelocateCommitOnSolverTimetable(benchmark::State& st) { commit_on_solver_timetable(st, fixture()); }
void BM_RelocateCommitOnExampleFile(benchmark::State& st) {
  Fixture& f = example_fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  commit_on_solver_timetable(st, f);
}
void BM_RelocateDropOnExampleFile(benchmark::State& st) {
  Fixture& f = example_fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  commit_on_solver_timetable(st, f, true);
}
void BM_RelocateCheckSwap(benchmark::State& st) { check(st, true); }

// The example file's drop after an edit of the setup (one teacher renamed),
// as the page meets it once an editor has changed anything: the check and
// the commit then run on a working copy holding the captured setup.
void on_edited_setup(benchmark::State& st, bool check_first) {
  Fixture& f = example_fixture();
  if (!f.error.empty()) {
    st.SkipWithError(f.error.c_str());
    return;
  }
  const db::Connection& c = *f.state.project->connection;
  auto renamed = c.execute("UPDATE teacher SET name = name || ' (bis)' WHERE rowid = (SELECT MIN(rowid) FROM teacher)");
  if (!renamed) {
    st.SkipWithError(renamed.error().display().c_str());
    return;
  }
  commit_on_solver_timetable(st, f, check_first);
  (void)c.execute("UPDATE teacher SET name = substr(name, 1, length(name) - 6) WHERE rowid = (SELECT MIN(rowid) FROM "
                  "teacher)");
}
void BM_RelocateCommitOnEditedSetup(benchmark::State& st) { on_edited_setup(st, false); }
void BM_RelocateDropOnEditedSetup(benchmark::State& st) { on_edited_setup(st, true); }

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
BENCHMARK(BM_RelocateCommitOnSolverTimetable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RelocateCommitOnExampleFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RelocateDropOnExampleFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RelocateCommitOnEditedSetup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RelocateDropOnEditedSetup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RepairSearchAndPreview)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
