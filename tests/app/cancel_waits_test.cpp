// A cancelled job stops waiting on the solver at once, whatever it waits for:
// the start lock that a warm-up holds, the start-up ping, or the reply.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "app/resident/warmup.h"
#include "app/runtime/pool.h"
#include "engine_fixture.h"

namespace vestrano::testing {
namespace {

using namespace std::chrono_literals;

// A solver that never answers a ping or a probe.
constexpr const char* kDeafSolver = R"({"ping":[],"probe":[]})";

enum class Scene {
  Nothing,         // no solver yet
  TwoWarmups,      // a background warm-up pings under the start lock, another queues
  StartLockHeld,   // someone else holds the start lock, no solver
  SolverRunning,   // a solver runs and nobody holds the start lock
};

struct WaitCase {
  const char* name;
  Scene scene;
  bool request;         // a request (start if needed, then the reply), else the start-up with its ping
  bool solver_stopped;  // the solver the job itself waited on is stopped by the cancel
};

class CancelledWaits : public EngineTest, public ::testing::WithParamInterface<WaitCase> {
 protected:
  void TearDown() override {
    held_start.reset();
    // The queued warm-up would start another solver once this one goes.
    resident::close_engine(engine);
    EngineTest::TearDown();
  }
  std::optional<runtime::AsyncMutex::Guard> held_start;
  // Warm-ups outlive the test; their host must too.
  std::shared_ptr<TestHost> shared_host = std::make_shared<TestHost>();
};

TEST_P(CancelledWaits, EndAsCancelledWithinASecond) {
  const WaitCase& c = GetParam();
  script(kDeafSolver);
  switch (c.scene) {
    case Scene::Nothing: break;
    case Scene::TwoWarmups:
      for (int i = 0; i < 2; ++i) resident::spawn_engine_warmup(engine, shared_host);
      ASSERT_TRUE(eventually([&] { return engine.start_lock->is_locked() && engine.running_pid(); }));
      break;
    case Scene::StartLockHeld: held_start = engine.start_lock->lock(); break;
    case Scene::SolverRunning: ASSERT_TRUE(resident::ensure_engine(engine, host)); break;
  }

  std::atomic<bool> cancel{false};
  const resident::CancelCheck cancelled = [&cancel] { return cancel.load(); };
  auto pending = std::async(std::launch::async, [&]() -> Result<void> {
    if (!c.request) return resident::ensure_engine_ready(engine, host, cancelled);
    VESTRANO_TRY(resident::engine_request(engine, host, request("q"), in_ms(60000), resident::ignore_progress(),
                                          cancelled));
    return {};
  });
  ASSERT_EQ(pending.wait_for(200ms), std::future_status::timeout) << "the wait did not wait";

  cancel = true;
  ASSERT_EQ(pending.wait_for(1s), std::future_status::ready) << "the cancel was not seen";
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(CoreError::Kind::EngineCancelled)) << result.error().display();
  if (c.solver_stopped) {
    EXPECT_FALSE(engine.running_pid().has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CancelledWaits,
    ::testing::Values(WaitCase{"TheStartUpPing", Scene::Nothing, false, true},
                      WaitCase{"TheStartLockOfTwoWarmups", Scene::TwoWarmups, false, false},
                      WaitCase{"TheStartLockBeforeARequest", Scene::StartLockHeld, true, false},
                      WaitCase{"TheReply", Scene::SolverRunning, true, true}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::testing
