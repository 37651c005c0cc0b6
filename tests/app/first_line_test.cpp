// The very first line the program writes to a fresh solver is the warm-up
// ping, byte for byte. A stand-in shell script records its input; the check
// runs in a fresh process so that the request counter starts there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/platform/child_process.h"
#include "app/platform/process_table.h"
#include "app/resident/warmup.h"
#include "engine_fixture.h"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;

// Makes <folder>/vestrano-engine-runtime/vestrano-engine: a script that
// copies its first input line to input.txt and answers it with a pong.
fs::path recording_engine() {
  fs::path folder = fs::temp_directory_path() / ("vestrano-first-line-" + std::to_string(::getpid()));
  fs::create_directories(folder / "vestrano-engine-runtime");
  fs::path exe = folder / "vestrano-engine-runtime" / "vestrano-engine";
  std::ofstream(exe) << "#!/bin/sh\n"
                        "IFS= read -r line\n"
                        "printf '%s\\n' \"$line\" > input.txt\n"
                        "printf '{\"id\":\"ping-1\",\"kind\":\"pong\"}\\n'\n"
                        "cat > /dev/null\n";
  fs::permissions(exe, fs::perms::owner_all);
  return folder;
}

void warm_up_and_check(const fs::path& folder) {
  TestHost host(folder);
  resident::ResidentEngine engine;
  auto ready = resident::ensure_engine_ready(engine, host);
  std::ifstream in(folder / "vestrano-engine-runtime" / "input.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  resident::stop_engine(engine);
  std::exit(ready && text == "{\"id\":\"ping-1\",\"op\":\"ping\"}\n" ? 0 : 1);
}

TEST(FirstLine, IsThePingWithTheFirstRequestNumber) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-executes: a fresh counter
  fs::path folder = recording_engine();
  EXPECT_EXIT(warm_up_and_check(folder), ::testing::ExitedWithCode(0), "");
  fs::remove_all(folder);
}

// Writing to a solver that has gone is an error value, never a SIGPIPE death.
TEST(ChildProcess, WritingToAnEndedChildFailsCleanly) {
  auto spawned = platform::spawn_child("/bin/true", {}, "/");
  ASSERT_TRUE(spawned) << spawned.error();
  while (auto ev = spawned->events.recv()) {
  }
  auto written = spawned->process->write_stdin(std::string(1 << 16, 'x'));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("os error 32"), std::string::npos) << written.error();
  EXPECT_TRUE(spawned->process->reaped());
  EXPECT_FALSE(spawned->process->kill());  // a reaped child is never signalled
  EXPECT_TRUE(spawned->process->kill_tree().empty());
}

TEST(ChildProcess, OutputArrivesInOrderThenTermination) {
  auto spawned = platform::spawn_child("/bin/sh", {"-c", "printf abc; printf err >&2; printf def; exit 7"}, "/tmp");
  ASSERT_TRUE(spawned) << spawned.error();
  std::string out, err;
  int code = -2;
  while (auto ev = spawned->events.recv()) {
    if (ev->kind == platform::ChildEvent::Kind::Stdout) out += ev->bytes;
    if (ev->kind == platform::ChildEvent::Kind::Stderr) err += ev->bytes;
    if (ev->kind == platform::ChildEvent::Kind::Terminated) code = ev->exit_code;
  }
  EXPECT_EQ(out, "abcdef");
  EXPECT_EQ(err, "err");
  EXPECT_EQ(code, 7);
}

TEST(ChildProcess, StartsInTheGivenFolderInItsOwnProcessGroup) {
  auto spawned = platform::spawn_child("/bin/sh", {"-c", "pwd; ps -o pgid= -p $$ 2>/dev/null || cut -d' ' -f5 /proc/$$/stat"}, "/tmp");
  ASSERT_TRUE(spawned);
  std::string out;
  while (auto ev = spawned->events.recv()) {
    if (ev->kind == platform::ChildEvent::Kind::Stdout) out += ev->bytes;
  }
  EXPECT_EQ(out.substr(0, 5), "/tmp\n");
  EXPECT_EQ(std::stoul(out.substr(5)), spawned->process->pid());
}

TEST(ProcessTree, AnUnknownRootIsLeftWithoutSignallingAnything) {
  int signals = 0;
  auto killed = platform::kill_tree_with(0x7ffffff0u, [&](uint32_t) { return ++signals, true; });
  EXPECT_TRUE(killed.empty());
  EXPECT_EQ(signals, 0);
}

}  // namespace
}  // namespace vestrano::testing
