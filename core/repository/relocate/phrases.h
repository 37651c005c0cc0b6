// The Spanish pieces every relocation and repair sentence is built from: the
// phrase naming a cell of the week, a room, a group; a teacher's name; the
// teachers one session involves; and the count of unavailability marks at a
// cell. Phrase builders never fail: a label that cannot be read falls back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/repository/relocate/statement_cache.h"

namespace vestrano::relocate {

// ---- Unicode text helpers (full case mappings, Unicode white space) ----

// The text without Unicode white space at either end.
std::string trim_unicode(std::string_view text);
// The whole text lower-cased (one character may become several).
std::string lower_unicode(std::string_view text);
// The first character lower-cased (resp. upper-cased), the rest unchanged.
std::string lower_first(std::string_view text);
std::string upper_first(std::string_view text);

// ---- phrases and lookups ----

// The activity's teacher (when present and not empty), then each support in
// order; empty ids and repeats are skipped.
std::vector<std::string> involved_teachers(const std::optional<std::string>& teacher_id,
                                           const std::vector<std::string>& supports);

// The teacher's name, or "El profesor" when it cannot be read.
std::string teacher_name(Db& db, std::string_view teacher_id);

// Rows of `unavailability` at the cell; at a per-day period id of a uniform
// grid the marks stored under its template slot count as well.
Result<int64_t> count_unavailability(Db& db, std::string_view resource, std::string_view resource_id,
                                     std::string_view day_id, std::string_view period_id, bool hard);

// The template slot id inside a per-day period id ("3:luns1" of day "lun"
// gives "s1"), or none.
std::optional<std::string> template_slot_of_period_id(std::string_view day_id, std::string_view period_id);

// "el lunes a 1ª hora", "el lunes en la franja 08:00-09:00", ...
// (Kept with a held timetable: asked for every session of it.)
std::string slot_phrase(Db& db, std::string_view day_id, std::string_view period_id);
// The same words, always read from the database.
std::string read_slot_phrase(Db& db, std::string_view day_id, std::string_view period_id);
// "Aula 3", "El aula Laboratorio", "El aula".
std::string room_phrase(std::string_view room_name);
// "grupo 1º ESO A", "Grupo 2", "otro grupo".
std::string group_phrase(std::string_view group_name);
// "El " + group_phrase(name) for a name that is there and not empty, else
// "El grupo".
std::string group_subject_phrase(const std::optional<std::string>& group_name);

}  // namespace vestrano::relocate
