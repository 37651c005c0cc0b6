// The project row as a record: name, school data, grid settings, the active
// timetable and the setup-change counter. Written into replies only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/record.h"
#include "core/records/grid.h"

namespace vestrano {

// The grid settings are separately optional, and nothing here enforces that they fit together: a
// project can hold a range start without an end. Code using the range has to check both.
struct Project {
  std::string id;
  std::string name;
  std::optional<std::string> center_name;
  std::optional<std::string> academic_year;
  std::optional<std::string> notes;
  std::optional<GridMode> grid_mode;
  std::optional<int64_t> grid_range_start;
  std::optional<int64_t> grid_range_end;
  std::optional<int64_t> grid_snap_min;
  std::optional<int64_t> block_minutes;
  // Absent when no timetable is named as active, which is not the same as an empty id.
  std::optional<std::string> active_schedule_id;
  int64_t context_version = 0;
  bool operator==(const Project&) const = default;
};

void serialize_project(std::string& out, const Project& p);

}  // namespace vestrano

namespace vestrano::json {

template <>
struct RecordTraits<Project> {
  static constexpr std::string_view name = "Project";
  static const auto& fields() {
    using P = Project;
    // No entry carries a default function, in keeping with a record that is written and not read.
    // Reading it back would first need a decision on what each missing key means.
    static const auto table = std::make_tuple(
        field("id", &P::id), field("name", &P::name), optional("center_name", &P::center_name),
        optional("academic_year", &P::academic_year), optional("notes", &P::notes),
        optional("grid_mode", &P::grid_mode), optional("grid_range_start", &P::grid_range_start),
        optional("grid_range_end", &P::grid_range_end), optional("grid_snap_min", &P::grid_snap_min),
        optional("block_minutes", &P::block_minutes), optional("active_schedule_id", &P::active_schedule_id),
        field("context_version", &P::context_version));
    return table;
  }
};

}  // namespace vestrano::json
