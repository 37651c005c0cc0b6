// Planning edits: activities and their order, support teachers, availability
// marks, entity rules, the preference set and locks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/records/arguments.h"
#include "core/records/availability.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"

namespace vestrano::crud {

using db::Connection;

// Upserts the activity row and places it in activity_order, both under one
// savepoint: a failure of either leaves nothing written. Runs inside the
// caller's transaction when one is open.
Result<void> upsert_activity(const Connection& conn, const Activity& activity);
// The same write for many activities, with its statements prepared once
// (for the importers). Without upsert_activity's savepoint: it runs inside
// the caller's transaction, and a failure there rolls the whole back.
class ActivityWriter {
 public:
  static Result<ActivityWriter> prepare(const Connection& conn);
  Result<void> upsert(const Activity& activity);

 private:
  db::Statement row_, placed_, appended_, has_place_;
  const Connection* conn_ = nullptr;
};
// Own transaction: the activity's locks, supports, order row, rules and marks, then the row.
Result<void> delete_activity(const Connection& conn, std::string_view activity_id);
// Own transaction: each listed id takes its index in the list as its place.
Result<void> reorder_activities(const Connection& conn, const std::vector<std::string>& ids);
Result<void> upsert_activity_support(const Connection& conn, const ActivitySupport& support);
Result<void> delete_activity_support(const Connection& conn, std::string_view support_id);
// Own transaction: replaces every mark of one resource; hard cells first.
Result<void> set_availability(const Connection& conn, ResourceKind resource, std::string_view resource_id,
                              const std::vector<SlotPair>& hard_cells, const std::vector<SlotPair>& soft_cells);
// Own transaction: replaces every rule of one entity; rules without an id get a new one.
Result<void> set_entity_rules(const Connection& conn, std::string_view entity_type, std::string_view entity_id,
                              const std::vector<Rule>& rules);
Result<void> set_preferences(const Connection& conn, const PreferenceSet& preferences);
// Stores the lock under a new id (the record's own id is not used) and returns it.
Result<std::string> add_lock(const Connection& conn, const SessionLock& lock);
Result<void> delete_lock(const Connection& conn, std::string_view lock_id);

}  // namespace vestrano::crud
