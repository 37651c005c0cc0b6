// get_state around the active timetable (none, a stale id, no context, a
// captured one), and the portfolio commands as the interface sees them,
// all while a solver job holds the slot: they only test the project.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "core/repository/context/capture.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::testing {
namespace {

// Every test starts from a new project that holds one day, "lun". The helpers write timetables and
// raw SQL straight to the project database under its lock, while the tests themselves act through
// call() and read the outcome back with get_state.
class StateAndPortfolio : public CommandTest {
 protected:
  void SetUp() override {
    open_new_project();
    ASSERT_TRUE(call("upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":0}})").resolved);
  }

  // A timetable with one session in a batch of its own; with a context, the
  // batch refers to a capture of the current setup.
  std::string add_timetable(bool with_context) {
    // The lock lives as long as this local, so it is released on return, before the caller issues
    // its next command. The checks here are EXPECT because gtest's ASSERT macros only compile in
    // functions returning void.
    auto held = state::lock_project(*state_.project);
    EXPECT_TRUE(held.has_value());
    const db::Connection& conn = held->conn();
    std::optional<std::string> context_id;
    if (with_context) {
      SolveOptions opts;
      opts.time_limit_seconds = 10;
      // The capture takes the setup as it stands now, so whatever a test wants in the context has
      // to be added before this helper is called.
      auto prepared = context::prepare_generation(conn, opts);
      EXPECT_TRUE(prepared.has_value()) << prepared.error().display();
      context_id = prepared->context_id;
    }
    auto batch = schedule::create_batch(conn, std::string("Generación"), std::nullopt, context_id);
    EXPECT_TRUE(batch.has_value());
    // The fixture creates only the day; the activity "a1" and the period "p1" are bare ids unless
    // a test adds them.
    ScheduleSession s;
    s.activity_id = "a1";
    s.day_id = "lun";
    s.period_id = "p1";
    auto id = schedule::insert_schedule(conn, *batch, std::nullopt, false, std::string("Horario"),
                                        std::string("FEASIBLE"), std::nullopt, std::nullopt, std::nullopt, {s});
    EXPECT_TRUE(id.has_value());
    return *id;
  }

  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on
  // with its next statement.
  void exec(const std::string& sql) {
    auto held = state::lock_project(*state_.project);
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(held->conn().exec(sql));
  }

  json::Value state_json() {
    Answer a = call("get_state");
    EXPECT_TRUE(a.resolved) << a.json;
    auto v = json::parse(a.json);
    EXPECT_TRUE(v.has_value());
    return v ? *v : json::Value::object();
  }
};

TEST_F(StateAndPortfolio, TheActiveTimetableDecidesSessionsContextAndEditability) {
  struct Case {
    const char* what;
    std::string active;  // empty: none
    std::size_t sessions;
    bool has_context;
    bool editable;
  };
  EXPECT_EQ(call("list_schedule_batches").json, "[]");
  const std::string plain = add_timetable(false);
  const std::string captured = add_timetable(true);
  // An id that matches no timetable is accepted as active and must then look the same as having
  // none: no sessions, no context, editable. Sessions tell a real timetable from a stale id, and
  // only the captured one brings a context.
  const Case cases[] = {
      {"none", "", 0, false, true},
      {"stale id", "borrado", 0, false, true},
      {"no context", plain, 1, false, true},
      {"captured setup", captured, 1, true, true},
  };
  // Added after the capture, so the setup no longer equals the captured one; the last case still
  // expects its timetable to be editable.
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})").resolved);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "none" case needs a NULL in the project row, which is written directly instead of
    // passing an id to the command.
    if (c.active.empty()) exec("UPDATE project SET active_schedule_id=NULL");
    else ASSERT_TRUE(call("set_active_schedule", R"({"scheduleId":")" + c.active + R"("})").resolved);
    json::Value v = state_json();
    EXPECT_EQ(v.find("sessions")->as_array().size(), c.sessions);
    // Without a context the member must be absent altogether: find gives a null pointer only then,
    // so a member present with the value null would fail here.
    EXPECT_EQ(v.find("active_context") != nullptr, c.has_context);
    EXPECT_EQ(v.find("active_schedule_editable")->as_bool(), c.editable);
  }
}

