// Solver solutions as timetables: labels, stored statuses and JSON columns,
// the active timetable, and the all-or-nothing final store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/engine_records.h"
#include "core/repository/schedule/portfolio.h"
#include "core/repository/schedule/store_solutions.h"
#include "generation_fixtures.h"

namespace vestrano::schedule {
namespace {

using testing_support::column_texts;
using testing_support::active_schedule;

EngineSession session(std::string activity, std::string day, std::string period,
                      std::optional<std::string> room = std::nullopt, std::vector<std::string> supports = {}) {
  return EngineSession{std::move(activity), std::move(day), std::move(period), std::move(room), std::move(supports)};
}

// Sets only status and sessions; objective, statistics and quality keep their defaults until a
// test fills them in.
EngineSolution solution(EngineStatus status, std::vector<EngineSession> sessions) {
  EngineSolution s;
  s.status = status;
  s.sessions = std::move(sessions);
  return s;
}

class StoreSolutions : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_memory_project();
    ASSERT_TRUE(opened) << opened.error().display();
    conn = std::move(opened).value();
    // The last argument, the context, stays empty: these tests store timetables without a captured
    // setup.
    auto batch = create_batch(conn, std::string("Generación"), std::nullopt, std::nullopt);
    ASSERT_TRUE(batch) << batch.error().display();
    batch_id = *batch;
  }

  db::Connection conn;
  std::string batch_id;
};

// These labels are in mixed case, unlike the upper-case OPTIMAL and FEASIBLE of the status column,
// so the one cannot be used in place of the other.
TEST(EngineStatusLabel, NamesEveryStatus) {
  EXPECT_EQ(engine_status_label(EngineStatus::Optimal), "Optimal");
  EXPECT_EQ(engine_status_label(EngineStatus::Feasible), "Feasible");
  EXPECT_EQ(engine_status_label(EngineStatus::Infeasible), "Infeasible");
  EXPECT_EQ(engine_status_label(EngineStatus::Error), "Error");
  EXPECT_EQ(engine_status_label(EngineStatus::Unknown), "Unknown");
}

TEST(EngineSessionsToRows, KeepsOrderAndFieldsAndMarksSolverUnlocked) {
  auto rows = engine_sessions_to_rows({session("a1", "lunes", "5:lunesp1", "r1", {"t2", "t3"}),
                                       session("a2", "martes", "6:martesp2")});
  ASSERT_EQ(rows.size(), 2u);
  // The conversion leaves the first field empty, sets the lock flag to false and names the solver
  // as the source. The second row shows the same for a session without room or supports.
  EXPECT_EQ(rows[0], (ScheduleSession{"", "a1", "lunes", "5:lunesp1", "r1", false, SessionSource::Solver, {"t2", "t3"}}));
  EXPECT_EQ(rows[1], (ScheduleSession{"", "a2", "martes", "6:martesp2", std::nullopt, false, SessionSource::Solver, {}}));
}

TEST_F(StoreSolutions, StreamedSolutionKeepsItsOwnFields) {
  EngineSolution s = solution(EngineStatus::Feasible, {session("a1", "lunes", "p1", "r1", {"t9"})});
  s.objective_value = 42.0;
  // Filled by position: the JSON expected below shows 12 as wall_time_ms, 3 as num_booleans, 4 as
  // num_constraints and 7 as seed. There the keys stand in alphabetical order, not in this one.
  s.statistics = EngineStatistics{12, 3, 4, 7};
  s.quality = QualityMap{{"gaps", QualityCount{2}}};
  auto id = store_streamed_solution(conn, batch_id, s, "Horario 1");
  ASSERT_TRUE(id) << id.error().display();

  auto row = conn.query_row(
      "SELECT batch_id, source, label, status, objective_value, quality_json, statistics_json, parent_id "
      "FROM schedule WHERE id=?1",
      {*id}, [](const db::Row& r) -> Result<std::vector<std::string>> {
        std::vector<std::string> out;
        // A column that does not read as text becomes NULL or, if it holds another type, a
        // question mark. The objective value is a real number, so the next line puts its decimal
        // text in position 4.
        for (int c = 0; c < 8; ++c) out.push_back(r.try_text(c).value_or(r.is_null(c) ? "NULL" : "?"));
        out[4] = std::to_string(r.real(4).value());
        return out;
      });
  ASSERT_TRUE(row) << row.error().display();
  EXPECT_EQ(*row, (std::vector<std::string>{batch_id, "solver", "Horario 1", "FEASIBLE", std::to_string(42.0),
                                            "{\"gaps\":{\"count\":2}}",
                                            "{\"num_booleans\":3,\"num_constraints\":4,\"seed\":7,\"wall_time_ms\":12}",
                                            "NULL"}));
  auto sessions = load_sessions(conn, *id);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ((*sessions)[0].supports, std::vector<std::string>{"t9"});
  EXPECT_EQ(active_schedule(conn), std::nullopt) << "a streamed timetable is not made active";
}

