// The SQLite layer: connection and statement lifetimes, parameter binding,
// strict and lenient column reads, and the transaction and savepoint guards.
#include "core/db/sqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace vestrano::db {

CoreError db_error(std::string message, int code) { return CoreError::db(std::move(message), code); }

// is_no_rows recognizes this error by its exact message, so both texts must change together.
CoreError no_rows_error() { return CoreError::db("Query returned no rows"); }

bool is_no_rows(const CoreError& error) {
  return error.is(CoreError::Kind::Db) && error.db_error().message == "Query returned no rows";
}

// Accepts the empty text and embedded NUL bytes. Each longer sequence is decoded to its code
// point, so that overlong forms, surrogates and values above 0x10FFFF are refused as well as
// broken bytes.
bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  // Most texts are plain ASCII: take eight bytes at a time while no byte has
  // its high bit set.
  while (i + 8 <= n) {
    uint64_t word;
    // memcpy reads the word without requiring the text to be aligned to eight bytes.
    std::memcpy(&word, text.data() + i, sizeof word);
    // The first block with a non-ASCII byte ends the fast path for good; the loop below checks
    // everything from that block on.
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80. That is why
    // two-byte sequences need no overlong test further down.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its followers must fit in what remains: with extra = 2 and two bytes left,
    // 2 <= 2 refuses the cut-off sequence before anything is read past the end.
    if (n - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each follower adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to 0xD800,
    // a surrogate. The upper limit is needed because F4 can still lead to values above 0x10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// ---- Row ----

const char* column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Real: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
    case ColumnType::Null: return "Null";
  }
  return "?";
}

int Row::column_count() const { return sqlite3_column_count(stmt_); }

// Gives the type of the value in this row, not the declared type of the column. SQLite does not
// define the answer for an index out of range, so callers check the index first.
ColumnType Row::type(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Real;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
  }
}

// The index is tested first because the type and name may only be asked for an existing column. A
// NULL room_id at index 2 read as text gives "invalid column type Null at index 2, name room_id
// (expected Text)".
CoreError Row::type_error(int col, const char* wanted) const {
  if (col < 0 || col >= column_count()) {
    return db_error("invalid column index: " + std::to_string(col), SQLITE_RANGE);
  }
  const char* name = sqlite3_column_name(stmt_, col);
  return db_error(std::string("invalid column type ") + column_type_name(type(col)) + " at index " +
                      std::to_string(col) + ", name " + (name ? name : "?") + " (expected " + wanted + ")",
                  SQLITE_MISMATCH);
}

// The getters take a column's value once and read its type and contents
// from that value: every sqlite3_column_* call goes through the statement's
// checks, and the setup reads make a few of them per column of thousands of
// rows. (The value is SQLite's unprotected kind, safe to read here because a
// connection is used by one thread at a time.) A text is checked before it is
// copied out, straight into the returned value.
namespace {

// The bytes of a column value already known to hold a text.
std::string_view text_bytes(sqlite3_value* value) {
  // The text is requested before its length, since the call may convert the value and the byte
  // count must describe the result. The view lasts until the statement moves on or is reset, so
  // callers copy it.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!bytes) return {};
  return {bytes, static_cast<size_t>(sqlite3_value_bytes(value))};
}

CoreError utf8_error(sqlite3_stmt* stmt, int col) {
  const char* name = sqlite3_column_name(stmt, col);
  return db_error("invalid UTF-8 text at index " + std::to_string(col) + ", name " + (name ? name : "?"),
                  SQLITE_MISMATCH);
}

}  // namespace

// Strict: a number is not turned into text, and NULL is a type error. The length comes from
// SQLite, so a text with embedded NUL bytes is returned whole.
Result<std::string> Row::text(int col) const {
  if (col < 0 || col >= column_count()) return unexpected(type_error(col, "Text"));
  sqlite3_value* value = sqlite3_column_value(stmt_, col);
  if (sqlite3_value_type(value) != SQLITE_TEXT) return unexpected(type_error(col, "Text"));
  const std::string_view bytes = text_bytes(value);
  if (!is_valid_utf8(bytes)) return unexpected(utf8_error(stmt_, col));
  return std::string(bytes);
}

