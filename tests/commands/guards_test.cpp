// Guard precedence and the error objects: argument values first, then the
// generation guard, then the project guard; portfolio commands only test the
// project; generate reports a missing project as invalid input.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace vestrano::testing {
namespace {

// Sends tables of command calls through the fixture's `call` and compares each reply with a
// complete error text, such as the two built here. Guard order shows up by making two conditions
// fail at once and seeing which one answers. One table of calls changes its answer when a fake job
// starts, the other keeps it, so the same rows serve both the idle and the busy case. The
// remaining tests look at what a refusal or a cancel leaves behind: the job slot, the mutexes and
// the cancel mark.
const std::string kEditRefused = error_json("generation_active", "no se puede modificar el proyecto durante la generación");
const std::string kNoProject = error_json("no_project", "no hay proyecto abierto");

// One call: the command and its arguments as JSON text. Both pointers refer to string literals,
// which outlive the tables, so rows can be copied freely.
struct GuardCase {
  const char* command;
  const char* args;
};

// One call of every setup edit and project command with readable arguments.
const GuardCase kEdits[] = {
    {"upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":0}})"},
    {"delete_day", R"({"id":"lun"})"},
    {"upsert_period", R"({"p":{"id":"p1","day_id":"lun","label":"1","position":0}})"},
    {"delete_period", R"({"id":"p1"})"},
    {"clear_day_slots", R"({"dayId":"lun"})"},
    {"upsert_template_slot", R"({"t":{"id":"s1","label":"1","position":0}})"},
    {"delete_template_slot", R"({"id":"s1"})"},
    {"clear_template", "{}"},
    {"clear_grid", "{}"},
    {"set_grid_mode", R"({"mode":"uniform"})"},
    {"set_grid_range", R"({"startMin":480,"endMin":900})"},
    {"set_grid_snap", R"({"snapMin":5})"},
    {"set_block_minutes", R"({"blockMinutes":null})"},
    {"replace_grid", R"({"mode":"custom","days":[],"templateSlots":[],"periods":[]})"},
    {"upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})"},
    {"delete_teacher", R"({"id":"t1"})"},
    {"upsert_group", R"({"g":{"id":"g1","name":"1A"}})"},
    {"delete_group", R"({"id":"g1"})"},
    {"upsert_room", R"({"r":{"id":"r1","name":"Aula 1","features":[]}})"},
    {"delete_room", R"({"id":"r1"})"},
    {"upsert_subject", R"({"s":{"id":"m1","name":"Mates","features":[]}})"},
    {"delete_subject", R"({"id":"m1"})"},
    {"upsert_activity", R"({"a":{"id":"a1","hours_per_week":3,"block_size":1,"room_required":[]}})"},
    {"delete_activity", R"({"id":"a1"})"},
    {"reorder_activities", R"({"ids":[]})"},
    {"upsert_activity_support", R"({"s":{"id":"x","activity_id":"a1","teacher_id":"t1","hours":1}})"},
    {"delete_activity_support", R"({"id":"x"})"},
    {"set_availability", R"({"resource":"teacher","id":"t1","hardSlots":[],"softSlots":[]})"},
    {"set_entity_rules", R"({"entityType":"subject","entityId":"m1","rules":[]})"},
    {"set_preferences",
     R"({"p":{"avoid_gaps":0,"avoid_gaps_scope":[],"compact_teachers":0,"spread_subjects":0,)"
     R"("spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,"minimize_room_changes":0,)"
     R"("ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours","teacher_max_hours":null,)"
     R"("support_spread":0,"support_min_gap":1}})"},
    {"add_lock", R"({"l":{"id":"","activity_id":"a1","day_id":"lun","period_id":"p1"}})"},
    {"delete_lock", R"({"id":"l1"})"},
    {"save_project_as", R"({"path":"/nonexistent/x.vestrano"})"},
};

// Kept apart from kEdits because the answers differ once a job runs. A command put in the wrong
// table still passes the test without a project and fails only in the one with a job. The ids name
// nothing that exists, which does not matter while the project guard answers first.
const GuardCase kPortfolio[] = {
    {"get_state", "{}"},
    {"list_schedule_batches", "{}"},
    {"get_schedule_view", R"({"scheduleId":"s"})"},
    {"set_active_schedule", R"({"scheduleId":"s"})"},
    {"rename_schedule", R"({"scheduleId":"s","label":"x"})"},
    {"set_schedule_favorite", R"({"scheduleId":"s","favorite":true})"},
    {"set_session_locked", R"({"sessionId":"x","locked":true})"},
    {"delete_schedule", R"({"scheduleId":"s"})"},
    {"delete_batch", R"({"batchId":"b"})"},
    {"fork_schedule", R"({"scheduleId":"s"})"},
    {"restore_grid_from_schedule", R"({"scheduleId":"s"})"},
    {"load_setup_from_schedule", R"({"scheduleId":"s"})"},
};

