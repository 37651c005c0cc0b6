// Loading a problem document (a user's file or a built-in example) into the
// open project: after the reading phase, one transaction writes the grid,
// resources, teaching load, availability, rules, locks and preferences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/records/results.h"

namespace vestrano::import_problem {

// Replace clears the grid and the setup first; merge clears nothing. Both
// write every row of the document by id. On any failure nothing is written.
Result<ImportSummary> import_problem_document(const db::Connection& conn, std::string_view text, bool replace);

// The hard ("unavailable") then soft ("discouraged") cells of each entity
// object with an id, one row per distinct cell.
Result<void> import_unavailability_lists(const db::Connection& conn, const json::Array& entities,
                                         std::string_view resource_kind, bool uniform);

// The rules of each entity object with an id; the last rule of a kind wins.
Result<void> import_entity_rules(const db::Connection& conn, const json::Array& entities,
                                 std::string_view entity_type);

// A stored preference integer from a strength object: -1 when "hard" is
// true, else its integer "weight", else `stored` unchanged.
int64_t preference_strength(const json::Value* value, int64_t stored);

// "imp", the Unix time in nanoseconds and a counter of the import's own, both
// in lower-case hexadecimal: distinct for every call of the process.
std::string new_import_id();

}  // namespace vestrano::import_problem
