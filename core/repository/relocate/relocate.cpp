// The relocation of one session: outcomes in the order they are decided
// (read-only, locked, same cell, partner locked, a swap that changes nothing,
// hard blockers, check only, committed), the write with its fork of a solver
// timetable, also of a move judged on a working copy, and where the last
// check was judged, kept for the commit that follows it. Every write of a
// move is one transaction.
#include "core/repository/relocate/relocate.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "core/records/setup.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
#include "core/repository/relocate/checks.h"
#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/shared_records.h"
#include "core/repository/relocate/statement_cache.h"
#include "core/repository/relocate/timetable_snapshot.h"
#include "core/repository/relocate/violations.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::relocate {

namespace {

struct MovedSession {
  std::string schedule_id;
  std::string activity_id;
  std::string day_id;
  std::string period_id;
  std::optional<std::string> room_id;
  int64_t locked = 0;
};

struct ActivityFacts {
  std::optional<std::string> teacher_id;
  std::optional<std::string> group_id;
  std::optional<std::string> subject_id;
};

// One side of a move: a session, what it teaches and who is involved.
struct Side {
  std::string id;
  std::string activity_id;
  std::optional<std::string> room_id;
  ActivityFacts facts;
  std::vector<std::string> supports;
  std::vector<std::string> teachers;
};

Result<MovedSession> read_moved_session(Db& db, std::string_view session_id) {
  return db.query_row("SELECT schedule_id, activity_id, day_id, period_id, room_id, locked FROM schedule_session "
                      "WHERE id=?1",
                      {session_id}, [](const db::Row& row) -> Result<MovedSession> {
                        MovedSession s;
                        VESTRANO_ASSIGN(s.schedule_id, row.text(0));
                        VESTRANO_ASSIGN(s.activity_id, row.text(1));
                        VESTRANO_ASSIGN(s.day_id, row.text(2));
                        VESTRANO_ASSIGN(s.period_id, row.text(3));
                        VESTRANO_ASSIGN(s.room_id, row.opt_text(4));
                        VESTRANO_ASSIGN(s.locked, row.integer(5));
                        return s;
                      });
}

Result<ActivityFacts> read_activity_facts(Db& db, std::string_view activity_id) {
  return db.query_row("SELECT teacher_id, group_id, subject_id FROM activity WHERE id=?1", {activity_id},
                      [](const db::Row& row) -> Result<ActivityFacts> {
                        ActivityFacts f;
                        VESTRANO_ASSIGN(f.teacher_id, row.opt_text(0));
                        VESTRANO_ASSIGN(f.group_id, row.opt_text(1));
                        VESTRANO_ASSIGN(f.subject_id, row.opt_text(2));
                        return f;
                      });
}

Result<Side> read_side(Db& db, std::string id, std::string activity_id, std::optional<std::string> room_id) {
  Side side;
  side.id = std::move(id);
  side.activity_id = std::move(activity_id);
  side.room_id = std::move(room_id);
  VESTRANO_ASSIGN(side.facts, read_activity_facts(db, side.activity_id));
  VESTRANO_ASSIGN(side.supports, session_supports(db.conn(), side.id));
  side.teachers = involved_teachers(side.facts.teacher_id, side.supports);
  return side;
}

// Whether two sessions hold the same thing: one activity, the same teachers
// (supports included) and the same room. Swapping two such sessions leaves
// every cell of the week as it was.
bool same_contents(const Side& a, const Side& b) {
  if (a.activity_id != b.activity_id || a.room_id != b.room_id) return false;
  std::vector<std::string> ta = a.teachers, tb = b.teachers;
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  return ta == tb;
}

RelocateResult blocked(std::string text) {
  RelocateResult r;
  r.report.hard_blockers.push_back(std::move(text));
  return r;
}

// The five hard checks of one side at one cell, appended to `hard`.
Result<void> run_checks(Db& db, const std::string& schedule_id, const Side& side, std::string_view day_id,
                        std::string_view period_id, const std::vector<std::string>& excluded,
                        std::vector<std::string>& hard) {
  const std::string group = side.facts.group_id.value_or("");
  VESTRANO_ASSIGN(auto conflicts,
                  check_slot_conflicts(db, schedule_id, side.teachers, group, side.room_id, day_id, period_id, excluded));
  extend_records(hard, std::move(conflicts));
  VESTRANO_ASSIGN(auto resources,
                  check_resource_availability(db, side.teachers, group, side.room_id, day_id, period_id));
  extend_records(hard, std::move(resources));
  VESTRANO_ASSIGN(auto activity, check_activity_availability(db, side.activity_id, day_id, period_id));
  extend_records(hard, std::move(activity));
  VESTRANO_ASSIGN(auto room, check_room_requirements(db, side.activity_id, side.room_id));
  extend_records(hard, std::move(room));
  VESTRANO_ASSIGN(auto block, check_block_membership(db, side.activity_id));
  extend_records(hard, std::move(block));
  return {};
}

Placement placement_of(const std::string& schedule_id, const Side& side, std::string_view day_id,
                       std::string_view period_id, const std::vector<std::string>& excluded,
                       std::string_view origin_day) {
  Placement p;
  p.schedule_id = schedule_id;
  p.activity_id = side.activity_id;
  p.teacher_id = side.facts.teacher_id;
  p.supports = side.supports;
  p.group_id = side.facts.group_id.value_or("");
  p.room_id = side.room_id;
  p.subject_id = side.facts.subject_id;
  p.day_id = std::string(day_id);
  p.period_id = std::string(period_id);
  p.excluded = excluded;
  p.origin_day_id = std::string(origin_day);
  return p;
}

// The row of the written timetable that stands for a session of the moved
// one: the session itself when no fork was made, else its own copy in the
// fork (never another session of that activity that happens to share the
// cell).
Result<std::string> refind(const std::vector<std::pair<std::string, std::string>>& copies, bool forked,
                           std::string_view session_id, const std::string& activity_id, std::string_view day_id,
                           std::string_view period_id) {
  if (!forked) return std::string(session_id);
  for (const auto& [original, copy] : copies) {
    if (original == session_id) return copy;
  }
  return unexpected(CoreError::not_found("sesión de " + activity_id + " en " + std::string(day_id) + "/" +
                                         std::string(period_id) + " no encontrada en el horario destino"));
}

// Puts the moved session (and the swapped one) in their new cells.
Result<void> move_rows(const db::Connection& conn, const std::string& moved_row,
                       const std::optional<std::string>& partner_row, const MovedSession& moved,
                       std::string_view day_id, std::string_view period_id) {
  VESTRANO_TRY(conn.execute("UPDATE schedule_session SET day_id=?1, period_id=?2, source='manual' WHERE id=?3",
                            {day_id, period_id, moved_row}));
  if (partner_row) {
    VESTRANO_TRY(conn.execute("UPDATE schedule_session SET day_id=?1, period_id=?2, source='manual' WHERE id=?3",
                              {moved.day_id, moved.period_id, *partner_row}));
  }
  return {};
}

// The project row, when the moved session belongs to its active timetable
// (or none is active): only the active timetable is edited.
Result<Project> load_project_moving(const db::Connection& out, const MovedSession& moved) {
  VESTRANO_ASSIGN(Project project, crud::load_project_row(out));
  if (project.active_schedule_id && *project.active_schedule_id != moved.schedule_id) {
    return unexpected(CoreError::invalid_input("la sesión no pertenece al horario activo (sesión en " +
                                               moved.schedule_id + ", activo " + *project.active_schedule_id + ")"));
  }
  return project;
}

// Writes an allowed move into `out`: fork a solver timetable first, move the
// rows, recompute and merge the stored warnings; one transaction. `db` is
// where the move was judged: `out` itself, or a working copy holding the
// captured setup and the moved timetable. On a working copy the warnings of
// the timetable after the move are counted there, on the moved rows
// themselves (the copy is dropped afterwards), and only the move is written
// to the project: the same rows as a copy-back of a fork made in the copy.
Result<std::string> write_move(Db& db, const db::Connection& out, const MovedSession& moved,
                               std::string_view session_id, const std::optional<Side>& partner,
                               std::string_view day_id, std::string_view period_id, const PreferenceSet& preferences,
                               const std::vector<std::string>& soft_warnings) {
  VESTRANO_ASSIGN(Project project, load_project_moving(out, moved));
  const bool on_copy = out.handle() != db.conn().handle();
  std::optional<std::string> partner_id;
  if (partner) partner_id = partner->id;
  std::vector<std::string> recomputed;
  if (on_copy) {
    VESTRANO_ASSIGN(db::Transaction scratch, db::Transaction::begin(db.conn()));
    VESTRANO_TRY(move_rows(db.conn(), std::string(session_id), partner_id, moved, day_id, period_id));
    VESTRANO_ASSIGN(recomputed, recompute_schedule_violations(db, moved.schedule_id, preferences));
  }
  VESTRANO_ASSIGN(db::Transaction tx, db::Transaction::begin(out));
  std::string target = moved.schedule_id;
  bool forked = false;
  std::vector<std::pair<std::string, std::string>> copies;
  if (project.active_schedule_id) {
    VESTRANO_ASSIGN(std::string source, out.query_row("SELECT source FROM schedule WHERE id=?1",
                                                      {*project.active_schedule_id},
                                                      [](const db::Row& row) { return row.text(0); }));
    if (source == "solver") {
      VESTRANO_ASSIGN(schedule::Fork fork, schedule::insert_fork_with_copies(out, *project.active_schedule_id));
      target = std::move(fork.id);
      copies = std::move(fork.copies);
      forked = true;
      VESTRANO_TRY(schedule::set_active_schedule(out, target));
    } else {
      target = *project.active_schedule_id;
    }
  }
  VESTRANO_ASSIGN(std::string moved_row,
                  refind(copies, forked, session_id, moved.activity_id, moved.day_id, moved.period_id));
  std::optional<std::string> partner_row;
  if (partner) {
    VESTRANO_ASSIGN(partner_row, refind(copies, forked, partner->id, partner->activity_id, day_id, period_id));
  }
  VESTRANO_TRY(move_rows(out, moved_row, partner_row, moved, day_id, period_id));
  if (!on_copy) {
    VESTRANO_ASSIGN(recomputed, recompute_schedule_violations(db, target, preferences));
  }
  auto stored = out.query_row("SELECT violations_json FROM schedule WHERE id=?1", {target},
                              [](const db::Row& row) { return row.opt_text(0); });
  std::vector<std::string> merged =
      collect_names_in_list(stored_violation_labels(stored ? *stored : std::nullopt), recomputed);
  for (const std::string& w : soft_warnings) {
    if (std::find(merged.begin(), merged.end(), w) == merged.end()) merged.push_back(w);
  }
  VESTRANO_TRY(out.execute("UPDATE schedule SET violations_json=?1 WHERE id=?2", {violations_text(merged), target}));
  VESTRANO_TRY(tx.commit());
  return target;
}

// The context id and stored setup hash of a timetable's batch; none without.
struct ContextHash {
  std::string id;
  std::string setup_hash;
};
Result<std::optional<ContextHash>> context_hash_of(const db::Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(db::Statement stmt,
                  conn.prepare("SELECT gc.id, gc.setup_hash FROM schedule s JOIN schedule_batch b ON b.id = s.batch_id "
                               "JOIN generation_context gc ON gc.id = b.context_id WHERE s.id = ?1"));
  VESTRANO_TRY(stmt.bind_all({schedule_id}));
  VESTRANO_ASSIGN(bool found, stmt.step());
  if (!found) return std::optional<ContextHash>();
  ContextHash h;
  VESTRANO_ASSIGN(h.id, stmt.row().text(0));
  VESTRANO_ASSIGN(h.setup_hash, stmt.row().text(1));
  return std::optional<ContextHash>(std::move(h));
}

// Where a timetable of a captured setup is judged: none for the project
// itself, when that setup is the current one (a working copy would hold the
// very same setup, and copying the whole project, every batch of timetables,
// for each drag and each drop would make every answer slow); else a working
// copy with the captured setup holding that one timetable (nothing of a move
// reads the other timetables). An applied move is written to the project
// either way.
Result<std::optional<db::Connection>> working_copy_for(const db::Connection& conn, std::string_view schedule_id,
                                                       const ContextHash& context) {
  VESTRANO_ASSIGN(std::string current, context::current_setup_hash(conn));
  if (current == context.setup_hash) return std::optional<db::Connection>();
  VESTRANO_ASSIGN(db::Connection copy, context::open_timetable_working_copy(conn, schedule_id));
  return std::optional<db::Connection>(std::move(copy));
}

// Which open connection a project is: a number of its own for every
// connection, kept on it as the data of an SQL function (an address alone
// could be taken again by the next connection opened). 0 when it cannot be
// told.
uint64_t connection_serial(const db::Connection& conn) {
  static std::atomic<uint64_t> next{1};
  constexpr const char* kName = "vestrano_relocation_connection";
  constexpr const char* kAsk = "SELECT vestrano_relocation_connection()";
  sqlite3* handle = conn.handle();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, kAsk, -1, &stmt, nullptr) == SQLITE_OK) {
    uint64_t serial = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW) serial = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return serial;
  }
  sqlite3_finalize(stmt);
  auto* serial = new uint64_t(next.fetch_add(1));
  const int rc = sqlite3_create_function_v2(
      handle, kName, 0, SQLITE_UTF8, serial,
      [](sqlite3_context* context, int, sqlite3_value**) {
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(*static_cast<uint64_t*>(sqlite3_user_data(context))));
      },
      nullptr, nullptr, [](void* data) { delete static_cast<uint64_t*>(data); });
  // On failure the function's data has already been handed to its destructor.
  return rc == SQLITE_OK ? connection_serial(conn) : 0;
}

