// The five obligatory checks of moving one session to one cell of one
// timetable. Each answers the Spanish sentences that forbid the move (empty
// when it passes) or the store's error; they only read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/repository/relocate/statement_cache.h"

namespace vestrano::relocate {

// Teachers, the group and the room already busy at the cell.
Result<std::vector<std::string>> check_slot_conflicts(Db& db, std::string_view schedule_id,
                                                      const std::vector<std::string>& teachers,
                                                      std::string_view group_id,
                                                      const std::optional<std::string>& room_id,
                                                      std::string_view day_id, std::string_view period_id,
                                                      const std::vector<std::string>& excluded);

// Hard unavailability of the teachers, the group and the room at the cell.
Result<std::vector<std::string>> check_resource_availability(Db& db, const std::vector<std::string>& teachers,
                                                             std::string_view group_id,
                                                             const std::optional<std::string>& room_id,
                                                             std::string_view day_id, std::string_view period_id);

// Hard unavailability of the activity itself at the cell.
Result<std::vector<std::string>> check_activity_availability(Db& db, std::string_view activity_id,
                                                             std::string_view day_id, std::string_view period_id);

// The activity's fixed room and required features against the session's room.
Result<std::vector<std::string>> check_room_requirements(Db& db, std::string_view activity_id,
                                                         const std::optional<std::string>& room_id);

// A session of an activity taught in blocks cannot move alone.
Result<std::vector<std::string>> check_block_membership(Db& db, std::string_view activity_id);

}  // namespace vestrano::relocate
