// The times of an imported grid: a clock time read as a time of day, written
// back as "HH:MM", and the first two periods of one day that overlap. Both
// importers refuse a grid that fails these, so no impossible time is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestrano::io {

// "H:M" read as parse_hhmm_minutes reads it, kept only when it is a time of
// day: H from 0 to 24, M from 0 to 59, and 24 only as 24:00.
std::optional<int64_t> parse_time_of_day(std::string_view text);

// Readable as a clock time, yet no time of day ("25:00", "7:75", "-1:30").
// Unreadable texts ("8h") are not this: the importers read them as no time.
bool is_impossible_clock_time(std::string_view text);

// Minutes since midnight as "HH:MM" (510 -> "08:30").
std::string clock_text(int64_t minutes);

// One stored period of a day as the overlap check sees it.
struct TimedPeriod {
  std::optional<int64_t> start_min;
  std::optional<int64_t> end_min;
};

// Two periods that share some minute, as their indexes (the one that starts
// first, then the other); the first such pair met going by start time. Only
// periods with both times count; periods that merely touch do not overlap.
std::optional<std::pair<size_t, size_t>> first_overlap(const std::vector<TimedPeriod>& periods);

}  // namespace vestrano::io