TEST_F(StoreSolutions, FinalResultLabelsAndActiveTimetable) {
  struct Case {
    std::size_t solutions;
    std::vector<std::string> labels;
  };
  for (const Case& c : {Case{1, {"Horario"}}, Case{3, {"Horario 1", "Horario 2", "Horario 3"}}}) {
    // Each case needs a new project and batch, since the test framework runs SetUp only once per
    // test. Otherwise the second case would also find the row labelled Horario from the first.
    SetUp();
    EngineResult result;
    result.status = EngineStatus::Optimal;
    result.solutions.emplace();
    for (std::size_t i = 0; i < c.solutions; ++i) {
      // The second solution is Feasible inside an Optimal result, so the expected OPTIMAL,
      // FEASIBLE, OPTIMAL shows that each row takes the status of its own solution.
      result.solutions->push_back(solution(i == 1 ? EngineStatus::Feasible : EngineStatus::Optimal,
                                           {session("a" + std::to_string(i), "lunes", "p1")}));
    }
    ASSERT_TRUE(store_engine_result(conn, batch_id, result));
    EXPECT_EQ(column_texts(conn, "SELECT label FROM schedule ORDER BY rowid"), c.labels);
    auto statuses = column_texts(conn, "SELECT status FROM schedule ORDER BY rowid");
    if (c.solutions == 3) {
      EXPECT_EQ(statuses, (std::vector<std::string>{"OPTIMAL", "FEASIBLE", "OPTIMAL"}));
    }
    // The first timetable in the order of storing becomes active, whether there is one or several.
    EXPECT_EQ(active_schedule(conn), column_texts(conn, "SELECT id FROM schedule ORDER BY rowid").front());
  }
}

TEST_F(StoreSolutions, ResultWithoutSolutionsUsesItsOwnSessions) {
  EngineResult result;
  result.status = EngineStatus::Feasible;
  result.objective_value = 5.0;
  result.sessions = std::vector<EngineSession>{session("a1", "lunes", "p1"), session("a2", "lunes", "p2")};
  result.solutions = std::vector<EngineSolution>{};  // an empty list counts as none
  ASSERT_TRUE(store_engine_result(conn, batch_id, result));
  // The result itself becomes a single timetable with its own status. As there is just one, the
  // label has no number, and both sessions belong to it.
  EXPECT_EQ(column_texts(conn, "SELECT label || ' ' || status FROM schedule"),
            std::vector<std::string>{"Horario FEASIBLE"});
  EXPECT_EQ(column_texts(conn, "SELECT count(*) FROM schedule_session"), std::vector<std::string>{"2"});
}

TEST_F(StoreSolutions, ResultWithNeitherSolutionsNorSessionsIsRefused) {
  EngineResult result;
  result.status = EngineStatus::Optimal;
  // An Optimal status with nothing to store is an error and not an empty success, and no timetable
  // row may remain.
  auto stored = store_engine_result(conn, batch_id, result);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().display(), "entrada inválida: el motor devolvió una solución sin sesiones");
  EXPECT_TRUE(column_texts(conn, "SELECT id FROM schedule").empty());
}

TEST_F(StoreSolutions, OnlyOptimalOrFeasibleResultsAreStored) {
  for (EngineStatus status : {EngineStatus::Infeasible, EngineStatus::Error, EngineStatus::Unknown}) {
    EngineResult result;
    result.status = status;
    result.solutions = std::vector<EngineSolution>{solution(EngineStatus::Feasible, {session("a", "d", "p")})};
    // The call succeeds although nothing is stored: the status of the whole result decides, and
    // the Feasible solution in its list is passed over. A caller cannot tell from success alone
    // that a timetable exists.
    ASSERT_TRUE(store_engine_result(conn, batch_id, result));
  }
  EXPECT_TRUE(column_texts(conn, "SELECT id FROM schedule").empty());
  EXPECT_EQ(active_schedule(conn), std::nullopt);
}

TEST_F(StoreSolutions, AFailingFinalStoreLeavesNothingBehind) {
  ASSERT_TRUE(set_active_schedule(conn, "earlier"));
  // Sessions can no longer be written: the second timetable's insert fails
  // after the first timetable's row went in.
  ASSERT_TRUE(conn.exec("CREATE TRIGGER fail_second BEFORE INSERT ON schedule_session "
                        "WHEN (SELECT count(*) FROM schedule) > 1 BEGIN SELECT RAISE(ABORT, 'lleno'); END"));
  EngineResult result;
  result.status = EngineStatus::Optimal;
  result.solutions = std::vector<EngineSolution>{solution(EngineStatus::Optimal, {session("a", "d", "p")}),
                                                 solution(EngineStatus::Optimal, {session("b", "d", "p")})};
  // When the first timetable's session is inserted, schedule holds one row and the trigger lets it
  // pass. At the second it holds two, which is more than 1, and the insert aborts. The first
  // timetable, complete by then, must go as well.
  auto stored = store_engine_result(conn, batch_id, result);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().is(CoreError::Kind::Db));
  EXPECT_TRUE(column_texts(conn, "SELECT id FROM schedule").empty());
  EXPECT_TRUE(column_texts(conn, "SELECT id FROM schedule_session").empty());
  EXPECT_EQ(active_schedule(conn), std::optional<std::string>("earlier"));
  // A failed store must also end its transaction; one left open would keep this connection from
  // beginning another.
  EXPECT_FALSE(conn.in_transaction());
}

}  // namespace
}  // namespace vestrano::schedule
