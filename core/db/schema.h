// The format of a project file at schema version 29: tables, indexes, seed
// rows and the triggers that count setup changes in project.context_version.
#pragma once

#include <string_view>

#include "core/db/sqlite.h"

namespace vestrano::db {

inline constexpr int64_t SCHEMA_VERSION = 29;
// The id of the single project row.
inline constexpr std::string_view PROJECT_ROW_ID = "default";

// Table texts shared with the upgrade steps, which create some tables anew.
namespace ddl {
extern const char* const kSlotTemplate;
extern const char* const kActivityOrder;
extern const char* const kEntityRule;
extern const char* const kIdxEntityRule;
extern const char* const kActivitySupport;
extern const char* const kIdxActivitySupport;
extern const char* const kGenerationContext;
}  // namespace ddl

// The whole base schema: every CREATE TABLE and CREATE INDEX, in order, as one
// batch (each with IF NOT EXISTS).
std::string_view base_schema_sql();

// Writes the base schema, the triggers and the seed rows (all under one
// savepoint), then runs the upgrade, which finds version 29 and switches
// foreign-key enforcement off. Harmless when repeated.
Result<void> init_schema(const Connection& conn);

// Creates the 36 table triggers and the project-grid trigger (IF NOT EXISTS).
Result<void> install_context_triggers(const Connection& conn);

// The watched setup tables, in trigger order.
inline constexpr std::string_view kWatchedTables[] = {
    "period", "slot_template", "day", "unavailability", "entity_rule", "preference_set",
    "activity_support", "teacher", "grp", "room", "subject", "activity"};

}  // namespace vestrano::db
