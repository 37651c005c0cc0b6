// The portfolio statements: batches, timetables, sessions, the active
// timetable and the deletions with everything that depends on them. Nothing
// cascades in the database, so every dependent row is removed explicitly.
#include "core/repository/schedule/portfolio.h"

#include <mutex>
#include <optional>
#include <utility>

#include "core/db/project_file.h"
#include "core/json/text.h"
#include "core/records/setup.h"
#include "core/repository/context/capture.h"
#include "core/repository/context/restore.h"
#include "core/repository/crud/reads.h"
#include "core/util/ids.h"

namespace vestrano::schedule {

namespace {

// An absent value stays absent instead of turning into JSON text, so the column ends up NULL and
// parse_json_column later reads it back as absent.
std::optional<std::string> json_text(const std::optional<json::Value>& value) {
  if (!value) return std::nullopt;
  return json::to_text(*value);
}

// Removes every context no batch names (the same rule as the collection
// before a capture).
constexpr std::string_view kCollectContexts =
    "DELETE FROM generation_context "
    "WHERE id NOT IN (SELECT context_id FROM schedule_batch WHERE context_id IS NOT NULL)";

// Columns are read by position, so the order must match the SELECT in list_schedules: 0 is the id,
// 3 the source, 8 to 10 the JSON texts and 11 the creation time. A column that cannot be read
// fails the row, while a JSON text that does not parse just leaves its field absent.
Result<ScheduleSummary> summary_from_row(const db::Row& row) {
  ScheduleSummary s;
  VESTRANO_ASSIGN(s.id, row.text(0));
  VESTRANO_ASSIGN(s.batch_id, row.text(1));
  VESTRANO_ASSIGN(s.parent_id, row.opt_text(2));
  VESTRANO_ASSIGN(std::string source, row.text(3));
  s.source = schedule_source_from_text(source);
  VESTRANO_ASSIGN(s.label, row.opt_text(4));
  VESTRANO_ASSIGN(s.favorite, row.flag(5));
  VESTRANO_ASSIGN(s.status, row.opt_text(6));
  VESTRANO_ASSIGN(s.objective_value, row.opt_real(7));
  VESTRANO_ASSIGN(std::optional<std::string> quality, row.opt_text(8));
  VESTRANO_ASSIGN(std::optional<std::string> statistics, row.opt_text(9));
  VESTRANO_ASSIGN(std::optional<std::string> violations, row.opt_text(10));
  s.quality = parse_json_column(quality);
  s.statistics = parse_json_column(statistics);
  s.violations = parse_json_column(violations);
  VESTRANO_ASSIGN(s.created_at, row.text(11));
  return s;
}

// A cell some lock pins for one activity.
struct PinnedCell {
  std::string activity_id;
  std::string day_id;
  std::string period_id;
};

// The cells pinned by a stored text, decoded once: every fork of a generated
// timetable and every stored solution asks for them, and decoding a whole
// setup or problem costs more than the rest of the insert; the result depends
// on the text alone, so the last text decoded is kept with its cells.
class PinnedCellCache {
 public:
  using Decode = Result<std::vector<PinnedCell>> (*)(const std::string&);
  explicit PinnedCellCache(Decode decode) : decode_(decode) {}

  // The text is taken by value because it is moved into the cache after a miss. The comparison
  // uses the whole text and not a hash, so two different texts can never share cells.
  Result<std::vector<PinnedCell>> get(std::string text) {
    {
      // The lock covers just the comparison and the copy, and the inner block releases it before
      // decoding. Two threads that miss together may both decode; each returns its own correct
      // cells and the later one stays cached.
      std::lock_guard<std::mutex> lock(mutex_);
      // The cells are returned as a copy made under the lock, since another thread may replace the
      // stored pair as soon as the lock is released.
      if (last_ && last_->first == text) return last_->second;
    }
    // A failed decode returns here, so an error is never cached and the previous entry stays
    // usable.
    VESTRANO_ASSIGN(std::vector<PinnedCell> cells, decode_(text));
    std::lock_guard<std::mutex> lock(mutex_);
    // The single entry is replaced. The cells are copied in and not moved, because the next line
    // still returns them.
    last_.emplace(std::move(text), cells);
    return cells;
  }

