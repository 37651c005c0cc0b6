// The system's process table, read from /proc, for finding the descendants of
// a process; and the two-pass tree kill that works on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vestrano::platform {

struct ProcessEntry {
  uint32_t pid = 0;
  uint32_t parent = 0;  // 0 when the process has no parent
};

// Reads a small /proc file whole; false when it cannot be read, as when the
// process ended between the listing and the read (never an exception).
bool read_proc_file(const std::string& path, std::string& text);

// A fresh snapshot of every process visible in /proc.
std::vector<ProcessEntry> process_snapshot();

// SIGKILL to one process id; true when the signal was delivered.
bool kill_pid(uint32_t pid);

// The two-pass tree walk: pass 0 signals the descendants of `root`, deepest
// first, sparing the root; after a 10 ms pause, pass 1 signals what is left
// of the tree and the root. A root missing from a snapshot ends the walk.
// `kill` sends one signal and reports success. Returns the ids signalled, in
// the order first recorded.
std::vector<uint32_t> kill_tree_with(uint32_t root, const std::function<bool(uint32_t)>& kill);

}  // namespace vestrano::platform
