// A back end without a window for command tests: a fresh AppState, a
// dispatcher over it, a solver host that finds no solver (so warm-ups end at
// once, quietly), and a way to make a call and wait for its one answer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"
#include "core/json/text.h"

namespace vestrano::testing {

// A host whose resource folder holds nothing: the solver is never found.
class NoSolverHost : public resident::EngineHost {
 public:
  Expected<std::filesystem::path, std::string> resolve_resource(const std::filesystem::path&) const override {
    return unexpected(std::string("sin carpeta de recursos en las pruebas"));
  }
  void diagnostic_line(std::string_view) const override {}
};

struct Answer {
  bool resolved = false;
  std::string json;
  int count = 0;  // how many times the responder was answered
};

// Collects the answers of one call; waits for the first.
class AnswerBox {
 public:
  commands::Responder responder() {
    auto self = shared_;
    return commands::Responder([self](bool resolved, std::string text) {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->answer.count += 1;
      if (self->answer.count == 1) {
        self->answer.resolved = resolved;
        self->answer.json = std::move(text);
      }
      self->cv.notify_all();
    });
  }
  // The first answer, or a failed expectation after a minute: only a bound
  // that ends a test that would hang, even on a busy machine.
  Answer wait() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    bool got = shared_->cv.wait_for(lock, std::chrono::minutes(1), [&] { return shared_->answer.count > 0; });
    EXPECT_TRUE(got) << "no answer";
    return shared_->answer;
  }
  int count() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->answer.count;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    Answer answer;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class CommandTest : public ::testing::Test {
 protected:
  CommandTest()
      : state_(state::AppState::create()),
        dispatcher_(state_, state::AppHandle{std::make_shared<NoSolverHost>(),
                                             std::make_shared<events::NullEventSink>()}) {
    dir_ = std::filesystem::temp_directory_path() /
           ("vestrano-commands-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~CommandTest() override {
    // Close the project before its folder goes.
    state_.project->connection.reset();
    std::filesystem::remove_all(dir_);
  }

  // Calls `name` with the argument object `args` (JSON text) and waits.
  Answer call(const std::string& name, const std::string& args = "{}") {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.has_value()) << args;
    AnswerBox box;
    dispatcher_.dispatch(name, parsed ? parsed.value() : json::Value::object(), box.responder());
    return box.wait();
  }

  std::string path(const std::string& file) const { return (dir_ / file).string(); }

  void open_new_project() {
    Answer a = call("create_project", R"({"path":")" + path("escuela.vestrano") + R"("})");
    ASSERT_TRUE(a.resolved) << a.json;
  }

  // Marks a solver job as running, as a generation would.
  uint64_t start_fake_job() { return *generation::claim_job(*state_.generation); }
  void end_fake_job() {
    std::lock_guard<std::mutex> lock(state_.generation->mutex);
    state_.generation->state.current.reset();
  }

  state::AppState state_;
  commands::Dispatcher dispatcher_;
  std::filesystem::path dir_;
  static inline std::atomic<int> counter_{0};
};

inline std::string error_json(std::string_view code, std::string_view message) {
  return state::app_error_to_json(state::app_error_new(code, message));
}

inline std::string json_string(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

}  // namespace vestrano::testing
