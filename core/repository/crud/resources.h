// Resource edits: teachers, groups, rooms and subjects, each delete with the
// rows that hang on the resource; and the removal of what hangs on a set of
// activities, shared by the group, activity and whole-setup deletes.
#pragma once

#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/records/resources.h"

namespace vestrano::crud {

using db::Connection;

// Full-row replacements (absent optional values become NULL); single statements.
Result<void> upsert_teacher(const Connection& conn, const Teacher& teacher);
Result<void> upsert_group(const Connection& conn, const Group& group);
Result<void> upsert_room(const Connection& conn, const Room& room);
Result<void> upsert_subject(const Connection& conn, const Subject& subject);

// Each in a transaction of its own.
Result<void> delete_teacher(const Connection& conn, std::string_view teacher_id);
Result<void> delete_group(const Connection& conn, std::string_view group_id);
Result<void> delete_room(const Connection& conn, std::string_view room_id);
Result<void> delete_subject(const Connection& conn, std::string_view subject_id);

// Removes the locks, supports, order rows, rules and marks of the activities
// whose ids `id_query` selects (run with `params`), not the activity rows.
// Opens no transaction. `id_query` is program text, never user input.
Result<void> delete_activities(const Connection& conn, std::string_view id_query,
                               const std::vector<db::Param>& params);

}  // namespace vestrano::crud
