// get_state's reads and reply against the same snapshot assembled record by
// record from the public reads: the same text in every state of the active
// timetable, and the same failure; the active context written once is never
// served for another stored row.
#include <gtest/gtest.h>

#include "core/records/setup_store.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
#include "core/repository/schedule/portfolio.h"
#include "core/repository/schedule/state_reads.h"
#include "core/util/sha256.h"
#include "school_fixture.h"

namespace vestrano::testing {
namespace {

// The reply as each read gives its records, the context decoded and written
// again every time.
Result<std::string> record_by_record(const db::Connection& conn) {
  StateSnapshot s;
  VESTRANO_ASSIGN(s.project, crud::load_project_row(conn));
  if (s.project.active_schedule_id) {
    const std::string& active = *s.project.active_schedule_id;
    VESTRANO_ASSIGN(s.active_context, context::load_schedule_context(conn, active));
    s.active_schedule_editable = context::check_schedule_editable(conn, active).has_value();
  }
  VESTRANO_ASSIGN(SetupSnapshot setup, read_current_setup(conn, s.project));
  const std::string current_hash = sha256_hex(write_setup_snapshot_json(setup));
  s.days = setup.grid.days;
  s.periods = setup.grid.periods;
  s.template_slots = setup.grid.template_slots;
  s.teachers = setup.teachers;
  s.groups = setup.groups;
  s.rooms = setup.rooms;
  s.subjects = setup.subjects;
  s.activities = setup.activities;
  s.supports = setup.activity_supports;
  s.locks = setup.locks;
  s.preferences = setup.preferences;
  s.unavailabilities = setup.unavailabilities;
  s.rules = setup.rules;
  VESTRANO_ASSIGN(s.sessions, schedule::load_active_sessions(conn));
  VESTRANO_ASSIGN(s.batches, schedule::list_schedule_batches(conn, current_hash));
  VESTRANO_ASSIGN(s.schedules, schedule::list_schedules(conn));
  std::string out;
  serialize_state_snapshot(out, s);
  return out;
}

Result<std::string> state_text(const db::Connection& conn) {
  VESTRANO_ASSIGN(schedule::StateReads reads, schedule::read_state(conn));
  return schedule::write_state(std::move(reads));
}

void expect_same_reply(const db::Connection& conn) {
  auto expected = record_by_record(conn);
  auto got = state_text(conn);
  ASSERT_EQ(got.has_value(), expected.has_value()) << (got ? *got : got.error().diagnostic());
  if (expected) {
    EXPECT_EQ(*got, *expected);
  } else {
    EXPECT_EQ(got.error().diagnostic(), expected.error().diagnostic());
  }
}

std::string add_timetable(const db::Connection& conn, const std::optional<std::string>& context_id) {
  const std::string batch = must(schedule::create_batch(conn, "Generación", std::nullopt, context_id));
  return must(schedule::insert_schedule(
      conn, batch, std::nullopt, false, "Horario", "OPTIMAL", 1.0, std::nullopt, std::nullopt,
      {{"", "a2", "lun", "3:lunp1", std::nullopt, false, SessionSource::Solver, {"t2"}},
       {"", "a1", "mar", "3:marp2", "r1", true, SessionSource::Manual, {}}}));
}

void set_active(const db::Connection& conn, const std::string& id) {
  ASSERT_OK(schedule::set_active_schedule(conn, id));
}

TEST(StateReads, SameReplyAsTheRecordsReadOneByOne) {
  struct Case {
    const char* what;
    bool with_context;
    const char* setup_json;  // replaces the stored setup text when set
    bool edit_after;
    bool drop_context_row;
    const char* active;  // overrides the new timetable as the active one when set
  };
  const Case cases[] = {
      {"no active timetable", false, nullptr, false, false, ""},
      {"stale active id", false, nullptr, false, false, "borrado"},
      {"batch without context", false, nullptr, true, false, nullptr},
      {"captured setup, unchanged", true, nullptr, false, false, nullptr},
      {"captured setup, changed since", true, nullptr, true, false, nullptr},
      {"incomplete snapshot text", true, "{}", false, false, nullptr},
      {"empty snapshot text", true, "", true, false, nullptr},
      {"context row gone", true, nullptr, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::Connection conn = school_project(false);
    std::optional<std::string> ctx;
    if (c.with_context) ctx = must(context::prepare_generation(conn, school_options())).context_id;
    add_timetable(conn, std::nullopt);
    const std::string timetable = add_timetable(conn, ctx);
    set_active(conn, timetable);
    if (c.active && std::string(c.active).empty()) ASSERT_OK(conn.exec("UPDATE project SET active_schedule_id=NULL"));
    else if (c.active) set_active(conn, c.active);
    if (c.setup_json) ASSERT_OK(conn.execute("UPDATE generation_context SET setup_json=?1", {c.setup_json}));
    if (c.edit_after) ASSERT_OK(crud::upsert_teacher(conn, {"t9", "Nuevo", std::nullopt, std::nullopt, std::nullopt}));
    if (c.drop_context_row) ASSERT_OK(conn.exec("DELETE FROM generation_context"));
    expect_same_reply(conn);
    expect_same_reply(conn);  // the second time from the context written the first time
  }
}

// Two captured contexts and a change to a stored row: whatever was written
// before, each reply shows the row stored now.
TEST(StateReads, TheContextWrittenBeforeIsUsedOnlyForTheSameRow) {
  db::Connection conn = school_project(false);
  const std::string first_ctx = must(context::prepare_generation(conn, school_options())).context_id;
  const std::string first = add_timetable(conn, first_ctx);
  ASSERT_OK(crud::upsert_teacher(conn, {"t9", "Nuevo", std::nullopt, std::nullopt, std::nullopt}));
  const std::string second_ctx = must(context::prepare_generation(conn, school_options())).context_id;
  ASSERT_NE(first_ctx, second_ctx);
  const std::string second = add_timetable(conn, second_ctx);
  const std::string plain = add_timetable(conn, std::nullopt);
  for (const std::string& active : {first, second, first, plain, second}) {
    set_active(conn, active);
    expect_same_reply(conn);
  }
  // Only a label differs from the row written last.
  ASSERT_OK(conn.execute("UPDATE generation_context SET label='otra etiqueta' WHERE id=?1", {second_ctx}));
  expect_same_reply(conn);
  auto text = state_text(conn);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("otra etiqueta"), std::string::npos);
  // Another project holding an equal row gets its own reply too.
  db::Connection other = school_project(false);
  const std::string other_ctx = must(context::prepare_generation(other, school_options())).context_id;
  set_active(other, add_timetable(other, other_ctx));
  expect_same_reply(other);
  expect_same_reply(conn);
}

// The active sessions are written straight from their rows; every stored form
// gives the text (or the failure) of the records read one by one.
TEST(StateReads, SessionsWrittenFromTheirRowsAsFromTheirRecords) {
  const char* const updates[] = {
      "UPDATE schedule_session SET supports_json='[\"t1\",\"t\\u00f1\"]'",
      "UPDATE schedule_session SET supports_json='no es json'",
      "UPDATE schedule_session SET supports_json='{\"a\":1}'",
      "UPDATE schedule_session SET supports_json='[]', room_id=''",
      "UPDATE schedule_session SET source='Manual', locked=7",
      "UPDATE schedule_session SET id='dice \"hola\"' || id, room_id='aula\n1'",
      "UPDATE schedule_session SET room_id=12",
      "UPDATE schedule_session SET locked='1'",
      "UPDATE schedule_session SET supports_json=x'5b5d'",
      "UPDATE schedule_session SET day_id=CAST(x'ff' AS TEXT)",
      "UPDATE schedule_session SET supports_json=CAST(x'5b22ff225d' AS TEXT)",
  };
  for (const char* update : updates) {
    SCOPED_TRACE(update);
    db::Connection conn = school_project(false);
    set_active(conn, add_timetable(conn, std::nullopt));
    ASSERT_OK(conn.exec("PRAGMA foreign_keys=OFF"));
    ASSERT_OK(conn.exec(update));
    expect_same_reply(conn);
  }
}

TEST(StateReads, EditabilityFollowsTheContextRule) {
  schedule::ActiveContext complete{nullptr, "aaa", true};
  schedule::ActiveContext incomplete{nullptr, "aaa", false};
  EXPECT_TRUE(schedule::active_schedule_editable(std::nullopt, "bbb"));
  EXPECT_TRUE(schedule::active_schedule_editable(complete, "bbb"));
  EXPECT_TRUE(schedule::active_schedule_editable(incomplete, "aaa"));
  EXPECT_FALSE(schedule::active_schedule_editable(incomplete, "bbb"));
}

}  // namespace
}  // namespace vestrano::testing