// The state of an open project: which connection, how many rows it has
// changed, and the count SQLite raises when another connection commits.
// Equal marks mean nothing was written to the project in between.
struct ProjectMark {
  uint64_t serial = 0;
  int64_t changes = 0;
  int64_t data_version = 0;
  bool operator==(const ProjectMark&) const = default;
};
std::optional<ProjectMark> project_mark(const db::Connection& conn) {
  ProjectMark mark;
  mark.serial = connection_serial(conn);
  if (mark.serial == 0) return std::nullopt;
  mark.changes = sqlite3_total_changes64(conn.handle());
  auto version = conn.query_int("PRAGMA data_version");
  if (!version) return std::nullopt;
  mark.data_version = *version;
  return mark;
}

// Where the last check of a timetable of a captured setup was judged: the
// project itself (no copy) or a working copy. The page checks a drop and then
// commits the very same move; while the project is unchanged the commit is
// judged where the check was, without hashing the setup and building the
// working copy a second time. A check leaves its copy as it found it.
struct KeptJudgement {
  ProjectMark mark;
  std::string schedule_id;
  std::optional<db::Connection> copy;
};
std::mutex kept_mutex;
std::optional<KeptJudgement> kept_judgement;

std::optional<KeptJudgement> take_kept_judgement(const ProjectMark& mark, const std::string& schedule_id) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  std::optional<KeptJudgement> kept = std::exchange(kept_judgement, std::nullopt);
  if (kept && kept->mark == mark && kept->schedule_id == schedule_id) return kept;
  return std::nullopt;
}

