// The problem document (schema 3): one timetabling problem as JSON, built
// from the open project's setup and the solve options. Its text is sent to the
// solver and stored and hashed with each generation context, so it is canonical.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/records/arguments.h"
#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/project.h"
#include "core/records/resources.h"
#include "core/records/setup.h"

namespace vestrano::problem {

inline constexpr int64_t kSchemaVersion = 3;

// The document of an already-read setup (read_current_setup gives it: the
// same reads, in the same orders, that the setup hash and a generation
// context's capture take). Cannot fail.
json::Value assemble_problem(const SetupSnapshot& setup, const SolveOptions& options);
// Reads the setup and assembles its document. Only reads.
Result<json::Value> build_problem(const db::Connection& conn, const SolveOptions& options);
// The canonical text of a document: compact, keys in ascending byte order.
std::string problem_text(const json::Value& document);

// The per-day id of a uniform-grid period: "<day id length in characters>:<day id><slot id>".
std::string day_slot_period_id(std::string_view day_id, std::string_view slot_id);
// "HH:MM" of minutes since midnight, wrapped into one day (-30 gives "23:30").
std::optional<std::string> minutes_to_hhmm(std::optional<int64_t> minutes);
// {"hard":true} for -1, {"weight":v} for v > 0, nothing otherwise.
std::optional<json::Value> preference_json(int64_t stored);
// {"hard","kind","max_per_day","weight"} of one rule.
json::Value rule_json(const Rule& rule);
// A placement of a lock: {"activity","day","period","room"}.
json::Value placement_json(const SessionLock& lock);

// Resource id -> its cell pairs [day id, period id], in row order.
using CellPairMap = std::unordered_map<std::string, json::Array>;
CellPairMap cell_pairs_by_resource(const std::vector<Unavailability>& rows, ResourceKind kind, bool hard,
                                   bool custom_grid);

// Rule objects by entity: one map per entity type (indexed by EntityType), id -> rules.
using RuleMap = std::array<std::unordered_map<std::string, json::Array>, 5>;
// Per-day period id lists, by day id.
using PeriodIdLists = std::unordered_map<std::string, json::Array>;
// Support items by activity id.
using SupportMap = std::unordered_map<std::string, json::Array>;

// The lookups of one entity kind: hard cells, soft cells and rules.
struct EntityLookups {
  const CellPairMap& unavailable;
  const CellPairMap& discouraged;
  const std::unordered_map<std::string, json::Array>& rules;
};

json::Value problem_day_json(const Day& day, const PeriodIdLists& teaching, const PeriodIdLists& timeline);
json::Value problem_teacher_json(const Teacher& teacher, const EntityLookups& lookups);
json::Value problem_group_json(const Group& group, const EntityLookups& lookups);
json::Value problem_room_json(const Room& room, const EntityLookups& lookups);
json::Value problem_subject_json(const Subject& subject);
json::Value problem_activity_json(const Activity& activity, const EntityLookups& lookups, const SupportMap& supports,
                                  bool blocks);

}  // namespace vestrano::problem
