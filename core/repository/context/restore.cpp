// Editability of a timetable, restoring a captured setup and in-memory
// working copies. Only the setup tables and the project's grid columns and
// change counter are written here; the portfolio never is.
#include "core/repository/context/restore.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/repository/context/capture.h"
#include "core/repository/crud/grid.h"
#include "core/repository/crud/planning.h"
#include "core/repository/crud/resources.h"

namespace vestrano::context {

namespace {

Result<void> write_grid_settings(const Connection& conn, const GridSnapshot& g) {
  return conn.execute(
      "UPDATE project SET grid_mode=?1, grid_range_start=?2, grid_range_end=?3, grid_snap_min=?4, "
      "block_minutes=?5 WHERE id='default'",
      {grid_mode_text(g.grid_mode), g.grid_range_start, g.grid_range_end, g.grid_snap_min, g.block_minutes});
}

Result<void> restore_body(const Connection& conn, const SetupSnapshot& s, int64_t version) {
  VESTRANO_TRY(conn.exec(
      "DELETE FROM session_lock; DELETE FROM unavailability; DELETE FROM entity_rule; "
      "DELETE FROM activity_support; DELETE FROM activity_order; DELETE FROM activity; DELETE FROM teacher; "
      "DELETE FROM grp; DELETE FROM room; DELETE FROM subject; DELETE FROM period; DELETE FROM slot_template; "
      "DELETE FROM day"));
  const GridSnapshot& g = s.grid;
  VESTRANO_TRY(write_grid_settings(conn, g));
  // The store's upsert forms: a repeated id keeps the later record.
  for (const Day& d : g.days) VESTRANO_TRY(crud::upsert_day(conn, d));
  for (const TemplateSlot& t : g.template_slots) VESTRANO_TRY(crud::upsert_template_slot(conn, t));
  for (const Period& p : g.periods) VESTRANO_TRY(crud::upsert_period(conn, p));
  for (const Teacher& t : s.teachers) VESTRANO_TRY(crud::upsert_teacher(conn, t));
  for (const Group& gr : s.groups) VESTRANO_TRY(crud::upsert_group(conn, gr));
  for (const Room& r : s.rooms) VESTRANO_TRY(crud::upsert_room(conn, r));
  for (const Subject& sub : s.subjects) VESTRANO_TRY(crud::upsert_subject(conn, sub));
  {
    // One set of prepared statements for every activity; the enclosing
    // transaction keeps each row with its place.
    VESTRANO_ASSIGN(crud::ActivityWriter activities, crud::ActivityWriter::prepare(conn));
    for (const Activity& a : s.activities) VESTRANO_TRY(activities.upsert(a));
  }
  for (const ActivitySupport& sup : s.activity_supports) VESTRANO_TRY(crud::upsert_activity_support(conn, sup));
  VESTRANO_TRY(crud::set_preferences(conn, s.preferences));
  // Plain inserts: two marks, rules or locks with one id fail the restore.
  for (const Unavailability& u : s.unavailabilities) {
    VESTRANO_TRY(conn.execute(
        "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7)",
        {u.id, resource_kind_text(u.resource), u.resource_id, u.day_id, u.period_id, u.hard, u.weight}));
  }
  for (const Rule& r : s.rules) {
    VESTRANO_TRY(conn.execute(
        "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight, max_per_day) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7)",
        {r.id, entity_type_text(r.entity_type), r.entity_id, rule_kind_text(r.kind), r.hard, r.weight,
         r.max_per_day}));
  }
  for (const SessionLock& l : s.locks) {
    VESTRANO_TRY(conn.execute(
        "INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) VALUES (?1,?2,?3,?4,?5)",
        {l.id, l.activity_id, l.day_id, l.period_id, l.room_id}));
  }
  // The triggers counted every write above; the captured count replaces them.
  return conn.execute("UPDATE project SET context_version=?1 WHERE id='default'", {version});
}

}  // namespace

Result<std::optional<GenerationContext>> load_schedule_context(const Connection& conn,
                                                               std::string_view schedule_id) {
  std::optional<std::string> context_id;
  {
    VESTRANO_ASSIGN(db::Statement stmt,
                    conn.prepare("SELECT gc.id FROM schedule s JOIN schedule_batch b ON b.id = s.batch_id "
                                 "LEFT JOIN generation_context gc ON gc.id = b.context_id WHERE s.id = ?1"));
    VESTRANO_TRY(stmt.bind_all({schedule_id}));
    VESTRANO_ASSIGN(bool found, stmt.step());
    if (!found) return std::optional<GenerationContext>();
    VESTRANO_ASSIGN(context_id, stmt.row().opt_text(0));
  }
  if (!context_id) return std::optional<GenerationContext>();
  return load_generation_context(conn, *context_id);
}

Result<void> ensure_schedule_editable(const Connection& conn, std::string_view schedule_id) {
  // The stored hash; a failed lookup or a missing timetable means editable.
  auto stored = conn.query_row(
      "SELECT gc.setup_hash FROM schedule s JOIN schedule_batch b ON b.id=s.batch_id "
      "LEFT JOIN generation_context gc ON gc.id=b.context_id WHERE s.id=?1",
      {schedule_id}, [](const db::Row& row) { return row.opt_text(0); });
  if (!stored || !stored->has_value()) return {};
  const std::string& stored_hash = **stored;

  // A context holding a complete setup is edited on its working copy.
  auto complete = conn.query_row(
      "SELECT COALESCE(length(gc.setup_json), 0) > 2 FROM schedule s JOIN schedule_batch b ON b.id=s.batch_id "
      "JOIN generation_context gc ON gc.id=b.context_id WHERE s.id=?1",
      {schedule_id}, [](const db::Row& row) { return row.flag(0); });
  if (complete && *complete) return {};

  VESTRANO_ASSIGN(std::string current, current_setup_hash(conn));
  if (current == stored_hash) return {};
  return unexpected(CoreError::schedule_not_editable());
}

Result<void> check_schedule_editable(const Connection& conn, std::string_view schedule_id) {
  return ensure_schedule_editable(conn, schedule_id);
}

Result<void> ensure_session_editable(const Connection& conn, std::string_view session_id) {
  auto schedule_id = conn.query_row("SELECT schedule_id FROM schedule_session WHERE id=?1", {session_id},
                                    [](const db::Row& row) { return row.text(0); });
  if (!schedule_id) return {};
  return ensure_schedule_editable(conn, *schedule_id);
}

Result<void> restore_setup_snapshot(const Connection& conn, const SetupSnapshot& setup, int64_t version) {
  return db::in_transaction(conn, [&] { return restore_body(conn, setup, version); });
}

Result<void> load_setup_from_schedule(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, load_schedule_context(conn, schedule_id));
  if (!ctx) return unexpected(CoreError::invalid_input("el horario no tiene contexto de generación"));
  return restore_setup_snapshot(conn, ctx->setup, ctx->context_version_at_capture);
}

