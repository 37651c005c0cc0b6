// The thread runtime: a one-shot value beats its deadline, channels end when
// their senders go, an end that lets go last leaves the shared state alone
// once it is freed, and a blocked task does not starve the next one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/runtime/async_mutex.h"
#include "app/runtime/channel.h"
#include "app/runtime/pool.h"

namespace vestrano::runtime {
namespace {

TEST(Oneshot, AValueAlreadyThereWinsOverAPassedDeadline) {
  auto [tx, rx] = oneshot<int>();
  tx.send(5);
  int out = 0;
  EXPECT_EQ(rx.recv_until(Clock::now() - std::chrono::seconds(1), out), RecvStatus::Value);
  EXPECT_EQ(out, 5);
}

TEST(Oneshot, ADroppedSenderClosesAndNobodyListeningDropsTheValue) {
  auto [tx, rx] = oneshot<int>();
  { auto gone = std::move(tx); }
  int out = 0;
  EXPECT_EQ(rx.recv_until(Clock::now() + std::chrono::seconds(5), out), RecvStatus::Closed);

  auto [tx2, rx2] = oneshot<int>();
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, DeliversInOrderThenEndsWhenTheLastSenderGoes) {
  auto [tx, rx] = channel<int>();
  auto copy = tx;
  tx.send(1);
  copy.send(2);
  tx.reset();
  copy.reset();
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, ClosingTheReceiverWakesItAndRefusesSends) {
  auto [tx, rx] = channel<int>();
  auto waiter = spawn([rx = rx] { return rx.recv(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  rx.close();
  auto got = waiter.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::nullopt);
  EXPECT_FALSE(tx.send(3));
}

// Every way an end of a channel can be the last to let go, the other end
// having gone first on another thread (a job's sender on a pool thread, its
// handle dropped afterwards). The state is freed by the last share, so an
// end that still unlocked the state's mutex after giving up its share would
// write into freed memory: ThreadSanitizer reports that as a use after free.
struct LastToGo {
  const char* name;
  std::function<void()> run;
};

// Runs `first` to its end on a thread of its own, then returns.
template <class F>
void on_another_thread(F first) {
  std::thread(std::move(first)).join();
}

const LastToGo kLastToGo[] = {
    {"OneshotReceiverAfterTheValueWasSent",
     [] {
       auto [tx, rx] = oneshot<std::string>();
       on_another_thread([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("hecho")); });
       // The value is never taken: it goes with the receiver.
     }},
    {"OneshotReceiverAfterTheSenderWentEmptyHanded",
     [] {
       auto [tx, rx] = oneshot<int>();
       on_another_thread([tx = std::move(tx)] {});
       EXPECT_EQ(rx.try_recv(), std::nullopt);
     }},
    {"OneshotReceiverReplacedByAssignment",
     [] {
       auto [tx, rx] = oneshot<int>();
       on_another_thread([tx = std::move(tx)]() mutable { tx.send(1); });
       rx = OneshotReceiver<int>();
     }},
    {"OneshotSenderThatNeverSent",
     [] {
       auto [tx, rx] = oneshot<int>();
       on_another_thread([rx = std::move(rx)] {});
     }},
    {"OneshotSenderReplacedByAssignment",
     [] {
       auto [tx, rx] = oneshot<int>();
       on_another_thread([rx = std::move(rx)] {});
       tx = OneshotSender<int>();
     }},
    {"JobHandleDroppedAfterItsJobFinished",
     [] {
       auto job = std::make_unique<JoinHandle<int>>(spawn_blocking([] { return 7; }));
       int out = 0;
       ASSERT_EQ(job->join_until(Clock::now() + std::chrono::minutes(5), out), RecvStatus::Value);
       // The worker's sender went with the job; the handle holds the last share.
       job.reset();
     }},
    {"SenderDestroyedAfterTheReceiverWent",
     [] {
       auto [tx, rx] = channel<int>();
       tx.send(1);
       on_another_thread([rx = std::move(rx)] {});
     }},
    {"SenderResetAfterTheReceiverWent",
     [] {
       auto [tx, rx] = channel<int>();
       auto copy = tx;
       on_another_thread([rx = std::move(rx)] {});
       copy.reset();
       tx.reset();
     }},
    {"SenderReplacedByAssignmentAfterTheReceiverWent",
     [] {
       auto [tx, rx] = channel<int>();
       on_another_thread([rx = std::move(rx)] {});
       tx = Sender<int>();
     }},
};

class ChannelEnds : public ::testing::TestWithParam<LastToGo> {};

TEST_P(ChannelEnds, TheLastToLetGoLeavesTheFreedStateAlone) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(LastToGo, ChannelEnds, ::testing::ValuesIn(kLastToGo),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pool, ABlockedTaskDoesNotStarveTheNext) {
  auto [tx, rx] = oneshot<int>();
  auto blocked = spawn([rx = std::make_shared<OneshotReceiver<int>>(std::move(rx))] { return rx->recv().value_or(-1); });
  auto second = spawn([] { return 2; });
  EXPECT_EQ(second.join(), 2);
  tx.send(1);
  EXPECT_EQ(blocked.join(), 1);
}

TEST(AsyncMutex, OnePermitHeldAcrossThreads) {
  AsyncMutex m;
  auto guard = m.lock();
  EXPECT_FALSE(m.try_lock());
  auto other = spawn([&] { auto g = m.lock(); return 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  guard.release();
  EXPECT_EQ(other.join(), 1);
  EXPECT_FALSE(m.is_locked());
}

}  // namespace
}  // namespace vestrano::runtime
