// get_state's reads and its reply. The active timetable's context is the
// largest part of the reply and never changes once captured, so the text
// written for it is kept and reused while the stored row stays the same.
#include "core/repository/schedule/state_reads.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "core/json/text.h"
#include "core/records/setup_store.h"
#include "core/repository/context/restore.h"
#include "core/repository/crud/reads.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::schedule {

namespace {

// The stored context row of a timetable, in the columns that make up its
// written form.
constexpr std::string_view kActiveContextSql =
    "SELECT gc.id, gc.created_at, gc.label, gc.context_version_at_capture, gc.grid_json, "
    "gc.fingerprint_unavailability, gc.fingerprint_preferences, gc.fingerprint_rules, gc.fingerprint_entities, "
    "gc.fingerprint_locks, gc.setup_json, gc.problem_json, gc.setup_hash, gc.content_hash "
    "FROM schedule s JOIN schedule_batch b ON b.id = s.batch_id "
    "JOIN generation_context gc ON gc.id = b.context_id WHERE s.id = ?1";
constexpr int kSetupJsonColumn = 10;

// One stored value exactly as the row holds it: its storage class and bytes.
struct StoredColumn {
  int type = SQLITE_NULL;
  std::string bytes;
};

std::string_view column_bytes(sqlite3_stmt* stmt, int col, int type, int64_t& scratch_integer, double& scratch_real) {
  switch (type) {
    case SQLITE_INTEGER:
      scratch_integer = sqlite3_column_int64(stmt, col);
      return {reinterpret_cast<const char*>(&scratch_integer), sizeof scratch_integer};
    case SQLITE_FLOAT:
      scratch_real = sqlite3_column_double(stmt, col);
      return {reinterpret_cast<const char*>(&scratch_real), sizeof scratch_real};
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt, col);
      const int size = sqlite3_column_bytes(stmt, col);
      if (data == nullptr || size <= 0) return {};
      return {static_cast<const char*>(data), static_cast<size_t>(size)};
    }
    default: return {};
  }
}

bool row_matches(sqlite3_stmt* stmt, const std::vector<StoredColumn>& key) {
  if (static_cast<size_t>(sqlite3_column_count(stmt)) != key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const int col = static_cast<int>(i);
    const int type = sqlite3_column_type(stmt, col);
    if (type != key[i].type) return false;
    int64_t integer = 0;
    double real = 0;
    if (column_bytes(stmt, col, type, integer, real) != key[i].bytes) return false;
  }
  return true;
}

std::vector<StoredColumn> row_key(sqlite3_stmt* stmt) {
  std::vector<StoredColumn> key(static_cast<size_t>(sqlite3_column_count(stmt)));
  for (size_t i = 0; i < key.size(); ++i) {
    const int col = static_cast<int>(i);
    key[i].type = sqlite3_column_type(stmt, col);
    int64_t integer = 0;
    double real = 0;
    key[i].bytes = std::string(column_bytes(stmt, col, key[i].type, integer, real));
  }
  return key;
}

// What the database's length() says of a stored text, only as far as "more
// than two characters": it counts characters up to the first NUL.
bool longer_than_two_characters(std::string_view text) {
  int count = 0;
  for (unsigned char c : text) {
    if (c == 0) break;
    if ((c & 0xC0) != 0x80 && ++count > 2) return true;
  }
  return false;
}

std::string_view text_column(sqlite3_stmt* stmt, int col) {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  const int size = sqlite3_column_bytes(stmt, col);
  if (data == nullptr || size <= 0) return {};
  return {data, static_cast<size_t>(size)};
}

// Writes the session on the statement's current row when every column holds
// what session_from_row accepts; otherwise writes nothing and says so.
bool write_session_row(sqlite3_stmt* stmt, std::string& out) {
  constexpr int kTexts[] = {0, 1, 2, 3, 6};
  for (int col : kTexts) {
    if (sqlite3_column_type(stmt, col) != SQLITE_TEXT) return false;
  }
  const int room_type = sqlite3_column_type(stmt, 4);
  const int supports_type = sqlite3_column_type(stmt, 7);
  if ((room_type != SQLITE_TEXT && room_type != SQLITE_NULL) ||
      (supports_type != SQLITE_TEXT && supports_type != SQLITE_NULL) ||
      sqlite3_column_type(stmt, 5) != SQLITE_INTEGER) {
    return false;
  }
  std::string_view text[8];
  for (int col : {0, 1, 2, 3, 4, 6, 7}) {
    if (col == 4 && room_type == SQLITE_NULL) continue;
    if (col == 7 && supports_type == SQLITE_NULL) continue;
    text[col] = text_column(stmt, col);
    if (!db::is_valid_utf8(text[col])) return false;
  }
  out += "{\"id\":";
  json::write_string(out, text[0]);
  out += ",\"activity_id\":";
  json::write_string(out, text[1]);
  out += ",\"day_id\":";
  json::write_string(out, text[2]);
  out += ",\"period_id\":";
  json::write_string(out, text[3]);
  out += ",\"room_id\":";
  if (room_type == SQLITE_NULL) out += "null";
  else json::write_string(out, text[4]);
  out += sqlite3_column_int64(stmt, 5) != 0 ? ",\"locked\":true" : ",\"locked\":false";
  out += ",\"source\":";
  json::write_string(out, session_source_text(session_source_from_text(text[6])));
  out += ",\"supports\":";
  if (supports_type == SQLITE_NULL) out += "[]";
  else json::encode(out, string_list_or_empty(text[7]));
  out.push_back('}');
  return true;
}

