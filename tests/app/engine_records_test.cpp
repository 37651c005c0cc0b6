// Reading the solver's replies into engine records and writing them back:
// one table of inputs with the text written back or the read error.
#include <gtest/gtest.h>

#include "app/resident/protocol.h"
#include "core/engine_records.h"
#include "core/json/text.h"

namespace vestrano {
namespace {

// Checks three steps in handling the solver's output, each on its own and without starting a
// solver: routing a raw line to the request waiting for its id, decoding a final reply into a
// value or an error, and reading a result into EngineResult and writing it back. The records and
// the decoding are tables in which each row becomes a named test, while the router is driven line
// by line on a hand-made PendingMap. Expected texts are compared character by character, so member
// order and number format are part of what is checked.
struct RecordCase {
  const char* name;
  const char* input;
  // Two short forms are expanded by the test: "defaults" stands for kDefaults, and "member <name>
  // <text>" for kDefaults with that one member changed. A row that differs in more than one
  // member, such as diagnosis_text, spells out the whole text.
  const char* want;  // the EngineResult written back, or "error:" + the read error
};

// What is written back for an input holding only schema 1 and status OPTIMAL. It is also the
// template that with() edits, so a new member or a changed order in the serialized form has to be
// repeated here, or nearly every row that reads successfully fails.
constexpr const char* kDefaults =
    R"({"schema":1,"status":"OPTIMAL","objective_value":null,"statistics":{"wall_time_ms":0,"num_booleans":0,)"
    R"("num_constraints":0,"seed":0},"sessions":null,"diagnosis":null,"quality":null,"solutions":null,)"
    R"("warnings":[],"repair_diff":null})";

// Finds the member's key, scans to the end of its value and puts `text` in that range. With
// "status" and "\"UNKNOWN\"", the range starts after the colon, stops at the comma behind
// "OPTIMAL", and only those nine characters are replaced.
std::string with(const std::string& member, const std::string& text) {
  // kDefaults with one member's value replaced.
  std::string out = kDefaults;
  // The quotes and colon make this match a whole key, not part of another name or a value. The
  // member must occur in kDefaults, since the result of find is used unchecked.
  auto key = "\"" + member + "\":";
  auto at = out.find(key) + key.size();
  // Counts the brackets opened inside the value, so that the commas within the statistics object
  // do not end it early. Brackets and commas inside strings would be counted too; kDefaults has
  // none there.
  int depth = 0;
  size_t end = at;
  for (; end < out.size(); ++end) {
    char c = out[end];
    if (c == '{' || c == '[') ++depth;
    // A closing bracket at depth 0 belongs to the enclosing object, which is how the last member,
    // repair_diff, ends: no comma follows its null.
    if (c == '}' || c == ']') { if (depth == 0) break; --depth; }
    if (c == ',' && depth == 0) break;
  }
  return out.replace(at, end - at, text);
}

class EngineRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(EngineRecords, ReadAndWrittenBack) {
  // Each input must be valid JSON, so the errors expected in the table come from reading the
  // record, not from the parser. Even 9223372036854775808 has to pass here and is refused only as
  // an i64 schema.
  auto value = json::parse(GetParam().input);
  ASSERT_TRUE(value) << value.error().message;
  auto result = EngineResult::deserialize(std::move(value).value());
  std::string got = result ? result->serialize() : "error:" + result.error().message;
  std::string want = GetParam().want;
  if (want.rfind("member ", 0) == 0) {  // "member <name> <text>": the defaults with that member
    // The name starts at 7, after "member ". In `member status "UNKNOWN"` the next space is at 13,
    // so the name is the 6 characters from 7 and the text runs from 14 to the end; later spaces
    // stay in the text.
    auto space = want.find(' ', 7);
    want = with(want.substr(7, space - 7), want.substr(space + 1));
  } else if (want == "defaults") {
    want = kDefaults;
  }
  EXPECT_EQ(got, want);
}

// Records may be objects or arrays read by position, and trailing members with defaults may be
// left out: two elements are enough for a result and four for a session. Null is accepted for the
// optional members but refused for statistics, warnings, supports and a solution's sessions. An
// unrecognised status text reads as UNKNOWN, whereas a missing status is an error in the result
// and UNKNOWN in a solution. Row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineRecords,
    ::testing::Values(
        RecordCase{"only_schema_and_status", R"({"schema":1,"status":"OPTIMAL"})", "defaults"},
        RecordCase{"positional_two", R"([1,"OPTIMAL"])", "defaults"},
        RecordCase{"positional_one", R"([1])", "error:invalid length 1, expected struct EngineResult with 10 elements"},
        RecordCase{"positional_eleven", R"([1,"OPTIMAL",null,{},null,null,null,null,[],null,0])",
                   "error:invalid length 11, expected fewer elements in array"},
        RecordCase{"unknown_status_text", R"({"schema":1,"status":"optimal"})", "member status \"UNKNOWN\""},
        RecordCase{"status_object", R"({"schema":1,"status":{"FEASIBLE":null}})", "member status \"FEASIBLE\""},
        RecordCase{"status_object_two_keys", R"({"schema":1,"status":{"A":null,"B":null}})",
                   "error:invalid value: map, expected map with a single key"},
        RecordCase{"status_number", R"({"schema":1,"status":3})", "error:invalid type: integer `3`, expected string or map"},
        RecordCase{"no_schema", R"({"status":"OPTIMAL"})", "error:missing field `schema`"},
        RecordCase{"no_schema_no_status", R"({})", "error:missing field `schema`"},
        RecordCase{"status_capitalised", R"({"schema":1,"Status":"OPTIMAL"})", "error:missing field `status`"},
        RecordCase{"objective_integer", R"({"schema":1,"status":"OPTIMAL","objective_value":42})",
                   "member objective_value 42.0"},
        RecordCase{"wall_time_float", R"({"schema":1,"status":"OPTIMAL","statistics":{"wall_time_ms":12.0}})",
                   "error:invalid type: floating point `12.0`, expected i64"},
        RecordCase{"statistics_null", R"({"schema":1,"status":"OPTIMAL","statistics":null})",
                   "error:invalid type: null, expected struct EngineStatistics"},
        RecordCase{"warnings_null", R"({"schema":1,"status":"OPTIMAL","warnings":null})",
                   "error:invalid type: null, expected a sequence"},
        RecordCase{"schema_beyond_i64", R"({"schema":9223372036854775808,"status":"OPTIMAL"})",
                   "error:invalid value: integer `9223372036854775808`, expected i64"},
        RecordCase{"session_defaults", R"({"schema":1,"status":"OPTIMAL","sessions":[{"activity":"a","day":"d","period":"p"}]})",
                   R"(member sessions [{"activity":"a","day":"d","period":"p","room":null,"supports":[]}])"},
        RecordCase{"session_positional_room_null", R"({"schema":1,"status":"OPTIMAL","sessions":[["a","d","p",null]]})",
                   R"(member sessions [{"activity":"a","day":"d","period":"p","room":null,"supports":[]}])"},
        RecordCase{"session_positional_three", R"({"schema":1,"status":"OPTIMAL","sessions":[["a","d","p"]]})",
                   "error:invalid length 3, expected struct EngineSession with 5 elements"},
        RecordCase{"session_supports_null",
                   R"({"schema":1,"status":"OPTIMAL","sessions":[{"activity":"a","day":"d","period":"p","supports":null}]})",
                   "error:invalid type: null, expected a sequence"},
        RecordCase{"session_activity_number", R"({"schema":1,"status":"OPTIMAL","sessions":[{"activity":5,"day":"d","period":"p"}]})",
                   "error:invalid type: integer `5`, expected a string"},
        RecordCase{"solution_without_status",
                   R"({"schema":1,"status":"OPTIMAL","solutions":[{"sessions":[],"index":3}]})",
                   R"(member solutions [{"status":"UNKNOWN","objective_value":null,"statistics":{"wall_time_ms":0,"num_booleans":0,"num_constraints":0,"seed":0},"sessions":[],"quality":null,"index":3}])"},
        RecordCase{"solution_without_sessions", R"({"schema":1,"status":"OPTIMAL","solutions":[{"status":"OPTIMAL"}]})",
                   "error:missing field `sessions`"},
        RecordCase{"solution_sessions_null", R"({"schema":1,"status":"OPTIMAL","solutions":[{"sessions":null}]})",
                   "error:invalid type: null, expected a sequence"},
        RecordCase{"solution_index_negative", R"({"schema":1,"status":"OPTIMAL","solutions":[{"sessions":[],"index":-1}]})",
                   "error:invalid value: integer `-1`, expected u64"},
        RecordCase{"solution_index_max", R"({"schema":1,"status":"OPTIMAL","solutions":[{"sessions":[],"index":18446744073709551615}]})",
                   R"(member solutions [{"status":"UNKNOWN","objective_value":null,"statistics":{"wall_time_ms":0,"num_booleans":0,"num_constraints":0,"seed":0},"sessions":[],"quality":null,"index":18446744073709551615}])"},
        RecordCase{"quality_sorted_and_empty_counts",
                   R"({"schema":1,"status":"OPTIMAL","quality":{"z":{"count":2},"a":{},"m":[]}})",
                   R"(member quality {"a":{"count":0},"m":{"count":0},"z":{"count":2}})"},
        RecordCase{"diagnosis_kept", R"({"schema":1,"status":"OPTIMAL","diagnosis":{"b":[1,"x"],"a":null}})",
                   R"(member diagnosis {"a":null,"b":[1,"x"]})"},
        RecordCase{"unknown_members_ignored", R"({"schema":1,"status":"OPTIMAL","extra":{"schema":"bad"},"zz":null})",
                   "defaults"},
        RecordCase{"optional_members_null_read_as_none",
                   R"({"schema":1,"status":"OPTIMAL","objective_value":null,"sessions":null,"diagnosis":null,)"
                   R"("quality":null,"solutions":null,"repair_diff":null})",
                   "defaults"},
        RecordCase{"solution_index_null", R"({"schema":1,"status":"OPTIMAL","solutions":[{"sessions":[],"index":null}]})",
                   R"(member solutions [{"status":"UNKNOWN","objective_value":null,"statistics":{"wall_time_ms":0,"num_booleans":0,"num_constraints":0,"seed":0},"sessions":[],"quality":null,"index":null}])"},
        RecordCase{"diagnosis_text", R"({"schema":1,"status":"INFEASIBLE","diagnosis":"sin hueco"})",
                   R"({"schema":1,"status":"INFEASIBLE","objective_value":null,"statistics":{"wall_time_ms":0,"num_booleans":0,)"
                   R"("num_constraints":0,"seed":0},"sessions":null,"diagnosis":"sin hueco","quality":null,"solutions":null,)"
                   R"("warnings":[],"repair_diff":null})"},
        RecordCase{"diagnosis_number", R"({"schema":1,"status":"OPTIMAL","diagnosis":2.5})", "member diagnosis 2.5"},
        RecordCase{"diagnosis_list", R"({"schema":1,"status":"OPTIMAL","diagnosis":[{"z":1,"a":2},"t"]})",
                   R"(member diagnosis [{"a":2,"z":1},"t"])"},
        RecordCase{"repair_diff_defaults", R"({"schema":1,"status":"OPTIMAL","repair_diff":{}})",
                   R"(member repair_diff {"moves":[],"changes":0})"},
        RecordCase{"repair_move_slots",
                   R"({"schema":1,"status":"OPTIMAL","repair_diff":{"changes":1,"moves":[{"activity":"a","from":null,"to":["d","p"]}]}})",
                   R"(member repair_diff {"moves":[{"activity":"a","from":null,"to":{"day":"d","period":"p","room":null}}],"changes":1})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A final reply becomes a value or the error the user sees.
struct ReplyCase {
  const char* name;
  const char* reply;
  const char* want;  // the decoded value's text, or the error's display
};

class DecodeReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DecodeReply, GivesValueOrError) {
  // The parse result is dereferenced unchecked, so each reply in the table must be valid JSON.
  auto decoded = resident::decode_engine_reply(*json::parse(GetParam().reply));
  EXPECT_EQ(decoded ? json::to_text(*decoded) : decoded.error().display(), GetParam().want);
}

// A result loses id and kind but keeps members nobody knows. An error without a code or message
// falls back to exit code -1 and a general text, while INVALID_INPUT has a wording of its own.
// Progress is not a final kind, so here it is an error, as is a missing kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeReply,
    ::testing::Values(
        ReplyCase{"pong", R"({"id":"p","kind":"pong"})", R"({"status":"PONG"})"},
        ReplyCase{"result_keeps_unknown_members", R"({"id":"g","kind":"result","schema":1,"zz":[1]})",
                  R"({"schema":1,"zz":[1]})"},
        ReplyCase{"error_bare", R"({"id":"g","kind":"error"})", "el motor devolvió el código de salida -1: error del motor"},
        ReplyCase{"error_invalid_input", R"({"id":"g","kind":"error","code":"INVALID_INPUT","message":"sin días"})",
                  "entrada inválida: sin días"},
        ReplyCase{"other_kind", R"({"id":"g","kind":"progress"})",
                  "el motor devolvió el código de salida -1: respuesta REPL inesperada: kind=progress"},
        ReplyCase{"no_kind", R"({"id":"g"})", "el motor devolvió el código de salida -1: respuesta REPL inesperada: kind="}),
    [](const auto& info) { return std::string(info.param.name); });

// The router on its own: which lines complete or feed a waiter.
TEST(RouteEngineLine, ProgressFeedsAndFinalKindsComplete) {
  resident::PendingMap pending;
  // The channel carries any number of progress values and the oneshot the single final reply; the
  // test keeps the receiving ends.
  auto [ptx, prx] = runtime::channel<json::Value>();
  auto [rtx, rrx] = runtime::oneshot<json::Value>();
  // Both senders move into the entry, so removing the entry also closes the progress channel.
  pending.entries.emplace("a", resident::PendingRequest{std::move(ptx), std::move(rtx)});

  resident::route_engine_line(pending, "{\"id\":\"a\",\"kind\":\"progress\"}\n");  // no solution
  resident::route_engine_line(pending, "{\"id\":\"b\",\"kind\":\"pong\"}\n");       // no waiter
  // Only the solution, 7, is passed on, and the line may end in \r\n as well as \n.
  resident::route_engine_line(pending, "{\"id\":\"a\",\"kind\":\"progress\",\"solution\":7}\r\n");
  EXPECT_EQ(pending.entries.size(), 1u);
  // The id and kind alone would complete the request, but the byte 0xff makes the line invalid
  // UTF-8, so it is dropped and the request goes on waiting.
  resident::route_engine_line(pending, "{\"id\":\"a\",\"kind\":\"pong\",\"x\":\"\xff\"}\n");  // not UTF-8
  EXPECT_EQ(pending.entries.size(), 1u);
  resident::route_engine_line(pending, "{\"id\":\"a\",\"kind\":\"result\",\"schema\":1}\n");
  EXPECT_TRUE(pending.entries.empty());

  // Receiving 7 first also shows that the progress line without a solution queued nothing.
  EXPECT_EQ(prx.recv(), json::Value(7));
  EXPECT_EQ(prx.recv(), std::nullopt);  // closed with the final reply
  // Routing ran on this thread, so the reply must already be there without waiting.
  auto reply = rrx.try_recv();
  ASSERT_TRUE(reply);
  // The router hands over the reply whole; id and kind are removed later, by decode_engine_reply.
  EXPECT_EQ(json::to_text(*reply), R"({"id":"a","kind":"result","schema":1})");
}

}  // namespace
}  // namespace vestrano
