// The test host from the outside: started as a child process and driven over
// HTTP on 127.0.0.1, as the end-to-end tests of the front end will drive it.
// A small project is built call by call and read back whole; a generation
// runs against the scripted stand-in solver; the door refuses strangers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/json/text.h"
#include "testhost/testhost_client.h"

namespace vestrano::testhost {
namespace {

// The stand-in solver's script: a pong for the warm-up, and for a solve one
// streamed solution placing the one session, then the final result.
constexpr const char* kEngineScript =
    R"(VESTRANO_ENGINE_SCRIPT={"ping":[{"pong":true}],"solve":[)"
    R"({"raw":"{\"id\":\"{id}\",\"kind\":\"progress\",\"solution\":{\"index\":0,\"status\":\"FEASIBLE\",)"
    R"(\"sessions\":[{\"activity\":\"a1\",\"day\":\"lun\",\"period\":\"3:luns1\"}]}}\n"},)"
    R"({"result":{"schema":3,"status":"FEASIBLE","objective_value":0.0,)"
    R"("sessions":[{"activity":"a1","day":"lun","period":"3:luns1"}],)"
    R"("solutions":[{"index":0,"status":"FEASIBLE","objective_value":0.0,)"
    R"("sessions":[{"activity":"a1","day":"lun","period":"3:luns1"}]}],"warnings":[]}}]})";

// One host process serves the whole suite, while SetUp gives each test its own client and an empty
// folder. Whatever the host keeps, such as its event numbers, carries over from one test to the
// next. So a test that needs a project creates one, and a test that waits for events first asks
// where the numbering stands.
class TesthostTest : public ::testing::Test {
 protected:
  // ASSERT leaves only this function. After a failed start host_ stays null, and SetUp turns that
  // into a failure of each test instead of a null dereference.
  static void SetUpTestSuite() {
    auto started = TesthostProcess::start(VESTRANO_TESTHOST_EXE, {kEngineScript});
    ASSERT_TRUE(started.has_value()) << started.error();
    host_ = new TesthostProcess(std::move(started).value());
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(host_, nullptr);
    client_ = std::make_unique<LoopbackClient>(host_->port(), host_->token());
    // The process id keeps parallel runs apart and the test name keeps the tests of one run apart,
    // as in vestrano-testhost-4711-DialogsAnswerFromTheScript.
    dir_ = std::filesystem::temp_directory_path() / ("vestrano-testhost-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a run that died before TearDown may have left a folder of
    // the same name. create_directories would accept it with its old files inside.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The reply of a call that must succeed.
  std::string ok(const std::string& command, const std::string& args = "{}") {
    // ASSERT needs a function returning void, so failures here are recorded with EXPECT and the
    // test goes on. Without a reply the result is an empty string; with a status other than 200 it
    // is still the body.
    auto r = client_->invoke(command, args);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << command << " " << args << " -> " << r->body;
    return r->body;
  }

  // The result is a complete JSON string, quotes included and special characters escaped. Callers
  // put it straight after "path": and add no quotes of their own.
  std::string path_json(const std::string& file) {
    std::string out;
    json::write_string(out, (dir_ / file).string());
    return out;
  }

  // A plain pointer, so that the child process ends in TearDownTestSuite and not during the
  // destruction of statics at program exit.
  static inline TesthostProcess* host_ = nullptr;
  std::unique_ptr<LoopbackClient> client_;
  std::filesystem::path dir_;
};

// Nine edits are sent one at a time, then get_state is compared with one literal. The project name
// Colegio in that literal matches the file name without its extension, and context_version 9
// matches the number of edits, so a new edit in the table means revisiting both the lists and that
// number.
TEST_F(TesthostTest, BuildsAProjectCallByCallAndReadsItBack) {
  EXPECT_EQ(ok("create_project", R"({"path":)" + path_json("Colegio.vestrano") + "}"), "null");
  // The order counts: the activity comes last because it refers to g1, m1 and t1, which the
  // entries before it create.
  const std::pair<const char*, const char*> edits[] = {
      {"set_grid_mode", R"({"mode":"uniform"})"},
      {"upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":0}})"},
      {"upsert_day", R"({"d":{"id":"mar","code":"M","label":"Martes","position":1}})"},
      {"upsert_template_slot", R"({"t":{"id":"s1","label":"1ª","position":0,"start_min":480,"end_min":535}})"},
      {"upsert_template_slot",
       R"({"t":{"id":"r1","label":"Recreo","position":1,"start_min":535,"end_min":565,"kind":"break"}})"},
      {"upsert_teacher", R"({"t":{"id":"t1","name":"Ana Pérez","department":"Ciencias"}})"},
      {"upsert_group", R"({"g":{"id":"g1","name":"1º ESO A","size":24}})"},
      {"upsert_subject", R"({"s":{"id":"m1","name":"Matemáticas","features":[]}})"},
      {"upsert_activity",
       R"({"a":{"id":"a1","group_id":"g1","subject_id":"m1","teacher_id":"t1","hours_per_week":1,)"
       R"("block_size":1,"room_required":[]}})"},
  };
  for (const auto& [command, args] : edits) EXPECT_EQ(ok(command, args), "null") << command;