Result<void> restore_grid_from_schedule(const Connection& conn, std::string_view schedule_id) {
  return load_setup_from_schedule(conn, schedule_id);
}

Result<db::Connection> copy_to_memory(const Connection& conn) {
  // While this connection itself holds a write transaction every backup step
  // reports busy, and it would until that transaction ends: retrying at once
  // would never finish, so the copy is refused instead.
  if (sqlite3_txn_state(conn.handle(), "main") == SQLITE_TXN_WRITE) {
    return unexpected(db::db_error("cannot copy the database while its connection is writing to it", SQLITE_BUSY));
  }
  VESTRANO_ASSIGN(db::Connection copy, db::open_memory_project());
  sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", conn.handle(), "main");
  if (backup == nullptr) return unexpected(copy.last_error());
  int rc = SQLITE_OK;
  while (true) {
    rc = sqlite3_backup_step(backup, 64);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) continue;
    break;
  }
  // Released whatever happened; its result repeats the step's failure.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return unexpected(db::db_error(sqlite3_errstr(rc), rc));
  return copy;
}

namespace {

// Copies the rows of `table` that `where` picks (with `params`) from one
// database to another, column by column as the source names them, each value
// with its own storage class. A row already in the target is replaced.
Result<void> copy_rows(const Connection& from, const Connection& to, std::string_view table, std::string_view where,
                       const std::vector<db::Param>& params) {
  auto columns_of = [&](const Connection& db) {
    return db.query_list<std::string>("SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table},
                                      [](const db::Row& row) { return row.text(0); });
  };
  // The columns both sides have: an older file may keep one the schema no
  // longer makes.
  VESTRANO_ASSIGN(std::vector<std::string> source_columns, columns_of(from));
  VESTRANO_ASSIGN(std::vector<std::string> target_columns, columns_of(to));
  std::vector<std::string> columns;
  for (std::string& c : source_columns) {
    if (std::find(target_columns.begin(), target_columns.end(), c) != target_columns.end()) {
      columns.push_back(std::move(c));
    }
  }
  if (columns.empty()) return {};
  std::string names;
  std::string slots;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      slots += ", ";
    }
    names += "\"" + columns[i] + "\"";
    slots += "?" + std::to_string(i + 1);
  }
  const std::string quoted = "\"" + std::string(table) + "\"";
  VESTRANO_ASSIGN(db::Statement read,
                  from.prepare("SELECT " + names + " FROM " + quoted + " WHERE " + std::string(where)));
  VESTRANO_TRY(read.bind_all(params));
  VESTRANO_ASSIGN(db::Statement write,
                  to.prepare("INSERT OR REPLACE INTO " + quoted + "(" + names + ") VALUES (" + slots + ")"));
  const int count = static_cast<int>(columns.size());
  while (true) {
    VESTRANO_ASSIGN(bool has_row, read.step());
    if (!has_row) break;
    for (int i = 0; i < count; ++i) {
      if (sqlite3_bind_value(write.handle(), i + 1, sqlite3_column_value(read.handle(), i)) != SQLITE_OK) {
        return unexpected(to.last_error());
      }
    }
    VESTRANO_TRY(write.run());
    write.reset();
  }
  return {};
}

