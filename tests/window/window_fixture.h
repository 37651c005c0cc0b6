// What the window tests need around the program: an Xvfb display of their
// own, a child process with its own data folders whose output lines are read
// with deadlines, closing a window as a window manager's close button does,
// and the children left behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/json/text.h"

extern char** environ;

namespace vestrano::window_test {

using Clock = std::chrono::steady_clock;

// A child whose stdout (and stderr, kept apart) we read line by line.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill_now(); }

  // Started with posix_spawn and everything it needs made beforehand: the
  // test's own threads (an HTTPS test server, for one) may hold the allocator's
  // lock at the moment of a fork, and a forked child that allocates before its
  // exec (setenv, a vector of arguments) then waits on that lock for ever.
  bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) env_texts.push_back(entry);
    }
    for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (std::string& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_texts = argv;
    for (std::string& a : arg_texts) args.push_back(a.data());
    args.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
      close(out[0]), close(out[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  // The next stdout line that starts with `prefix` (without it), or nothing
  // at the deadline or when the output ends.
  std::optional<std::string> line_starting(const std::string& prefix, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
      size_t nl;
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        lines_.push_back(line);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sets aside every stdout line written so far, so that the next
  // line_starting() sees only what comes after this moment.
  void skip_written_lines() {
    pollfd p{out_, POLLIN, 0};
    char chunk[4096];
    ssize_t n;
    while (poll(&p, 1, 0) > 0 && (n = read(out_, chunk, sizeof chunk)) > 0) buffer_.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buffer_.find('\n')) != std::string::npos) {
      lines_.push_back(buffer_.substr(0, nl));
      buffer_.erase(0, nl + 1);
    }
  }

  // Waits for the end; the exit status, or nothing at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(20000);
    }
    return std::nullopt;
  }

  // Everything the child wrote on standard error so far (after it ended: all of it).
  std::string stderr_text() {
    char chunk[4096];
    int flags = fcntl(err_, F_GETFL);
    fcntl(err_, F_SETFL, flags | O_NONBLOCK);
    ssize_t n;
    while ((n = read(err_, chunk, sizeof chunk)) > 0) err_text_.append(chunk, static_cast<size_t>(n));
    return err_text_;
  }

  void kill_now() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_), out_ = -1;
    if (err_ >= 0) close(err_), err_ = -1;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string buffer_, err_text_;
  std::vector<std::string> lines_;
};

// Children of `parent` from /proc (their pids).
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(text.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return out;
}

// The name in /proc/<pid>/comm.
inline std::string command_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// An X server of the test's own, 1600 x 1000 at 24 bits.
class Xvfb {
 public:
  static constexpr int kWidth = 1600, kHeight = 1000;

  // Spawned, not forked, for the reason Child::start gives.
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    const char* const argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                                "-nolisten", "tcp", "-noreset", nullptr};
    // The server writes its display number on the write end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]), close(fds[1]);
      return false;
    }
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a window manager does when the user clicks the close button: sends the
// window WM_DELETE_WINDOW. (x11_helpers.cpp, apart: Xlib's macros clash with
// ordinary C++ names.)
bool close_as_user(const std::string& display, unsigned long xid);

// The minimum size a window asks the window manager for (WM_NORMAL_HINTS).
std::optional<std::pair<int, int>> minimum_size_hint(const std::string& display, unsigned long xid);

// How many override-redirect windows are shown on the screen: menus and
// other pop-ups, which no window manager places. -1 without a display.
int viewable_popups(const std::string& display);

// The same JSON text whatever the order of object members: both sides read
// and written again by our writer (members sorted).
inline std::string normal_json(const std::string& text) {
  auto parsed = json::parse(text);
  return parsed ? json::to_text(parsed.value()) : "<not JSON: " + text + ">";
}

// Runs a command and returns its exit status.
inline int run(const std::string& command) { return std::system(command.c_str()); }

// A test that runs the program in an X server of its own, with data, cache,
// config and home folders of its own under a scratch folder (`work` is for
// project files). The sanitizer build runs them too, with the program built
// with the sanitizers.
class WindowSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphans of the program (a solver left behind) come to us, so the tests
    // can tell whether any is left.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ASSERT_TRUE(xvfb_.start()) << "Xvfb did not start";
    dir_ = std::filesystem::temp_directory_path() /
           ("vestrano-window-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    for (const char* sub : {"data", "cache", "config", "home", "work"}) std::filesystem::create_directories(dir_ / sub);
  }
  void TearDown() override {
    if (dir_.empty()) return;
    // A web process of the closed window may still be tidying its storage
    // files while the folder goes: a file that vanishes meanwhile is no
    // failure, and a file it writes meanwhile is taken by the next pass.
    std::error_code ec;
    for (int pass = 0; pass < 3 && std::filesystem::exists(dir_, ec); ++pass) std::filesystem::remove_all(dir_, ec);
  }

  std::map<std::string, std::string> env() const {
    return {{"DISPLAY", xvfb_.display()},
            {"GDK_BACKEND", "x11"},
            {"XDG_DATA_HOME", (dir_ / "data").string()},
            {"XDG_CACHE_HOME", (dir_ / "cache").string()},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"HOME", (dir_ / "home").string()},
            {"NO_AT_BRIDGE", "1"}};
  }

  // Pictures the whole screen into the build's window-screenshots folder as
  // <name>.png; the exit status of the command that took it.
  int picture(const std::string& name) {
    const std::filesystem::path shots = std::filesystem::path(VESTRANO_BUILD_DIR) / "window-screenshots";
    std::filesystem::create_directories(shots);
    return run("import -display " + xvfb_.display() + " -window root '" + (shots / (name + ".png")).string() + "'");
  }

  Xvfb xvfb_;
  std::filesystem::path dir_;
};

}  // namespace vestrano::window_test