struct WrittenContext {
  std::vector<StoredColumn> key;
  ActiveContext context;
};

std::mutex last_written_mutex;
std::optional<WrittenContext> last_written;

}  // namespace

Result<std::optional<ActiveContext>> read_active_context(const Connection& conn, std::string_view schedule_id) {
  std::vector<StoredColumn> key;
  {
    VESTRANO_ASSIGN(db::Statement stmt, conn.prepare(kActiveContextSql));
    VESTRANO_TRY(stmt.bind_all({schedule_id}));
    VESTRANO_ASSIGN(bool found, stmt.step());
    if (!found) return std::optional<ActiveContext>();
    {
      std::lock_guard<std::mutex> lock(last_written_mutex);
      if (last_written && row_matches(stmt.handle(), last_written->key)) {
        return std::optional<ActiveContext>(last_written->context);
      }
    }
    key = row_key(stmt.handle());
  }
  // A row not seen before: read and checked as every other reader of
  // contexts does, then written once.
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, context::load_schedule_context(conn, schedule_id));
  if (!ctx) return std::optional<ActiveContext>();
  auto text = std::make_shared<std::string>();
  serialize_generation_context(*text, *ctx);
  ActiveContext active;
  active.text = std::move(text);
  active.setup_hash = ctx->setup_hash;
  active.complete_setup = key.size() > kSetupJsonColumn && longer_than_two_characters(key[kSetupJsonColumn].bytes);
  std::lock_guard<std::mutex> lock(last_written_mutex);
  last_written = WrittenContext{std::move(key), active};
  return std::optional<ActiveContext>(std::move(active));
}

Result<std::string> write_sessions_of(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(db::Statement stmt, conn.prepare(kSessionsOfTimetableSql));
  VESTRANO_TRY(stmt.bind_all({schedule_id}));
  std::string out = "[";
  while (true) {
    VESTRANO_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    if (out.size() > 1) out.push_back(',');
    if (write_session_row(stmt.handle(), out)) continue;
    // A row the direct writer does not take: read it as load_sessions does,
    // which gives its failure or its record.
    VESTRANO_ASSIGN(ScheduleSession session, session_from_row(stmt.row()));
    json::encode(out, session);
  }
  out.push_back(']');
  return out;
}

bool active_schedule_editable(const std::optional<ActiveContext>& context, const std::string& current_setup_hash) {
  // A context holding a complete setup is edited on its working copy.
  return !context || context->complete_setup || context->setup_hash == current_setup_hash;
}

namespace {

Result<StateReads> read_state_parts(const Connection& conn) {
  StateReads r;
  StateSnapshot& s = r.parts.snapshot;
  VESTRANO_ASSIGN(s.project, crud::load_project_row(conn));
  const std::optional<std::string> active = s.project.active_schedule_id;
  if (active) {
    VESTRANO_ASSIGN(r.active_context, read_active_context(conn, *active));
  }
  VESTRANO_ASSIGN(r.parts.setup, read_current_setup(conn, s.project));
  s.preferences = r.parts.setup.preferences;
  if (active) {
    VESTRANO_ASSIGN(r.parts.sessions, write_sessions_of(conn, *active));
  }
  // Which batches were generated from the current setup is settled once the
  // setup has been written and hashed.
  VESTRANO_ASSIGN(s.batches, list_schedule_batches(conn, std::string()));
  VESTRANO_ASSIGN(s.schedules, list_schedules(conn));
  if (r.active_context) r.parts.active_context = r.active_context->text;
  return r;
}

}  // namespace

// One read transaction for the whole state: its parts agree with each other,
// and a project file is locked once.
Result<StateReads> read_state(const Connection& conn) {
  return db::in_read_transaction(conn, [&] { return read_state_parts(conn); });
}

std::string write_state(StateReads reads) {
  const WrittenSetup setup = write_setup_once(reads.parts.setup);
  StateSnapshot& s = reads.parts.snapshot;
  for (BatchSummary& b : s.batches) b.context_is_current = batch_context_is_current(b.setup_hash, setup.hash);
  s.active_schedule_editable = active_schedule_editable(reads.active_context, setup.hash);
  return write_state_reply(reads.parts, setup);
}

}  // namespace vestrano::schedule
