// Stopping the test host while a generation waits on a solver that never
// answers: the host cancels the run and stops the solver first, so it ends
// within seconds, answers the generation as cancelled and leaves no solver.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "app/platform/process_table.h"
#include "core/json/text.h"
#include "testhost/testhost_client.h"

namespace vestrano::testhost {
namespace {

// A solver that answers its ping and then sleeps on the solve for a minute.
constexpr const char* kHangingSolve =
    R"(VESTRANO_ENGINE_SCRIPT={"ping":[{"pong":true}],"solve":[{"sleep_ms":60000}]})";

std::set<uint32_t> descendants_of(uint32_t root) {
  std::set<uint32_t> found{root};
  auto table = platform::process_snapshot();
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : table) {
      if (found.count(p.parent) && found.insert(p.pid).second) grew = true;
    }
  }
  found.erase(root);
  return found;
}

// Gone, or a zombie waiting for whoever adopted it.
bool process_gone(uint32_t pid) {
  std::string stat;
  if (!platform::read_proc_file("/proc/" + std::to_string(pid) + "/stat", stat)) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::string read_all(int fd, std::chrono::milliseconds limit) {
  std::string text;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return text;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

TEST(TesthostShutdown, StopsWithinSecondsDuringAGenerationAndLeavesNoSolver) {
  auto started = TesthostProcess::start(VESTRANO_TESTHOST_EXE, {kHangingSolve});
  ASSERT_TRUE(started.has_value()) << started.error();
  TesthostProcess host = std::move(started).value();
  LoopbackClient client(host.port(), host.token());

  const auto dir = std::filesystem::temp_directory_path() / ("vestrano-shutdown-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path;
  json::write_string(path, (dir / "p.vestrano").string());
  const std::pair<const char*, std::string> setup[] = {
      {"create_project", R"({"path":)" + path + "}"},
      {"set_grid_mode", R"({"mode":"uniform"})"},
      {"upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":0}})"},
      {"upsert_template_slot", R"({"t":{"id":"s1","label":"1ª","position":0,"start_min":480,"end_min":535}})"},
      {"upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})"},
      {"upsert_group", R"({"g":{"id":"g1","name":"1A"}})"},
      {"upsert_subject", R"({"s":{"id":"m1","name":"Mates","features":[]}})"},
      {"upsert_activity", R"({"a":{"id":"a1","group_id":"g1","subject_id":"m1","teacher_id":"t1",)"
                          R"("hours_per_week":1,"block_size":1,"room_required":[]}})"},
  };
  for (const auto& [command, args] : setup) {
    auto r = client.invoke(command, args);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->status, 200) << command << " " << r->body;
  }

  // The generation, on a connection of its own: its deadline is 105 s away.
  const std::string body = R"({"opts":{"time_limit_seconds":30,"seed":1,"workers":1}})";
  const int generate = open_raw_connection(
      host.port(), "POST /invoke/generate HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port()) +
                       "\r\nX-Vestrano-Token: " + host.token() + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_GE(generate, 0);
  // It runs once edits are refused.
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), given_up) << "the generation never started";
    auto edit = client.invoke("upsert_teacher", R"({"t":{"id":"t2","name":"Bea"}})");
    ASSERT_TRUE(edit.has_value()) << edit.error();
    if (edit->status == 400 && edit->body.find("generation_active") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // And its solve has reached the solver once the solver has children or
  // not: either way the run waits on the solver from here on.
  const std::set<uint32_t> solvers = descendants_of(static_cast<uint32_t>(host.pid()));

  // The solver would take a minute and the run's deadline is further away:
  // ending well before that is ending without waiting for either, on any machine.
  ASSERT_TRUE(host.signal_and_wait(SIGTERM, std::chrono::seconds(40)));

  // The call in flight was answered before the host ended: cancelled.
  const std::string answer = read_all(generate, std::chrono::seconds(2));
  ::close(generate);
  EXPECT_NE(answer.find("HTTP/1.1 400"), std::string::npos) << answer;
  EXPECT_NE(answer.find("engine_cancelled"), std::string::npos) << answer;

  for (uint32_t pid : solvers) {
    bool gone = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(gone = process_gone(pid)) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "process " << pid << " outlived the host";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::testhost