  // The whole text is compared, so key order, spacing and defaults are pinned too. Slot s1 is sent
  // without a kind and comes back as "slot"; the days are sent without "enabled" and come back
  // with true. A new field in the state has to be added here.
  EXPECT_EQ(ok("get_state"),
            R"({"project":{"id":"default","name":"Colegio","center_name":null,"academic_year":null,"notes":null,)"
            R"("grid_mode":"uniform","grid_range_start":null,"grid_range_end":null,"grid_snap_min":null,)"
            R"("block_minutes":null,"active_schedule_id":null,"context_version":9},)"
            R"("days":[{"id":"lun","code":"L","label":"Lunes","position":0,"enabled":true},)"
            R"({"id":"mar","code":"M","label":"Martes","position":1,"enabled":true}],"periods":[],)"
            R"("template_slots":[{"id":"s1","label":"1ª","position":0,"start_min":480,"end_min":535,"kind":"slot"},)"
            R"({"id":"r1","label":"Recreo","position":1,"start_min":535,"end_min":565,"kind":"break"}],)"
            R"("teachers":[{"id":"t1","name":"Ana Pérez","color":null,"department":"Ciencias","max_hours":null}],)"
            R"("groups":[{"id":"g1","name":"1º ESO A","size":24,"max_sessions":null}],"rooms":[],)"
            R"("subjects":[{"id":"m1","name":"Matemáticas","features":[],"color":null}],)"
            R"("activities":[{"id":"a1","group_id":"g1","subject_id":"m1","teacher_id":"t1","hours_per_week":1,)"
            R"("block_size":1,"room_required":[],"room_fixed":null,"position":0}],"supports":[],"locks":[],)"
            R"("preferences":{"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,)"
            R"("spread_subjects":0,"spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,)"
            R"("minimize_room_changes":0,"ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours",)"
            R"("teacher_max_hours":null,"support_spread":0,"support_min_gap":1},)"
            R"("unavailabilities":[],"rules":[],"sessions":[],"batches":[],"schedules":[],)"
            R"("active_schedule_editable":true})");
}

// The ids are tied to kEngineScript, which places activity a1 on day lun in period 3:luns1.
// Renaming the day, the slot or the activity here means changing the script as well.
TEST_F(TesthostTest, GeneratesWithTheScriptedSolverAndListsTheTimetables) {
  ok("create_project", R"({"path":)" + path_json("gen.vestrano") + "}");
  ok("set_grid_mode", R"({"mode":"uniform"})");
  ok("upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":0}})");
  ok("upsert_template_slot", R"({"t":{"id":"s1","label":"1ª","position":0,"start_min":480,"end_min":535}})");
  ok("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})");
  ok("upsert_group", R"({"g":{"id":"g1","name":"1A"}})");
  ok("upsert_subject", R"({"s":{"id":"m1","name":"Mates","features":[]}})");
  ok("upsert_activity", R"({"a":{"id":"a1","group_id":"g1","subject_id":"m1","teacher_id":"t1",)"
                        R"("hours_per_week":1,"block_size":1,"room_required":[]}})");

  // Takes the current event number before generating. The host is shared and the setup calls came
  // first, so reading from 0 could put an older event at list[0], which is checked below.
  auto events_before = client_->request("GET", "/events?after=0&wait_ms=0", "");
  ASSERT_TRUE(events_before.has_value());
  const uint64_t after = json::parse(events_before->body).value().find("next")->as_int();

  auto result = json::parse(ok("generate", R"({"opts":{"time_limit_seconds":5,"seed":7,"workers":1}})"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->find("status")->as_string(), "FEASIBLE");

  // Waits up to two seconds, in case the event becomes readable only after the reply to generate.
  // Events up to "after" are left out.
  auto events = json::parse(client_->request("GET", "/events?after=" + std::to_string(after) + "&wait_ms=2000", "")
                                .value()
                                .body)
                    .value();
  // A reference into events, which must stay alive while the list is used.
  const json::Array& list = events.find("events")->as_array();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].find("event")->as_string(), "vestrano://portfolio-changed");
  EXPECT_EQ(*list[0].find("payload"), json::Value(true));

  // Exactly one batch: the project was created in this test and generate ran once.
  auto batches = json::parse(ok("list_schedule_batches")).value();
  ASSERT_EQ(batches.as_array().size(), 1u);
  auto state = json::parse(ok("get_state")).value();
  const json::Array& schedules = state.find("schedules")->as_array();
  ASSERT_FALSE(schedules.empty());
  // The number of timetables is left open; what counts is that each belongs to that one batch.
  for (const auto& s : schedules) EXPECT_EQ(s.find("batch_id")->as_string(), batches.as_array()[0].find("id")->as_string());
  // A project without a generation has null here, as the state in the first test shows. A string
  // means that generating also chose an active timetable.
  ASSERT_TRUE(state.find("project")->find("active_schedule_id")->is_string());
  // The script reports the same placement both in the streamed solution and in the final result,
  // yet the state must hold it once.
  const json::Array& sessions = state.find("sessions")->as_array();
  ASSERT_EQ(sessions.size(), 1u) << json::to_text(state);
  EXPECT_EQ(sessions[0].find("activity_id")->as_string(), "a1");
  EXPECT_EQ(sessions[0].find("period_id")->as_string(), "3:luns1");
}

