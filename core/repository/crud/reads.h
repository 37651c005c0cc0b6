// Setup reads: the rows of the setup tables as records, in fixed list orders.
// The orders are part of the stored setup text (and so of its hash): two reads
// of an unchanged setup give the same lists in the same order.
#pragma once

#include <vector>

#include "core/db/sqlite.h"
#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/project.h"
#include "core/records/resources.h"

namespace vestrano::crud {

using db::Connection;
using db::Row;

Result<Project> load_project_row(const Connection& conn);
Result<PreferenceSet> load_preference_set(const Connection& conn);

Result<std::vector<Day>> list_days(const Connection& conn);
Result<std::vector<Period>> list_periods(const Connection& conn);
Result<std::vector<TemplateSlot>> list_template_slots(const Connection& conn);
Result<std::vector<Teacher>> list_teachers(const Connection& conn);
Result<std::vector<Group>> list_groups(const Connection& conn);
Result<std::vector<Room>> list_rooms(const Connection& conn);
Result<std::vector<Subject>> list_subjects(const Connection& conn);
Result<std::vector<Activity>> list_activities(const Connection& conn);
Result<std::vector<ActivitySupport>> list_activity_supports(const Connection& conn);
Result<std::vector<Unavailability>> list_unavailabilities(const Connection& conn);
Result<std::vector<Rule>> list_entity_rules(const Connection& conn);
Result<std::vector<SessionLock>> list_session_locks(const Connection& conn);

// Row mappers, one per read; each expects the columns of its read's SELECT in
// that order. Required columns are strictly typed (a wrong type fails with
// Db); list columns that do not read as a JSON list of texts give the empty
// list; unknown enumeration texts give absence or the read's default.
Result<Project> project_from_row(const Row& row);
Result<PreferenceSet> preference_set_from_row(const Row& row);
Result<Day> day_from_row(const Row& row);
Result<Period> period_from_row(const Row& row);
Result<TemplateSlot> template_slot_from_row(const Row& row);
Result<Teacher> teacher_from_row(const Row& row);
Result<Group> group_from_row(const Row& row);
Result<Room> room_from_row(const Row& row);
Result<Subject> subject_from_row(const Row& row);
Result<Activity> activity_from_row(const Row& row);
Result<ActivitySupport> activity_support_from_row(const Row& row);
Result<Unavailability> unavailability_from_row(const Row& row);
Result<Rule> rule_from_row(const Row& row);
Result<SessionLock> session_lock_from_row(const Row& row);

}  // namespace vestrano::crud
