// The thread runtime: a one-shot value beats its deadline, channels end when
// their senders go, and a blocked task does not starve the next one.
#include <gtest/gtest.h>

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
