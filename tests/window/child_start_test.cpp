// The window tests start their children while threads of their own run (the
// HTTPS test server of the update checks): a child must reach its program
// whatever those threads hold at that moment, and see the environment it
// was given.
#include <atomic>
#include <memory>
#include <thread>

#include "tests/window/window_fixture.h"

namespace vestrano::window_test {
namespace {

using namespace std::chrono_literals;

TEST(ChildStart, ChildrenReachTheirProgramWhileAnotherThreadAllocates) {
  std::atomic<bool> stop{false};
  std::thread allocating([&] {
    while (!stop) {
      std::vector<std::unique_ptr<std::string>> many;
      for (int i = 0; i < 64; ++i) many.push_back(std::make_unique<std::string>(40, 'x'));
    }
  });
  struct Joined {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined() {
      stop = true;
      thread.join();
    }
  } joined{stop, allocating};
  for (int i = 0; i < 300; ++i) {
    Child child;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "echo \"VALUE $VESTRANO_CHILD_TEST\""},
                            {{"VESTRANO_CHILD_TEST", std::to_string(i)}}));
    const auto line = child.line_starting("VALUE ", 20s);
    ASSERT_TRUE(line.has_value()) << "child " << i << " never reached its program";
    EXPECT_EQ(*line, std::to_string(i));
    EXPECT_EQ(child.wait_exit(20s), 0);
  }
}

TEST(ChildStart, TheGivenEnvironmentReplacesTheInheritedValueAndKeepsTheRest) {
  setenv("VESTRANO_CHILD_KEPT", "kept", 1);
  setenv("VESTRANO_CHILD_REPLACED", "old", 1);
  Child child;
  ASSERT_TRUE(child.start({"/bin/sh", "-c", "echo \"ENV $VESTRANO_CHILD_KEPT $VESTRANO_CHILD_REPLACED\""},
                          {{"VESTRANO_CHILD_REPLACED", "new"}}));
  EXPECT_EQ(child.line_starting("ENV ", 20s), std::optional<std::string>("kept new"));
  EXPECT_EQ(child.wait_exit(20s), 0);
  unsetenv("VESTRANO_CHILD_KEPT");
  unsetenv("VESTRANO_CHILD_REPLACED");
}

}  // namespace
}  // namespace vestrano::window_test
