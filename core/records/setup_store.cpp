// Assembles the current setup snapshot from the store's setup reads.
#include "core/records/setup_store.h"

#include "core/repository/crud/reads.h"

namespace vestrano {

namespace {

// Gathers the whole setup of a project into one snapshot and can give it as the text that gets
// hashed. The list reads here open no transaction of their own, so both public readers wrap them
// in one, and the text function goes through the reader that also loads the project row. A failing
// read returns at once, so a partly filled snapshot never reaches the caller.
Result<SetupSnapshot> read_setup_lists(const db::Connection& conn, const Project& project) {
  VESTRANO_ASSIGN(auto days, crud::list_days(conn));
  VESTRANO_ASSIGN(auto template_slots, crud::list_template_slots(conn));
  VESTRANO_ASSIGN(auto periods, crud::list_periods(conn));
  SetupSnapshot s;
  s.grid = grid_snapshot_from_parts(project, std::move(days), std::move(template_slots), std::move(periods));
  VESTRANO_ASSIGN(auto teachers, crud::list_teachers(conn));
  VESTRANO_ASSIGN(auto groups, crud::list_groups(conn));
  VESTRANO_ASSIGN(auto rooms, crud::list_rooms(conn));
  VESTRANO_ASSIGN(auto subjects, crud::list_subjects(conn));
  VESTRANO_ASSIGN(auto activities, crud::list_activities(conn));
  VESTRANO_ASSIGN(auto supports, crud::list_activity_supports(conn));
  VESTRANO_ASSIGN(auto preferences, crud::load_preference_set(conn));
  VESTRANO_ASSIGN(auto unavailabilities, crud::list_unavailabilities(conn));
  VESTRANO_ASSIGN(auto rules, crud::list_entity_rules(conn));
  VESTRANO_ASSIGN(auto locks, crud::list_session_locks(conn));
  s.teachers = std::move(teachers);
  s.groups = std::move(groups);
  s.rooms = std::move(rooms);
  s.subjects = std::move(subjects);
  s.activities = std::move(activities);
  s.activity_supports = std::move(supports);
  s.preferences = std::move(preferences);
  s.unavailabilities = std::move(unavailabilities);
  s.rules = std::move(rules);
  s.locks = std::move(locks);
  return s;
}

}  // namespace

// Every read of the setup inside one read transaction: the lists come from
// one state of the project, and a project file is locked once for all of them.
Result<SetupSnapshot> read_current_setup(const db::Connection& conn) {
  // The project row is loaded inside the transaction too, so its grid settings match the lists.
  return db::in_read_transaction(conn, [&]() -> Result<SetupSnapshot> {
    VESTRANO_ASSIGN(auto project, crud::load_project_row(conn));
    return read_setup_lists(conn, project);
  });
}

// The project row was read before this call, so it is sure to match the lists only when the caller
// holds one transaction around both, as capture_generation_context does.
Result<SetupSnapshot> read_current_setup(const db::Connection& conn, const Project& project) {
  return db::in_read_transaction(conn, [&] { return read_setup_lists(conn, project); });
}

// Uses the same writer as the capture, so hashing this text gives a value comparable with a
// context's setup_hash.
Result<std::string> current_setup_text(const db::Connection& conn) {
  VESTRANO_ASSIGN(auto setup, read_current_setup(conn));
  return write_setup_snapshot_json(setup);
}

}  // namespace vestrano
