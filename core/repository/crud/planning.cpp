// The planning edits and their statements.
#include "core/repository/crud/planning.h"

#include "core/records/setup.h"
#include "core/repository/crud/resources.h"
#include "core/util/ids.h"

namespace vestrano::crud {

namespace {

// Updates in place on a known id. The activity's place lives in activity_order and is not touched
// by this statement.
constexpr const char* kUpsertActivityRow =
    "INSERT INTO activity(id, group_id, subject_id, teacher_id, hours_per_week, block_size, room_required, "
    "room_fixed) VALUES (?1,?2,?3,?4,?5,?6,?7,?8) "
    "ON CONFLICT(id) DO UPDATE SET group_id=excluded.group_id, subject_id=excluded.subject_id, "
    "teacher_id=excluded.teacher_id, hours_per_week=excluded.hours_per_week, block_size=excluded.block_size, "
    "room_required=excluded.room_required, room_fixed=excluded.room_fixed";
// Sets an explicit place, moving the activity if it already had one. Other activities are not
// shifted.
constexpr const char* kPlaceActivity =
    "INSERT INTO activity_order(activity_id, position) VALUES (?1, ?2) "
    "ON CONFLICT(activity_id) DO UPDATE SET position=excluded.position";
// After the last place; nothing when the last place is the largest 64-bit
// value, where SQLite's sum would become a real that no read accepts.
constexpr const char* kAppendActivity =
    "INSERT OR IGNORE INTO activity_order(activity_id, position) "
    "SELECT ?1, COALESCE(MAX(position), -1) + 1 FROM activity_order "
    "HAVING COALESCE(MAX(position), -1) < 9223372036854775807";
constexpr const char* kHasPlace = "SELECT 1 FROM activity_order WHERE activity_id=?1";

// Runs a prepared statement once more with new values. The reset comes first because SQLite
// refuses to bind to a statement that has been stepped and not reset.
Result<void> run_with(db::Statement& stmt, std::initializer_list<db::Param> params) {
  stmt.reset();
  VESTRANO_TRY(stmt.bind_all(params));
  return stmt.run();
}

}  // namespace

Result<void> upsert_activity(const Connection& conn, const Activity& a) {
  // The row and its place go together: a savepoint nests in a caller's
  // transaction and is a transaction of its own otherwise.
  VESTRANO_ASSIGN(db::Savepoint sp, db::Savepoint::begin(conn, "upsert_activity"));
  // Prepares four statements for a single activity; a caller with many can keep one writer and
  // call its upsert repeatedly.
  VESTRANO_ASSIGN(ActivityWriter writer, ActivityWriter::prepare(conn));
  VESTRANO_TRY(writer.upsert(a));
  // Reached only when both the row and its place were written.
  return sp.commit();
}

// The writer keeps the address of `conn`, so the connection must outlive it and stay where it is.
Result<ActivityWriter> ActivityWriter::prepare(const Connection& conn) {
  ActivityWriter w;
  VESTRANO_ASSIGN(w.row_, conn.prepare(kUpsertActivityRow));
  VESTRANO_ASSIGN(w.placed_, conn.prepare(kPlaceActivity));
  VESTRANO_ASSIGN(w.appended_, conn.prepare(kAppendActivity));
  VESTRANO_ASSIGN(w.has_place_, conn.prepare(kHasPlace));
  w.conn_ = &conn;
  return w;
}

// Writes the row, then settles its place. A position above zero is taken as given; zero or less
// means no place was asked for, so a known activity keeps its place and a new one goes last. With
// stored places 0, 1 and 4 a new activity gets 5, and in an empty table it gets -1 + 1 = 0.
Result<void> ActivityWriter::upsert(const Activity& a) {
  const std::string required = write_string_list_json(a.room_required);
  VESTRANO_TRY(run_with(row_, {a.id, a.group_id, a.subject_id, a.teacher_id, a.hours_per_week, a.block_size,
                               required, a.room_fixed}));
  // Zero does not mean "first" here: it falls through to the append below.
  if (a.position > 0) return run_with(placed_, {a.id, a.position});
  VESTRANO_TRY(run_with(appended_, {a.id}));
  // The count belongs to the latest write on the connection, so it must be read before anything
  // else is written. It is zero when the insert was ignored or its SELECT gave no row.
  if (conn_->changes() > 0) return {};
  // Nothing appended: the activity had a place already, or there is no
  // place after the last one.
  has_place_.reset();
  VESTRANO_TRY(has_place_.bind_all({a.id}));
  // A row found means the insert was ignored because the activity already had its place, which is
  // the normal outcome of editing one without a position.
  VESTRANO_ASSIGN(bool placed, has_place_.step());
  if (placed) return {};
  // The activity row has already been written at this point, so the caller has to undo it;
  // upsert_activity does not reach its commit in this case.
  return unexpected(CoreError::invalid_input(
      "no cabe otra actividad después de la posición 9223372036854775807; "
      "reordene las actividades o indique una posición"));
}

Result<void> delete_activity(const Connection& conn, std::string_view activity_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // The helper takes a query that yields activity ids, here just the one bound. The activity row
    // itself is deleted by the next statement, the same two steps clear_all_setup uses.
    VESTRANO_TRY(delete_activities(conn, "SELECT ?1", {activity_id}));
    return conn.execute("DELETE FROM activity WHERE id=?1", {activity_id});
  });
}