void keep_judgement(KeptJudgement judgement) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  kept_judgement = std::move(judgement);
}

}  // namespace

Result<std::vector<std::string>> session_supports(const db::Connection& conn, std::string_view session_id) {
  auto text = conn.query_row("SELECT supports_json FROM schedule_session WHERE id=?1", {session_id},
                             [](const db::Row& row) { return row.opt_text(0); });
  if (!text) {
    if (db::is_no_rows(text.error())) return std::vector<std::string>{};
    return unexpected(std::move(text).error());
  }
  if (!*text) return std::vector<std::string>{};
  return string_list_or_empty(**text);
}

namespace {

// The whole relocation judged on `conn`; an applied move is written to `out`
// (the same connection, or the project of the working copy `conn`).
Result<RelocateResult> relocate_on(const db::Connection& conn, const db::Connection& out,
                                   std::string_view session_id, std::string_view day_id, std::string_view period_id,
                                   bool commit, const std::optional<std::string>& swap_with) {
  Db db(conn);
  VESTRANO_ASSIGN(MovedSession moved, read_moved_session(db, session_id));

  if (auto editable = context::ensure_schedule_editable(conn, moved.schedule_id);
      !editable && editable.error().is(CoreError::Kind::ScheduleNotEditable)) {
    return blocked(std::string(kReadOnlyBlocker));
  }
  if (moved.locked != 0) return blocked(std::string(kLockedBlocker));
  if (moved.day_id == day_id && moved.period_id == period_id) return RelocateResult{};

  VESTRANO_ASSIGN(Side self, read_side(db, std::string(session_id), moved.activity_id, moved.room_id));

  std::optional<Side> partner;
  if (swap_with && !swap_with->empty() && *swap_with != session_id) {
    auto row = db.query_row(
        "SELECT id, activity_id, room_id, locked FROM schedule_session WHERE id=?1 AND schedule_id=?2 AND "
        "day_id=?3 AND period_id=?4",
        {*swap_with, moved.schedule_id, day_id, period_id}, swap_partner_row);
    if (row) {
      if (row->locked != 0) return blocked(std::string(kPartnerLockedBlocker));
      VESTRANO_ASSIGN(partner, read_side(db, row->id, row->activity_id, row->room_id));
    }
  }
  // A swap that leaves the week as it was changes nothing: nothing to warn
  // about, and nothing to write (no copy of a generated timetable either).
  // Asked to apply it, the timetable already is what the swap would make.
  if (partner && same_contents(self, *partner)) {
    RelocateResult unchanged;
    if (!commit) return unchanged;
    VESTRANO_TRY(load_project_moving(out, moved));
    unchanged.applied = true;
    unchanged.schedule_id = moved.schedule_id;
    return unchanged;
  }

  std::vector<std::string> excluded{std::string(session_id)};
  if (partner) excluded.push_back(partner->id);

  VESTRANO_ASSIGN(PreferenceSet preferences, crud::load_preference_set(conn));
  VESTRANO_ASSIGN(std::vector<Rule> rules, crud::list_entity_rules(conn));
  VESTRANO_ASSIGN(TeachingPeriodIndex target_index, teaching_periods_of_day(db, day_id));
  VESTRANO_ASSIGN(TeachingPeriodIndex origin_index, teaching_periods_of_day(db, moved.day_id));

  Violations own;
  Violations other;
  if (partner) {
    // Each side of a swap is judged on the week as the swap leaves it: the
    // other session already sits in its new cell. Judged with both taken
    // out, the cell the partner is about to fill would read as empty and
    // report gaps and unbalanced days that the swap never makes.
    VESTRANO_ASSIGN(TimetableSnapshot after, TimetableSnapshot::load(db, moved.schedule_id));
    after.place(session_id, day_id, period_id);
    after.place(partner->id, moved.day_id, moved.period_id);
    SnapshotScope held(db, after);
    VESTRANO_ASSIGN(own, evaluate_soft_violations(db,
                                                  placement_of(moved.schedule_id, self, day_id, period_id,
                                                               {std::string(session_id)}, moved.day_id),
                                                  preferences, rules, target_index));
    VESTRANO_ASSIGN(other, evaluate_soft_violations(db,
                                                    placement_of(moved.schedule_id, *partner, moved.day_id,
                                                                 moved.period_id, {partner->id}, day_id),
                                                    preferences, rules, origin_index));
  } else {
    VESTRANO_ASSIGN(own, evaluate_soft_violations(db,
                                                  placement_of(moved.schedule_id, self, day_id, period_id, excluded,
                                                               moved.day_id),
                                                  preferences, rules, target_index));
  }

  std::vector<std::string> hard;
  VESTRANO_TRY(run_checks(db, moved.schedule_id, self, day_id, period_id, excluded, hard));
  extend_records(hard, own.hard);
  if (partner) {
    VESTRANO_TRY(run_checks(db, moved.schedule_id, *partner, moved.day_id, moved.period_id, excluded, hard));
    extend_records(hard, other.hard);
  }
  sort_unique(hard);

  RelocateResult result;
  if (!hard.empty()) {
    result.report.hard_blockers = std::move(hard);
    return result;
  }
  result.report.soft_warnings = std::move(own.soft);
  extend_unseen(result.report.soft_warnings, std::move(other.soft));
  if (!commit) return result;

  VESTRANO_ASSIGN(std::string target, write_move(db, out, moved, session_id, partner, day_id, period_id,
                                                 preferences, result.report.soft_warnings));
  result.applied = true;
  result.schedule_id = std::move(target);
  return result;
}

}  // namespace

