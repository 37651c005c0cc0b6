// A test host started with the stand-in solver solving for real, a loopback
// client to it and a scratch folder for project files; `ok` sends one command
// and expects a 200 answer. Shared by the end-to-end tests that generate.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/json/text.h"
#include "testhost/testhost_client.h"

namespace vestrano::testhost {

class SolvingHostTest : public ::testing::Test {
 protected:
  explicit SolvingHostTest(std::string folder_prefix) : folder_prefix_(std::move(folder_prefix)) {}

  void SetUp() override {
    ::unsetenv("VESTRANO_ENGINE_SCRIPT");  // the stand-in must solve for real
    auto started = TesthostProcess::start(VESTRANO_TESTHOST_EXE);
    ASSERT_TRUE(started.has_value()) << started.error();
    host_ = std::make_unique<TesthostProcess>(std::move(started).value());
    client_ = std::make_unique<LoopbackClient>(host_->port(), host_->token());
    dir_ = std::filesystem::temp_directory_path() / (folder_prefix_ + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    client_.reset();
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  json::Value ok(const std::string& command, const std::string& args = "{}") {
    auto r = client_->invoke(command, args);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    if (!r) return json::Value();
    EXPECT_EQ(r->status, 200) << command << " " << args << " -> " << r->body;
    auto parsed = json::parse(r->body);
    EXPECT_TRUE(parsed.has_value()) << r->body;
    return parsed ? *parsed : json::Value();
  }

  // A new project file in the scratch folder holding the built-in example.
  void open_example(const std::string& example) {
    std::string path;
    json::write_string(path, (dir_ / (example + ".vestrano")).string());
    ok("create_project", R"({"path":)" + path + "}");
    ok("import_builtin_example", R"({"id":")" + example + R"(","replace":true})");
  }

  std::unique_ptr<TesthostProcess> host_;
  std::unique_ptr<LoopbackClient> client_;
  std::filesystem::path dir_;

 private:
  std::string folder_prefix_;
};

}  // namespace vestrano::testhost
