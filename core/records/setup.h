// The whole setup of a project in one record, its stored text (which is
// hashed to recognise an unchanged setup) and the other stored-text readers:
// list columns and free JSON documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record.h"
#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/resources.h"

namespace vestrano {

struct SetupSnapshot {
  GridSnapshot grid;
  std::vector<Teacher> teachers;
  std::vector<Group> groups;
  std::vector<Room> rooms;
  std::vector<Subject> subjects;
  std::vector<Activity> activities;
  std::vector<ActivitySupport> activity_supports;
  PreferenceSet preferences;
  std::vector<Unavailability> unavailabilities;
  std::vector<Rule> rules;
  std::vector<SessionLock> locks;
  bool operator==(const SetupSnapshot&) const = default;
};

struct Project;

// The grid as a captured setup holds it: the project row's grid settings and
// the three lists as the setup reads give them. A row whose mode text is
// neither mode reads as absent and is captured as "uniform".
GridSnapshot grid_snapshot_from_parts(const Project& project, std::vector<Day> days,
                                      std::vector<TemplateSlot> template_slots, std::vector<Period> periods);

// The stored text (setup_json): compact, every member of every nested record
// written, absent values as null. Its bytes are hashed, so they never vary for
// the same setup.
std::string write_setup_snapshot_json(const SetupSnapshot& s);
Expected<SetupSnapshot, JsonError> setup_snapshot_from_json(std::string_view text);
// The reply form; byte-identical to the stored text.
void serialize_setup_snapshot(std::string& out, const SetupSnapshot& s);
// Lowercase hexadecimal SHA-256 of the stored text.
std::string setup_snapshot_hash(const SetupSnapshot& s);

// List columns: a JSON array of strings. Callers that must not fail use the
// empty list when the text does not read.
Expected<std::vector<std::string>, JsonError> string_list_from_json(std::string_view text);
std::vector<std::string> string_list_or_empty(std::string_view text);
std::string write_string_list_json(const std::vector<std::string>& list);

// Free JSON documents read from stored texts.
Expected<json::Array, JsonError> json_array_from_str(std::string_view text);
Expected<json::Value, JsonError> json_value_from_str(std::string_view text);

// One member of a free JSON object: "," unless `first`, the key, ":", the
// value (objects inside with their members in key byte order).
void write_json_map_entry(std::string& out, bool first, std::string_view key, const json::Value& value);

}  // namespace vestrano

namespace vestrano::json {

template <>
struct RecordTraits<SetupSnapshot> {
  static constexpr std::string_view name = "SetupSnapshot";
  static const auto& fields() {
    using S = SetupSnapshot;
    static const auto table = std::make_tuple(
        field("grid", &S::grid), field("teachers", &S::teachers), field("groups", &S::groups),
        field("rooms", &S::rooms), field("subjects", &S::subjects), field("activities", &S::activities),
        field("activity_supports", &S::activity_supports), field("preferences", &S::preferences),
        field("unavailabilities", &S::unavailabilities), field("rules", &S::rules), field("locks", &S::locks));
    return table;
  }
};

}  // namespace vestrano::json