// NULL alone becomes an empty optional. A wrong type, invalid UTF-8 or a bad index is still an
// error.
Result<std::optional<std::string>> Row::opt_text(int col) const {
  if (col < 0 || col >= column_count()) return unexpected(type_error(col, "Text"));
  sqlite3_value* value = sqlite3_column_value(stmt_, col);
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) return std::optional<std::string>();
  if (type != SQLITE_TEXT) return unexpected(type_error(col, "Text"));
  const std::string_view bytes = text_bytes(value);
  if (!is_valid_utf8(bytes)) return unexpected(utf8_error(stmt_, col));
  return std::optional<std::string>(std::in_place, bytes);
}

Result<int64_t> Row::integer(int col) const {
  if (col < 0 || col >= column_count()) return unexpected(type_error(col, "Integer"));
  sqlite3_value* value = sqlite3_column_value(stmt_, col);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return unexpected(type_error(col, "Integer"));
  return static_cast<int64_t>(sqlite3_value_int64(value));
}

Result<std::optional<int64_t>> Row::opt_integer(int col) const {
  if (col < 0 || col >= column_count()) return unexpected(type_error(col, "Integer"));
  sqlite3_value* value = sqlite3_column_value(stmt_, col);
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) return std::optional<int64_t>();
  if (type != SQLITE_INTEGER) return unexpected(type_error(col, "Integer"));
  return std::optional<int64_t>(static_cast<int64_t>(sqlite3_value_int64(value)));
}

// Integers are accepted too, because an expression or untyped column may yield 2 where 2.0 is
// meant. Very large integers lose precision on the way to double.
Result<double> Row::real(int col) const {
  if (col < 0 || col >= column_count()) return unexpected(type_error(col, "Real"));
  ColumnType t = type(col);
  if (t != ColumnType::Real && t != ColumnType::Integer) return unexpected(type_error(col, "Real"));
  return sqlite3_column_double(stmt_, col);
}

Result<std::optional<double>> Row::opt_real(int col) const {
  // An index out of range skips this test, so that real() reports it as an error and it does not
  // pass for NULL.
  if (col >= 0 && col < column_count() && is_null(col)) return std::optional<double>();
  VESTRANO_ASSIGN(double v, real(col));
  return std::optional<double>(v);
}

// Any nonzero integer is true, including -1. NULL is an error, not false.
Result<bool> Row::flag(int col) const {
  VESTRANO_ASSIGN(int64_t v, integer(col));
  return v != 0;
}

// The lenient read: NULL, another type, invalid UTF-8 and a bad index all give nullopt, so the
// caller cannot tell them apart.
std::optional<std::string> Row::try_text(int col) const {
  auto r = text(col);
  if (!r) return std::nullopt;
  return std::move(r).value();
}

std::optional<int64_t> Row::try_integer(int col) const {
  auto r = integer(col);
  if (!r) return std::nullopt;
  return r.value();
}

// ---- Kept statements ----

// One kept statement. While a Statement object holds it, `in_use` is set;
// when the connection closes meanwhile, the entry is left to that object
// (`orphaned`), which finalizes the statement and frees the entry.
struct KeptStatement {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  bool in_use = false;
  bool orphaned = false;
};