TEST_F(CommandTest, WithNoProjectEveryEditAndPortfolioCommandSaysNoProject) {
  // Both tables are joined because, with the slot idle, edits and portfolio commands must give the
  // same answer.
  std::vector<GuardCase> all(std::begin(kEdits), std::end(kEdits));
  all.insert(all.end(), std::begin(kPortfolio), std::end(kPortfolio));
  for (const GuardCase& c : all) {
    SCOPED_TRACE(c.command);
    Answer a = call(c.command, c.args);
    EXPECT_FALSE(a.resolved);
    EXPECT_EQ(a.json, kNoProject);
  }
  // project_path is in neither table: without a project it answers null instead of an error.
  EXPECT_EQ(call("project_path").json, "null");
}

// Both guards would refuse an edit here, so the reply tells which is tested first. The fake job is
// not ended inside the test, since the portfolio loop and the final generate call need it running
// too.
TEST_F(CommandTest, DuringAJobEditsAreRefusedFirstButPortfolioCommandsRun) {
  // No project and a running job: the generation guard answers for edits.
  start_fake_job();
  for (const GuardCase& c : kEdits) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(c.command, c.args).json, kEditRefused);
  }
  // These two take a path in the fixture's directory, known only at run time, so they cannot be
  // rows of the constant table.
  for (const char* command : {"create_project", "open_project"}) {
    EXPECT_EQ(call(command, R"({"path":")" + path("x.vestrano") + R"("})").json, kEditRefused);
  }
  // The refusal has to come before create_project touches the disk, or a refused call would leave
  // a new file behind.
  EXPECT_FALSE(std::filesystem::exists(path("x.vestrano")));
  // The portfolio is not guarded by the job: with no project they say so.
  for (const GuardCase& c : kPortfolio) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(c.command, c.args).json, kNoProject);
  }
  // A second solver job is refused with the job form.
  EXPECT_EQ(call("generate", R"({"opts":{"time_limit_seconds":1,"seed":0,"workers":0}})").json,
            error_json("generation_active", "ya hay una generación en curso"));
}

// No project is open in either pass, so a bad kind has to win over the project guard first and
// then over both guards together.
TEST_F(CommandTest, KindArgumentsAreCheckedBeforeEveryGuard) {
  struct KindCase {
    const char* command;
    const char* args;
    const char* message;
  };
  // Kinds are matched exactly: `Teacher` and `Room` fail on their capital letter, and an empty
  // kind is refused like an unknown one. `subject` is a valid kind for set_entity_rules in kEdits
  // but not for set_availability.
  const KindCase cases[] = {
      {"set_availability", R"({"resource":"subject","id":"x","hardSlots":[],"softSlots":[]})", "recurso inválido"},
      {"set_availability", R"({"resource":"Teacher","id":"x","hardSlots":[],"softSlots":[]})", "recurso inválido"},
      {"set_availability", R"({"resource":"","id":"x","hardSlots":[],"softSlots":[]})", "recurso inválido"},
      {"set_entity_rules", R"({"entityType":"Room","entityId":"x","rules":[]})", "entity_type inválido"},
  };
  // The idle pass must come first: the job started in the second pass is not ended, so the reverse
  // order would test the busy slot twice.
  for (bool job : {false, true}) {
    if (job) start_fake_job();
    for (const KindCase& c : cases) {
      SCOPED_TRACE(std::string(c.command) + c.args);
      EXPECT_EQ(call(c.command, c.args).json, error_json("invalid_input", c.message));
    }
  }
}

// The project is missing as in the other tests, but generate wraps the same words in the
// invalid_input form, so kNoProject does not match its reply.
TEST_F(CommandTest, GenerateWithoutProjectIsInvalidInput) {
  Answer a = call("generate", R"({"opts":{"time_limit_seconds":1,"seed":0,"workers":0}})");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.json, error_json("invalid_input", "entrada inválida: no hay proyecto abierto"));
  // The slot is idle again: a setup edit is only refused for the project.
  EXPECT_EQ(call("clear_grid").json, kNoProject);
}

// Goes through the three ways out of an edit in turn: refused by the generation guard, refused by
// the project guard, and carried out. A lock kept on one of these paths would show in a later call
// or in the checks at the end.
TEST_F(CommandTest, AFailedGuardLeavesEveryLockFree) {
  start_fake_job();
  EXPECT_EQ(call("clear_grid").json, kEditRefused);
  end_fake_job();
  EXPECT_EQ(call("clear_grid").json, kNoProject);
  open_new_project();
  EXPECT_TRUE(call("clear_grid").resolved);
  // try_lock answers at once instead of waiting. A success takes the mutex, so it is released by
  // hand before the next check.
  EXPECT_TRUE(state_.generation->mutex.try_lock());
  state_.generation->mutex.unlock();
  EXPECT_TRUE(state_.project->mutex.try_lock());
  state_.project->mutex.unlock();
}

TEST_F(CommandTest, CancelWithNothingRunningResolvesWithNull) {
  Answer a = call("cancel_generation");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.json, "null");
}

TEST_F(CommandTest, CancelMarksTheRunningJob) {
  uint64_t job = start_fake_job();
  EXPECT_TRUE(call("cancel_generation").resolved);
  // The mark is asked for by job number, so the number returned by start_fake_job has to be kept.
  EXPECT_TRUE(generation::generation_cancelled(*state_.generation, job));
  // The job's own guard, not the cancel, makes the slot idle.
  EXPECT_FALSE(state_.generation->state.idle());
}

}  // namespace
}  // namespace vestrano::testing