// Gives each id its index in the list as its place, counting from 0: {"b", "a"} puts b at 0 and a
// at 1. Activities not listed keep their old place, which may equal a new one, so pass the whole
// list for a full order. An id listed twice ends with its later index.
Result<void> reorder_activities(const Connection& conn, const std::vector<std::string>& ids) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_ASSIGN(db::Statement stmt,
                    conn.prepare("INSERT INTO activity_order(activity_id, position) VALUES (?1, ?2) "
                                 "ON CONFLICT(activity_id) DO UPDATE SET position=excluded.position"));
    int64_t index = 0;
    for (const std::string& id : ids) {
      stmt.reset();
      VESTRANO_TRY(stmt.bind_all({id, index}));
      VESTRANO_TRY(stmt.run());
      ++index;
    }
    return {};
  });
}

// The position is stored as given; there is no appending as there is for activities.
Result<void> upsert_activity_support(const Connection& conn, const ActivitySupport& s) {
  return conn.execute(
      "INSERT INTO activity_support(id, activity_id, teacher_id, hours, position) VALUES (?1,?2,?3,?4,?5) "
      "ON CONFLICT(id) DO UPDATE SET activity_id=excluded.activity_id, teacher_id=excluded.teacher_id, "
      "hours=excluded.hours, position=excluded.position",
      {s.id, s.activity_id, s.teacher_id, s.hours, s.position});
}

Result<void> delete_activity_support(const Connection& conn, std::string_view support_id) {
  return conn.execute("DELETE FROM activity_support WHERE id=?1", {support_id});
}

// Replaces all marks of one resource with the two lists, so cells missing from both become
// unmarked and two empty lists clear the resource.
Result<void> set_availability(const Connection& conn, ResourceKind resource, std::string_view resource_id,
                              const std::vector<SlotPair>& hard_cells, const std::vector<SlotPair>& soft_cells) {
  const std::string_view kind = resource_kind_text(resource);
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("DELETE FROM unavailability WHERE resource=?1 AND resource_id=?2", {kind, resource_id}));
    // Each mark gets a new id on every save, so mark ids must not be kept across calls. Both
    // statements must take the same five parameters in this order.
    auto write_marks = [&](const std::vector<SlotPair>& cells, const char* sql) -> Result<void> {
      for (const SlotPair& cell : cells) {
        const std::string id = new_unique_id();
        VESTRANO_TRY(conn.execute(sql, {id, kind, resource_id, cell.day_id, cell.period_id}));
      }
      return {};
    };
    VESTRANO_TRY(write_marks(hard_cells,
                             "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
                             "VALUES (?1,?2,?3,?4,?5,1,0)"));
    // Soft marks differ from hard ones only in the `hard` column; the weight is written as 0 for
    // both.
    VESTRANO_TRY(write_marks(soft_cells,
                             "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
                             "VALUES (?1,?2,?3,?4,?5,0,0)"));
    return {};
  });
}

// Replaces the whole rule list of one entity; an empty list leaves it with no rules.
Result<void> set_entity_rules(const Connection& conn, std::string_view entity_type, std::string_view entity_id,
                              const std::vector<Rule>& rules) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(
        conn.execute("DELETE FROM entity_rule WHERE entity_type=?1 AND entity_id=?2", {entity_type, entity_id}));
    for (const Rule& r : rules) {
      // A rule that brings an id keeps it through the delete and insert, and only one without an
      // id gets a new one.
      const std::string id = r.id.empty() ? new_unique_id() : r.id;
      VESTRANO_TRY(conn.execute(
          "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight, max_per_day) "
          "VALUES (?1,?2,?3,?4,?5,?6,?7)",
          {id, entity_type, entity_id, rule_kind_text(r.kind), r.hard, r.weight, r.max_per_day}));
    }
    return {};
  });
}

// Updates the single row with id 1 and never inserts it, so that row must already exist. All the
// listed columns are overwritten, so pass a complete set.
Result<void> set_preferences(const Connection& conn, const PreferenceSet& p) {
  const std::string scope = write_string_list_json(p.avoid_gaps_scope);
  // An absent mode is stored as "simple", and an absent load unit below as "hours".
  const char* ui = p.ui_mode && *p.ui_mode == UiMode::Advanced ? "advanced" : "simple";
  const char* unit = p.teacher_load_unit && *p.teacher_load_unit == TeacherLoadUnit::Sessions ? "sessions" : "hours";
  return conn.execute(
      "UPDATE preference_set SET avoid_gaps=?1, avoid_gaps_scope=?2, compact_teachers=?3, spread_subjects=?4, "
      "spread_subjects_max_per_day=?5, avoid_first_last=?6, daily_balance=?7, minimize_room_changes=?8, "
      "ui_mode=?9, discouraged_weight=?10, teacher_load_unit=?11, teacher_max_hours=?12, support_spread=?13, "
      "support_min_gap=?14 WHERE id=1",
      {p.avoid_gaps, scope, p.compact_teachers, p.spread_subjects, p.spread_subjects_max_per_day,
       p.avoid_first_last, p.daily_balance, p.minimize_room_changes, ui, p.discouraged_weight, unit,
       p.teacher_max_hours, p.support_spread, p.support_min_gap});
}

// Ignores any id in `lock` and returns the new one, which delete_lock needs. The activity, day and
// period are not looked up here.
Result<std::string> add_lock(const Connection& conn, const SessionLock& lock) {
  std::string id = new_unique_id();
  VESTRANO_TRY(conn.execute(
      "INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) VALUES (?1,?2,?3,?4,?5)",
      {id, lock.activity_id, lock.day_id, lock.period_id, lock.room_id}));
  return id;
}

// An id that matches no row deletes nothing, which SQLite does not count as an error.
Result<void> delete_lock(const Connection& conn, std::string_view lock_id) {
  return conn.execute("DELETE FROM session_lock WHERE id=?1", {lock_id});
}

}  // namespace vestrano::crud