 private:
  Decode decode_;
  std::mutex mutex_;
  // Guarded by mutex_; empty until the first text has been decoded.
  std::optional<std::pair<std::string, std::vector<PinnedCell>>> last_;
};

// The locks frozen in a captured setup's text.
Result<std::vector<PinnedCell>> setup_locks(const std::string& setup_json) {
  // Unlike problem_locks, a setup that does not read is an error here. It travels through
  // mark_context_locks and makes the insertion of the timetable fail.
  VESTRANO_ASSIGN(SetupSnapshot setup, setup_snapshot_from_json(setup_json));
  std::vector<PinnedCell> cells;
  for (SessionLock& l : setup.locks) {
    // The activity, day and period are what mark_cells compares, so no room is carried along.
    // Moving the strings out is fine because the decoded setup is local and dropped on return.
    cells.push_back({std::move(l.activity_id), std::move(l.day_id), std::move(l.period_id)});
  }
  return cells;
}

// The locks a generation sent to the solver: the setup's own and the sessions
// locked on the timetable that was active then. A text that does not read
// pins nothing (the setup's locks are marked from the setup itself).
Result<std::vector<PinnedCell>> problem_locks(const std::string& problem_json) {
  std::vector<PinnedCell> cells;
  auto doc = json::parse(problem_json);
  if (!doc || !doc->is_object()) return cells;
  const json::Value* locks = doc->find("locks");
  if (!locks || !locks->is_array()) return cells;
  // A field that is missing or is not a string becomes an empty text, so one odd item neither
  // stops the loop nor loses the locks that follow it.
  auto text = [](const json::Value& o, std::string_view key) {
    const json::Value* v = o.find(key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
  };
  for (const json::Value& l : locks->as_array()) {
    if (l.is_object()) cells.push_back({text(l, "activity"), text(l, "day"), text(l, "period")});
  }
  return cells;
}

// Flags are only ever raised here, never cleared, so marking two lists one after the other gives
// their union and a repeated cell does no harm. A pinned cell where the timetable has no session
// of that activity updates zero rows and is not an error.
Result<void> mark_cells(const Connection& conn, std::string_view schedule_id, const std::vector<PinnedCell>& cells) {
  if (cells.empty()) return {};
  VESTRANO_ASSIGN(db::Statement mark,
                  conn.prepare("UPDATE schedule_session SET locked=1 WHERE schedule_id=?1 "
                               "AND activity_id=?2 AND day_id=?3 AND period_id=?4"));
  for (const PinnedCell& cell : cells) {
    VESTRANO_TRY(mark.bind_all({schedule_id, cell.activity_id, cell.day_id, cell.period_id}));
    VESTRANO_TRY(mark.run());
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so without
    // this the second cell would fail.
    mark.reset();
  }
  return {};
}

// Marks the sessions that the locks frozen in the batch's context pin: the
// captured setup's locks always; for a new solver timetable (not a fork) also
// the locks its generation sent, so that a session the user had locked stays
// locked in the timetables generated around it. A fork keeps its source's
// flags: one the user has unlocked since is not locked again. A failed
// lookup, a missing batch or a batch without context marks nothing.
Result<void> mark_context_locks(const Connection& conn, std::string_view batch_id, std::string_view schedule_id,
                                bool fork) {
  // The caches are static so that they outlive the call and serve later inserts. There are two
  // because each keeps one text: a solver timetable asks for the setup and then the problem, and
  // in a shared cache each would evict the other every time.
  static PinnedCellCache setup_cache(setup_locks);
  static PinnedCellCache problem_cache(problem_locks);
  struct Texts {
    std::optional<std::string> setup_json;
    std::optional<std::string> problem_json;
  };
  // The LEFT JOIN still gives a row for a batch without context, with both texts NULL.
  auto texts = conn.query_row(
      "SELECT gc.setup_json, gc.problem_json FROM schedule_batch b "
      "LEFT JOIN generation_context gc ON gc.id=b.context_id WHERE b.id=?1",
      {batch_id}, [](const db::Row& row) -> Result<Texts> {
        Texts t;
        VESTRANO_ASSIGN(t.setup_json, row.opt_text(0));
        VESTRANO_ASSIGN(t.problem_json, row.opt_text(1));
        return t;
      });
  // Without a setup text the function stops here, even if a problem text is present.
  if (!texts || !texts->setup_json) return {};
  VESTRANO_ASSIGN(std::vector<PinnedCell> frozen, setup_cache.get(std::move(*texts->setup_json)));
  VESTRANO_TRY(mark_cells(conn, schedule_id, frozen));
  // Example: the setup pins activity A on Monday, first period, and the problem sent also pins B
  // on Tuesday. A new solver timetable gets both sessions locked; a fork gets A marked by this
  // function, and B is locked in it only if the copied session already was.
  if (fork || !texts->problem_json) return {};
  VESTRANO_ASSIGN(std::vector<PinnedCell> sent, problem_cache.get(std::move(*texts->problem_json)));
  return mark_cells(conn, schedule_id, sent);
}

}  // namespace

// The query behind the row must give id, activity, day, period, room, locked, source and supports
// in this order. NULL supports leave the list empty, which mirrors how replace_sessions stores an
// empty list.
Result<ScheduleSession> session_from_row(const db::Row& row) {
  ScheduleSession s;
  VESTRANO_ASSIGN(s.id, row.text(0));
  VESTRANO_ASSIGN(s.activity_id, row.text(1));
  VESTRANO_ASSIGN(s.day_id, row.text(2));
  VESTRANO_ASSIGN(s.period_id, row.text(3));
  VESTRANO_ASSIGN(s.room_id, row.opt_text(4));
  VESTRANO_ASSIGN(s.locked, row.flag(5));
  VESTRANO_ASSIGN(std::string source, row.text(6));
  s.source = session_source_from_text(source);
  VESTRANO_ASSIGN(std::optional<std::string> supports, row.opt_text(7));
  if (supports) s.supports = string_list_or_empty(*supports);
  return s;
}

// NULL and unreadable text both come back as absent, so one damaged JSON column does not keep a
// whole listing from loading.
std::optional<json::Value> parse_json_column(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

// A batch without context_id has no captured setup; batch_context_is_current later counts it as
// belonging to the current one. The batch starts with no timetables, so it must receive one before
// the next delete_schedule, which sweeps out empty batches.
Result<std::string> create_batch(const Connection& conn, const std::optional<std::string>& label,
                                 const std::optional<json::Value>& params,
                                 const std::optional<std::string>& context_id) {
  const std::string id = new_unique_id();
  const std::string created_at = db::now_text();
  VESTRANO_TRY(conn.execute(
      "INSERT INTO schedule_batch(id, created_at, label, params_json, context_id) VALUES (?1,?2,?3,?4,?5)",
      {id, created_at, label, json_text(params), context_id}));
  return id;
}

// Opens no transaction of its own: if an insert fails, the old sessions are already deleted, and
// only a transaction held by the caller brings them back. Ids are appended to new_ids in the order
// of `sessions`, without clearing what it held.
Result<void> replace_sessions(const Connection& conn, std::string_view schedule_id,
                              const std::vector<ScheduleSession>& sessions, std::vector<std::string>* new_ids) {
  VESTRANO_TRY(conn.execute("DELETE FROM schedule_session WHERE schedule_id=?1", {schedule_id}));
  // An empty list is valid and leaves the timetable with no sessions, since the deletion has
  // already run.
  if (sessions.empty()) return {};
  VESTRANO_ASSIGN(db::Statement insert,
                  conn.prepare("INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id, "
                               "room_id, locked, source, supports_json) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)"));
  for (const ScheduleSession& s : sessions) {
    // The id carried by the given session is ignored. In a fork the source's rows stay in the
    // table under their own ids, so the copies need new ones.
    const std::string id = new_unique_id();
    std::optional<std::string> supports;
    // An empty list is stored as NULL and not as an empty JSON array.
    if (!s.supports.empty()) supports = write_string_list_json(s.supports);
    VESTRANO_TRY(insert.bind_all({id, schedule_id, s.activity_id, s.day_id, s.period_id, s.room_id, s.locked,
                                  session_source_text(s.source), supports}));
    VESTRANO_TRY(insert.run());
    insert.reset();
    if (new_ids) new_ids->push_back(id);
  }
  return {};
}

namespace {

// Shared by new solver timetables and forks; `fork` decides both the stored source and which locks
// are marked. It takes several statements and no transaction, so a caller that wants all or
// nothing must hold one.
Result<std::string> insert_schedule_rows(const Connection& conn, std::string_view batch_id,
                                         const std::optional<std::string>& parent_id, bool fork,
                                         const std::optional<std::string>& label,
                                         const std::optional<std::string>& status,
                                         std::optional<double> objective_value,
                                         const std::optional<json::Value>& quality,
                                         const std::optional<json::Value>& statistics,
                                         const std::vector<ScheduleSession>& sessions,
                                         std::vector<std::string>* new_ids) {
  const std::string id = new_unique_id();
  const std::string created_at = db::now_text();
  // Both branches are spelled as db::Param to give the conditional one type; the null pointer
  // stands for NULL when there is no objective value.
  const db::Param objective = objective_value ? db::Param(*objective_value) : db::Param(nullptr);
  VESTRANO_TRY(conn.execute(
      "INSERT INTO schedule(id, batch_id, parent_id, source, label, status, objective_value, quality_json, "
      "statistics_json, created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
      {id, batch_id, parent_id, fork ? "fork" : "solver", label, status, objective, json_text(quality),
       json_text(statistics), created_at}));
  VESTRANO_TRY(replace_sessions(conn, id, sessions, new_ids));
  // Marking must come after the sessions are written, because it updates existing rows and would
  // match nothing before. It adds to the locked flags that the sessions brought with them.
  VESTRANO_TRY(mark_context_locks(conn, batch_id, id, fork));
  return id;
}

// The fork joins its source's batch, and so shares its context, and names the source as parent.
// Sessions are copied with their room, lock, source and supports, but status, objective value,
// quality and statistics start absent.
Result<Fork> fork_rows(const Connection& conn, std::string_view schedule_id, bool with_copies) {
  struct Source {
    std::string batch_id;
    std::optional<std::string> label;
  };
  VESTRANO_ASSIGN(Source source,
                  conn.query_row("SELECT batch_id, label FROM schedule WHERE id=?1", {schedule_id},
                                 [](const db::Row& row) -> Result<Source> {
                                   Source s;
                                   VESTRANO_ASSIGN(s.batch_id, row.text(0));
                                   VESTRANO_ASSIGN(s.label, row.opt_text(1));
                                   return s;
                                 }));
  VESTRANO_ASSIGN(std::vector<ScheduleSession> sessions, load_sessions(conn, schedule_id));
  std::optional<std::string> label;
  // A timetable labelled "A" gives "A (copia)", and a fork of that one "A (copia) (copia)". An
  // unlabelled source gives an unlabelled fork.
  if (source.label) label = *source.label + " (copia)";
  Fork fork;
  std::vector<std::string> new_ids;
  VESTRANO_ASSIGN(fork.id, insert_schedule_rows(conn, source.batch_id, std::string(schedule_id), true, label,
                                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, sessions,
                                                with_copies ? &new_ids : nullptr));
  if (with_copies) {
    fork.copies.reserve(sessions.size());
    // Pairing by index holds because replace_sessions inserts in the order of `sessions` and
    // appends one id per row: sessions[2] was stored under new_ids[2].
    for (size_t i = 0; i < sessions.size(); ++i) fork.copies.emplace_back(sessions[i].id, std::move(new_ids[i]));
  }
  return fork;
}

}  // namespace

Result<std::string> insert_schedule(const Connection& conn, std::string_view batch_id,
                                    const std::optional<std::string>& parent_id, bool fork,
                                    const std::optional<std::string>& label, const std::optional<std::string>& status,
                                    std::optional<double> objective_value, const std::optional<json::Value>& quality,
                                    const std::optional<json::Value>& statistics,
                                    const std::vector<ScheduleSession>& sessions) {
  return insert_schedule_rows(conn, batch_id, parent_id, fork, label, status, objective_value, quality, statistics,
                              sessions, nullptr);
}

// Opens no transaction, so it can be one step of a larger one; fork_schedule is the form that
// commits by itself.
Result<std::string> insert_fork(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(Fork fork, fork_rows(conn, schedule_id, false));
  return std::move(fork.id);
}

// Each pair in `copies` holds the source session's id and the id of its copy, which lets a caller
// follow a given session into the fork.
Result<Fork> insert_fork_with_copies(const Connection& conn, std::string_view schedule_id) {
  return fork_rows(conn, schedule_id, true);
}

Result<std::string> fork_schedule(const Connection& conn, std::string_view schedule_id) {
  return db::in_transaction(conn, [&] { return insert_fork(conn, schedule_id); });
}

// The session's flag and the setup's own lock list change in one transaction, so a failure in the
// second part also undoes the first.
Result<void> set_session_locked(const Connection& conn, std::string_view session_id, bool locked) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("UPDATE schedule_session SET locked=?1 WHERE id=?2", {locked, session_id}));
    struct Placed {
      std::string schedule_id, activity_id, day_id, period_id;
      std::optional<std::string> room_id;
    };
    // The setup's locks are kept by activity and cell, not by session id, so the session's
    // placement has to be looked up first.
    VESTRANO_ASSIGN(Placed s, conn.query_row("SELECT schedule_id, activity_id, day_id, period_id, room_id "
                                             "FROM schedule_session WHERE id=?1",
                                             {session_id}, [](const db::Row& row) -> Result<Placed> {
                                               Placed p;
                                               VESTRANO_ASSIGN(p.schedule_id, row.text(0));
                                               VESTRANO_ASSIGN(p.activity_id, row.text(1));
                                               VESTRANO_ASSIGN(p.day_id, row.text(2));
                                               VESTRANO_ASSIGN(p.period_id, row.text(3));
                                               VESTRANO_ASSIGN(p.room_id, row.opt_text(4));
                                               return p;
                                             }));
    VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
    // For a timetable with a captured setup the change ends with the session's flag, and
    // session_lock is left as it is.
    VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, context::load_schedule_context(conn, s.schedule_id));
    // Only a timetable of the current setup (no captured one) that is the
    // active one speaks for the setup's locks.
    if (ctx || project.active_schedule_id != s.schedule_id) return {};
    if (locked) {
      // NOT EXISTS makes locking twice harmless. The room is stored but not compared, so a lock
      // already on that activity and cell stays as it is even when its room differs. The id is
      // eight random bytes written as 16 hex digits.
      return conn.execute(
          "INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) "
          "SELECT lower(hex(randomblob(8))), ?1, ?2, ?3, ?4 "
          "WHERE NOT EXISTS (SELECT 1 FROM session_lock WHERE activity_id=?1 AND day_id=?2 AND period_id=?3)",
          {s.activity_id, s.day_id, s.period_id, s.room_id});
    }
    // The room is not compared here either, so a lock on this cell goes whatever room it names.
    return conn.execute("DELETE FROM session_lock WHERE activity_id=?1 AND day_id=?2 AND period_id=?3",
                        {s.activity_id, s.day_id, s.period_id});
  });
}

