// Asynchronous commands: each call is answered exactly once, whether it fails
// in its arguments, its guard, its work or by a throwing job, and a failed
// job leaves the project lock free for the next command.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/commands/jobs.h"
#include "command_fixture.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::testing {
namespace {

using namespace std::chrono_literals;

// The answers of one asynchronous call, after it had time to answer twice.
Answer call_once(commands::Dispatcher& d, const std::string& name, const std::string& args) {
  AnswerBox box;
  {
    // The parsed arguments die at the end of this scope, before the wait, so a job still running
    // then cannot lean on the caller's copy.
    auto parsed = json::parse(args);
    d.dispatch(name, parsed.value(), box.responder());
  }
  Answer a = box.wait();
  // The box keeps the text of the first answer but counts every one. A second answer may come from
  // another thread after the first woke the wait, so the count is read again after this pause.
  std::this_thread::sleep_for(50ms);
  a.count = box.count();
  return a;
}

TEST_F(CommandTest, EveryFailurePathOfAnAsyncCommandAnswersOnce) {
  struct Path {
    const char* what;
    const char* command;
    const char* args;
    bool open_project;
  };
  // The rows run in order on one fixture. The first creates the project, the guard row closes it,
  // the work row opens the same file again, the success row finds it open, and both generate rows
  // run with it closed.
  const Path paths[] = {
      {"arguments", "delete_schedule", "{}", true},
      {"guard", "delete_batch", R"({"batchId":"b"})", false},
      {"work", "fork_schedule", R"({"scheduleId":"nope"})", true},
      {"success", "delete_schedule", R"({"scheduleId":"nope"})", true},
      {"generate arguments", "generate", R"({"opts":{}})", false},
      {"generate work", "generate", R"({"opts":{"time_limit_seconds":1,"seed":0,"workers":1}})", false},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    if (p.open_project && !state_.project->connection) {
      // The path stays the same for the whole test, so once the file exists it has to be opened
      // rather than created.
      if (std::filesystem::exists(path("escuela.vestrano"))) {
        ASSERT_TRUE(call("open_project", R"({"path":")" + path("escuela.vestrano") + R"("})").resolved);
      } else {
        open_new_project();
      }
    }
    // Dropping the connection is what makes the back end see no open project; the file stays on
    // disk for a later row.
    if (!p.open_project) state_.project->connection.reset();
    Answer a = call_once(dispatcher_, p.command, p.args);
    EXPECT_EQ(a.count, 1);
  }
}

TEST_F(CommandTest, AsyncFailuresCarryTheirErrors) {
  // This must come before the project is opened, since the closed project is the failure being
  // checked.
  EXPECT_EQ(call("delete_batch", R"({"batchId":"b"})").json, error_json("no_project", "no hay proyecto abierto"));
  open_new_project();
  Answer fork = call("fork_schedule", R"({"scheduleId":"nope"})");
  EXPECT_FALSE(fork.resolved);
  // Only the stable part of the message is looked for, because the database supplies the words
  // after it.
  EXPECT_NE(fork.json.find(R"({"code":"internal","message":"error de base de datos: )"), std::string::npos)
      << fork.json;
  Answer restore = call("load_setup_from_schedule", R"({"scheduleId":"nope"})");
  EXPECT_EQ(restore.json,
            error_json("invalid_input", "entrada inválida: el horario no tiene contexto de generación"));
  // Deleting an unknown schedule is no error: the call resolves with null.
  EXPECT_EQ(call("delete_schedule", R"({"scheduleId":"nope"})").json, "null");
}

TEST_F(CommandTest, AThrowingJobIsReportedAndReleasesTheProject) {
  open_new_project();
  state::SharedProject cell = state_.project;
  // The job throws while it holds the project lock, so only unwinding `held` can free it. If the
  // lock stayed taken, the `get_state` call below could not finish.
  commands::Reply r = commands::run_blocking_job([cell]() -> commands::Reply {
    auto held = state::lock_project(*cell);
    throw std::runtime_error("fallo \"interno\"");
  });
  EXPECT_FALSE(r.resolved);
  auto v = json::parse(r.json);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->find("code")->as_string(), "internal");
  const std::string message(v->find("message")->as_string());
  EXPECT_EQ(message.rfind("task ", 0), 0u) << message;
  // The exception's text is quoted inside the message, so its own quotes still carry backslashes
  // after the JSON has been decoded.
  EXPECT_NE(message.find(" panicked with message \"fallo \\\"interno\\\"\""), std::string::npos) << message;
  EXPECT_TRUE(call("get_state").resolved);

  // An int is no std::exception and has no text to report, so the message must end at " panicked",
  // which is 9 characters long.
  commands::Reply bare = commands::run_blocking_job([]() -> commands::Reply { throw 42; });
  auto b = json::parse(bare.json);
  ASSERT_TRUE(b.has_value());
  const std::string bare_message(b->find("message")->as_string());
  EXPECT_EQ(bare_message.substr(bare_message.size() - 9), " panicked") << bare_message;
}

TEST_F(CommandTest, AResponderDroppedUnansweredStillAnswersOnce) {
  // The responder is destroyed without being used, and its end must send the fallback error, or a
  // caller would wait for ever.
  AnswerBox box;
  { commands::Responder r = box.responder(); }
  Answer a = box.wait();
  EXPECT_EQ(a.count, 1);
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.json, error_json("internal", commands::kUnansweredMessage));

