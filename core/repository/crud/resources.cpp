// The resource upserts and deletes.
#include "core/repository/crud/resources.h"

#include <string>

#include "core/records/setup.h"

namespace vestrano::crud {

namespace {

// Prepares the statement afresh on each call and binds the whole list, so one list can serve
// several statements as long as each uses the same numbered parameters. A failed prepare or bind
// returns before anything runs.
Result<void> run_with(const Connection& conn, const std::string& sql, const std::vector<db::Param>& params) {
  VESTRANO_ASSIGN(db::Statement stmt, conn.prepare(sql));
  VESTRANO_TRY(stmt.bind_all(params));
  return stmt.run();
}

}  // namespace

// Insert or update in one statement, keyed on id. ON CONFLICT DO UPDATE changes the existing row
// in place, where INSERT OR REPLACE would delete it and insert a new one. Every column other than
// id is overwritten, so the caller must pass the complete record, not just the changed fields.
Result<void> upsert_teacher(const Connection& conn, const Teacher& t) {
  return conn.execute(
      "INSERT INTO teacher(id, name, color, department, max_hours) VALUES (?1,?2,?3,?4,?5) "
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name, color=excluded.color, department=excluded.department, "
      "max_hours=excluded.max_hours",
      {t.id, t.name, t.color, t.department, t.max_hours});
}

Result<void> upsert_group(const Connection& conn, const Group& g) {
  return conn.execute(
      "INSERT INTO grp(id, name, size, max_sessions) VALUES (?1,?2,?3,?4) "
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name, size=excluded.size, max_sessions=excluded.max_sessions",
      {g.id, g.name, g.size, g.max_sessions});
}

Result<void> upsert_room(const Connection& conn, const Room& r) {
  // The list is stored as JSON text in a single column; room_from_row parses it back and gives an
  // empty list if the text does not read as one.
  const std::string features = write_string_list_json(r.features);
  return conn.execute(
      "INSERT INTO room(id, name, features, capacity, max_sessions) VALUES (?1,?2,?3,?4,?5) "
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name, features=excluded.features, capacity=excluded.capacity, "
      "max_sessions=excluded.max_sessions",
      {r.id, r.name, features, r.capacity, r.max_sessions});
}

Result<void> upsert_subject(const Connection& conn, const Subject& s) {
  const std::string features = write_string_list_json(s.features);
  return conn.execute(
      "INSERT INTO subject(id, name, features, color) VALUES (?1,?2,?3,?4) "
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name, features=excluded.features, color=excluded.color",
      {s.id, s.name, features, s.color});
}

// Clears what hangs on the activities that id_query selects, but leaves the activity rows to the
// caller. The query is pasted into each of the five statements and run again every time, so it
// must yield one column of ids, take its values through params, and still find the activities:
// delete their rows only afterwards. It opens no transaction, so a failure midway keeps the
// earlier deletes unless the caller rolls back.
Result<void> delete_activities(const Connection& conn, std::string_view id_query,
                               const std::vector<db::Param>& params) {
  const std::string in = "IN (" + std::string(id_query) + ")";
  VESTRANO_TRY(run_with(conn, "DELETE FROM session_lock WHERE activity_id " + in, params));
  VESTRANO_TRY(run_with(conn, "DELETE FROM activity_support WHERE activity_id " + in, params));
  VESTRANO_TRY(run_with(conn, "DELETE FROM activity_order WHERE activity_id " + in, params));
  // This table and unavailability hold several kinds of owner, so the kind is matched as well: a
  // teacher whose id equals an activity's keeps its rules.
  VESTRANO_TRY(run_with(conn, "DELETE FROM entity_rule WHERE entity_type='activity' AND entity_id " + in, params));
  return run_with(conn, "DELETE FROM unavailability WHERE resource='activity' AND resource_id " + in, params);
}

// Activities outlive their teacher. If the teacher leads activity A and supports B, A stays with a
// NULL teacher_id and B loses only that support row.
Result<void> delete_teacher(const Connection& conn, std::string_view id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("UPDATE activity SET teacher_id=NULL WHERE teacher_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM activity_support WHERE teacher_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM unavailability WHERE resource='teacher' AND resource_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM entity_rule WHERE entity_type='teacher' AND entity_id=?1", {id}));
    return conn.execute("DELETE FROM teacher WHERE id=?1", {id});
  });
}

Result<void> delete_group(const Connection& conn, std::string_view id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // Must come before the next statement: the subquery finds the activities by group_id, and once
    // their rows are gone it would select nothing and leave their locks, supports, order places,
    // rules and marks behind.
    VESTRANO_TRY(delete_activities(conn, "SELECT id FROM activity WHERE group_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM activity WHERE group_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM unavailability WHERE resource='group' AND resource_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM entity_rule WHERE entity_type='group' AND entity_id=?1", {id}));
    return conn.execute("DELETE FROM grp WHERE id=?1", {id});
  });
}

Result<void> delete_room(const Connection& conn, std::string_view id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("UPDATE activity SET room_fixed=NULL WHERE room_fixed=?1", {id}));
    // The lock keeps its day and period and loses only the room.
    VESTRANO_TRY(conn.execute("UPDATE session_lock SET room_id=NULL WHERE room_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM unavailability WHERE resource='room' AND resource_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM entity_rule WHERE entity_type='room' AND entity_id=?1", {id}));
    return conn.execute("DELETE FROM room WHERE id=?1", {id});
  });
}

Result<void> delete_subject(const Connection& conn, std::string_view id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("UPDATE activity SET subject_id=NULL WHERE subject_id=?1", {id}));
    VESTRANO_TRY(conn.execute("DELETE FROM entity_rule WHERE entity_type='subject' AND entity_id=?1", {id}));
    return conn.execute("DELETE FROM subject WHERE id=?1", {id});
  });
}

}  // namespace vestrano::crud
