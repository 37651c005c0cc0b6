// The check before a generation: every teacher, group or room with more
// weekly sessions than the grid, its availability or its own limit allow, and
// every activity lacking its teacher, subject or group. Only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/db/sqlite.h"
#include "core/records/results.h"

namespace vestrano::validation {

// The blocking issues of the current setup, in the order teachers, groups,
// rooms, activities. Content never makes it fail; a failed read does.
Result<std::vector<ValidationIssue>> validate_setup(const db::Connection& conn);

// A teaching cell: (day id, period id) of a cell where lessons can go. In a
// uniform grid the period id is the template slot's own id.
struct TeachingCell {
  std::string day_id;
  std::string period_id;
  bool operator==(const TeachingCell&) const = default;
};
struct TeachingCellHash {
  size_t operator()(const TeachingCell& c) const;
};
using TeachingCells = std::unordered_set<TeachingCell, TeachingCellHash>;

// Per teaching slot of the week, in grid order: its length in minutes, or
// none when its times are missing or not increasing.
Result<std::vector<std::optional<int64_t>>> teaching_slots(const db::Connection& conn);
Result<size_t> teaching_slot_count(const db::Connection& conn);
// The mean slot length, present only when every teaching slot has a length.
Result<std::optional<double>> average_slot_minutes(const db::Connection& conn);
Result<TeachingCells> teaching_cells(const db::Connection& conn);

// Hard-unavailable teaching cells, by resource kind text and resource id.
using BlockedCells = std::unordered_map<std::string, TeachingCells>;
// `total` less the blocked cells of (kind, id), never below 0.
int64_t available_slots(int64_t total, const BlockedCells& blocked, std::string_view kind, std::string_view id);
// The key of BlockedCells for one resource.
std::string blocked_key(std::string_view kind, std::string_view id);

ValidationIssue new_validation_issue(std::string scope, std::string resource_id, std::string resource_name,
                                     std::string message);

}  // namespace vestrano::validation