// The kept statements of one connection, found by their text. Few texts are
// kept (the setup reads), so a list searched in order is enough.
class StatementCache {
 public:
  StatementCache() = default;
  // The entries are owned through raw pointers; a copy would finalize and delete them twice.
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (KeptStatement* entry : entries_) {
      if (entry->in_use) {
        // A Statement still points to this entry, so finalizing it here would leave that object
        // with a dead handle. Ownership passes to it, and Statement::release does the cleanup.
        entry->orphaned = true;
      } else {
        sqlite3_finalize(entry->stmt);
        delete entry;
      }
    }
  }

  // Compares texts byte for byte, so a difference in spacing means another entry. It also returns
  // entries in use; the caller must check in_use.
  KeptStatement* find(std::string_view sql) const {
    for (KeptStatement* entry : entries_) {
      if (entry->sql == sql) return entry;
    }
    return nullptr;
  }
  KeptStatement* add(std::string_view sql) {
    // Making room first means push_back cannot fail after the allocation and lose the entry.
    entries_.reserve(entries_.size() + 1);
    // The entry starts with a null stmt and no check for duplicates. Connection::prepare searches
    // first and fills it in straight after.
    auto* entry = new KeptStatement{std::string(sql)};
    entries_.push_back(entry);
    return entry;
  }

 private:
  // Owned; an orphaned entry passes to the Statement holding it.
  std::vector<KeptStatement*> entries_;
};

// ---- Statement ----

void Statement::release() {
  if (!stmt_) return;
  // Without an entry the object owns the statement outright. With one, it either returns the
  // statement to the cache or, if the cache is gone, takes over the cleanup.
  if (kept_ == nullptr) {
    sqlite3_finalize(stmt_);
  } else if (kept_->orphaned) {
    sqlite3_finalize(stmt_);
    delete kept_;
  } else {
    // Reset, so that no read transaction stays open through it.
    sqlite3_reset(stmt_);
    // Clears the old values so the next borrower of this statement cannot inherit them.
    sqlite3_clear_bindings(stmt_);
    kept_->in_use = false;
  }
  // Clearing both pointers makes another release, such as the destructor's, do nothing.
  stmt_ = nullptr;
  kept_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The current statement must be given up before its pointers are overwritten, or it would leak
    // or stay marked as in use.
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    kept_ = std::exchange(other.kept_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

// Indexes start at 1. An empty variant binds SQL NULL.
Result<void> Statement::bind(int index, const Param& param) {
  int rc = SQLITE_OK;
  const auto& v = param.value();
  if (std::holds_alternative<std::monostate>(v)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    const auto& s = std::get<std::string_view>(v);
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the viewed characters need
    // not live until the step. A view whose data pointer is null binds NULL, not an empty text.
    rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_RANGE) {
      return unexpected(db_error("invalid parameter index: " + std::to_string(index), rc));
    }
    return unexpected(db_ ? db_error(sqlite3_errmsg(db_), rc) : db_error(sqlite3_errstr(rc), rc));
  }
  return {};
}

Result<void> Statement::bind_all(std::initializer_list<Param> params) {
  return bind_range(params.begin(), params.size());
}

Result<void> Statement::bind_all(const std::vector<Param>& params) {
  return bind_range(params.data(), params.size());
}

Result<void> Statement::bind_range(const Param* first, size_t count) {
  // This is the highest parameter number, so a query using ?1 twice expects one value.
  int expected = parameter_count();
  // SQLite would silently treat an unbound parameter as NULL. Two values for three parameters
  // therefore stop here with "Got 2, needed 3".
  if (static_cast<int>(count) != expected) {
    return unexpected(db_error("wrong number of parameters passed to query. Got " + std::to_string(count) +
                                   ", needed " + std::to_string(expected),
                               SQLITE_RANGE));
  }
  for (size_t k = 0; k < count; ++k) {
    VESTRANO_TRY(bind(static_cast<int>(k) + 1, first[k]));
  }
  return {};
}

// True means a row is ready to read, false that the statement has finished. Busy and constraint
// failures come back as errors, with the message read before another call can replace it.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return unexpected(db_error(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_)));
}

// Steps to the end and discards any rows. Stopping at the first row would leave the statement
// unfinished, with its remaining work undone.
Result<void> Statement::run() {
  while (true) {
    VESTRANO_ASSIGN(bool has_row, step());
    if (!has_row) return {};
  }
}