// The status tells how far a call got: 401 for a missing or wrong token, 403 for a foreign Host or
// Origin, and 400 once it is past the door and the command itself fails. The headers of a case
// replace those the client would send, and an empty token stands for none.
TEST_F(TesthostTest, RefusesCallsWithoutTheTokenOrFromElsewhere) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    int status;
  };
  const std::string port = std::to_string(host_->port());
  const Case cases[] = {
      {"no token", {{"X-Vestrano-Token", ""}}, 401},
      {"wrong token", {{"X-Vestrano-Token", std::string(64, '0')}}, 401},
      {"foreign host", {{"Host", "evil.example:" + port}}, 403},
      {"host without port", {{"Host", "127.0.0.1"}}, 403},
      {"foreign origin", {{"Origin", "http://evil.example"}}, 403},
      {"own origin", {{"Origin", "http://127.0.0.1:" + port}}, 400},
      {"localhost", {{"Host", "localhost:" + port}}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A project path that cannot exist: a call that got through fails in its
    // store operation (400), not at the door.
    auto r = client_->request("POST", "/invoke/open_project", R"({"path":"/nonexistent/dir/x.vestrano"})", c.headers);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, c.status) << r->body;
  }
  // The event stream asks for the token as well, not just /invoke. With wait_ms=0 the request
  // cannot hang if it is let in.
  auto events = client_->request("GET", "/events?after=0&wait_ms=0", "", {{"X-Vestrano-Token", ""}});
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(events->status, 401);
}

// Two shapes of rejection reach the client unchanged: a bare JSON string for an unknown command,
// and an object with code and message for an error the command raises itself.
TEST_F(TesthostTest, RejectionsComeBackAsTheCommandGaveThem) {
  auto unknown = client_->invoke("no_such_command");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->status, 400);
  // The inner quotes belong to the body, which is a JSON string and not plain text.
  EXPECT_EQ(unknown->body, R"("Command no_such_command not found")");

  auto bad = client_->invoke("set_availability",
                             R"({"resource":"subject","id":"x","hardSlots":[],"softSlots":[]})");
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->body, R"({"code":"invalid_input","message":"recurso inválido"})");
}

// Whatever follows /invoke/ is percent-decoded once and taken whole as the command name. The proof
// is the refusal, which quotes the name: get%20state must yield "Command get state not found".
TEST_F(TesthostTest, EveryCommandNameReachesTheDispatcher) {
  struct Case {
    const char* path_name;  // as it travels in the URL
    const char* name;       // as the dispatcher sees it
  };
  // Several names are near misses of the real get_state. Cutting at the slash or the dot, or
  // ignoring case, would run that command instead of answering that it was not found.
  const Case cases[] = {
      {"get%20state", "get state"},
      {"get-state", "get-state"},
      {"%C3%B1", "ñ"},
      {"get_state.json", "get_state.json"},
      {"", ""},
      {"get_state/extra", "get_state/extra"},
      {"get%0Astate", "get\nstate"},
      {"GET_STATE", "GET_STATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path_name);
    auto r = client_->invoke(c.path_name);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, 400);
    // The expected body is built with the JSON writer, so the newline and the ñ are written by its
    // rules and not by hand.
    std::string expected;
    json::write_string(expected, std::string("Command ") + c.name + " not found");
    EXPECT_EQ(r->body, expected);
  }
}