// The order matters: the batch sweep looks for batches without timetables, so the timetable must
// be gone first, and the context sweep looks for contexts without batches, so it comes last.
Result<void> delete_schedule(const Connection& conn, std::string_view schedule_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("DELETE FROM schedule_session WHERE schedule_id=?1", {schedule_id}));
    VESTRANO_TRY(conn.execute("DELETE FROM schedule WHERE id=?1", {schedule_id}));
    // The project loses its active timetable only when that is the one being deleted; no other is
    // chosen in its place.
    VESTRANO_TRY(conn.execute(
        "UPDATE project SET active_schedule_id=NULL WHERE id='default' AND active_schedule_id=?1", {schedule_id}));
    // This removes every batch left without timetables, not just the one this timetable belonged
    // to. While its batch still has another timetable, the batch and its context both stay.
    VESTRANO_TRY(conn.execute(
        "DELETE FROM schedule_batch "
        "WHERE NOT EXISTS (SELECT 1 FROM schedule WHERE schedule.batch_id = schedule_batch.id)"));
    return conn.execute(kCollectContexts);
  });
}

Result<void> delete_batch(const Connection& conn, std::string_view batch_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // Sessions go first because they are found through the timetable rows, which the next
    // statement deletes.
    VESTRANO_TRY(conn.execute(
        "DELETE FROM schedule_session WHERE schedule_id IN (SELECT id FROM schedule WHERE batch_id=?1)",
        {batch_id}));
    VESTRANO_TRY(conn.execute("DELETE FROM schedule WHERE batch_id=?1", {batch_id}));
    VESTRANO_TRY(conn.execute("DELETE FROM schedule_batch WHERE id=?1", {batch_id}));
    // By now the batch's timetables are gone, so the active one is tested by whether it still
    // exists. An active timetable from another batch passes the test and is kept, and a project
    // without one stays that way.
    VESTRANO_TRY(conn.execute(
        "UPDATE project SET active_schedule_id=NULL "
        "WHERE id='default' AND active_schedule_id NOT IN (SELECT id FROM schedule)"));
    // A context shared with another batch survives, since that batch still names it.
    return conn.execute(kCollectContexts);
  });
}

