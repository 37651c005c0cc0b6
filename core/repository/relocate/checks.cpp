// The hard checks of a move. Lookups that only fill a sentence (names,
// labels, room features) fall back instead of failing; the reads that decide
// a check fail with the store's error.
#include "core/repository/relocate/checks.h"

#include <algorithm>

#include "core/db/schema.h"
#include "core/records/setup.h"
#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/shared_records.h"
#include "core/repository/relocate/probes.h"

namespace vestrano::relocate {

namespace {

// One session found at the cell. The ids and names are optional because their columns may be NULL
// and the name subqueries give NULL when no row matches.
struct Occupant {
  std::optional<std::string> teacher_id;
  std::optional<std::string> group_id;
  std::optional<std::string> room_id;
  std::optional<std::string> supports_json;
  std::optional<std::string> group_name;
  std::optional<std::string> room_name;
  std::optional<std::string> subject_name;
};

// The column numbers follow the select list in check_slot_conflicts, so a column added or moved
// there has to be changed here too.
Result<Occupant> slot_occupant_row(const db::Row& row) {
  Occupant o;
  VESTRANO_ASSIGN(o.teacher_id, row.opt_text(0));
  VESTRANO_ASSIGN(o.group_id, row.opt_text(1));
  VESTRANO_ASSIGN(o.room_id, row.opt_text(2));
  VESTRANO_ASSIGN(o.supports_json, row.opt_text(3));
  VESTRANO_ASSIGN(o.group_name, row.opt_text(4));
  VESTRANO_ASSIGN(o.room_name, row.opt_text(5));
  VESTRANO_ASSIGN(o.subject_name, row.opt_text(6));
  return o;
}

// An empty id or name counts the same as a missing one, so callers need a single test before they
// dereference.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// Any failure, a missing row included, comes back as none and the store's error is dropped. That
// suits names inside a sentence; a read that decides a check has to pass its error on instead.
std::optional<std::string> name_or_none(Db& db, std::string_view sql, std::string_view id) {
  auto r = db.query_row(sql, {id}, [](const db::Row& row) { return row.text(0); });
  if (!r) return std::nullopt;
  return std::move(r).value();
}

}  // namespace

Result<std::vector<std::string>> check_slot_conflicts(Db& db, std::string_view schedule_id,
                                                      const std::vector<std::string>& teachers,
                                                      std::string_view group_id,
                                                      const std::optional<std::string>& room_id,
                                                      std::string_view day_id, std::string_view period_id,
                                                      const std::vector<std::string>& excluded) {
  const std::string slot = slot_phrase(db, day_id, period_id);
  // Names come from scalar subqueries rather than joins: a session whose room or subject row is
  // missing still comes back, with a NULL name, and still blocks the cell. The join to activity is
  // a real one, so a session without its activity row is not seen.
  const std::string sql =
      "SELECT a.teacher_id, a.group_id, ss.room_id, ss.supports_json, "
      "(SELECT g.name FROM grp g WHERE g.id = a.group_id), (SELECT r.name FROM room r WHERE r.id = ss.room_id), "
      "(SELECT s.name FROM subject s WHERE s.id = a.subject_id) "
      "FROM schedule_session ss JOIN activity a ON a.id = ss.activity_id "
      "WHERE ss.schedule_id = ?1 AND ss.day_id = ?2 AND ss.period_id = ?3" +
      exclusion_suffix(excluded, 4);
  std::vector<db::Param> params{schedule_id, day_id, period_id};
  // The cap of two matches exclusion_suffix, so the bound values and the placeholders stay equal
  // in number: two excluded ids fill ?4 and ?5, and a third would be ignored in both places.
  for (size_t i = 0; i < excluded.size() && i < 2; ++i) params.emplace_back(excluded[i]);
  VESTRANO_ASSIGN(std::vector<Occupant> occupants, db.query_list<Occupant>(sql, params, slot_occupant_row));

  std::vector<std::string> out;
  for (const Occupant& o : occupants) {
    // A missing group name becomes an empty text, which group_phrase words as "otro grupo", so the
    // detail in brackets is not left blank.
    const std::string row_group = group_phrase(o.group_name.value_or(""));
    const std::string detail =
        present(o.subject_name) ? " (" + *o.subject_name + " · " + row_group + ")" : " (" + row_group + ")";
    std::vector<std::string> supports;
    if (o.supports_json) supports = string_list_or_empty(*o.supports_json);
    // An occupant's teacher and supports are treated alike: a support busy at the cell forbids the
    // move as much as the main teacher. Empty ids are dropped by involved_teachers, so they cannot
    // match.
    const std::vector<std::string> occupant_teachers = involved_teachers(o.teacher_id, supports);
    for (const std::string& t : teachers) {
      for (const std::string& busy : occupant_teachers) {
        if (busy == t) {
          out.push_back(teacher_name(db, t) + " ya tiene otra sesión" + detail + " " + slot + ".");
          break;
        }
      }
    }
    // The group sentence is added beside the teacher ones, not instead of them. One occupant that
    // shares teacher, group and room with the moved session yields three sentences.
    if (o.group_id && *o.group_id == group_id) {
      const std::string subject_part = present(o.subject_name) ? " (" + *o.subject_name + ")" : "";
      const std::string teacher_part = present(o.teacher_id) ? " con " + teacher_name(db, *o.teacher_id) : "";
      out.push_back(group_subject_phrase(o.group_name) + " ya tiene otra sesión" + subject_part + teacher_part + " " +
                    slot + ".");
    }
    // Both sides must have a room. Two sessions with no room assigned do not clash over it.
    if (room_id && o.room_id && *o.room_id == *room_id) {
      out.push_back(room_phrase(o.room_name.value_or("")) + " ya está ocupada" + detail + " " + slot + ".");
    }
  }
  // The query sets no order, and two different teachers whose names cannot be read produce the
  // same sentence, so the list is put in order and repeats are dropped.
  sort_unique(out);
  return out;
}

Result<std::vector<std::string>> check_resource_availability(Db& db, const std::vector<std::string>& teachers,
                                                             std::string_view group_id,
                                                             const std::optional<std::string>& room_id,
                                                             std::string_view day_id, std::string_view period_id) {
  const std::string slot = slot_phrase(db, day_id, period_id);
  std::vector<std::string> out;
  for (const std::string& t : teachers) {
    if (t.empty()) continue;
    // The final true asks for hard marks alone; soft ones do not forbid a move.
    VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "teacher", t, day_id, period_id, true));
    if (n >= 1) out.push_back(teacher_name(db, t) + " no está disponible " + slot + ".");
  }
  if (!group_id.empty()) {
    VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "group", group_id, day_id, period_id, true));
    if (n >= 1) {
      // The name is read after a mark has been found, so a group that is free costs no extra
      // lookup.
      std::optional<std::string> name = name_or_none(db, "SELECT name FROM grp WHERE id=?1", group_id);
      out.push_back(group_subject_phrase(name) + " no está disponible " + slot + ".");
    }
  }
  if (present(room_id)) {
    VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "room", *room_id, day_id, period_id, true));
    if (n >= 1) {
      std::string name = name_or_none(db, "SELECT name FROM room WHERE id=?1", *room_id).value_or("");
      out.push_back(room_phrase(name) + " no está disponible " + slot + ".");
    }
  }
  sort_unique(out);
  return out;
}