// A captured setup restored into an otherwise empty in-memory project, kept
// as the database's bytes: the working copies of one context start from it
// instead of writing the whole setup again for every move. A context's setup
// never changes (its id and content hash name it); the last one is kept.
struct SetupImage {
  std::string context_id;
  std::string content_hash;
  std::string bytes;
};

std::mutex setup_image_mutex;
std::shared_ptr<const SetupImage> last_setup_image;

Result<std::shared_ptr<const SetupImage>> setup_image(const GenerationContext& ctx) {
  {
    std::lock_guard<std::mutex> lock(setup_image_mutex);
    const auto& kept = last_setup_image;
    if (kept && kept->context_id == ctx.id && kept->content_hash == ctx.content_hash) return kept;
  }
  VESTRANO_ASSIGN(db::Connection fresh, db::open_memory_project());
  VESTRANO_TRY(restore_setup_snapshot(fresh, ctx.setup, ctx.context_version_at_capture));
  auto made = std::make_shared<SetupImage>();
  made->context_id = ctx.id;
  made->content_hash = ctx.content_hash;
  VESTRANO_ASSIGN(made->bytes, db::memory_image(fresh));
  std::shared_ptr<const SetupImage> image = std::move(made);
  std::lock_guard<std::mutex> lock(setup_image_mutex);
  last_setup_image = image;
  return image;
}

}  // namespace

Result<db::Connection> open_timetable_working_copy(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, load_schedule_context(conn, schedule_id));
  if (!ctx) return unexpected(CoreError::invalid_input("el horario no tiene snapshot completo"));
  // As a whole copy would, a connection in the middle of its own write is
  // not read from.
  if (sqlite3_txn_state(conn.handle(), "main") == SQLITE_TXN_WRITE) {
    return unexpected(db::db_error("cannot copy the database while its connection is writing to it", SQLITE_BUSY));
  }
  VESTRANO_ASSIGN(std::shared_ptr<const SetupImage> image, setup_image(*ctx));
  VESTRANO_ASSIGN(db::Connection copy, db::open_memory_image(image->bytes));
  VESTRANO_TRY(db::in_transaction(copy, [&]() -> Result<void> {
    VESTRANO_TRY(copy_rows(conn, copy, "project", "1", {}));
    VESTRANO_TRY(copy_rows(conn, copy, "preference_set", "1", {}));
    VESTRANO_TRY(copy_rows(conn, copy, "schedule", "id=?1", {schedule_id}));
    VESTRANO_TRY(copy_rows(conn, copy, "schedule_session", "schedule_id=?1", {schedule_id}));
    VESTRANO_TRY(copy_rows(conn, copy, "schedule_batch", "id=(SELECT batch_id FROM schedule WHERE id=?1)",
                           {schedule_id}));
    VESTRANO_TRY(copy_rows(conn, copy, "generation_context", "id=?1", {ctx->id}));
    // What a restore writes over the project's own rows, in its order; the
    // setup tables came restored with the image.
    VESTRANO_TRY(write_grid_settings(copy, ctx->setup.grid));
    VESTRANO_TRY(crud::set_preferences(copy, ctx->setup.preferences));
    return copy.execute("UPDATE project SET context_version=?1 WHERE id='default'",
                        {ctx->context_version_at_capture});
  }));
  return copy;
}

Result<db::Connection> open_schedule_context(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, load_schedule_context(conn, schedule_id));
  if (!ctx) return unexpected(CoreError::invalid_input("el horario no tiene snapshot completo"));
  VESTRANO_ASSIGN(db::Connection copy, copy_to_memory(conn));
  VESTRANO_TRY(restore_setup_snapshot(copy, ctx->setup, ctx->context_version_at_capture));
  return copy;
}

}  // namespace vestrano::context
