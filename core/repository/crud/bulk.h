// Bulk setup operations: the project row as a whole, the project name, and
// the emptying of the whole setup with every stored timetable. None opens a
// transaction: the importers run them inside theirs.
#pragma once

#include <string_view>

#include "core/db/sqlite.h"
#include "core/records/project.h"

namespace vestrano::crud {

using db::Connection;

// Writes name, school, year, notes and the grid settings; never the id, the
// active timetable or the context version. An absent mode is written "uniform".
Result<void> update_project_row(const Connection& conn, const Project& project);
Result<void> set_project_name(const Connection& conn, std::string_view name);
// Timetables, batches, contexts, locks, rules, marks, activities (with their
// supports and order rows), teachers, groups, rooms, subjects and template
// slots. Days, periods, preferences and the project row stay.
Result<void> clear_all_setup(const Connection& conn);

}  // namespace vestrano::crud