// An empty label is stored as NULL, so the timetable becomes unlabelled, and its forks will be
// too. An id that matches no row changes nothing and is not an error for SQLite.
Result<void> rename_schedule(const Connection& conn, std::string_view schedule_id, std::string_view label) {
  return conn.execute("UPDATE schedule SET label=NULLIF(?1,'') WHERE id=?2", {label, schedule_id});
}

Result<void> set_schedule_favorite(const Connection& conn, std::string_view schedule_id, bool favorite) {
  return conn.execute("UPDATE schedule SET favorite=?1 WHERE id=?2", {favorite, schedule_id});
}

// The active timetable is a single column on the project row, so setting one replaces the previous
// one with no flag to clear elsewhere.
Result<void> set_active_schedule(const Connection& conn, std::string_view schedule_id) {
  return conn.execute("UPDATE project SET active_schedule_id=?1 WHERE id='default'", {schedule_id});
}

// The hash of the current setup is computed once for the whole list. A caller that already has it
// can use the other overload.
Result<std::vector<BatchSummary>> list_schedule_batches(const Connection& conn) {
  VESTRANO_ASSIGN(std::string current, context::current_setup_hash(conn));
  return list_schedule_batches(conn, current);
}

Result<std::vector<BatchSummary>> list_schedule_batches(const Connection& conn, const std::string& current) {
  // Batches made in the same second are listed newest first by insertion.
  return conn.query_list<BatchSummary>(
      "SELECT b.id, b.created_at, b.label, b.params_json, b.context_id, gc.label, gc.context_version_at_capture, "
      "gc.setup_hash, gc.content_hash FROM schedule_batch b "
      "LEFT JOIN generation_context gc ON gc.id = b.context_id ORDER BY b.created_at DESC, b.rowid DESC",
      {}, [&current](const db::Row& row) -> Result<BatchSummary> {
        BatchSummary b;
        VESTRANO_ASSIGN(b.id, row.text(0));
        VESTRANO_ASSIGN(b.created_at, row.text(1));
        VESTRANO_ASSIGN(b.label, row.opt_text(2));
        VESTRANO_ASSIGN(std::optional<std::string> params, row.opt_text(3));
        b.params = parse_json_column(params);
        VESTRANO_ASSIGN(b.context_id, row.opt_text(4));
        VESTRANO_ASSIGN(b.context_label, row.opt_text(5));
        VESTRANO_ASSIGN(b.setup_hash, row.opt_text(7));
        VESTRANO_ASSIGN(b.content_hash, row.opt_text(8));
        // Evaluated on each listing and not stored, so the answer follows later edits of the
        // setup.
        b.context_is_current = batch_context_is_current(b.setup_hash, current);
        return b;
      });
}

