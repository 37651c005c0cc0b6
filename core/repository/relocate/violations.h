// The rule and preference evaluator: which of the user's preferences and
// per-entity rules one placed session breaks at one cell, as Spanish
// sentences in a hard list (obligatory) and a soft list (warnings); and the
// stored warnings of a whole timetable. Only reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/records/availability.h"
#include "core/records/preferences.h"
#include "core/repository/relocate/probes.h"
#include "core/repository/relocate/statement_cache.h"

namespace vestrano::relocate {

// One session at one cell, as the evaluator sees it.
struct Placement {
  std::string schedule_id;
  std::string activity_id;
  std::optional<std::string> teacher_id;
  std::vector<std::string> supports;
  std::string group_id;  // empty when the activity has none
  std::optional<std::string> room_id;
  std::optional<std::string> subject_id;
  std::string day_id;
  std::string period_id;
  std::vector<std::string> excluded;  // left out of the week: the session itself (a swap's partner is
                                      // placed in its new cell in the held week instead)
  std::string origin_day_id;          // empty when the session comes from nowhere
};

struct Violations {
  std::vector<std::string> hard;
  std::vector<std::string> soft;
};

// Appends to the hard list when `is_hard`, else to the soft one.
void push_violation(Violations& lists, bool is_hard, std::string text);

// Both lists sorted by bytes, without repeats. `index` is the teaching-period
// index of the placement's day.
Result<Violations> evaluate_soft_violations(Db& db, const Placement& placement, const PreferenceSet& preferences,
                                            const std::vector<Rule>& rules, const TeachingPeriodIndex& index);

// Every placed session of the timetable evaluated at its own cell; the soft
// texts, sorted and without repeats.
Result<std::vector<std::string>> recompute_schedule_violations(Db& db, std::string_view schedule_id,
                                                               const PreferenceSet& preferences);

}  // namespace vestrano::relocate
