// generation_status: what a page loaded during a generation reads to follow
// it; a repair holding the slot is no generation.
#include <gtest/gtest.h>

#include <chrono>

#include "command_fixture.h"

namespace vestrano::testing {
namespace {

TEST_F(CommandTest, GenerationStatusDescribesTheRunningGenerationOnly) {
  EXPECT_EQ(call("generation_status").json, R"({"running":false})");

  // A job without a generation's description: the slot held by a repair.
  const uint64_t repair = start_fake_job();
  EXPECT_EQ(call("generation_status").json, R"({"running":false})");
  end_fake_job();

  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const uint64_t job = start_fake_job();
  ASSERT_NE(job, repair);
  generation::record_generation_run(*state_.generation, job, 4);
  generation::record_generation_batch(*state_.generation, job + 1, "otro");  // a stale job changes nothing
  Answer started = call("generation_status");
  ASSERT_TRUE(started.resolved);
  auto value = json::parse(started.json);
  ASSERT_TRUE(value.has_value()) << started.json;
  EXPECT_TRUE(value.value().find("running")->as_bool());
  EXPECT_EQ(value.value().find("job")->as_int(), static_cast<int64_t>(job));
  EXPECT_EQ(value.value().find("requested")->as_int(), 4);
  EXPECT_GE(value.value().find("started_at_ms")->as_int(), before);
  EXPECT_TRUE(value.value().find("batch_id")->is_null()) << started.json;

  generation::record_generation_batch(*state_.generation, job, "lote-1");
  value = json::parse(call("generation_status").json);
  EXPECT_EQ(value.value().find("batch_id")->as_string(), "lote-1");

  end_fake_job();
  EXPECT_EQ(call("generation_status").json, R"({"running":false})");
}

}  // namespace
}  // namespace vestrano::testing
