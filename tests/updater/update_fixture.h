// Test kit of the updater suites: test-time keys and signatures (minisign),
// a test certificate authority (openssl), packages built in memory, a
// loopback HTTPS server that serves scripted answers and stops by itself,
// scripted dialogs, a recording restarter, and snapshots of folders.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/updater/services.h"

namespace vestrano::testing {

namespace fs = std::filesystem;

// Runs a program (looked up on PATH) and returns its exit status; its output
// goes to /dev/null.
int run_tool(const std::vector<std::string>& argv);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
std::string base64(const std::string& bytes);

// A folder that is removed with everything in it when the value goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "vestrano-update-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A minisign key pair made for one test run.
class SigningKey {
 public:
  explicit SigningKey(const fs::path& folder);
  // Base64 of the public-key file, as the updater settings take it.
  const std::string& public_key() const { return public_key_; }
  // Base64 of the signature file of `data`; `legacy` signs the data itself
  // instead of its BLAKE2b digest.
  std::string sign(const std::string& data, bool legacy = false) const { return base64(signature_file(data, legacy)); }
  // The signature file itself.
  std::string signature_file(const std::string& data, bool legacy = false) const;

 private:
  fs::path folder_;
  std::string public_key_;
};

// A certificate authority and a certificate for 127.0.0.1 it signed.
struct TestPki {
  fs::path ca_file;
  fs::path cert_file;
  fs::path key_file;
  static TestPki create(const fs::path& folder);
};

// One entry of a package built for a test.
struct PackEntry {
  enum class Kind { File, Folder, Link, HardLink, CharDevice, Fifo };
  std::string path;
  std::string content;  // file bytes, or the link target
  Kind kind = Kind::File;
  unsigned mode = 0644;
};
PackEntry file_entry(std::string path, std::string content, unsigned mode = 0644);
PackEntry program_entry(std::string content = "#!/bin/sh\necho nueva\n");

// A tar archive of the entries, gzip-compressed unless `gzip` is false.
std::string make_package(const std::vector<PackEntry>& entries, bool gzip = true);

// A scripted answer of the loopback server.
struct Served {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Send the body chunked, without a Content-Length (a server that does not
  // say how much is coming).
  bool chunked = false;
  // Send a Content-Length of this many bytes and stream filler bytes
  // (an honest large announcement).
  std::size_t announced_length = 0;
  // Answer with a redirect (status 302) to this address instead.
  std::string redirect_to = "";
  // Answer nothing: hold the request until the server stops (a server that
  // has taken the request and keeps the client waiting).
  bool stall = false;
};

// HTTPS on 127.0.0.1 with scripted answers per path. Serves on its own
// thread and stops when it goes, or by itself after two minutes.
class TestHttpsServer {
 public:
  explicit TestHttpsServer(const TestPki& pki);
  ~TestHttpsServer();
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  void serve(const std::string& path, Served answer);
  // Answers the requests for `path` in this order; the last answer repeats.
  void serve_in_turn(const std::string& path, std::vector<Served> answers);
  // Paths asked for, in order.
  std::vector<std::string> requests() const;
  // Filler bytes handed to the socket for announced-length answers.
  std::size_t streamed_bytes() const { return streamed_->load(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::shared_ptr<std::atomic<std::size_t>> streamed_ = std::make_shared<std::atomic<std::size_t>>(0);
};

// Answers each dialog with the next scripted answer: true, false, or nothing
// (the callback dropped unanswered). Records every request.
class ScriptedDialog : public updater::MessageDialogService {
 public:
  void push(std::optional<bool> answer);
  // Holds the next dialog open until release() answers it.
  void hold_next();
  void release(bool answer);
  bool wait_until_open(int ms = 10000);
  void show(const updater::MessageDialogRequest& request, std::function<void(bool)> on_answer) override;
  std::vector<updater::MessageDialogRequest> shown() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::optional<bool>> answers_;
  std::vector<updater::MessageDialogRequest> shown_;
  bool hold_ = false;
  std::function<void(bool)> held_;
};

class RecordingRestarter : public updater::Restarter {
 public:
  void restart(const fs::path& new_executable) override;
  std::vector<fs::path> calls() const;

 private:
  mutable std::mutex mutex_;
  std::vector<fs::path> calls_;
};

// Every entry below a folder: relative path -> kind, mode and content.
std::map<std::string, std::string> snapshot(const fs::path& folder);
// The names directly inside a folder.
std::vector<std::string> names_in(const fs::path& folder);

}  // namespace vestrano::testing
