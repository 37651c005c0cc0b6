// The statements of one relocation, repair or recomputation, prepared once and
// reused: the evaluator asks the same few questions for every session, so
// each form is compiled the first time and only re-bound afterwards.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/sqlite.h"

namespace vestrano::relocate {

class TimetableSnapshot;

// A connection together with its cache of prepared statements. The cache
// lives as long as the object, which must not outlive the connection; one
// thread at a time, like the connection itself.
class Db {
 public:
  explicit Db(const db::Connection& conn) : conn_(&conn) {}
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  const db::Connection& conn() const { return *conn_; }

  // A prepared statement for `sql`, reset with its bindings cleared. Valid
  // until the next call with the same text; callers bind, step and drop it
  // within one function.
  Result<db::Statement*> statement(std::string_view sql);

  // One row mapped by `map`, or Db "Query returned no rows".
  template <class F>
  auto query_row(std::string_view sql, const std::vector<db::Param>& params, F&& map)
      -> std::invoke_result_t<F, const db::Row&>;
  // Every row mapped by `map`, in row order.
  template <class T, class F>
  Result<std::vector<T>> query_list(std::string_view sql, const std::vector<db::Param>& params, F&& map);
  // The first column of the first row as an integer.
  Result<int64_t> query_int(std::string_view sql, const std::vector<db::Param>& params);

  // Drops every cached statement (before the connection changes schema or
  // goes away).
  void clear() { cache_.clear(); }

  // The timetable held in memory while one is (see SnapshotScope), when it
  // is `schedule_id`; else none and the probes ask the database.
  const TimetableSnapshot* snapshot_of(std::string_view schedule_id) const;
  // The timetable held in memory, whichever it is; it also keeps the setup
  // facts asked while it is held.
  TimetableSnapshot* snapshot() const { return snapshot_; }

 private:
  friend class SnapshotScope;
  const db::Connection* conn_;
  TimetableSnapshot* snapshot_ = nullptr;
  std::unordered_map<std::string, db::Statement> cache_;
};

// Holds a timetable in memory for the probes while the scope lasts. Nothing
// may write to that timetable or to the setup meanwhile.
class SnapshotScope {
 public:
  SnapshotScope(Db& db, TimetableSnapshot& snapshot) : db_(db), previous_(db.snapshot_) { db.snapshot_ = &snapshot; }
  SnapshotScope(const SnapshotScope&) = delete;
  SnapshotScope& operator=(const SnapshotScope&) = delete;
  ~SnapshotScope() { db_.snapshot_ = previous_; }

 private:
  Db& db_;
  TimetableSnapshot* previous_;
};

// Resets a statement when the read using it ends, so no cursor stays open.
class StatementUse {
 public:
  explicit StatementUse(db::Statement* stmt) : stmt_(stmt) {}
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse() { stmt_->reset(); }
  db::Statement& operator*() const { return *stmt_; }
  db::Statement* operator->() const { return stmt_; }

 private:
  db::Statement* stmt_;
};

template <class F>
auto Db::query_row(std::string_view sql, const std::vector<db::Param>& params, F&& map)
    -> std::invoke_result_t<F, const db::Row&> {
  VESTRANO_ASSIGN(db::Statement * raw, statement(sql));
  StatementUse stmt(raw);
  VESTRANO_TRY(stmt->bind_all(params));
  VESTRANO_ASSIGN(bool has_row, stmt->step());
  if (!has_row) return unexpected(db::no_rows_error());
  return map(stmt->row());
}

template <class T, class F>
Result<std::vector<T>> Db::query_list(std::string_view sql, const std::vector<db::Param>& params, F&& map) {
  VESTRANO_ASSIGN(db::Statement * raw, statement(sql));
  StatementUse stmt(raw);
  VESTRANO_TRY(stmt->bind_all(params));
  std::vector<T> out;
  while (true) {
    VESTRANO_ASSIGN(bool has_row, stmt->step());
    if (!has_row) break;
    VESTRANO_ASSIGN(T item, map(stmt->row()));
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace vestrano::relocate
