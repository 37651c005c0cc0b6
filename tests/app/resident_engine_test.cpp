// The resident solver against the scripted stand-in: reply routing, progress,
// deadlines, the death of the solver, line cutting, starting and stopping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/platform/process_table.h"
#include "app/resident/warmup.h"
#include "app/runtime/pool.h"
#include "engine_fixture.h"

namespace vestrano::testing {
namespace {

using resident::stop_engine;

// The request asked second is answered first, so handing replies out in the order of asking would
// leave "fast" waiting for a gate that opens only after it returns.
TEST_F(EngineTest, RepliesAreMatchedByIdInWhateverOrderTheyCome) {
  // "slow" is answered only once the file `gate` exists, which the test makes
  // after "fast" has been answered: the order holds on any machine.
  const std::filesystem::path gate =
      std::filesystem::temp_directory_path() / ("vestrano-gate-" + std::to_string(::getpid()));
  // A file left under the same name by an earlier run would open the gate at once and let "slow"
  // be answered too soon.
  std::filesystem::remove(gate);
  // A key starting with "id:" picks the actions by request id, while a bare key such as "solve" in
  // a later test picks them by operation. The raw string is closed and reopened around the path so
  // that it lands inside the JSON text.
  script(R"({"id:slow":[{"wait_file":")" + gate.string() + R"("},{"pong":true}],"id:fast":[{"pong":true}]})");
  ASSERT_TRUE(resident::ensure_engine(engine, host));
  std::mutex m;
  std::vector<std::string> finished;
  auto slow = runtime::spawn([&] {
    auto r = ask("slow");
    std::lock_guard<std::mutex> lock(m);
    finished.push_back(r ? std::string(r->find("id")->as_string()) : "error");
  });
  // The slot mutex is taken first because it guards which process is running, then the mutex of
  // that process's pending table. The other tests that look into the table use the same order.
  ASSERT_TRUE(eventually([&] {  // "slow" is asked first
    std::lock_guard<std::mutex> slot_lock(engine.slot->mutex);
    std::lock_guard<std::mutex> lock(engine.slot->running->pending->mutex);
    return engine.slot->running->pending->entries.count("slow") == 1;
  }));
  auto fast = ask("fast");
  {
    // "fast" is recorded before the gate file is made, so "slow" cannot get into the list ahead of
    // it.
    std::lock_guard<std::mutex> lock(m);
    finished.push_back(fast ? std::string(fast->find("id")->as_string()) : "error");
  }
  std::ofstream(gate).put('\n');
  // Joining first means the list can be read below without the lock.
  slow.join();
  std::filesystem::remove(gate);
  EXPECT_EQ(finished, (std::vector<std::string>{"fast", "slow"}));
}

// A scripted answer that waits for a file goes on when a test makes it, and
// other requests are answered meanwhile.
TEST_F(EngineTest, AnAnswerWaitingForAFileGoesOnWhenTheFileExists) {
  const std::filesystem::path gate =
      std::filesystem::temp_directory_path() / ("vestrano-gate-" + std::to_string(::getpid()));
  std::filesystem::remove(gate);
  script(R"({"id:gated":[{"wait_file":")" + gate.string() + R"("},{"pong":true}],"id:open":[{"pong":true}]})");
  ASSERT_TRUE(resident::ensure_engine(engine, host));
  // Written by the spawned thread and read by this one while both run, hence atomic.
  std::atomic<bool> answered{false};
  auto gated = runtime::spawn([&] {
    auto r = ask("gated", 10000);
    answered = true;
    return r;
  });
  auto open = ask("open");
  ASSERT_TRUE(open) << open.error().display();
  // The file does not exist yet, so this holds however the threads are scheduled.
  EXPECT_FALSE(answered.load());
  std::ofstream(gate).put('\n');
  auto reply = gated.join();
  // Joining yields a result around the request's own result: the first test covers the thread, the
  // second the request, and two dereferences reach the JSON reply.
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ(kind_of(**reply), "pong");
  std::filesystem::remove(gate);
}

TEST_F(EngineTest, EveryProgressValueIsHandledBeforeTheFinalReplyReturns) {
  // Six progress values numbered 0 to 5 are followed at once by the result. With a handler that
  // takes 5 ms a value, the result can arrive while values are still queued, and a request that
  // returned on seeing it would leave the list short.
  script(R"({"solve":[{"progress":6},{"result":{"schema":1,"status":"FEASIBLE"}}]})");
  std::vector<int64_t> seen;
  auto reply = resident::engine_request(
      engine, host, request("gen-1", "solve"), in_ms(5000), [&](const json::Value& solution) -> Result<void> {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a slow store
        seen.push_back(solution.find("index")->as_int());
        return {};
      });
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ(kind_of(*reply), "result");
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(EngineTest, AFailingProgressHandlerDropsLaterValuesAndWinsAfterTheReply) {
  // The pause puts the good result well after the first handler call has failed, so the error has
  // to be kept until the reply arrives and then returned in its place.
  script(R"({"solve":[{"progress":3},{"sleep_ms":50},{"result":{"schema":1,"status":"FEASIBLE"}}]})");
  int calls = 0;
  auto reply = resident::engine_request(engine, host, request("gen-2", "solve"), in_ms(5000),
                                        [&](const json::Value&) -> Result<void> {
                                          ++calls;
                                          return unexpected(CoreError::invalid_input("store failed"));
                                        });
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "entrada inválida: store failed");
  // Three values were sent, but the handler is not called again after its first failure.
  EXPECT_EQ(calls, 1);
}

TEST_F(EngineTest, APassedDeadlineStopsTheSolverAndKillsEveryOtherWaiter) {
  // An empty action list means the request is taken and never answered.
  script(R"({"id:quiet":[],"id:other":[]})");
  ASSERT_TRUE(resident::ensure_engine(engine, host));
  // The long deadline rules out a timeout of its own, so this request can end early only because
  // the solver was stopped.
  auto other = runtime::spawn([&] { return ask("other", 60000); });
  // Without this wait "quiet" could time out before "other" is registered, and "other" would miss
  // the kill it is meant to see.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> slot_lock(engine.slot->mutex);
    std::lock_guard<std::mutex> lock(engine.slot->running->pending->mutex);
    return engine.slot->running->pending->entries.count("other") == 1;
  }));
  // The caller whose deadline passes gets an EngineTimeout error. The other waiter gets a made-up
  // reply instead, carrying its own id and the code ENGINE_KILLED, which becomes an error only
  // when decoded.
  auto timed_out = ask("quiet", 200);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().is(CoreError::Kind::EngineTimeout));
  auto other_reply = other.join();
  ASSERT_TRUE(other_reply && *other_reply);
  EXPECT_EQ(code_of(**other_reply), "ENGINE_KILLED");
  EXPECT_EQ((**other_reply).find("id")->as_string(), "other");
  EXPECT_EQ(resident::decode_engine_reply(**other_reply).error().display(),
            "el motor devolvió el código de salida -1: el motor se detuvo");
  EXPECT_FALSE(engine.running_pid());
}

