// The dispatcher's own replies: names that select nothing, and arguments that
// cannot be read (missing keys, wrong kinds, nulls, bad cells). Each bad call
// must be refused before any guard, with nothing stored.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace vestrano::testing {
namespace {

TEST_F(CommandTest, UnknownNamesGetTheShellsNotFoundText) {
  // Near misses show that the whole name must match: one letter too many, a capital, nothing at
  // all, and one letter too few.
  for (const char* name : {"get_statex", "Get_state", "", "get_stat", "relocate_sessions"}) {
    SCOPED_TRACE(name);
    AnswerBox box;
    // The handler lookup only reports false here; the text of the refusal is checked on the full
    // dispatch below.
    EXPECT_FALSE(dispatcher_.invoke_handler(name, json::Value::object(), box.responder()));
    Answer a = call(name);
    EXPECT_FALSE(a.resolved);
    // The reply is a bare JSON string, unlike the objects with a code and a message that command
    // errors use.
    EXPECT_EQ(a.json, json_string(std::string("Command ") + name + " not found"));
  }
}

struct BadArgs {
  const char* command;
  const char* args;
  // The argument the reply must name. For a fault inside a nested value this is still the outer
  // argument, such as `opts` when `workers` is missing.
  const char* key;
  const char* reader_text;  // nullptr: only the prefix is checked
};

TEST_F(CommandTest, UnreadableArgumentsAreRefusedBeforeTheGuards) {
  // No project is open and a job runs: the reply must still be the argument
  // error, since arguments are read first.
  start_fake_job();
  // The rows also fix how strict the reader is: 480.0 and 1e3 are refused as integers though their
  // values are whole, and a cell needs exactly two strings, so lists of zero, one and three
  // entries fail alike.
  const BadArgs cases[] = {
      {"open_project", "{}", "path", "command open_project missing required key path"},
      {"create_project", R"({"path":7})", "path", "invalid type: integer `7`, expected a string"},
      {"set_grid_range", R"({"startMin":480.0,"endMin":900})", "startMin", nullptr},
      {"set_grid_range", R"({"startMin":480,"endMin":1e3})", "endMin", nullptr},
      {"set_grid_range", R"({"startMin":480})", "endMin", "command set_grid_range missing required key endMin"},
      {"set_grid_snap", R"({"snapMin":null})", "snapMin", nullptr},
      {"delete_day", R"({"id":null})", "id", nullptr},
      {"upsert_teacher", R"({"t":{"id":"t1","name":null}})", "t", nullptr},
      {"upsert_teacher", R"({"t":{"id":"t1"}})", "t", "missing field `name`"},
      {"upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":1.5}})", "d", nullptr},
      {"set_availability", R"({"resource":"teacher","id":"t1","hardSlots":[["lun","p1","x"]],"softSlots":[]})",
       "hardSlots", nullptr},
      {"set_availability", R"({"resource":"teacher","id":"t1","hardSlots":[["lun"]],"softSlots":[]})", "hardSlots",
       nullptr},
      {"set_availability", R"({"resource":"teacher","id":"t1","hardSlots":[["lun",3]],"softSlots":[]})",
       "hardSlots", nullptr},
      {"set_availability", R"({"resource":"teacher","id":"t1","hardSlots":[],"softSlots":[[]]})", "softSlots",
       nullptr},
      {"set_availability", R"({"resource":"subject","id":"t1","hardSlots":[]})", "softSlots",
       "command set_availability missing required key softSlots"},
      {"replace_grid", R"({"mode":"uniform","days":[{"id":"lun"}],"templateSlots":[],"periods":[]})", "days",
       nullptr},
      {"set_schedule_favorite", R"({"scheduleId":"s","favorite":"yes"})", "favorite", nullptr},
      {"delete_schedule", "{}", "scheduleId", "command delete_schedule missing required key scheduleId"},
      {"fork_schedule", R"({"scheduleId":["s"]})", "scheduleId", nullptr},
      {"generate", R"({"opts":{"time_limit_seconds":10,"seed":1}})", "opts", "missing field `workers`"},
  };
  for (const BadArgs& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // The fake job was claimed once and is never ended, so it stands in the way of every row.
    Answer a = call(c.command, c.args);
    ASSERT_FALSE(a.resolved);
    auto text = json::parse(a.json);
    // This tells the two kinds of refusal apart: an argument error is a plain string, while a
    // guard's error would be an object.
    ASSERT_TRUE(text.has_value() && text->is_string()) << a.json;
    const std::string prefix =
        std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
    // For the first row the prefix is "invalid args `path` for command `open_project`: ", and the
    // reader's own words follow it.
    EXPECT_EQ(text->as_string().substr(0, prefix.size()), prefix) << text->as_string();
    if (c.reader_text) {
      EXPECT_EQ(text->as_string(), prefix + c.reader_text);
    }
  }
}

