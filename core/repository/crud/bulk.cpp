// The bulk setup operations and their statements.
#include "core/repository/crud/bulk.h"

#include "core/repository/crud/resources.h"

namespace vestrano::crud {

// Writes all nine columns from `p`, so a caller that wants to change one setting must load the row
// and pass the rest back unchanged.
Result<void> update_project_row(const Connection& conn, const Project& p) {
  // The optional is tested before it is read.
  const char* mode = p.grid_mode && *p.grid_mode == GridMode::Custom ? "custom" : "uniform";
  return conn.execute(
      "UPDATE project SET name=?1, center_name=?2, academic_year=?3, notes=?4, grid_mode=?5, grid_range_start=?6, "
      "grid_range_end=?7, grid_snap_min=?8, block_minutes=?9 WHERE id='default'",
      {p.name, p.center_name, p.academic_year, p.notes, mode, p.grid_range_start, p.grid_range_end,
       p.grid_snap_min, p.block_minutes});
}

Result<void> set_project_name(const Connection& conn, std::string_view name) {
  return conn.execute("UPDATE project SET name=?1 WHERE id='default'", {name});
}

// Stops at the first statement that fails, leaving the earlier deletes to the caller's transaction
// to undo.
Result<void> clear_all_setup(const Connection& conn) {
  VESTRANO_TRY(conn.exec("DELETE FROM session_lock"));
  VESTRANO_TRY(conn.exec("UPDATE project SET active_schedule_id=NULL WHERE id='default'"));
  VESTRANO_TRY(conn.exec("DELETE FROM schedule_session"));
  VESTRANO_TRY(conn.exec("DELETE FROM schedule"));
  VESTRANO_TRY(conn.exec("DELETE FROM schedule_batch"));
  // The batches are gone by now, so the subquery is empty and all contexts are deleted; run before
  // the batches, this would spare those still in use. The NOT NULL test matters because one NULL
  // in the list would make NOT IN match nothing.
  VESTRANO_TRY(conn.exec(
      "DELETE FROM generation_context WHERE id NOT IN "
      "(SELECT context_id FROM schedule_batch WHERE context_id IS NOT NULL)"));
  VESTRANO_TRY(conn.exec(
      "DELETE FROM entity_rule WHERE entity_type IN ('teacher', 'group', 'room', 'subject', 'activity')"));
  VESTRANO_TRY(conn.exec("DELETE FROM unavailability WHERE resource IN ('teacher', 'group', 'room', 'activity')"));
  // Must come before the activity table is emptied, since the subquery takes its ids from there.
  VESTRANO_TRY(delete_activities(conn, "SELECT id FROM activity", {}));
  VESTRANO_TRY(conn.exec("DELETE FROM activity"));
  VESTRANO_TRY(conn.exec("DELETE FROM teacher"));
  VESTRANO_TRY(conn.exec("DELETE FROM grp"));
  VESTRANO_TRY(conn.exec("DELETE FROM room"));
  VESTRANO_TRY(conn.exec("DELETE FROM subject"));
  return conn.exec("DELETE FROM slot_template");
}

}  // namespace vestrano::crud