TEST_F(EngineTest, TheSolverExitingAnswersItsWaitersWithEngineDied) {
  // The solver leaves with code 3 and answers neither request. The decoded error still shows -1,
  // the code used when the failure is not a solver's own answer.
  script(R"({"id:bye":[{"sleep_ms":100},{"exit":3}],"id:wait":[]})");
  ASSERT_TRUE(resident::ensure_engine(engine, host));
  // Set by hand so that the later check proves the death cleared the mark, not that it was never
  // set.
  engine.ready->store(true);
  auto waiting = runtime::spawn([&] { return ask("wait", 60000); });
  ASSERT_TRUE(eventually([&] {  // "wait" is registered before the solver goes
    std::lock_guard<std::mutex> slot_lock(engine.slot->mutex);
    std::lock_guard<std::mutex> lock(engine.slot->running->pending->mutex);
    return engine.slot->running->pending->entries.count("wait") == 1;
  }));
  auto reply = ask("bye");
  ASSERT_TRUE(reply);
  EXPECT_EQ(code_of(*reply), "ENGINE_DIED");
  EXPECT_EQ(resident::decode_engine_reply(*reply).error().display(),
            "el motor devolvió el código de salida -1: el motor terminó inesperadamente");
  auto other = waiting.join();
  ASSERT_TRUE(other && *other);
  EXPECT_EQ(code_of(**other), "ENGINE_DIED");
  EXPECT_FALSE(engine.ready->load());
  EXPECT_FALSE(engine.running_pid());
  // No restart of its own: the next request starts a new solver.
  script("{}");
  auto again = ask("ping-again", 60000, "ping");
  ASSERT_TRUE(again);
  EXPECT_EQ(kind_of(*again), "pong");
}

