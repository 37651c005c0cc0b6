// Child processes over POSIX: three pipes, a working folder, the child in its
// own process group, a pidfd where the kernel has one. Output arrives as byte
// pieces in order on a channel, then one termination event. Kills go through
// the process group or the pidfd, and only while the child is not yet reaped,
// so a process id that the system has handed to someone else is never hit.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/channel.h"
#include "core/util/expected.h"

namespace vestrano::platform {

struct ChildEvent {
  enum class Kind { Stdout, Stderr, Error, Terminated };
  Kind kind = Kind::Terminated;
  std::string bytes;      // Stdout / Stderr: the piece, unchanged
  std::string error;      // Error: what went wrong while watching the child
  int exit_code = -1;     // Terminated: exit code, or -1 when killed by a signal
  int signal = 0;         // Terminated: the signal that ended it, or 0
};

class ChildProcess {
 public:
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  uint32_t pid() const { return static_cast<uint32_t>(pid_); }

  // Writes all of `bytes` to the child's standard input. A child that has
  // gone gives an error (SIGPIPE is ignored process-wide), never a crash.
  // Concurrent writers must serialise themselves.
  Expected<void, std::string> write_stdin(std::string_view bytes);

  // Closes standard input, so the child reads end of input.
  void close_stdin();

  // SIGKILL to the child's process group (and to the child through its pidfd).
  // False when the child has already been reaped or the signal was refused.
  bool kill();

  // Kills the tree under the child: descendants first, deepest first, then
  // (10 ms later, if the child still exists) what is left and the child. Runs
  // only while the child is unreaped. Returns the ids that were signalled, in
  // the order first seen.
  std::vector<uint32_t> kill_tree();

  // True once the child has ended and been reaped.
  bool reaped() const;

 private:
  ChildProcess() = default;
  friend Expected<struct SpawnedChild, std::string> spawn_child(const std::filesystem::path&,
                                                                const std::vector<std::string>&,
                                                                const std::filesystem::path&);
  // The watcher thread: reads both pipes, notices the end, reaps the child.
  static void watch(std::shared_ptr<ChildProcess> self, int out_fd, int err_fd,
                    runtime::Sender<ChildEvent> events);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int pidfd_ = -1;
  mutable std::mutex reap_mutex_;  // held while signalling, and while reaping
  bool reaped_ = false;
  std::mutex stdin_mutex_;         // guards the descriptor, not the writes' order
};

// Output read from a child and not yet received from its event channel, past
// which the child is taken to flood us: it is killed and its channel gets an
// Error event in place of what was queued. Standard error counts too, but is
// only dropped while the backlog is this large.
inline constexpr std::size_t kMaxUnreadOutput = 128u * 1024u * 1024u;

struct SpawnedChild {
  std::shared_ptr<ChildProcess> process;
  // Stdout and Stderr pieces in order, then at most one Error or Terminated
  // event; the channel then ends. Each piece weighs its size in bytes.
  runtime::Receiver<ChildEvent> events;
};

// Starts `program` with `args` (not including the program name) in `cwd`.
// The error is the system's text.
Expected<SpawnedChild, std::string> spawn_child(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::filesystem::path& cwd);

// Ignores SIGPIPE for the whole process (idempotent); spawn_child does it.
void ignore_sigpipe();

}  // namespace vestrano::platform
