// The first phase of a problem-document import: parse the JSON, check its
// shape, read the time grid, decide how it will be stored, and check every
// reference inside the document. Writes nothing; reads only the project row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/json/value.h"

namespace vestrano::import_problem {

// One entry of grid.periods as read.
struct PeriodDef {
  std::string label;
  std::string kind;  // unchanged; only exactly "break" marks a break
  std::optional<std::string> start;
  std::optional<std::string> end;
  int64_t position = 0;
  size_t index = 0;  // place in grid.periods, which breaks ties of position
  bool is_break() const { return kind == "break"; }
  // Minutes since midnight of the start and end texts; none when unreadable.
  std::optional<int64_t> start_minutes() const;
  std::optional<int64_t> end_minutes() const;
};

// One entry of grid.days as read, in document order.
struct DayDef {
  std::string id;
  std::string label;
  std::vector<std::string> periods;  // the placeable periods of the day
  std::optional<std::vector<std::string>> timeline;
  int64_t position = 0;
};

using PeriodDefs = std::unordered_map<std::string, PeriodDef>;

struct ReadProblem {
  json::Value document;  // the root object
  std::vector<DayDef> days;
  PeriodDefs period_defs;
  bool uniform = true;
  std::vector<std::string> template_ids;  // empty unless uniform
  std::optional<int64_t> block_minutes;
  std::optional<std::pair<int64_t, int64_t>> grid_range;
};

// The whole reading. Fails with CoreError Import (one shape fault; a period
// time that is no time of day, a period that does not end after it starts,
// or two periods of one day that overlap; or every reference problem in one
// text), or with the error of reading the project row.
Result<ReadProblem> read_problem_document(const db::Connection& conn, std::string_view text);

// The "id" texts of the elements of the root array `key` (none when absent).
std::unordered_set<std::string> collect_entity_ids(const json::Value& root, std::string_view key);

// "activities[i].key: label 'value' no existe" when the activity's text under
// `key` is non-empty and not in `ids`.
std::optional<std::string> check_activity_reference(const json::Value& activity, size_t index, std::string_view key,
                                                    const std::unordered_set<std::string>& ids,
                                                    std::string_view label);

// Placeable cells: for each day id, the period ids a session may take there.
using PlaceableCells = std::unordered_map<std::string, std::unordered_set<std::string>>;

// The day must be a document day and (day, period) a placeable cell.
std::optional<std::string> check_slot_reference(std::string_view prefix, const std::string& day_id,
                                                const std::string& period_id,
                                                const std::unordered_set<std::string>& day_ids,
                                                const PlaceableCells& cells);

}  // namespace vestrano::import_problem