Result<std::vector<std::string>> check_activity_availability(Db& db, std::string_view activity_id,
                                                             std::string_view day_id, std::string_view period_id) {
  // The activity's own marks live in the same table as those of teachers, groups and rooms, told
  // apart by the resource text "activity".
  VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "activity", activity_id, day_id, period_id, true));
  if (n == 0) return std::vector<std::string>{};
  return std::vector<std::string>{"Esta sesión no puede ir " + slot_phrase(db, day_id, period_id) + "."};
}

Result<std::vector<std::string>> check_room_requirements(Db& db, std::string_view activity_id,
                                                         const std::optional<std::string>& room_id) {
  // Without a room there is nothing to compare, so the session passes even when its activity asks
  // for a fixed room or for features.
  if (!present(room_id)) return std::vector<std::string>{};
  struct Requirement {
    std::optional<std::string> fixed;
    std::string required;
  };
  // COALESCE turns a missing feature list into an empty JSON array, so column 1 can be read as
  // plain text, while a NULL fixed room stays none.
  auto requirement = db.query_row("SELECT room_fixed, COALESCE(room_required, '[]') FROM activity WHERE id=?1",
                                  {activity_id}, [](const db::Row& row) -> Result<Requirement> {
                                    Requirement r;
                                    VESTRANO_ASSIGN(r.fixed, row.opt_text(0));
                                    VESTRANO_ASSIGN(r.required, row.text(1));
                                    return r;
                                  });
  // An activity that does not exist sets no requirement and passes. Other store errors go to the
  // caller, because this read decides the check.
  if (!requirement) {
    if (!db::is_no_rows(requirement.error())) return unexpected(std::move(requirement).error());
    return std::vector<std::string>{};
  }
  // The fixed room is tested first, and a mismatch is reported alone. When the room is the fixed
  // one, its features are still checked below.
  if (present(requirement->fixed) && *requirement->fixed != *room_id) {
    std::string name = name_or_none(db, "SELECT name FROM room WHERE id=?1", *requirement->fixed)
                           .value_or(*requirement->fixed);
    return std::vector<std::string>{"Esta sesión debe ir en el aula fija «" + name + "»."};
  }
  auto required = string_list_from_json(requirement->required);
  if (!required || required->empty()) return std::vector<std::string>{};
  auto features_text = db.query_row("SELECT COALESCE(features, '[]') FROM room WHERE id=?1", {*room_id},
                                    [](const db::Row& row) { return row.text(0); });
  // If the room's features cannot be read they count as none, so the required features are
  // reported as missing and the move is forbidden. With ["pc", "lab"] required and ["lab"]
  // present, the sentence lists "pc".
  std::vector<std::string> features =
      string_list_or_empty(features_text ? std::string_view(*features_text) : std::string_view("[]"));
  std::vector<std::string> missing;
  for (const std::string& f : *required) {
    if (std::find(features.begin(), features.end(), f) == features.end()) missing.push_back(f);
  }
  if (missing.empty()) return std::vector<std::string>{};
  std::string joined;
  for (size_t i = 0; i < missing.size(); ++i) joined += (i ? ", " : "") + missing[i];
  // Falls back to the id rather than to an empty text, so the sentence still points at a room.
  std::string name = name_or_none(db, "SELECT name FROM room WHERE id=?1", *room_id).value_or(*room_id);
  return std::vector<std::string>{"El aula «" + name + "» no tiene las características requeridas (" + joined +
                                  ")."};
}

