// Why a problem has no timetable: necessary conditions checked before any
// search (loads against free cells, units with nowhere to go, locks that
// break hard rules), and an account of the best failed attempt. The texts are
// Spanish and name the teacher, group or room concerned.
#pragma once

#include <string>
#include <vector>

#include "core/json/value.h"
#include "engine/solver/model.h"
#include "engine/solver/search.h"

namespace vestrano::engine::search {

struct Suggestion {
  std::string label;
  json::Value action;  // null: a hint without a button target
};

struct Conflict {
  std::string message;
  std::vector<Suggestion> suggestions;
};

// How a sentence names a teacher, a group or a room.
std::string teacher_phrase(const Problem& p, int t);
std::string group_phrase(const Problem& p, int g);
std::string room_phrase(const Problem& p, int r);
// "el lunes a 1ª hora", "el martes en la franja 08:00-09:00".
std::string slot_phrase(const Problem& p, int cell);

// Conditions that no timetable can meet; empty when none is found.
std::vector<Conflict> check_necessary(const Problem& p, const Instance& in);

// The resources still in conflict in the best attempt of a failed search.
std::vector<Conflict> explain_failure(const Problem& p, const Instance& in, const std::vector<int>& start,
                                      const std::vector<int>& room);

// Why one unit cannot cover one cell at all (hard marks and rules), or empty.
std::string cell_blocker(const Problem& p, const Instance& in, int u, int cell);

// {"summary": ..., "conflicts": [{"message", "suggestions": [{"label", "action"}]}]}
json::Value diagnosis_json(const std::string& summary, const std::vector<Conflict>& conflicts);

}  // namespace vestrano::engine::search