// One row of the table below. A wanted text starting with "ENGINE_" is compared with the reply's
// code instead of its kind.
struct LineCase {
  const char* name;
  const char* actions;  // what the stand-in writes for the request "x"
  const char* want;     // the kind of the reply, or "timeout"
};

class EngineLines : public EngineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(EngineLines, OutputIsCutIntoLinesAndOnlyWellFormedRepliesCount) {
  // The actions are wrapped into a whole script for the id "x", so a row holds only the JSON list.
  script(std::string(R"({"id:x":)") + GetParam().actions + "}");
  const std::string want = GetParam().want;
  // A reply that must come gets all the time it needs; one that must not
  // come is waited for a while, and is no more likely to come on a slow machine.
  auto reply = ask("x", want == "timeout" ? 700 : 60000);
  if (want == "timeout") {
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().is(CoreError::Kind::EngineTimeout));
  } else if (want.rfind("ENGINE_", 0) == 0) {  // a synthetic reply: its code
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(code_of(*reply), want);
  } else {
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(kind_of(*reply), GetParam().want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLines,
    ::testing::Values(
        LineCase{"split_inside_a_line",
                 R"([{"raw":"{\"id\":\"{id}\",\"ki"},{"sleep_ms":80},{"raw":"nd\":\"pong\"}\n"}])", "pong"},
        LineCase{"crlf", R"([{"raw":"{\"id\":\"{id}\",\"kind\":\"pong\"}\r\n"}])", "pong"},
        LineCase{"blank_and_garbage_first",
                 R"([{"raw":"\n \t\r\n\f\nnot json\n[1,2]\n"},{"pong":true}])", "pong"},
        LineCase{"several_lines_in_one_piece",
                 R"([{"raw":"{\"id\":\"{id}\",\"kind\":\"progress\"}\n{\"id\":\"{id}\",\"kind\":\"error\",\"code\":\"X\",\"message\":\"m\"}\n"}])",
                 "error"},
        LineCase{"text_after_the_object_is_ignored",
                 R"([{"raw":"{\"id\":\"{id}\",\"kind\":\"pong\"} x\n"}])", "timeout"},
        LineCase{"numeric_id_is_ignored", R"([{"raw":"{\"id\":7,\"kind\":\"pong\"}\n"}])", "timeout"},
        LineCase{"missing_kind_is_not_routed", R"([{"raw":"{\"id\":\"{id}\"}\n"}])", "timeout"},
        LineCase{"unterminated_last_line_is_never_routed", R"([{"raw":"{\"id\":\"{id}\",\"kind\":\"pong\"}"}])",
                 "timeout"},
        LineCase{"death_mid_line_drops_the_unfinished_bytes",
                 R"([{"raw":"{\"id\":\"{id}\",\"kind\":\"pong\"}"},{"sleep_ms":50},{"exit":0}])", "ENGINE_DIED"},
        LineCase{"a_flood_on_standard_error_does_not_block",
                 R"([{"stderr_flood":1048576},{"pong":true}])", "pong"},
        LineCase{"exact_reply_of_another_kind", R"([{"reply":{"kind":"result","schema":1}}])", "result"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ALineOfExactly64MiBIsAcceptedAndOneByteMoreIsDeath) {
  // 64 × 1024 × 1024 is 67108864, the longest line accepted. At 67108865 the waiter is answered as
  // if the solver had died.
  script(R"({"id:fits":[{"padded":{"bytes":67108864,"reply":{"kind":"pong"}}}],)"
         R"("id:over":[{"padded":{"bytes":67108865,"reply":{"kind":"pong"}}}]})");
  auto fits = ask("fits", 60000);
  ASSERT_TRUE(fits) << fits.error().display();
  EXPECT_EQ(kind_of(*fits), "pong");
  auto over = ask("over", 60000);
  ASSERT_TRUE(over) << over.error().display();
  EXPECT_EQ(code_of(*over), "ENGINE_DIED");
}

