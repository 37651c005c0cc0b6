// Upgrading a project file of any older schema version to the current one.
// The whole upgrade is one transaction with foreign keys off throughout: a
// failure or a crash part-way leaves the file exactly as it was.
#pragma once

#include <string_view>

#include "core/db/sqlite.h"

namespace vestrano::db {

// The file's version: the highest recorded in schema_version, 0 when empty.
Result<int64_t> read_schema_version(const Connection& conn);

// Brings the file to the current version, refuses a newer one (InvalidInput),
// and leaves foreign-key enforcement off. Must not be called inside an open
// transaction.
Result<void> migrate_schema(const Connection& conn);

// Whether `table` has a column named exactly `column`. A statement that cannot
// be prepared is an error; a failure while reading counts as absent.
Result<bool> ensure_column(const Connection& conn, std::string_view table, std::string_view column);

// The larger upgrade steps. They expect the conditions of migrate_schema's
// run (foreign keys off, the run's transaction open) and refuse to run with
// foreign keys on, where dropping a table would cascade into its dependents.
Result<void> migrate_to_portfolio(const Connection& conn);            // 15 -> 16
Result<void> migrate_edge_rules(const Connection& conn);              // 16 -> 17
Result<void> migrate_nullable_activity_group(const Connection& conn); // 19 -> 20
Result<void> migrate_context_snapshots(const Connection& conn);       // 28 -> 29

}  // namespace vestrano::db
