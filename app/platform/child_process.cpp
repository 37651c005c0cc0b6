// posix_spawn with three pipes, a working folder and a new process group; one
// watcher thread per child reads its output and reaps it. Kills are sent only
// while the child is known unreaped (under the reap lock), so its pid and its
// process group id still belong to it.
#include "app/platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "app/platform/process_table.h"

extern char** environ;

namespace vestrano::platform {

namespace {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

bool pidfd_kill(int pidfd) {
#ifdef SYS_pidfd_send_signal
  return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
#else
  (void)pidfd;
  return false;
#endif
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() { close_fd(read); close_fd(write); }
};

}  // namespace

void ignore_sigpipe() {
  static const bool done = [] {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
    return true;
  }();
  (void)done;
}

ChildProcess::~ChildProcess() {
  close_fd(stdin_fd_);
  close_fd(pidfd_);
}

Expected<void, std::string> ChildProcess::write_stdin(std::string_view bytes) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(stdin_mutex_);
    fd = stdin_fd_;
  }
  if (fd < 0) return unexpected(std::string("standard input is closed"));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void ChildProcess::close_stdin() {
  std::lock_guard<std::mutex> lock(stdin_mutex_);
  close_fd(stdin_fd_);
}

bool ChildProcess::kill() {
  std::lock_guard<std::mutex> lock(reap_mutex_);
  if (reaped_) return false;
  bool ok = ::kill(-pid_, SIGKILL) == 0;  // the whole group the child leads
  if (pidfd_ >= 0) ok = pidfd_kill(pidfd_) || ok;
  return ok;
}

std::vector<uint32_t> ChildProcess::kill_tree() {
  std::lock_guard<std::mutex> lock(reap_mutex_);
  if (reaped_) return {};
  const uint32_t root = pid();
  return kill_tree_with(root, [this, root](uint32_t target) {
    if (target == root && pidfd_ >= 0) return pidfd_kill(pidfd_);
    return kill_pid(target);
  });
}

bool ChildProcess::reaped() const {
  std::lock_guard<std::mutex> lock(reap_mutex_);
  return reaped_;
}

Expected<SpawnedChild, std::string> spawn_child(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::filesystem::path& cwd) {
  ignore_sigpipe();
  Pipe in, out, err;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(os_error_text(errno));
  in.read = fds[0]; in.write = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(os_error_text(errno));
  out.read = fds[0]; out.write = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(os_error_text(errno));
  err.read = fds[0]; err.write = fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  // Own process group (so the whole group can be killed), default SIGPIPE
  // (we ignore it, the child should not inherit that) and an empty mask.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);

  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  std::vector<std::string> arg_copy = args;
  for (auto& a : arg_copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program_text.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return unexpected(os_error_text(rc));

  auto process = std::shared_ptr<ChildProcess>(new ChildProcess());
  process->pid_ = pid;
  process->pidfd_ = open_pidfd(pid);  // safe: the child is ours and not reaped
  process->stdin_fd_ = in.write;
  in.write = -1;
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);

  auto [tx, rx] = runtime::channel<ChildEvent>();
  int out_fd = out.read, err_fd = err.read;
  out.read = err.read = -1;
  std::thread(&ChildProcess::watch, process, out_fd, err_fd, std::move(tx)).detach();
  return SpawnedChild{std::move(process), std::move(rx)};
}

void ChildProcess::watch(std::shared_ptr<ChildProcess> self, int out_fd, int err_fd,
                         runtime::Sender<ChildEvent> events) {
  ::fcntl(out_fd, F_SETFL, ::fcntl(out_fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(err_fd, F_SETFL, ::fcntl(err_fd, F_GETFL) | O_NONBLOCK);
  int fds[2] = {out_fd, err_fd};
  std::string buffer(64 * 1024, '\0');

  // Set when the child writes faster than its output is taken, without end.
  bool flooded = false;

  // Reads what one pipe holds now; false once it reached its end, or when
  // the child floods us.
  auto drain = [&](int index) {
    for (;;) {
      ssize_t n = ::read(fds[index], buffer.data(), buffer.size());
      if (n > 0) {
        const auto size = static_cast<size_t>(n);
        if (events.queued_weight() + size > kMaxUnreadOutput) {
          if (index == 1) continue;  // standard error is never needed
          flooded = true;
          return false;
        }
        ChildEvent ev;
        ev.kind = index == 0 ? ChildEvent::Kind::Stdout : ChildEvent::Kind::Stderr;
        ev.bytes.assign(buffer.data(), size);
        events.send(std::move(ev), size);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      close_fd(fds[index]);
      return false;
    }
  };

  auto exited = [&] {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(self->pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno == ECHILD;  // someone else reaped it; treat as ended
    }
    return info.si_pid != 0;
  };

  bool failed = false;
  for (;;) {
    pollfd pfds[3];
    nfds_t count = 0;
    int map[3];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) { pfds[count] = {fds[i], POLLIN, 0}; map[count++] = i; }
    }
    if (self->pidfd_ >= 0) { pfds[count] = {self->pidfd_, POLLIN, 0}; map[count++] = 2; }
    // Without a pidfd the end is checked every 50 ms.
    int timeout = self->pidfd_ >= 0 ? -1 : 50;
    int rc = ::poll(pfds, count, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ChildEvent ev;
      ev.kind = ChildEvent::Kind::Error;
      ev.error = "poll: " + os_error_text(errno);
      events.send(std::move(ev));
      failed = true;
      break;
    }
    bool ended = false;
    for (nfds_t i = 0; i < count; ++i) {
      if (pfds[i].revents == 0) continue;
      if (map[i] == 2) ended = true;
      else drain(map[i]);
    }
    if (!ended && self->pidfd_ < 0) ended = exited();
    if (ended && !flooded) {
      // A grandchild may hold the pipes open after the child ended, so we
      // take only what is already in them instead of waiting for their end.
      for (int i = 0; i < 2 && !flooded; ++i) if (fds[i] >= 0) drain(i);
    }
    if (flooded) {
      // Memory must not follow a child's output: the child is stopped and
      // what it wrote is dropped; the reader sees the error at once.
      self->kill();
      ChildEvent ev;
      ev.kind = ChildEvent::Kind::Error;
      ev.error = "la salida del proceso crece más deprisa de lo que se lee";
      events.send_instead(std::move(ev));
      failed = true;
      break;
    }
    if (ended) break;
  }

  // After an error event the stream ends at once; the child is still reaped.
  if (failed) events.reset();
  // Wait for the end without the reap lock: after a watch failure the child
  // may still be running, and whoever reacts to the error must be able to
  // kill it meanwhile. WNOWAIT leaves it unreaped, so its id stays ours.
  {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(self->pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
  }
  ChildEvent done;
  done.kind = ChildEvent::Kind::Terminated;
  {
    std::lock_guard<std::mutex> lock(self->reap_mutex_);
    int status = 0;
    pid_t r;
    do { r = ::waitpid(self->pid_, &status, 0); } while (r < 0 && errno == EINTR);
    self->reaped_ = true;
    if (r == self->pid_) {
      if (WIFEXITED(status)) done.exit_code = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) done.signal = WTERMSIG(status);
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  if (!failed) events.send(std::move(done));
}

}  // namespace vestrano::platform
