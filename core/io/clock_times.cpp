// Reading and checking the clock times of an imported grid.
#include "core/io/clock_times.h"

#include <algorithm>

#include "core/io/xml.h"

namespace vestrano::io {

std::optional<int64_t> parse_time_of_day(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = parse_i64(trim_unicode_space(text.substr(0, colon)));
  auto minutes = parse_i64(trim_unicode_space(text.substr(colon + 1)));
  if (!hours || !minutes) return std::nullopt;
  if (*hours < 0 || *hours > 24 || *minutes < 0 || *minutes > 59) return std::nullopt;
  if (*hours == 24 && *minutes != 0) return std::nullopt;
  return *hours * 60 + *minutes;
}

namespace {

// One side of a clock time: an optional sign and at least one digit, of any length.
bool is_signed_digits(std::string_view side) {
  side = trim_unicode_space(side);
  if (!side.empty() && (side.front() == '+' || side.front() == '-')) side.remove_prefix(1);
  if (side.empty()) return false;
  return std::all_of(side.begin(), side.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_impossible_clock_time(std::string_view text) {
  // Written as a clock time (digits on both sides of the colon), whatever
  // their size, yet no time of day.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!is_signed_digits(text.substr(0, colon)) || !is_signed_digits(text.substr(colon + 1))) return false;
  return !parse_time_of_day(text).has_value();
}

std::string clock_text(int64_t minutes) {
  const int64_t h = minutes / 60, m = minutes % 60;
  std::string out;
  if (h < 10) out += '0';
  out += std::to_string(h);
  out += ':';
  if (m < 10) out += '0';
  out += std::to_string(m);
  return out;
}

std::optional<std::pair<size_t, size_t>> first_overlap(const std::vector<TimedPeriod>& periods) {
  // By start, then end: a period overlaps an earlier one exactly when it
  // starts before the latest end seen so far. Sorting keeps this fast for
  // the longest lists a document can hold.
  std::vector<size_t> timed;
  for (size_t k = 0; k < periods.size(); ++k) {
    if (periods[k].start_min && periods[k].end_min) timed.push_back(k);
  }
  std::stable_sort(timed.begin(), timed.end(), [&](size_t a, size_t b) {
    if (*periods[a].start_min != *periods[b].start_min) return *periods[a].start_min < *periods[b].start_min;
    return *periods[a].end_min < *periods[b].end_min;
  });
  std::optional<size_t> latest;  // the period with the latest end so far
  for (size_t k : timed) {
    if (latest && *periods[k].start_min < *periods[*latest].end_min) {
      return std::pair{*latest, k};
    }
    if (!latest || *periods[k].end_min > *periods[*latest].end_min) latest = k;
  }
  return std::nullopt;
}

}  // namespace vestrano::io
