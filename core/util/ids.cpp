// The process-wide id maker: clock nanoseconds plus an atomic counter.
#include "core/util/ids.h"

#include <atomic>
#include <charconv>
#include <chrono>

namespace vestrano {

namespace {
std::atomic<uint64_t> g_id_counter{0};

void append_hex(std::string& out, uint64_t v) {
  // A 64-bit value needs at most 16 hex digits, so the conversion always fits. std::to_chars
  // writes no terminator, hence the append up to res.ptr.
  char buf[17];
  auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
  out.append(buf, res.ptr);
}
}  // namespace

std::string unique_id_from(uint64_t nanos, uint64_t counter) {
  std::string out;
  // Neither part is padded: 255 and 16 give "ff10".
  append_hex(out, nanos);
  append_hex(out, counter);
  return out;
}

std::string new_unique_id() {
  // Relaxed order suffices: fetch_add alone gives each caller a different number.
  const uint64_t counter = g_id_counter.fetch_add(1, std::memory_order_relaxed);
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return unique_id_from(ns > 0 ? static_cast<uint64_t>(ns) : 0, counter);
}

}  // namespace vestrano