  AnswerBox twice;
  {
    commands::Responder r = twice.responder();
    EXPECT_TRUE(r.resolve("1"));
    // The second attempt returns false and never reaches the box, which is why the count below
    // stays at 1.
    EXPECT_FALSE(r.reject("2"));
  }
  EXPECT_EQ(twice.count(), 1);
}

TEST_F(CommandTest, ForksIssuedTogetherBothComplete) {
  open_new_project();
  std::string source;
  {
    // The lock lives only in this scope. It has to be free before the forks are dispatched, as
    // they work on the same project.
    auto held = state::lock_project(*state_.project);
    ASSERT_TRUE(held.has_value());
    auto batch = schedule::create_batch(held->conn(), std::string("Generación"), std::nullopt, std::nullopt);
    ASSERT_TRUE(batch.has_value());
    auto id = schedule::insert_schedule(held->conn(), *batch, std::nullopt, false, std::string("Horario"),
                                        std::string("FEASIBLE"), std::nullopt, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(id.has_value());
    source = *id;
  }
  AnswerBox first, second;
  auto args = json::parse(R"({"scheduleId":")" + source + R"("})").value();
  // Neither call waits for the other, so both forks can be under way at once.
  dispatcher_.dispatch("fork_schedule", args, first.responder());
  dispatcher_.dispatch("fork_schedule", args, second.responder());
  Answer a = first.wait(), b = second.wait();
  ASSERT_TRUE(a.resolved) << a.json;
  ASSERT_TRUE(b.resolved) << b.json;
  EXPECT_NE(a.json, b.json);

  Answer state = call("get_state");
  auto v = json::parse(state.json).value();
  const json::Array& schedules = v.find("schedules")->as_array();
  // The source and its two copies make three.
  EXPECT_EQ(schedules.size(), 3u);
  int copies = 0;
  for (const auto& s : schedules) {
    if (s.find("label")->is_string() && s.find("label")->as_string() == "Horario (copia)") ++copies;
  }
  EXPECT_EQ(copies, 2);
  // The later copy is the active one.
  const std::string active(v.find("project")->find("active_schedule_id")->as_string());
  // The answers are JSON text, so the bare id is written as a JSON string before comparing. Which
  // fork ends later is not fixed, hence either answer will do.
  EXPECT_TRUE(json_string(active) == a.json || json_string(active) == b.json);
}

}  // namespace
}  // namespace vestrano::testing