Result<RelocateResult> move_or_swap_session(const db::Connection& conn, std::string_view session_id,
                                            std::string_view day_id, std::string_view period_id, bool commit,
                                            const std::optional<std::string>& swap_with) {
  return relocate_on(conn, conn, session_id, day_id, period_id, commit, swap_with);
}

Result<void> commit_relocation(const db::Connection& project, const db::Connection& copy,
                               const RelocateResult& result) {
  if (!result.schedule_id) return unexpected(CoreError::invalid_input("relocate aplicado sin schedule_id"));
  const std::string& id = *result.schedule_id;
  VESTRANO_ASSIGN(ScheduleCopyRow row, copy.query_row(kScheduleCopySql, {id}, schedule_copy_row));
  VESTRANO_ASSIGN(std::vector<ScheduleSession> sessions, schedule::load_sessions(copy, id));
  return db::in_transaction(project, [&]() -> Result<void> {
    const db::Param objective = row.objective_value ? db::Param(*row.objective_value) : db::Param(nullptr);
    VESTRANO_TRY(project.execute(
        "INSERT INTO schedule(id, batch_id, parent_id, source, label, status, objective_value, quality_json, "
        "statistics_json, violations_json, created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) "
        "ON CONFLICT(id) DO UPDATE SET violations_json=excluded.violations_json",
        {id, row.batch_id, row.parent_id, row.source, row.label, row.status, objective, row.quality_json,
         row.statistics_json, row.violations_json, row.created_at}));
    VESTRANO_TRY(schedule::replace_sessions(project, id, sessions));
    return schedule::set_active_schedule(project, id);
  });
}

