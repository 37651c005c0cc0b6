// Calls of one page handed to the back end in the order the page made them.
// Over HTTP the page's calls travel on several connections, which can
// overtake one another; in the window they never do. The page numbers its
// calls ("<page id>:<n>", from 1), and each call waits, briefly, until every
// call of its page numbered before it has been handed on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vestrano::testhost {

struct CallNumber {
  std::string page;
  uint64_t n = 0;
};

// "<page>:<n>" with a non-empty page of at most 64 characters and n ≥ 1.
inline std::optional<CallNumber> parse_call_number(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 64 || colon + 1 == text.size()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text.substr(colon + 1)) {
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n == 0) return std::nullopt;
  return CallNumber{std::string(text.substr(0, colon)), n};
}

class CallOrder {
 public:
  // How long a call waits for an earlier one that may never come (a request
  // the page abandoned): then the gap is given up and the call goes on.
  explicit CallOrder(std::chrono::milliseconds patience) : patience_(patience) {}

  void wait_turn(const CallNumber& call) {
    std::unique_lock<std::mutex> lock(mutex_);
    Page& page = pages_[call.page];
    const auto ready = [&] { return page.low_water + 1 >= call.n; };
    if (!cv_.wait_for(lock, patience_, ready)) {
      page.low_water = std::max(page.low_water, call.n - 1);
      advance(page);
    }
  }

  void passed(const CallNumber& call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Page& page = pages_[call.page];
      if (call.n > page.low_water) page.later.insert(call.n);
      advance(page);
    }
    cv_.notify_all();
  }

 private:
  struct Page {
    uint64_t low_water = 0;     // every call up to this one has passed
    std::set<uint64_t> later;   // passed calls above the low water
  };

  static void advance(Page& page) {
    while (!page.later.empty() && *page.later.begin() <= page.low_water + 1) {
      page.low_water = std::max(page.low_water, *page.later.begin());
      page.later.erase(page.later.begin());
    }
  }

  std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, Page> pages_;
};

}  // namespace vestrano::testhost