TEST_F(EngineTest, ConcurrentEnsuresStartOneProcess) {
  script("{}");
  // Counts live direct children of this process only; one that has ended but is still listed is
  // left out.
  auto our_children = [] {
    std::set<uint32_t> pids;
    for (const auto& p : platform::process_snapshot()) {
      if (p.parent == static_cast<uint32_t>(::getpid()) && !process_dead(p.pid)) pids.insert(p.pid);
    }
    return pids;
  };
  // Taken before the calls so that children which were already there are not counted as solvers.
  const auto before = our_children();
  std::vector<runtime::JoinHandle<Result<void>>> calls;
  for (int i = 0; i < 8; ++i) calls.push_back(runtime::spawn([&] { return resident::ensure_engine(engine, host); }));
  for (auto& c : calls) {
    auto r = c.join();
    ASSERT_TRUE(r && *r);
  }
  auto pid = engine.running_pid();
  ASSERT_TRUE(pid);
  std::set<uint32_t> started;
  // The inner pid hides the optional of the same name declared above; the comparison after the
  // loop uses the outer one again.
  for (uint32_t pid : our_children()) {
    if (!before.count(pid)) started.insert(pid);
  }
  // Comparing whole sets also catches a second solver that was started and left running beside the
  // registered one.
  EXPECT_EQ(started, std::set<uint32_t>{*pid});
}

TEST_F(EngineTest, StoppingTheSolverKillsTheProcessesItStarted) {
  script(R"({"id:g":[{"grandchild":true},{"raw":"{\"id\":\"{id}\",\"kind\":\"pong\",\"pid\":{grandchild}}\n"}]})");
  auto reply = ask("g");
  ASSERT_TRUE(reply) << reply.error().display();
  const auto grandchild = static_cast<uint32_t>(reply->find("pid")->as_int());
  // Read before the stop, after which the slot no longer gives a number.
  const auto solver = *engine.running_pid();
  ASSERT_GT(grandchild, 0u);
  // Without proof that it was alive, finding it dead later would show nothing.
  EXPECT_FALSE(process_dead(grandchild));
  stop_engine(engine);
  EXPECT_TRUE(eventually([&] { return process_dead(grandchild); }));
  EXPECT_TRUE(eventually([&] { return process_dead(solver); }));
}

// A solver that never reads its input: a long request line fills the pipe
// and its write blocks. Stopping the solver then must end both the process
// (through the tree, as the writer still holds the handle) and the write.
TEST_F(EngineTest, StoppingWhileALineIsBeingWrittenEndsTheSolverAndTheWrite) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("vestrano-deaf-" + std::to_string(::getpid()));
  fs::create_directories(folder / "vestrano-engine-runtime");
  fs::path exe = folder / "vestrano-engine-runtime" / "vestrano-engine";
  std::ofstream(exe) << "#!/bin/sh\nsleep 30\n";
  fs::permissions(exe, fs::perms::owner_all);
  TestHost deaf(folder);

  // This succeeds although the script never answers, because ensure_engine only starts the process
  // and does not wait for a pong.
  ASSERT_TRUE(resident::ensure_engine(engine, deaf));
  const auto solver = *engine.running_pid();
  // Copies the shared child cell under the slot mutex. The slot and this copy make two holders, so
  // a count above two shows that the writer has joined them.
  auto cell = [&] {
    std::lock_guard<std::mutex> lock(engine.slot->mutex);
    return engine.slot->running->child;
  }();
  json::Value big = request("big");
  // 4 << 20 is 4194304 characters, far more than a pipe holds by default, so the write cannot
  // finish with nobody reading.
  big["problem"] = json::Value(std::string(4 << 20, 'x'));
  auto sending = runtime::spawn([&, big]() mutable {
    return resident::send_engine_request(engine, std::move(big), in_ms(60000), resident::ignore_progress());
  });
  // The writer holds its share of the child cell while it is blocked.
  ASSERT_TRUE(eventually([&] { return cell.use_count() > 2; }));
  // The writer takes its share before the pipe is full; the pause gives the write time to block.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Drops the test's own share, so that it is not what keeps the cell alive during the stop.
  cell.reset();
  stop_engine(engine);

  auto sent = sending.join();
  ASSERT_TRUE(sent);
  ASSERT_FALSE(*sent);
  // Error 32 is EPIPE: the blocked write woke because the reading end was gone, long before the
  // 60-second deadline.
  EXPECT_EQ(sent->error().display(),
            "el motor devolvió el código de salida -1: write stdin: Broken pipe (os error 32)");
  EXPECT_TRUE(eventually([&] { return process_dead(solver); }));
  EXPECT_FALSE(engine.running_pid());
  fs::remove_all(folder);
}

TEST_F(EngineTest, StopOnAnEmptySlotOnlyClearsTheReadyMark) {
  engine.ready->store(true);
  stop_engine(engine);
  EXPECT_FALSE(engine.ready->load());
  EXPECT_FALSE(engine.running_pid());
}

