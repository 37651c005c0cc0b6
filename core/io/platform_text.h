// Pieces the platform readers and writers share: feature lists written as
// "lab; proyector", platform prefixes on ids, and the one line per placed
// session (and teacher) that both timetable exports consist of.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/platform.h"

namespace vestrano::io {

// Split at every ',' and ';', each piece trimmed, empty pieces dropped.
std::vector<std::string> split_features(std::string_view value);

// The text without `prefix` at its start (unchanged when it has none).
std::string_view without_prefix(std::string_view text, std::string_view prefix);

// What each attribute of a session line holds.
enum class SessionField { Group, Subject, Teacher, Day, Slot, Room };

// How one platform writes the placed sessions of the active timetable.
struct SessionExportFormat {
  std::string_view prefix;              // the platform's id prefix
  bool prefixed_entities_only = false;  // codes only for entities the platform made
  std::string_view head;                // written before the lines
  std::string_view tail;                // written after them
  std::string_view element;             // the element of one line
  std::array<std::pair<std::string_view, SessionField>, 6> attributes;
};

// One line per session and teacher: four spaces, <element a="v" .../>, a line
// feed, the values escaped. Sessions whose activity is unknown or whose
// activity's group has no code are left out.
std::string write_session_export(const ExportSetup& setup, const SessionExportFormat& format);

}  // namespace vestrano::io
