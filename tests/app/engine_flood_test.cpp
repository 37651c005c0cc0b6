// A solver that floods its output with lines, garbage or valid progress, is
// stopped as misbehaving: the waiting request gets the died reply and the
// program's memory does not follow the flood.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/platform/process_table.h"
#include "engine_fixture.h"

namespace vestrano::testing {
namespace {

using namespace std::chrono_literals;

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib() {
  std::string status;
  if (!platform::read_proc_file("/proc/self/status", status)) return -1;
  const auto at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

struct FloodCase {
  const char* name;
  const char* line;       // what the solver writes without end
  bool slow_progress;     // the request's progress handler takes its time
};

class EngineFlood : public EngineTest, public ::testing::WithParamInterface<FloodCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("vestrano-flood-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::create_directories(folder_ / "vestrano-engine-runtime");
    const auto solver = folder_ / "vestrano-engine-runtime" / "vestrano-engine";
    std::ofstream(solver) << "#!/bin/sh\nexec yes '" << GetParam().line << "'\n";
    ::chmod(solver.c_str(), 0755);
  }
  void TearDown() override {
    EngineTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_P(EngineFlood, TheSolverIsStoppedAndTheRequestGetsTheDiedReply) {
  TestHost flood_host(folder_);
  const long before = peak_rss_kib();
  resident::ProgressHandler on_progress = resident::ignore_progress();
  if (GetParam().slow_progress) {
    on_progress = [](const json::Value&) -> Result<void> {
      std::this_thread::sleep_for(5ms);
      return {};
    };
  }
  auto reply = resident::engine_request(engine, flood_host, request("q"), in_ms(60000), on_progress);
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ(code_of(*reply), "ENGINE_DIED");
  EXPECT_FALSE(engine.running_pid().has_value());
  // The unread output and a request's queue are bounded at 128 MiB each.
  EXPECT_LT(peak_rss_kib() - before, 1024L * 1024L) << "KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Floods, EngineFlood,
    ::testing::Values(FloodCase{"garbage", "garbage", false},
                      FloodCase{"progress_faster_than_it_is_stored",
                                R"({"id":"q","kind":"progress","solution":{"index":0,"sessions":[]}})", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::testing
