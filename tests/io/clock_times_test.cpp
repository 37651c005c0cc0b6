// Clock times of imported grids: which texts are times of day, which read as
// clock times yet are impossible, and which periods of a day overlap.
#include <gtest/gtest.h>

#include "core/io/clock_times.h"

namespace vestrano::io {
namespace {

// A text falls in one of three groups: readable, with minutes; impossible, with no minutes; or not
// shaped like a clock time, where both answers are negative. So 24:30 is impossible, while 830 is
// just unreadable.
TEST(ClockTimesTest, TimesOfDay) {
  struct Case {
    const char* text;
    // Minutes from midnight, empty when the text is no time of day: " 8 : 5 " gives 8 * 60 + 5 =
    // 485. The end of the day, 1440, still counts.
    std::optional<int64_t> minutes;
    bool impossible;
  } cases[] = {
      {"00:00", 0, false},       {"08:30", 510, false},     {" 8 : 5 ", 485, false},  {"23:59", 1439, false},
      {"24:00", 1440, false},    {"+8:05", 485, false},     {"24:01", {}, true},      {"24:30", {}, true},
      {"25:00", {}, true},       {"7:60", {}, true},        {"7:75", {}, true},       {"-1:30", {}, true},
      {"+8:-5", {}, true},       {"99999999999999999999:00", {}, true},               {"8:30:00", {}, false},
      {"830", {}, false},        {"8h", {}, false},         {":30", {}, false},       {"+:30", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_time_of_day(c.text), c.minutes) << c.text;
    EXPECT_EQ(is_impossible_clock_time(c.text), c.impossible) << c.text;
  }
}

TEST(ClockTimesTest, ClockText) {
  EXPECT_EQ(clock_text(0), "00:00");
  // 545 is 9 * 60 + 5, and both parts are padded to two digits.
  EXPECT_EQ(clock_text(545), "09:05");
  EXPECT_EQ(clock_text(1440), "24:00");
}

TEST(ClockTimesTest, FirstOverlapByStartTime) {
  using Pair = std::optional<std::pair<size_t, size_t>>;
  // The end is exclusive, so a period ending at 540 does not overlap one starting at 540.
  auto at = [](int64_t s, int64_t e) { return TimedPeriod{s, e}; };
  struct Case {
    const char* name;
    std::vector<TimedPeriod> periods;
    // Indices into the list as given, the earlier start first: 630 at index 1 before 660 at index
    // 0 gives {1, 0}.
    Pair expected;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"back to back", {at(480, 540), at(540, 600), at(600, 660)}, std::nullopt},
      {"a hole", {at(480, 540), at(570, 600)}, std::nullopt},
      {"partial", {at(630, 690), at(660, 720)}, Pair{{0, 1}}},
      {"listed later but starts first", {at(660, 720), at(630, 690)}, Pair{{1, 0}}},
      {"inside", {at(480, 720), at(540, 600)}, Pair{{0, 1}}},
      {"same times", {at(480, 540), at(480, 540)}, Pair{{0, 1}}},
      {"behind a long one", {at(480, 720), at(540, 560), at(600, 620)}, Pair{{0, 1}}},
      {"the earliest pair", {at(700, 760), at(730, 790), at(480, 540), at(500, 560)}, Pair{{2, 3}}},
      {"untimed ones are left out",
       {TimedPeriod{480, std::nullopt}, at(480, 540), TimedPeriod{std::nullopt, std::nullopt}},
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(first_overlap(c.periods), c.expected) << c.name;
}

}  // namespace
}  // namespace vestrano::io
