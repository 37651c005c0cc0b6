// Shared fixture of the solver-interface tests: a host whose resource folder
// is the build's bin/ (where the stand-in solver is built), a way to give
// the stand-in a script, and small waits.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/resident/engine.h"
#include "app/resident/protocol.h"

namespace vestrano::testing {

class TestHost : public resident::EngineHost {
 public:
  explicit TestHost(std::filesystem::path folder = VESTRANO_BUILD_DIR "/bin") : folder_(std::move(folder)) {}
  Expected<std::filesystem::path, std::string> resolve_resource(const std::filesystem::path& relative) const override {
    return folder_ / relative;
  }
  void diagnostic_line(std::string_view line) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> lines_;
};

// Every test starts with a fresh handle and no script, and stops its solver.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("VESTRANO_ENGINE_SCRIPT"); }
  void TearDown() override {
    resident::stop_engine(engine);
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");
  }
  // Set before the solver starts; only the stand-in reads it.
  void script(const std::string& json) { ::setenv("VESTRANO_ENGINE_SCRIPT", json.c_str(), 1); }

  static resident::Deadline in_ms(int ms) {
    return runtime::Clock::now() + std::chrono::milliseconds(ms);
  }
  static json::Value request(const std::string& id, const std::string& op = "probe") {
    return json::Value::object({{"id", json::Value(id)}, {"op", json::Value(op)}});
  }
  Result<json::Value> ask(const std::string& id, int deadline_ms = 60000, const std::string& op = "probe") {
    return resident::engine_request(engine, host, request(id, op), in_ms(deadline_ms), resident::ignore_progress());
  }
  static std::string kind_of(const json::Value& reply) {
    const json::Value* k = reply.find("kind");
    return k && k->is_string() ? std::string(k->as_string()) : "";
  }
  static std::string code_of(const json::Value& reply) {
    const json::Value* k = reply.find("code");
    return k && k->is_string() ? std::string(k->as_string()) : "";
  }

  resident::ResidentEngine engine;
  TestHost host;
};

// Polls `done` for up to `ms` milliseconds. The default is only a bound that
// ends a test that would otherwise hang: far beyond what any step takes on a
// busy machine or under the thread checker.
template <class F>
bool eventually(F done, int ms = 60000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// True when the process is gone or only a zombie is left of it.
bool process_dead(uint32_t pid);

}  // namespace vestrano::testing
