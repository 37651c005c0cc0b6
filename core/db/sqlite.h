// Our own thin RAII layer over SQLite: connections, prepared statements with
// numbered parameters (?1, ?2, ...), typed row reading, and transaction and
// savepoint guards. Every failure becomes CoreError::Db carrying SQLite's message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vestrano::db {

class Statement;
class StatementCache;
struct KeptStatement;

// The text of one statement for prepare and the query helpers. Sql::kept
// asks the connection to keep the statement prepared between runs, for the
// fixed texts of reads run on every refresh: preparing the larger setup reads
// costs about as much as running some of them. Any other text is prepared
// for its run and finalized after it.
class Sql {
 public:
  Sql(const char* text) : text_(text) {}
  Sql(std::string_view text) : text_(text) {}
  Sql(const std::string& text) : text_(text) {}
  static Sql kept(std::string_view text) {
    Sql sql(text);
    sql.kept_ = true;
    return sql;
  }
  std::string_view text() const { return text_; }
  bool is_kept() const { return kept_; }

 private:
  std::string_view text_;
  bool kept_ = false;
};

// One value bound to a numbered parameter. Optional values bind NULL when
// absent; booleans bind 1 or 0, the stored form of every flag.
class Param {
 public:
  Param(std::nullptr_t) {}
  Param(bool b) : value_(static_cast<int64_t>(b ? 1 : 0)) {}
  Param(int v) : value_(static_cast<int64_t>(v)) {}
  Param(long v) : value_(static_cast<int64_t>(v)) {}
  Param(long long v) : value_(static_cast<int64_t>(v)) {}
  Param(double v) : value_(v) {}
  Param(const char* s) : value_(std::string_view(s)) {}
  Param(std::string_view s) : value_(s) {}
  Param(const std::string& s) : value_(std::string_view(s)) {}
  Param(const std::optional<std::string>& s) {
    if (s) value_ = std::string_view(*s);
  }
  Param(const std::optional<int64_t>& v) {
    if (v) value_ = *v;
  }
  // A Param only views text: it lives inside one call's parameter list, where
  // every temporary outlives the binding.

  // Null, integer, real or text (the text is copied by SQLite when bound).
  using Value = std::variant<std::monostate, int64_t, double, std::string_view>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

// The storage class of one column of the current row.
enum class ColumnType { Integer, Real, Text, Blob, Null };
const char* column_type_name(ColumnType type);

// Read access to the current row of a stepped statement. Strict getters fail
// with Db when the stored value has another type than asked (SQLite's own
// conversions are never applied); lenient getters give no value instead.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int column_count() const;
  ColumnType type(int col) const;
  bool is_null(int col) const { return type(col) == ColumnType::Null; }

  // Strict: the column must hold exactly this kind of value. Texts must also
  // be valid UTF-8. A real accepts an integer too (it widens without loss).
  Result<std::string> text(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;
  Result<int64_t> integer(int col) const;
  Result<std::optional<int64_t>> opt_integer(int col) const;
  Result<double> real(int col) const;
  Result<std::optional<double>> opt_real(int col) const;
  // A flag: an integer where anything but 0 is true.
  Result<bool> flag(int col) const;

  // Lenient: no value for NULL or a value of another type.
  std::optional<std::string> try_text(int col) const;
  std::optional<int64_t> try_integer(int col) const;

 private:
  CoreError type_error(int col, const char* wanted) const;
  sqlite3_stmt* stmt_;
};

// A prepared statement. It is finalized when the object goes, unless it is
// one its connection keeps (Sql::kept): that one is reset, its bindings
// cleared, and handed back to the connection for its next run.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), kept_(std::exchange(other.kept_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds every parameter of the statement in order (?1 first). The count of
  // values must equal the statement's parameter count, else Db.
  Result<void> bind_all(std::initializer_list<Param> params);
  Result<void> bind_all(const std::vector<Param>& params);
  Result<void> bind(int index, const Param& param);
  int parameter_count() const;

  // Steps once: true when a row is ready (read it with row()), false when done.
  Result<bool> step();
  Row row() const { return Row(stmt_); }
  // Runs to completion, discarding rows.
  Result<void> run();
  // Resets for another execution and clears the bindings.
  void reset();

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt, KeptStatement* kept = nullptr) : db_(db), stmt_(stmt), kept_(kept) {}
  Result<void> bind_range(const Param* first, size_t count);
  // Finalizes the statement, or hands a kept one back.
  void release();
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  KeptStatement* kept_ = nullptr;
};

// One SQLite connection, closed when the object goes. It carries no SQLite
// mutex: one thread at a time.
class Connection {
 public:
  Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens `filename` as SQLite receives it, with SQLite's open flags. On
  // failure the half-opened handle is closed and its message returned.
  static Result<Connection> open_raw(const std::string& filename, int flags);

  bool is_open() const { return db_ != nullptr; }
  // Finalizes the kept statements and closes. A kept statement still in use
  // then (a Statement object outliving its connection) is finalized when that
  // object goes.
  void close();
  sqlite3* handle() const { return db_; }