Result<RelocateResult> relocate_session_core(const db::Connection& conn, std::string_view session_id,
                                             std::string_view day_id, std::string_view period_id, bool commit,
                                             const std::optional<std::string>& swap_with) {
  VESTRANO_ASSIGN(std::string schedule_id, conn.query_row("SELECT schedule_id FROM schedule_session WHERE id=?1",
                                                          {session_id},
                                                          [](const db::Row& row) { return row.text(0); }));
  VESTRANO_ASSIGN(std::optional<ContextHash> context, context_hash_of(conn, schedule_id));
  if (!context) return move_or_swap_session(conn, session_id, day_id, period_id, commit, swap_with);

  const std::optional<ProjectMark> mark = project_mark(conn);
  std::optional<KeptJudgement> kept;
  if (mark) kept = take_kept_judgement(*mark, schedule_id);
  if (!kept) {
    kept.emplace();
    VESTRANO_ASSIGN(kept->copy, working_copy_for(conn, schedule_id, *context));
  }
  Result<RelocateResult> result =
      kept->copy ? relocate_on(*kept->copy, conn, session_id, day_id, period_id, commit, swap_with)
                 : relocate_on(conn, conn, session_id, day_id, period_id, commit, swap_with);
  // Nothing written: the next call finds the project as marked before this one.
  if (mark && result && !result->applied) {
    kept->mark = *mark;
    kept->schedule_id = schedule_id;
    keep_judgement(std::move(*kept));
  }
  return result;
}

}  // namespace vestrano::relocate
