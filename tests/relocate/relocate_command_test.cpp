// The relocate_session command: its defaults (commit unless told otherwise),
// its reply form, its guard, and that it runs while a solver job holds the
// slot.
#include <gtest/gtest.h>

#include "../commands/command_fixture.h"
#include "week_fixture.h"

namespace vestrano::testing {
namespace {

// Drives the relocation commands through call() and compares the JSON text they answer, then reads
// the database to see whether the session really moved. open_week() builds a small week and hands
// its connection to the shared state_. Until a test calls it no project is open, which the guard
// checks rely on. args() uses the cell that open_week() stored, and day_of_s1() needs the open
// project.
class RelocateCommand : public CommandTest {
 protected:
  void open_week() {
    Week w(false);
    // With source "fork" a commit edits the timetable in place, so the answer still names tt1; a
    // "solver" one would be copied under a new id.
    w.timetable({{"s1", "a1", "Día", 1, "r1"}, {"s2", "a2", "mar", 1, {}}}, "fork");
    cell = w.cell("vie", 2);
    // w ends with this function, so the connection has to move into the project to outlive it.
    state_.project->connection = std::move(w.conn);
  }
  std::string args(const std::string& extra) {
    // extra lands just before the closing brace, so it must be empty or start with a comma:
    // `,"commit":null` becomes the last key.
    return R"({"sessionId":"s1","dayId":"vie","periodId":")" + cell + "\"" + extra + "}";
  }
  std::string day_of_s1() {
    auto d = state_.project->connection->query_row("SELECT day_id FROM schedule_session WHERE id='s1'", {},
                                                   [](const db::Row& r) { return r.text(0); });
    return d ? *d : "?";
  }
  std::string cell;
};

TEST_F(RelocateCommand, ChecksWithCommitFalseAndMovesWithoutIt) {
  open_week();
  Answer check = call("relocate_session", args(R"(,"commit":false,"swapWith":null)"));
  ASSERT_TRUE(check.resolved) << check.json;
  EXPECT_EQ(check.json, R"({"applied":false,"schedule_id":null,"report":{"hard_blockers":[],"soft_warnings":[]}})");
  EXPECT_EQ(day_of_s1(), "Día");

  start_fake_job();  // a running generation does not stop a manual move
  // An explicit null counts as a missing commit, so this call writes.
  Answer moved = call("relocate_session", args(R"(,"commit":null)"));
  ASSERT_TRUE(moved.resolved) << moved.json;
  EXPECT_EQ(moved.json, R"({"applied":true,"schedule_id":"tt1","report":{"hard_blockers":[],"soft_warnings":[]}})");
  EXPECT_EQ(day_of_s1(), "vie");
  end_fake_job();
}

TEST_F(RelocateCommand, GuardAndErrors) {
  Answer none = call("relocate_session", args(""));
  EXPECT_EQ(none.json, error_json("no_project", "no hay proyecto abierto"));
  open_week();
  Answer unknown = call("relocate_session", R"({"sessionId":"zz","dayId":"vie","periodId":"x"})");
  EXPECT_EQ(unknown.json, error_json("internal", "error de base de datos: Query returned no rows"));
  // Every read of one row by an unknown id says so in the same words.
  EXPECT_EQ(call("set_session_locked", R"({"sessionId":"zz","locked":true})").json,
            error_json("internal", "error de base de datos: Query returned no rows"));
  EXPECT_EQ(call("fork_schedule", R"({"scheduleId":"zz"})").json,
            error_json("internal", "error de base de datos: Query returned no rows"));
  // A missing key fails while the arguments are read, so the answer is a plain JSON string, not an
  // error object with a code.
  Answer bad = call("relocate_session", R"({"sessionId":"s1","dayId":"vie"})");
  EXPECT_FALSE(bad.resolved);
  EXPECT_EQ(bad.json, json_string("invalid args `periodId` for command `relocate_session`: command relocate_session "
                                  "missing required key periodId"));
}

TEST_F(RelocateCommand, RepairApplyPathNeedsNoSolverAndChecksItsSourceFirst) {
  const std::string no_source = R"({"sessionId":"s1","dayId":"vie","periodId":"x","commit":true,"sessions":[]})";
  // No project is open yet, so this answer shows that the source is checked before the project
  // guard.
  EXPECT_EQ(call("repair_relocate", no_source).json,
            error_json("invalid_input", "entrada inválida: falta el horario origen de la previsualización"));
  const std::string empty =
      R"({"sessionId":"s1","dayId":"vie","periodId":"x","commit":true,"sessions":[],"sourceScheduleId":"tt1",)"
      R"("maxChanges":null,"softWarnings":null})";
  // The sessions list is empty here too, but the project guard answers first; the same call after
  // open_week() reaches the sessions check.
  EXPECT_EQ(call("repair_relocate", empty).json, error_json("no_project", "no hay proyecto abierto"));
  open_week();
  EXPECT_EQ(call("repair_relocate", empty).json, error_json("invalid_input", "entrada inválida: repair sin sessions"));
  Answer bad = call("repair_relocate", R"({"sessionId":"s1","dayId":"vie","periodId":"x","maxChanges":"many"})");
  EXPECT_FALSE(bad.resolved);
}

}  // namespace
}  // namespace vestrano::testing