Result<std::vector<std::string>> check_block_membership(Db& db, std::string_view activity_id) {
  struct Block {
    int64_t size = 1;
    std::optional<int64_t> minutes;
  };
  // Built once, on the first call. The join ties the activity to the one project row that holds
  // block_minutes; if either row is missing the query returns nothing and the check passes.
  static const std::string sql = "SELECT a.block_size, p.block_minutes FROM activity a JOIN project p ON p.id='" +
                                 std::string(db::PROJECT_ROW_ID) + "' WHERE a.id = ?1";
  auto block = db.query_row(sql, {activity_id}, [](const db::Row& row) -> Result<Block> {
    Block b;
    VESTRANO_ASSIGN(b.size, row.integer(0));
    VESTRANO_ASSIGN(b.minutes, row.opt_integer(1));
    return b;
  });
  if (!block) {
    if (!db::is_no_rows(block.error())) return unexpected(std::move(block).error());
    return std::vector<std::string>{};
  }
  // Both conditions are needed: the project must set a positive block length and the activity must
  // use blocks of two or more. A block size of 1, or block_minutes of NULL or 0, lets the session
  // move alone.
  if (block->minutes && *block->minutes > 0 && block->size >= 2) {
    return std::vector<std::string>{"Esta sesión es parte de un bloque de " + std::to_string(block->size) +
                                    " sesiones contiguas. Muévela junto con el bloque o anula «sesiones por bloque» "
                                    "en la actividad para moverla sola."};
  }
  return std::vector<std::string>{};
}

}  // namespace vestrano::relocate
