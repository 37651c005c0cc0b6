// The resources a timetable schedules: teachers, student groups, rooms and
// subjects, with their field tables (one JSON form each).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record.h"
#include "core/records/fields.h"

namespace vestrano {

// Only `id` and `name` are plain members; the rest may be absent. An absent max_hours is different
// from 0, so test for a value before comparing hours against it.
struct Teacher {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> department;
  std::optional<int64_t> max_hours;
  bool operator==(const Teacher&) const = default;
};

// Both numbers start absent. Reading them with value_or(0) would make an unstated limit look like
// a limit of zero.
struct Group {
  std::string id;
  std::string name;
  std::optional<int64_t> size;
  std::optional<int64_t> max_sessions;
  bool operator==(const Group&) const = default;
};

struct Room {
  std::string id;
  std::string name;
  // A plain list: having no features is an empty list, with no separate absent state. Order and
  // repeats count in the comparison, so {"lab","sink"} differs from {"sink","lab"}.
  std::vector<std::string> features;
  std::optional<int64_t> capacity;
  std::optional<int64_t> max_sessions;
  bool operator==(const Room&) const = default;
};

struct Subject {
  std::string id;
  std::string name;
  std::vector<std::string> features;
  std::optional<std::string> color;
  bool operator==(const Subject&) const = default;
};

void serialize_teacher(std::string& out, const Teacher& t);
void serialize_group(std::string& out, const Group& g);
void serialize_room(std::string& out, const Room& r);
void serialize_subject(std::string& out, const Subject& s);
// Each reader returns a record or a JsonError; the id is taken as given, with no check here that
// it is unique or known.
Expected<Teacher, JsonError> teacher_from_value(const json::Value& v);
Expected<Group, JsonError> group_from_value(const json::Value& v);
Expected<Room, JsonError> room_from_value(const json::Value& v);
Expected<Subject, JsonError> subject_from_value(const json::Value& v);

}  // namespace vestrano

namespace vestrano::json {

template <>
struct RecordTraits<Teacher> {
  static constexpr std::string_view name = "Teacher";
  static const auto& fields() {
    // The entries are not declared alike: department and max_hours name a function for the absent
    // case, while color does not, though the color of a Subject does. Keep that difference in mind
    // before making the tables uniform, as it is part of how each key is treated.
    static const auto table =
        std::make_tuple(field("id", &Teacher::id), field("name", &Teacher::name), optional("color", &Teacher::color),
                        optional("department", &Teacher::department, &records::absent<std::string>),
                        optional("max_hours", &Teacher::max_hours, &records::absent<int64_t>));
    return table;
  }
};

template <>
struct RecordTraits<Group> {
  static constexpr std::string_view name = "Group";
  static const auto& fields() {
    // absent<int64_t> has to match the member's value type; a member changed to another type needs
    // its template argument changed too.
    static const auto table = std::make_tuple(
        field("id", &Group::id), field("name", &Group::name), optional("size", &Group::size, &records::absent<int64_t>),
        optional("max_sessions", &Group::max_sessions, &records::absent<int64_t>));
    return table;
  }
};

template <>
struct RecordTraits<Room> {
  static constexpr std::string_view name = "Room";
  static const auto& fields() {
    // `features` has no default function, unlike `supports` in RepairSessionPlacement, so the
    // table supplies no empty list for it.
    static const auto table =
        std::make_tuple(field("id", &Room::id), field("name", &Room::name), field("features", &Room::features),
                        optional("capacity", &Room::capacity, &records::absent<int64_t>),
                        optional("max_sessions", &Room::max_sessions, &records::absent<int64_t>));
    return table;
  }
};

template <>
struct RecordTraits<Subject> {
  static constexpr std::string_view name = "Subject";
  static const auto& fields() {
    // The key texts are what ties JSON to these members, so `id`, `name` and `features` can be
    // renamed in C++ without touching the data as long as the strings stay.
    static const auto table =
        std::make_tuple(field("id", &Subject::id), field("name", &Subject::name), field("features", &Subject::features),
                        optional("color", &Subject::color, &records::absent<std::string>));
    return table;
  }
};

}  // namespace vestrano::json