// get_state hashes the setup it has just read instead of reading it again;
// its batches must judge "current" exactly as the batch listing does.
TEST_F(StateAndPortfolio, BatchesInTheStateJudgeTheCurrentSetupLikeTheListing) {
  // The teacher and the slot must be in place before the capture, or adding them afterwards would
  // itself make the batch outdated.
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"t1","name":"Ana","color":"#123456"}})").resolved);
  ASSERT_TRUE(call("upsert_template_slot", R"({"t":{"id":"p1","label":"1ª","position":0,"start_min":480,"end_min":535}})").resolved);
  add_timetable(true);
  // Reads the flags from both sources and compares them as whole vectors, so a differing number or
  // order of batches fails as well as a differing flag. It returns the flags from get_state so
  // that the caller can also check their value, since two equally wrong lists would match.
  const auto current_flags = [this]() {
    std::vector<bool> from_state;
    const json::Value state = state_json();
    for (const json::Value& b : state.find("batches")->as_array()) {
      from_state.push_back(b.find("context_is_current")->as_bool());
    }
    std::vector<bool> from_listing;
    Answer answer = call("list_schedule_batches");
    auto listing = json::parse(answer.json);
    // The lambda returns a value and so cannot use ASSERT; it records the failure and leaves
    // before touching an unusable listing.
    if (!answer.resolved || !listing || !listing->is_array()) {
      ADD_FAILURE() << answer.json;
      return from_state;
    }
    for (const json::Value& b : listing->as_array()) {
      const json::Value* flag = b.find("context_is_current");
      if (!flag) {
        ADD_FAILURE() << answer.json;
        return from_state;
      }
      from_listing.push_back(flag->as_bool());
    }
    EXPECT_EQ(from_state, from_listing);
    return from_state;
  };
  EXPECT_EQ(current_flags(), std::vector<bool>{true});
  // Same id and name, another colour: this one change is enough to make the capture outdated.
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"t1","name":"Ana","color":"#654321"}})").resolved);
  EXPECT_EQ(current_flags(), std::vector<bool>{false});
  // Putting the first colour back makes the batch current again, so the judgement rests on the
  // content of the setup and not on whether it was edited since.
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"t1","name":"Ana","color":"#123456"}})").resolved);
  EXPECT_EQ(current_flags(), std::vector<bool>{true});
}

TEST_F(StateAndPortfolio, EveryPortfolioCommandWorksWhileAJobRuns) {
  const std::string plain = add_timetable(false);
  const std::string captured = add_timetable(true);
  // Both timetables are stored before the job takes the slot, so everything after this line runs
  // with the slot held.
  start_fake_job();
  EXPECT_TRUE(call("get_state").resolved);

  struct Case {
    const char* command;
    std::string args;
    std::string reply;  // empty: any value
  };
  const std::string no_context =
      error_json("invalid_input", "entrada inválida: el horario no tiene contexto de generación");
  // The rows run in order on one project and later checks rely on what they leave behind: the
  // first rename clears the label of the plain timetable, and set_active_schedule leaves "nada"
  // active. Unknown ids are answered with null or an empty view, not with an error, while a known
  // timetable without a context is refused by both commands that need one.
  const Case cases[] = {
      {"get_schedule_view", R"({"scheduleId":"nada"})", R"({"sessions":[]})"},
      {"rename_schedule", R"({"scheduleId":")" + plain + R"(","label":""})", "null"},
      {"rename_schedule", R"({"scheduleId":"nada","label":"x"})", "null"},
      {"set_schedule_favorite", R"({"scheduleId":")" + plain + R"(","favorite":true})", "null"},
      {"delete_batch", R"({"batchId":"nada"})", "null"},
      {"delete_schedule", R"({"scheduleId":"nada"})", "null"},
      {"set_active_schedule", R"({"scheduleId":"nada"})", "null"},
      {"list_schedule_batches", "{}", ""},
      {"load_setup_from_schedule", R"({"scheduleId":")" + plain + R"("})", no_context},
      {"restore_grid_from_schedule", R"({"scheduleId":")" + plain + R"("})", no_context},
      {"restore_grid_from_schedule", R"({"scheduleId":")" + captured + R"("})", "null"},
      {"load_setup_from_schedule", R"({"scheduleId":")" + captured + R"("})", "null"},
      {"set_session_locked", R"({"sessionId":"nada","locked":true})", ""},
  };
  for (const Case& c : cases) {
    // The parentheses make the first sum a std::string; adding the literal to c.command directly
    // would add two char pointers, which does not compile.
    SCOPED_TRACE(c.command + (" " + c.args));
    Answer a = call(c.command, c.args);
    if (c.reply.empty()) {
      // Answered by the command itself, not refused by a guard.
      EXPECT_EQ(a.json.find("generation_active"), std::string::npos) << a.json;
      EXPECT_EQ(a.json.find("no_project"), std::string::npos) << a.json;
    } else {
      EXPECT_EQ(a.json, c.reply);
    }
  }

  json::Value v = state_json();
  // The unknown id set in the loop is still the active one, even after the later rows loaded a
  // setup and restored a grid.
  EXPECT_EQ(v.find("project")->find("active_schedule_id")->as_string(), "nada");
  for (const json::Value& s : v.find("schedules")->as_array()) {
    if (s.find("id")->as_string() == plain) {
      EXPECT_TRUE(s.find("label") == nullptr || s.find("label")->is_null()) << "an empty label clears it";
    }
  }

  // A copy becomes active and is labelled after its source.
  Answer fork = call("fork_schedule", R"({"scheduleId":")" + captured + R"("})");
  ASSERT_TRUE(fork.resolved) << fork.json;
  v = state_json();
  // The reply is the new id as JSON text, quotes included, so the id from the state is put in the
  // same form before comparing.
  EXPECT_EQ(json_string(v.find("project")->find("active_schedule_id")->as_string()), fork.json);
  int copies = 0;
  for (const json::Value& s : v.find("schedules")->as_array()) {
    if (json_string(s.find("id")->as_string()) == fork.json) {
      EXPECT_EQ(s.find("label")->as_string(), "Horario (copia)");
      ++copies;
    }
  }
  // Without this count the loop would pass even if the copy were not listed at all.
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace vestrano::testing