// With current hash "h2", a batch captured under "h1" is not current, one captured under "h2" is,
// and one with no hash, such as a batch without context, counts as current.
bool batch_context_is_current(const std::optional<std::string>& setup_hash, const std::string& current_setup_hash) {
  return !setup_hash || *setup_hash == current_setup_hash;
}

// Equal creation times are settled by rowid, the later insertion first, as in the batch list.
Result<std::vector<ScheduleSummary>> list_schedules(const Connection& conn) {
  return conn.query_list<ScheduleSummary>(
      "SELECT id, batch_id, parent_id, source, label, favorite, status, objective_value, quality_json, "
      "statistics_json, violations_json, created_at FROM schedule ORDER BY created_at DESC, rowid DESC",
      {}, summary_from_row);
}

// An id with no sessions gives an empty list and not an error. fork_rows relies on the list
// staying in memory, as it writes the copies into the same table.
Result<std::vector<ScheduleSession>> load_sessions(const Connection& conn, std::string_view schedule_id) {
  return conn.query_list<ScheduleSession>(kSessionsOfTimetableSql, {schedule_id}, session_from_row);
}

// Having no active timetable is a normal state and gives an empty list, so a caller cannot tell it
// from an active timetable without sessions.
Result<std::vector<ScheduleSession>> load_active_sessions(const Connection& conn) {
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  if (!project.active_schedule_id) return std::vector<ScheduleSession>();
  return load_sessions(conn, *project.active_schedule_id);
}

}  // namespace vestrano::schedule