TEST_F(CommandTest, AnIntegerArgumentAcceptsOnlyWholeNumbers) {
  // With a project open the guards pass, so the refusals below can only come from reading the
  // numbers.
  open_new_project();
  EXPECT_TRUE(call("set_grid_range", R"({"startMin":480,"endMin":900})").resolved);
  EXPECT_FALSE(call("set_grid_range", R"({"startMin":480.0,"endMin":900})").resolved);
  // This number is 2^63, one more than a signed 64-bit integer can hold; it must be refused, not
  // wrapped or rounded.
  EXPECT_FALSE(call("set_grid_range", R"({"startMin":9223372036854775808,"endMin":900})").resolved);
}

TEST_F(CommandTest, OptionalArgumentsReadMissingAndNullAsNone) {
  open_new_project();
  EXPECT_TRUE(call("set_block_minutes", R"({"blockMinutes":30})").resolved);
  EXPECT_TRUE(call("set_block_minutes", R"({"blockMinutes":null})").resolved);
  EXPECT_TRUE(call("set_block_minutes", "{}").resolved);
  // Zero is a readable integer, so it gets past the arguments and fails later, as an error object
  // with a code.
  Answer zero = call("set_block_minutes", R"({"blockMinutes":0})");
  EXPECT_FALSE(zero.resolved);
  EXPECT_NE(zero.json.find(R"("code":"internal")"), std::string::npos) << zero.json;
}

TEST_F(CommandTest, ABadCellStoresNoCellOfTheCall) {
  open_new_project();
  // Stores one good cell first, so that the check at the end can tell an untouched table from an
  // emptied one.
  ASSERT_TRUE(call("set_availability",
                   R"({"resource":"teacher","id":"t1","hardSlots":[["lun","p1"]],"softSlots":[]})")
                  .resolved);
  // The first cell is well formed and only the second is too long. Storing cells while reading
  // them would leave "mar" behind.
  Answer bad = call("set_availability",
                    R"({"resource":"teacher","id":"t1","hardSlots":[["mar","p1"],["mar","p2","p3"]],"softSlots":[]})");
  EXPECT_FALSE(bad.resolved);
  Answer state = call("get_state");
  ASSERT_TRUE(state.resolved);
  auto v = json::parse(state.json);
  ASSERT_TRUE(v.has_value());
  const json::Array& cells = v->find("unavailabilities")->as_array();
  // One cell, still "lun", proves both that nothing was added and that the earlier cell was not
  // cleared.
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].find("day_id")->as_string(), "lun");
}

TEST_F(CommandTest, ANonObjectArgumentReadsAsEmpty) {
  AnswerBox box;
  // A null in place of the argument object counts as an object without keys, so the reply is the
  // one for a missing key.
  dispatcher_.dispatch("open_project", json::Value(nullptr), box.responder());
  Answer a = box.wait();
  EXPECT_EQ(a.json, json_string("invalid args `path` for command `open_project`: "
                           "command open_project missing required key path"));
}

TEST(CommandTable, HoldsTheCommandsOfThisBackEnd) {
  const auto& table = commands::command_table();
  int sync = 0, async = 0;
  for (const auto& e : table) {
    (e.runs == commands::Runs::Sync ? sync : async) += 1;
    // Compares addresses, so the lookup must return the table's own entry. A name listed twice
    // would fail for one of its two entries.
    EXPECT_EQ(commands::find_command(e.name), &e);
    // These bounds hold for the names in the table; "generate" sits at the lower one with 8
    // letters. A shorter or longer name needs them changed.
    EXPECT_GE(e.name.size(), 8u);
    EXPECT_LE(e.name.size(), 26u);
  }
  // All 63 commands: 50 synchronous, 13 asynchronous.
  EXPECT_EQ(sync, 50);
  // Adding a command, or moving one between the two kinds, means changing these totals.
  EXPECT_EQ(async, 13);
}

}  // namespace
}  // namespace vestrano::testing
