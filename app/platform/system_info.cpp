// Core counts from /sys (falling back to /proc/cpuinfo, then the scheduler),
// and the executable's folder from /proc/self/exe.
#include "app/platform/system_info.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace vestrano::platform {

namespace {

// A missing file and text that is not a number both give false; `out` may have been changed by
// then, so callers use it only on true.
bool read_int_file(const std::filesystem::path& path, long& out) {
  std::ifstream in(path);
  return static_cast<bool>(in >> out);
}

std::optional<unsigned> cores_from_sys() {
  std::set<std::pair<long, long>> cores;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/devices/system/cpu", ec)) {
    std::string name = entry.path().filename().string();
    // Accepts cpu0 or cpu12 and skips neighbours such as cpufreq; the length test rejects a bare
    // "cpu", which the digit search alone would let through.
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos) {
      continue;
    }
    long package = 0, core = 0;
    if (!read_int_file(entry.path() / "topology" / "physical_package_id", package)) continue;
    if (!read_int_file(entry.path() / "topology" / "core_id", core)) continue;
    // Core ids may repeat between packages, hence the pair. Threads of one core collapse: 2
    // packages of 4 cores with 2 threads each list 16 entries but give 8 pairs.
    cores.insert({package, core});
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<unsigned>(cores.size());
}

std::optional<unsigned> cores_from_cpuinfo() {
  std::ifstream in("/proc/cpuinfo");
  if (!in) return std::nullopt;
  std::set<std::pair<long, long>> cores;
  long package = -1, core = -1;
  std::string line;
  auto value_of = [](const std::string& l) {
    auto colon = l.find(':');
    return colon == std::string::npos ? -1L : std::strtol(l.c_str() + colon + 1, nullptr, 10);
  };
  while (std::getline(in, line)) {
    if (line.rfind("physical id", 0) == 0) package = value_of(line);
    else if (line.rfind("core id", 0) == 0) core = value_of(line);
    else if (line.empty()) {
      // A blank line ends one processor's block. The reset to -1 keeps a block that lacks either
      // field from borrowing the previous block's values.
      if (package >= 0 && core >= 0) cores.insert({package, core});
      package = core = -1;
    }
  }
  // Counts a last block that no blank line follows; otherwise both values are -1 here and nothing
  // is added.
  if (package >= 0 && core >= 0) cores.insert({package, core});
  if (cores.empty()) return std::nullopt;
  return static_cast<unsigned>(cores.size());
}

}  // namespace

std::optional<unsigned> physical_core_count() {
  if (auto n = cores_from_sys()) return n;
  return cores_from_cpuinfo();
}

std::optional<unsigned> logical_core_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask comes first because it reflects limits on this process: when restricted to 2
  // of 8 online processors it gives 2, where the count below would give 8.
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (n > 0) return static_cast<unsigned>(n);
  return std::nullopt;
}

std::optional<unsigned> processor_core_count() {
  if (auto n = physical_core_count()) return n;
  return logical_core_count();
}

Expected<std::filesystem::path, std::string> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return path;
}

Expected<std::filesystem::path, std::string> resource_folder() {
  auto exe = executable_path();
  if (!exe) return unexpected(std::move(exe).error());
  return exe->parent_path();
}

}  // namespace vestrano::platform
