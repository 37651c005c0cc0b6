// The school platforms we exchange timetable files with (ITACA, Untis), what
// a platform file reads into before anything touches the project, and what a
// platform writer writes from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/portfolio.h"
#include "core/records/resources.h"

namespace vestrano::io {

enum class Platform { Itaca, Untis };

// "itaca" / "untis".
std::string_view platform_key(Platform platform);
// What an import summary names the platform by.
std::string_view platform_label(Platform platform);
// The key in any ASCII case, compared whole (no trimming).
std::optional<Platform> platform_from_name(std::string_view name);
// In the order they are offered: ITACA, then Untis.
std::vector<Platform> all_platforms();

// A platform file as read, before saving. Every id a reader makes carries the
// platform's prefix ("itaca:", "untis:").
struct ImportedProblem {
  std::optional<std::string> center_name;
  std::optional<std::string> grid_mode;
  std::vector<Day> days;
  std::vector<TemplateSlot> template_slots;  // kind Break or absent
  std::vector<Teacher> teachers;
  std::vector<Group> groups;
  std::vector<Room> rooms;
  std::vector<Subject> subjects;
  std::vector<Activity> activities;
  std::vector<std::string> warnings;
  Platform platform = Platform::Itaca;
};

// The project as an export sees it: the setup lists in the store's order and
// the placed sessions of the active timetable (none without one).
struct ExportSetup {
  std::vector<Day> days;
  std::vector<Period> periods;
  std::vector<TemplateSlot> template_slots;
  std::vector<Teacher> teachers;
  std::vector<Group> groups;
  std::vector<Room> rooms;
  std::vector<Subject> subjects;
  std::vector<Activity> activities;
  std::vector<ScheduleSession> sessions;
};

}  // namespace vestrano::io