// For running the same statement again: it stays held, but all parameters must be bound anew. The
// result of sqlite3_reset is ignored because it repeats an error that step() has already returned.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// ---- Connection ----

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Closes the connection held so far before taking over the other one; the cache moves along
    // with the handle its statements belong to.
    close();
    db_ = std::exchange(other.db_, nullptr);
    kept_ = std::move(other.kept_);
  }
  return *this;
}

Connection::Connection() = default;

Connection::Connection(sqlite3* db) : db_(db) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), kept_(std::move(other.kept_)) {}

Connection::~Connection() { close(); }

namespace {

// Process-wide settings, made before SQLite initializes (it refuses them
// afterwards, and they are then simply not applied). Its memory statistics
// take a global mutex around every allocation and free, and nothing here
// reads them.
void configure_sqlite_once() {
  // A function-local static runs its initializer once, even when several threads open their first
  // connection together.
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
}

}  // namespace

Result<Connection> Connection::open_raw(const std::string& filename, int flags) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(filename.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, which carries the detailed message and must be
    // closed. The message is copied first because closing frees it. The handle is null when SQLite
    // could not allocate it.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    return unexpected(db_error(std::move(message), code));
  }
  return Connection(db);
}

void Connection::close() {
  // The cache goes first: its idle statements are finalized so that they do not hold up the real
  // close below, and those in use are left to their Statement objects.
  kept_.reset();
  if (db_) {
    // close_v2 defers the real close until every statement is finalized, so a
    // statement outliving its connection cannot crash us.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

CoreError Connection::last_error() const {
  if (!db_) return db_error("connection is closed");
  return db_error(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

// With an open connection the result describes its latest error and rc is not used, so call this
// before any other SQLite call on it.
CoreError Connection::error_from(int rc) const {
  if (!db_) return db_error(sqlite3_errstr(rc), rc);
  return db_error(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

// Runs a whole batch, as init_schema needs. After an error the statements before the failing one
// keep their effect unless a surrounding transaction or savepoint undoes them.
Result<void> Connection::exec(std::string_view sql) const {
  if (!db_) return unexpected(db_error("connection is closed"));
  // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return unexpected(db_error(std::move(message), sqlite3_extended_errcode(db_)));
  }
  return {};
}

// A text marked as kept is compiled once and lent out again on later calls. Other texts are
// compiled for this call and finalized with their Statement.
Result<Statement> Connection::prepare(Sql sql) const {
  if (!db_) return unexpected(db_error("connection is closed"));
  if (!sql.is_kept()) return prepare_once(sql.text(), 0);
  if (!kept_) kept_ = std::make_unique<StatementCache>();
  KeptStatement* entry = kept_->find(sql.text());
  // A statement has one position and one set of bindings. If a loop over a kept query prepares the
  // same text inside, the inner use gets its own temporary statement and leaves the outer one
  // undisturbed.
  if (entry && entry->in_use) return prepare_once(sql.text(), 0);
  if (entry) {
    entry->in_use = true;
    return Statement(db_, entry->stmt, entry);
  }
  // The entry is added after a successful compile, so a faulty text leaves nothing in the cache.
  // The flag tells SQLite that the statement will live long.
  VESTRANO_ASSIGN(Statement out, prepare_once(sql.text(), SQLITE_PREPARE_PERSISTENT));
  entry = kept_->add(sql.text());
  entry->stmt = out.stmt_;
  entry->in_use = true;
  // From here on, release() returns the statement to the cache. Until this assignment `out` is its
  // sole owner and would finalize it if adding the entry failed.
  out.kept_ = entry;
  return out;
}

Result<Statement> Connection::prepare_once(std::string_view sql, unsigned flags) const {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return unexpected(last_error());
  }
  // A text of blanks or comments compiles without error but yields no statement.
  if (stmt == nullptr) return unexpected(db_error("empty statement", SQLITE_MISUSE));
  // Wrapped before the tail is checked, so the error returns below finalize it.
  Statement out(db_, stmt);
  // Refuse a second statement hidden after the first (blanks and comments are fine).
  const char* end = sql.data() + sql.size();
  if (tail && tail < end) {
    sqlite3_stmt* extra = nullptr;
    // Compiling the rest tells the cases apart: "SELECT 1; -- done" leaves no statement and
    // passes, "SELECT 1; SELECT 2" is refused, and a rest that does not parse returns SQLite's own
    // error.
    rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &extra, nullptr);
    const bool has_extra = extra != nullptr;
    sqlite3_finalize(extra);
    if (rc != SQLITE_OK) return unexpected(last_error());
    if (has_extra) return unexpected(db_error("multiple statements provided", SQLITE_MISUSE));
  }
  return out;
}

Result<void> Connection::execute(std::string_view sql, std::initializer_list<Param> params) const {
  VESTRANO_ASSIGN(Statement stmt, prepare(sql));
  VESTRANO_TRY(stmt.bind_all(params));
  return stmt.run();
}

Result<int64_t> Connection::query_int(Sql sql, std::initializer_list<Param> params) const {
  // Row::integer is strict, so MAX over an empty table, which yields NULL, reads as a type error
  // and not as 0.
  return query_row(sql, params, [](const Row& row) { return row.integer(0); });
}

// Autocommit is off inside BEGIN and also inside a savepoint opened on its own. A closed
// connection answers false.
bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

// Rows changed by the latest INSERT, UPDATE or DELETE itself. Changes made by triggers, such as
// the context_version bump, are not included.
int64_t Connection::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

// ---- Transaction ----

Result<Transaction> Transaction::begin(const Connection& conn, Mode mode) {
  // IMMEDIATE takes the write lock now, so a busy file is reported here; DEFERRED waits for the
  // first access. BEGIN fails inside an open transaction, so nested work needs a Savepoint.
  VESTRANO_TRY(conn.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
  // The guard keeps a pointer, so the Connection must neither move nor be destroyed while it is
  // active.
  return Transaction(&conn);
}

Result<void> Transaction::commit() {
  if (!conn_) return unexpected(db_error("transaction already ended", SQLITE_MISUSE));
  auto r = conn_->exec("COMMIT");
  if (!r) {
    // A COMMIT that fails, for example because the file is busy, can leave the transaction open.
    // Rolling back ends it, and the caller still gets the error of the COMMIT.
    rollback();
    return r;
  }
  conn_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (!conn_) return;
  // SQLite may already have rolled back on its own (after some I/O errors);
  // ROLLBACK then fails harmlessly.
  if (conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
  conn_ = nullptr;
}

// ---- Savepoint ----

Result<Savepoint> Savepoint::begin(const Connection& conn, std::string name) {
  if (name.empty()) return unexpected(db_error("empty savepoint name", SQLITE_MISUSE));
  // The name is pasted into the SQL because a savepoint name cannot be a bound parameter. Letters,
  // digits and underscores keep it a single word.
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
      return unexpected(db_error("invalid savepoint name: " + name, SQLITE_MISUSE));
    }
  }
  VESTRANO_TRY(conn.exec("SAVEPOINT " + name));
  return Savepoint(&conn, std::move(name));
}

Result<void> Savepoint::commit() {
  if (!conn_) return unexpected(db_error("savepoint already ended", SQLITE_MISUSE));
  // Releasing an outermost savepoint commits its changes. Inside another transaction they merely
  // join it and can still be undone there.
  auto r = conn_->exec("RELEASE " + name_);
  if (!r) {
    rollback();
    return r;
  }
  conn_ = nullptr;
  return {};
}

void Savepoint::rollback() {
  if (!conn_) return;
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to remove
  // it. If SQLite has already rolled everything back, there is no savepoint left to name.
  if (conn_->in_transaction()) {
    (void)conn_->exec("ROLLBACK TO " + name_);
    (void)conn_->exec("RELEASE " + name_);
  }
  conn_ = nullptr;
}

}  // namespace vestrano::db