TEST_F(EngineTest, AnOldMonitorEndingLaterLeavesTheNewProcessAlone) {
  script("{}");
  ASSERT_TRUE(resident::spawn_engine(engine, host));
  // Keeps the first process object after the slot has moved on, so its end can still be observed.
  auto first = engine.running_process();
  ASSERT_TRUE(resident::spawn_engine(engine, host));  // stops the first
  auto second = engine.running_pid();
  EXPECT_TRUE(eventually([&] { return first->reaped(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its monitor has ended by now
  // A monitor that cleared the slot without checking whose process it held would leave it empty
  // here.
  EXPECT_EQ(engine.running_pid(), second);
  auto reply = ask("still-there", 60000, "ping");
  ASSERT_TRUE(reply);
  EXPECT_EQ(kind_of(*reply), "pong");
}

TEST_F(EngineTest, AMissingExecutableIsReportedWithThePathTried) {
  TestHost nowhere("/nonexistent-vestrano");
  auto r = resident::ensure_engine(engine, nowhere);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "el motor devolvió el código de salida -1: no se encontró el motor (probó "
            "/nonexistent-vestrano/vestrano-engine-runtime/vestrano-engine).");
  EXPECT_FALSE(engine.running_pid());
}

TEST_F(EngineTest, RequestsWithoutAnIdGetOneAndNonObjectsAreRefused) {
  script("{}");
  ASSERT_TRUE(resident::ensure_engine(engine, host));
  // Here an object lacks the id and gets one starting with "r-"; a bare JSON string has no place
  // for an id and is refused as invalid input.
  auto no_id = resident::send_engine_request(engine, json::Value::object({{"op", json::Value("ping")}}),
                                             in_ms(5000), resident::ignore_progress());
  ASSERT_TRUE(no_id);
  EXPECT_EQ(no_id->find("id")->as_string().rfind("r-", 0), 0u);
  auto not_object = resident::send_engine_request(engine, json::Value("ping"), in_ms(5000),
                                                  resident::ignore_progress());
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().display(), "entrada inválida: request no es objeto");
}

TEST_F(EngineTest, SendingWithNoProcessFailsWithoutStartingOne) {
  // Unlike ask, which starts a solver when none runs, send_engine_request works only with the
  // process already in the slot.
  auto r = resident::send_engine_request(engine, request("x"), in_ms(1000), resident::ignore_progress());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "el motor devolvió el código de salida -1: motor residente no disponible");
}

// ------------------------------------------------------------------ warm-up

TEST_F(EngineTest, WarmupStartsPingsAndMarksReady) {
  script("{}");
  resident::warmup_engine(engine, host);
  EXPECT_TRUE(engine.ready->load());
  EXPECT_EQ(host.lines(), (std::vector<std::string>{"[warmup_engine] motor listo"}));
  // Ready and running: the fast path takes no start lock and sends nothing.
  auto lock = engine.start_lock->lock();
  // The test holds the start lock here, so a call that tried to take it would hang instead of
  // returning.
  EXPECT_TRUE(resident::ensure_engine_ready(engine, host));
}

TEST_F(EngineTest, AWrongKindAnswerToThePingStopsTheSolver) {
  // The solver is alive and answers, but with kind "error". Only a pong counts as ready, so the
  // process is stopped and the mark stays clear.
  script(R"({"ping":[{"error":{"code":"X","message":"no"}}]})");
  auto r = resident::ensure_engine_ready(engine, host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "el motor devolvió el código de salida -1: warmup: se esperaba pong, got kind=error");
  EXPECT_FALSE(engine.running_pid());
  EXPECT_FALSE(engine.ready->load());
}

TEST_F(EngineTest, AFailedBackgroundWarmupWritesTheErrorInItsDiagnosticForm) {
  TestHost nowhere("/nonexistent-vestrano");
  resident::warmup_engine(engine, nowhere);
  // warmup_engine returns no error to its caller, so the host's log line is where the failure
  // shows. It spells out the error's fields, unlike the sentence that display() gives for the same
  // missing path.
  EXPECT_EQ(nowhere.lines(),
            (std::vector<std::string>{
                "[warmup_engine] cold start en background falló (se reintentará al generar): EngineFailed { code: -1, "
                "stderr: \"no se encontró el motor (probó /nonexistent-vestrano/vestrano-engine-runtime/"
                "vestrano-engine).\" }"}));
}

}  // namespace
}  // namespace vestrano::testing