  // Runs a batch of statements separated by semicolons, without parameters.
  Result<void> exec(std::string_view sql) const;
  // Prepares one statement. Text after it (other than blanks) is an error, so
  // a statement can never carry a second one along. A kept text is prepared
  // on its first run only; while its statement is in use (a read run from
  // inside another run of itself), the text is prepared anew for the inner run.
  Result<Statement> prepare(Sql sql) const;
  // Prepares, binds and runs one statement that returns no rows.
  Result<void> execute(std::string_view sql, std::initializer_list<Param> params = {}) const;
  // Prepares and binds, then steps once: the first row mapped by `map`, or
  // Db "Query returned no rows".
  template <class F>
  auto query_row(Sql sql, std::initializer_list<Param> params, F&& map) const -> std::invoke_result_t<F, const Row&>;
  // One integer from the first column of the first row (strictly typed).
  Result<int64_t> query_int(Sql sql, std::initializer_list<Param> params = {}) const;
  // Every row mapped by `map` (a function Row -> Result<T>), in row order; the
  // first failing row ends the read. `expected_rows` only sizes the list
  // ahead: a large list grown step by step touches fresh memory at every
  // step, and the allocator hands it back to the system when the list goes.
  template <class T, class F>
  Result<std::vector<T>> query_list(Sql sql, std::initializer_list<Param> params, F&& map,
                                    size_t expected_rows = 0) const;

  // True while a transaction is open on the connection.
  bool in_transaction() const;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int64_t changes() const;
  // The current error of the connection as a CoreError::Db.
  CoreError last_error() const;
  CoreError error_from(int rc) const;

 private:
  explicit Connection(sqlite3* db);
  Result<Statement> prepare_once(std::string_view sql, unsigned flags) const;
  sqlite3* db_ = nullptr;
  // The kept statements, made on the first kept prepare.
  mutable std::unique_ptr<StatementCache> kept_;
};

// A Db error that does not come from SQLite's connection state.
CoreError db_error(std::string message, int code = 1);
// The Db error of a read that expects one row and finds none: "Query
// returned no rows", the text users and the interface see for an unknown id.
CoreError no_rows_error();
// Whether an error is that no-row error.
bool is_no_rows(const CoreError& error);

// A transaction opened with "BEGIN DEFERRED" (or IMMEDIATE). It is rolled back
// when the guard goes without a successful commit, also after a failed COMMIT.
// Guards keep a pointer to their connection: never move a connection while a
// guard on it is alive.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate };
  static Result<Transaction> begin(const Connection& conn, Mode mode = Mode::Deferred);

  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction() { rollback(); }

  Result<void> commit();
  // Rolls back now; its own failure is ignored.
  void rollback();

 private:
  explicit Transaction(const Connection* conn) : conn_(conn) {}
  const Connection* conn_;
};

// A named savepoint: nests inside a transaction (or starts one when none is
// open). Released on commit; rolled back to and released when the guard goes
// otherwise, so the work since it was taken is undone and nothing else.
class Savepoint {
 public:
  // `name` must be a plain identifier (letters, digits, underscore).
  static Result<Savepoint> begin(const Connection& conn, std::string name);

  Savepoint(Savepoint&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)), name_(std::move(other.name_)) {}
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint() { rollback(); }

  Result<void> commit();
  void rollback();

 private:
  Savepoint(const Connection* conn, std::string name) : conn_(conn), name_(std::move(name)) {}
  const Connection* conn_;
  std::string name_;
};

// Runs `body` (returning Result<void> or Result<T>) inside "BEGIN DEFERRED" …
// "COMMIT"; rolled back when the body or the commit fails.
template <class F>
auto in_transaction(const Connection& conn, F&& body) -> decltype(body()) {
  VESTRANO_ASSIGN(Transaction tx, Transaction::begin(conn));
  if constexpr (std::is_same_v<decltype(body()), Result<void>>) {
    VESTRANO_TRY(body());
    VESTRANO_TRY(tx.commit());
    return {};
  } else {
    auto result = body();
    if (!result) return result;
    VESTRANO_TRY(tx.commit());
    return result;
  }
}

// Runs `body` (a series of reads) inside one read transaction, or as it is
// when a transaction is already open. The reads then see one state of the
// database, and on a project file the lock is taken and the journal looked for
// once: a statement run on its own takes and drops the file lock and checks for
// a journal each time, seven system calls, which cost more than many of the
// reads themselves.
template <class F>
auto in_read_transaction(const Connection& conn, F&& body) -> decltype(body()) {
  if (conn.in_transaction()) return body();
  return in_transaction(conn, std::forward<F>(body));
}

// Whether a byte string is well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text);

// ---- template definitions ----

template <class F>
auto Connection::query_row(Sql sql, std::initializer_list<Param> params, F&& map) const
    -> std::invoke_result_t<F, const Row&> {
  VESTRANO_ASSIGN(Statement stmt, prepare(sql));
  VESTRANO_TRY(stmt.bind_all(params));
  VESTRANO_ASSIGN(bool has_row, stmt.step());
  if (!has_row) return unexpected(no_rows_error());
  return map(stmt.row());
}

template <class T, class F>
Result<std::vector<T>> Connection::query_list(Sql sql, std::initializer_list<Param> params, F&& map,
                                              size_t expected_rows) const {
  VESTRANO_ASSIGN(Statement stmt, prepare(sql));
  VESTRANO_TRY(stmt.bind_all(params));
  std::vector<T> out;
  out.reserve(expected_rows);
  while (true) {
    VESTRANO_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    auto item = map(stmt.row());
    if (!item) return unexpected(std::move(item).error());
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace vestrano::db