TEST_F(TesthostTest, CallsAnswerWhileIdleConnectionsAndLongPollsAreOpen) {
  ok("create_project", R"({"path":)" + path_json("busy.vestrano") + "}");
  // The polls below must start from the latest number. From 0, an event that is already there
  // would answer them at once and they would hold nothing open.
  auto current = client_->request("GET", "/events?after=0&wait_ms=0", "");
  ASSERT_TRUE(current.has_value());
  const std::string next = std::to_string(json::parse(current->body).value().find("next")->as_int());
  const std::string port = std::to_string(host_->port());

  // What a few browser pages keep open: connections that send nothing, and
  // long-polls that wait ten seconds for an event that does not come.
  std::vector<int> held;
  for (int i = 0; i < 16; ++i) held.push_back(open_raw_connection(host_->port(), ""));
  // Written by hand, so it must carry what the door checks: a Host with the port, and the token.
  // Otherwise the host would refuse it at once instead of keeping it waiting.
  const std::string poll = "GET /events?after=" + next + "&wait_ms=10000 HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                           "\r\nX-Vestrano-Token: " + host_->token() + "\r\n\r\n";
  for (int i = 0; i < 16; ++i) held.push_back(open_raw_connection(host_->port(), poll));
  for (int fd : held) ASSERT_GE(fd, 0);

  // Each call on a connection of its own, opened after all of those: it is
  // served at once, not after the idle ones time out or the polls end.
  for (int i = 0; i < 3; ++i) {
    LoopbackClient fresh(host_->port(), host_->token());
    // The steady clock is not moved by changes to the system time, which could distort the
    // measured span.
    const auto start = std::chrono::steady_clock::now();
    auto r = fresh.invoke("get_state");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, 200) << r->body;
    // Behind the polls it would take ten seconds, behind the idle ones one
    // each; a busy machine may be slow, but not that slow.
    EXPECT_LT(took, std::chrono::seconds(8));
  }
  // Closed only after the three calls are timed, since they are the load under test.
  for (int fd : held) ::close(fd);
}

// Scripted answers are used up one by one for each kind of dialog. The single "open" answer serves
// the first call and the second gets null; "save" was given none, so it gets null right away.
TEST_F(TesthostTest, DialogsAnswerFromTheScript) {
  auto scripted = client_->request("POST", "/script/dialogs", R"({"open":["/tmp/a.vestrano"],"message":[true]})");
  ASSERT_TRUE(scripted.has_value());
  EXPECT_EQ(scripted->status, 200);
  EXPECT_EQ(client_->request("POST", "/dialog/open", "{}").value().body, R"("/tmp/a.vestrano")");
  EXPECT_EQ(client_->request("POST", "/dialog/open", "{}").value().body, "null");
  EXPECT_EQ(client_->request("POST", "/dialog/message", "{}").value().body, "true");
  EXPECT_EQ(client_->request("POST", "/dialog/save", "{}").value().body, "null");
  // A kind of dialog the script does not know is refused, not ignored.
  EXPECT_EQ(client_->request("POST", "/script/dialogs", R"({"print":[1]})").value().status, 400);
}

TEST_F(TesthostTest, ServesTheEmbeddedFrontEndDecoded) {
  // Pages need no token; the index page answers for "/" too.
  for (const char* path : {"/", "/index.html"}) {
    auto page = client_->request("GET", path, "", {{"X-Vestrano-Token", ""}});
    ASSERT_TRUE(page.has_value()) << path;
    EXPECT_EQ(page->status, 200) << path;
    // Finding the title as plain text shows that the page arrives decoded; in compressed bytes it
    // would not be found.
    EXPECT_NE(page->body.find("<title>Vestrano — Generador de horarios</title>"), std::string::npos) << path;
  }
  // These requests keep the client's token, so the 404 speaks of the path alone. A near name, a
  // bare folder and an unknown file must not fall back to the index page.
  for (const char* path : {"/index.htm", "/assets/", "/no/such/file.js"}) {
    auto missing = client_->request("GET", path, "");
    ASSERT_TRUE(missing.has_value()) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }
}

}  // namespace
}  // namespace vestrano::testhost
