// Reading /proc/<pid>/stat for parent links, and the tree walk over them.
#include "app/platform/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace vestrano::platform {

// A process can end between the listing and the read, which makes read()
// fail with ESRCH; that is an answer ("gone"), never an error, so plain POSIX
// calls are used instead of a stream (a stream throws from its buffer on
// such a failure).
bool read_proc_file(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ok = n == 0;
    break;
  }
  ::close(fd);
  return ok;
}

namespace {

bool read_parent(uint32_t pid, uint32_t& parent) {
  std::string text;
  if (!read_proc_file("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  // The command name is in parentheses and may itself hold ") ", so the
  // fields are read after the last closing parenthesis: " S ppid ...".
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return false;
  const char* p = text.c_str() + close + 2;  // state letter
  ++p;                                        // past the state
  char* end = nullptr;
  unsigned long value = std::strtoul(p, &end, 10);
  if (end == p) return false;
  parent = static_cast<uint32_t>(value);
  return true;
}

void collect_descendants(uint32_t pid, const std::map<uint32_t, std::vector<uint32_t>>& children,
                         std::set<uint32_t>& visited, std::vector<uint32_t>& walk) {
  // Iterative post-order, so a deep tree never deepens our own stack.
  struct Frame { uint32_t pid; std::size_t next; };
  if (!visited.insert(pid).second) return;
  std::vector<Frame> stack{{pid, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    auto it = children.find(top.pid);
    if (it != children.end() && top.next < it->second.size()) {
      uint32_t child = it->second[top.next++];
      if (visited.insert(child).second) stack.push_back({child, 0});
      continue;
    }
    walk.push_back(top.pid);
    stack.pop_back();
  }
}

}  // namespace

std::vector<ProcessEntry> process_snapshot() {
  std::vector<ProcessEntry> out;
  DIR* dir = opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    char* end = nullptr;
    unsigned long pid = std::strtoul(name, &end, 10);
    if (*end != '\0') continue;
    uint32_t parent = 0;
    if (!read_parent(static_cast<uint32_t>(pid), parent)) continue;  // gone meanwhile
    out.push_back({static_cast<uint32_t>(pid), parent});
  }
  closedir(dir);
  return out;
}

bool kill_pid(uint32_t pid) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

std::vector<uint32_t> kill_tree_with(uint32_t root, const std::function<bool(uint32_t)>& kill) {
  std::vector<uint32_t> recorded;
  std::set<uint32_t> recorded_set;
  std::set<uint32_t> killed;
  for (int pass = 0; pass < 2; ++pass) {
    auto snapshot = process_snapshot();
    std::set<uint32_t> present;
    for (const auto& e : snapshot) present.insert(e.pid);
    if (!present.count(root)) break;

    std::map<uint32_t, std::vector<uint32_t>> children;
    for (const auto& e : snapshot) {
      if (e.parent != 0) children[e.parent].push_back(e.pid);
    }
    for (auto& [parent, list] : children) std::sort(list.begin(), list.end());

    std::set<uint32_t> visited;
    std::vector<uint32_t> walk;
    collect_descendants(root, children, visited, walk);
    for (uint32_t pid : walk) {
      if (pass == 0 && pid == root) continue;
      if (killed.count(pid) || !present.count(pid)) continue;
      if (recorded_set.insert(pid).second) recorded.push_back(pid);
      if (kill(pid)) killed.insert(pid);
    }
    if (pass == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return recorded;
}

}  // namespace vestrano::platform
