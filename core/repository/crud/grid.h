// Grid edits: days, per-day periods, template slots and the grid settings of
// the project row. Deletes remove their dependent marks and locks themselves
// (foreign keys are not enforced on a project connection).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/records/grid.h"

namespace vestrano::crud {

using db::Connection;

// Single statements: commit alone, or with the caller's transaction.
Result<void> upsert_day(const Connection& conn, const Day& day);
Result<void> upsert_period(const Connection& conn, const Period& period);
Result<void> upsert_template_slot(const Connection& conn, const TemplateSlot& slot);
Result<void> set_grid_mode(const Connection& conn, std::string_view mode);
Result<void> set_grid_range(const Connection& conn, int64_t start, int64_t end);
Result<void> set_grid_snap(const Connection& conn, int64_t minutes);
Result<void> set_block_minutes(const Connection& conn, std::optional<int64_t> minutes);

// Each in a transaction of its own (must not be called inside another).
Result<void> delete_day(const Connection& conn, std::string_view day_id);
Result<void> delete_period(const Connection& conn, std::string_view period_id);
Result<void> clear_day_slots(const Connection& conn, std::string_view day_id);
Result<void> delete_template_slot(const Connection& conn, std::string_view slot_id);
Result<void> clear_template(const Connection& conn);
Result<void> clear_grid(const Connection& conn);
// Wipes the grid, writes `mode` unchanged and the days; then the template
// slots when `mode` is exactly "uniform", else the periods.
Result<void> replace_grid(const Connection& conn, std::string_view mode, const std::vector<Day>& days,
                          const std::vector<TemplateSlot>& template_slots, const std::vector<Period>& periods);

// Every mark, lock, period and template slot; the days stay. Opens no
// transaction: runs inside the caller's.
Result<void> wipe_grid(const Connection& conn);

}  // namespace vestrano::crud
