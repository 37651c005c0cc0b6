// The repair flow on one connection: the request of a job, the preview
// computed on a throw-away copy inside a transaction that is never committed,
// and the apply, one transaction (plus the copy-back of a working copy).
#include "core/repository/repair/repair.h"

#include <algorithm>
#include <map>

#include "core/problem/problem.h"
#include "core/records/setup.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
#include "core/repository/relocate/relocate.h"
#include "core/repository/relocate/statement_cache.h"
#include "core/repository/relocate/violations.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::repair {

namespace {

// The stored row of the session being dragged: the timetable it belongs to and the cell it leaves.
struct RepairedSession {
  std::string schedule_id;
  std::string activity_id;
  std::string day_id;
  std::string period_id;
  int64_t locked = 0;
};

// One worker and a fixed seed make the search repeatable, except for where the time limit cuts it.
// The time limit and the portfolio are written again as literals in prepare_repair_job for stored
// problems, so a change here must be made there too.
SolveOptions repair_solve_options() {
  SolveOptions o;
  o.time_limit_seconds = 15.0;
  o.seed = 42;
  o.workers = 1;
  o.portfolio = 1;
  o.relative_gap_limit = 0.0;
  return o;
}

// A refusal is a successful result, not an error: one hard blocker and no sessions to apply.
// repair_and_apply looks for the blocker before it commits.
RelocateResult blocked_preview(std::string text) {
  RelocateResult r;
  r.report.hard_blockers.push_back(std::move(text));
  return r;
}

// A placement that names an activity, a day or a timetable the database does
// not hold would leave a session nobody can read back: refuse it.
Result<void> ensure_rows_exist(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(std::vector<std::string> missing,
                  conn.query_list<std::string>(
                      "SELECT DISTINCT f.parent FROM pragma_foreign_key_check('schedule_session') f "
                      "JOIN schedule_session ss ON ss.rowid = f.rowid WHERE ss.schedule_id = ?1 ORDER BY f.parent",
                      {schedule_id}, [](const db::Row& row) { return row.text(0); }));
  if (missing.empty()) return {};
  std::string tables;
  for (size_t i = 0; i < missing.size(); ++i) tables += (i ? ", " : "") + missing[i];
  return unexpected(CoreError::invalid_input("la reorganización nombra filas que no existen (" + tables + ")"));
}

}  // namespace

// The position is the index in the list of placements, so position 3 of timetable "abc" gives
// "abc-r3". The same timetable and position give the same id every time, so the rows of an earlier
// repair must be gone before new ones are inserted.
std::string repaired_session_id(std::string_view schedule_id, size_t position) {
  // The whole id: two timetables whose ids share a beginning (ids made in
  // the same second do) never hand out the same session id.
  return std::string(schedule_id) + "-r" + std::to_string(position);
}

// Returns the timetable's id with the repair section of the engine's request. The connection may
// be the project or a working copy, and every read here goes to that one. A session that is
// locked, or whose timetable is not editable or not active, is refused before any JSON is built.
Result<std::pair<std::string, json::Value>> build_repair_request(const Connection& conn, std::string_view session_id,
                                                                 std::string_view day_id, std::string_view period_id,
                                                                 int64_t max_changes) {
  VESTRANO_ASSIGN(RepairedSession s,
                  conn.query_row("SELECT schedule_id, activity_id, day_id, period_id, locked "
                                 "FROM schedule_session WHERE id=?1",
                                 {session_id}, [](const db::Row& row) -> Result<RepairedSession> {
                                   RepairedSession r;
                                   VESTRANO_ASSIGN(r.schedule_id, row.text(0));
                                   VESTRANO_ASSIGN(r.activity_id, row.text(1));
                                   VESTRANO_ASSIGN(r.day_id, row.text(2));
                                   VESTRANO_ASSIGN(r.period_id, row.text(3));
                                   VESTRANO_ASSIGN(r.locked, row.integer(4));
                                   return r;
                                 }));
  if (s.locked != 0) return unexpected(CoreError::invalid_input(std::string(kSessionLocked)));
  // Only a not-editable verdict stops the request here; an error of another kind lets it go on.
  // apply_repair asks again before it writes and stops on any error.
  if (auto editable = context::ensure_schedule_editable(conn, s.schedule_id);
      !editable && editable.error().is(CoreError::Kind::ScheduleNotEditable)) {
    return unexpected(std::move(editable).error());
  }
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  if (!project.active_schedule_id || *project.active_schedule_id != s.schedule_id) {
    return unexpected(CoreError::invalid_input(std::string(kNotActive)));
  }
  VESTRANO_ASSIGN(std::vector<ScheduleSession> sessions, schedule::load_sessions(conn, s.schedule_id));

  // Frozen activities are decided for a whole activity, from its number of sessions and how many
  // are locked: three sessions with one locked give 3 and 1. The ordered map hands the activities
  // over sorted by id.
  std::map<std::string, relocate::ActivityCounts> counts;
  for (const ScheduleSession& session : sessions) {
    auto& c = counts[session.activity_id];
    c.sessions += 1;
    if (session.locked) c.locked += 1;
  }
  json::Array frozen;
  for (std::string& id : relocate::collect_repair_frozen(counts)) frozen.push_back(json::Value(std::move(id)));

  // The sessions of an activity are not told apart by id in the request, so "from" carries the
  // cell the dragged one leaves. dragged_move reads these keys back by name, as it does "baseline"
  // below; renaming one here breaks the check of the answer.
  json::Value force = json::Value::object(
      {{"activity", json::Value(s.activity_id)},
       {"day", json::Value(day_id)},
       {"from", json::Value::object({{"day", json::Value(s.day_id)}, {"period", json::Value(s.period_id)}})},
       {"period", json::Value(period_id)},
       {"room", json::Value(nullptr)}});
  // A negative limit on changes is sent as 0.
  json::Value repair = json::Value::object({{"baseline", relocate::repair_sessions_to_json(sessions)},
                                            {"force", json::Value(json::Array{std::move(force)})},
                                            {"frozen_activities", json::Value(std::move(frozen))},
                                            {"max_changes", json::Value(std::max<int64_t>(max_changes, 0))}});
  return std::make_pair(s.schedule_id, std::move(repair));
}

// Makes the problem carry the locks of this timetable as it stands now, in place of those it was
// built or stored with. The sessions are read from the connection passed in, which must be the one
// that holds the timetable being repaired.
Result<void> replace_problem_locks(const Connection& conn, std::string_view schedule_id, json::Value& problem) {
  VESTRANO_ASSIGN(std::vector<ScheduleSession> sessions, schedule::load_sessions(conn, schedule_id));
  // The member is inserted through as_object, so a problem of another shape is refused first.
  if (!problem.is_object()) return unexpected(CoreError::invalid_input("problem de repair inválido"));
  problem.as_object().insert_or_assign("locks", relocate::locked_placements_json(sessions));
  return {};
}

namespace {

// A missing key, a value that is not text and a parent that is not an object all read as an empty
// string, so callers need no branch for malformed JSON.
std::string text_member(const json::Value& o, std::string_view key) {
  const json::Value* v = o.is_object() ? o.find(key) : nullptr;
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

}  // namespace

// Reads the user's move back from the job's own JSON, so the answer can be checked with nothing
// but the job and the result. Only the first forced item counts; without one the move is returned
// with its default values.
DraggedMove dragged_move(const RepairJob& job) {
  DraggedMove m;
  const json::Value* force = job.repair.find("force");
  if (!force || !force->is_array() || force->as_array().empty()) return m;
  const json::Value& item = force->as_array().front();
  m.activity = text_member(item, "activity");
  m.day = text_member(item, "day");
  m.period = text_member(item, "period");
  // Without a "from" object the origin stays unset, and answer_moves_dragged then settles for its
  // weaker test.
  if (const json::Value* from = item.is_object() ? item.find("from") : nullptr; from && from->is_object()) {
    m.origin = std::make_pair(text_member(*from, "day"), text_member(*from, "period"));
  }
  if (const json::Value* base = job.repair.find("baseline"); base && base->is_array()) {
    for (const json::Value& s : base->as_array()) {
      // One entry for each session, repeats included, because the check counts how many sessions a
      // cell holds.
      if (text_member(s, "activity") == m.activity) m.baseline.emplace_back(text_member(s, "day"), text_member(s, "period"));
    }
  }
  if (const json::Value* acts = job.problem.is_object() ? job.problem.find("activities") : nullptr; acts && acts->is_array()) {
    for (const json::Value& a : acts->as_array()) {
      // The block size keeps its default unless the activity is found and gives a whole number.
      if (text_member(a, "id") != m.activity) continue;
      if (const json::Value* b = a.find("block_size"); b && b->is_int()) m.block_size = b->as_int();
    }
  }
  return m;
}

// Tells whether a proposed week really carries out the drag, by comparing how many sessions of the
// activity each cell holds before and after. A result that proposes nothing passes: there is no
// move to check, and build_repair_preview explains the status.
bool answer_moves_dragged(const DraggedMove& move, const EngineResult& result) {
  const bool proposed = result.status == EngineStatus::Optimal || result.status == EngineStatus::Feasible;
  if (!proposed || !result.sessions) return true;
  using Cell = std::pair<std::string, std::string>;
  std::map<Cell, int64_t> before, after;
  for (const Cell& c : move.baseline) ++before[c];
  for (const EngineSession& s : *result.sessions) {
    if (s.activity == move.activity) ++after[{s.day, s.period}];
  }
  const Cell target{move.day, move.period};
  // The sessions of one activity are alike: what counts is where the
  // activity sits. The target must hold it, and something must have moved
  // (an answer equal to the week as it was is no reorganisation at all).
  if (after[target] == 0) return false;
  // Reading a map with operator[] adds a zero entry for an absent cell. Zeros mean the same as
  // absence, so none may take part in the comparison of the two weeks.
  std::erase_if(before, [](const auto& kv) { return kv.second == 0; });
  std::erase_if(after, [](const auto& kv) { return kv.second == 0; });
  if (before == after) return false;
  // Without a known origin nothing tells the dragged session apart.
  if (!move.origin || !before.contains(*move.origin)) return true;
  // Example with sessions on Monday 1st and Tuesday 1st, the Monday one dragged to Wednesday 2nd.
  // An answer with Tuesday and Wednesday leaves the origin at 0, below 1, and passes. An answer
  // with Monday and Wednesday moved the sibling instead: the origin still holds 1, and with a
  // block size of 1 it is refused.
  const Cell& origin = *move.origin;
  // The dragged session's own cell is freed: one session fewer there. A
  // sibling that sat in the target may have gone anywhere but there.
  if (after[origin] < before[origin]) return true;
  // A block moved down or up its own day keeps the origin taken by its other
  // half, but then it newly covers the target and loses no other day's cell.
  if (move.block_size <= 1 || origin.first != target.first || after[target] <= before[target]) return false;
  // Example with a block of two on Monday 1st and 2nd, its second half dragged to Monday 3rd. The
  // answer covers 2nd and 3rd: the origin is still taken, the target rises from 0 to 1 and the
  // only loss, Monday 1st, is on the same day, so it passes. Had the activity also lost a Thursday
  // cell, another session would have moved, and the answer is refused.
  for (const auto& [cell, n] : before) {
    if (after[cell] < n && cell.first != origin.first) return false;
  }
  return true;
}

// Turns an answer that leaves the dragged session in place into a plain refusal. The diagnosis is
// cleared so that build_repair_preview falls back to its general sentence, and the sessions and
// the diff are cleared so that no rejected proposal stays in the result.
void refuse_unless_dragged_moves(const DraggedMove& move, EngineResult& result) {
  if (answer_moves_dragged(move, result)) return;
  result.status = EngineStatus::Infeasible;
  result.diagnosis.reset();
  result.sessions.reset();
  result.repair_diff.reset();
}

// Builds the engine's job from one of two sources. A timetable without a stored generation context
// is solved against the project as it is now; one with a context is solved against its stored
// problem, and its sessions are read from a working copy opened from that context.
Result<RepairJob> prepare_repair_job(const Connection& project, std::string_view session_id, std::string_view day_id,
                                     std::string_view period_id, int64_t max_changes) {
  // The timetable is looked up in the project in both cases, since the context can be found only
  // by its id. An unknown session ends here with the query's error.
  VESTRANO_ASSIGN(std::string schedule_id,
                  project.query_row("SELECT schedule_id FROM schedule_session WHERE id=?1", {session_id},
                                    [](const db::Row& row) { return row.text(0); }));
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, context::load_schedule_context(project, schedule_id));
  RepairJob job;
  if (!ctx) {
    // The request comes first, so a locked session or an inactive timetable is refused before the
    // problem is built.
    VESTRANO_ASSIGN(auto request, build_repair_request(project, session_id, day_id, period_id, max_changes));
    VESTRANO_ASSIGN(job.problem, problem::build_problem(project, repair_solve_options()));
    VESTRANO_TRY(replace_problem_locks(project, request.first, job.problem));
    job.source_schedule_id = std::move(request.first);
    job.repair = std::move(request.second);
    return job;
  }
  VESTRANO_ASSIGN(db::Connection copy, context::open_schedule_context(project, schedule_id));
  VESTRANO_ASSIGN(auto request, build_repair_request(copy, session_id, day_id, period_id, max_changes));
  job.problem = std::move(ctx->problem);
  VESTRANO_TRY(replace_problem_locks(copy, request.first, job.problem));
  // A stored problem brings the settings of its own generation. Only the time limit and the
  // portfolio are replaced with those of a repair; the other settings stay as stored, and a
  // problem without a "meta" object is left as it is.
  if (json::Value* meta = job.problem.find("meta"); meta && meta->is_object()) {
    meta->as_object().insert_or_assign("time_limit_seconds", json::Value(15.0));
    meta->as_object().insert_or_assign("portfolio", json::Value(1));
  }
  job.source_schedule_id = std::move(request.first);
  job.repair = std::move(request.second);
  return job;
}

// The preview and the commit both ask this, because another timetable may become active between
// the two.
Result<void> ensure_active_schedule(const Connection& conn, std::string_view schedule_id) {
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  if (!project.active_schedule_id || *project.active_schedule_id != schedule_id) {
    return unexpected(CoreError::invalid_input(std::string(kActiveChanged)));
  }
  return {};
}

// Turns the engine's moves, which hold ids, into records with a readable label. The number of
// changes is passed through as given, not counted from the moves.
Result<RepairCascade> describe_repair_moves(const Connection& conn, const std::vector<RepairMove>& moves,
                                            int64_t changes) {
  RepairCascade cascade;
  cascade.changes = changes;
  for (const RepairMove& move : moves) {
    CascadeMove m;
    m.activity_id = move.activity;
    // The left joins keep the activity's row when it has no subject, group or teacher, so an empty
    // answer means that the activity itself does not exist.
    auto names = conn.query_row(
        "SELECT s.name, g.name, t.name FROM activity a LEFT JOIN subject s ON s.id = a.subject_id "
        "LEFT JOIN grp g ON g.id = a.group_id LEFT JOIN teacher t ON t.id = a.teacher_id WHERE a.id = ?1",
        {move.activity}, [](const db::Row& row) -> Result<std::vector<std::optional<std::string>>> {
          std::vector<std::optional<std::string>> out(3);
          for (int i = 0; i < 3; ++i) {
            VESTRANO_ASSIGN(out[static_cast<size_t>(i)], row.opt_text(i));
          }
          return out;
        });
    std::string label;
    if (names) {
      for (const auto& n : *names) {
        // Absent names leave no stray separator: an activity without a group reads as subject ·
        // teacher.
        if (!n || n->empty()) continue;
        if (!label.empty()) label += " · ";
        label += *n;
      }
    } else if (!db::is_no_rows(names.error())) {
      // Only a missing activity is tolerated; any other failure of the query ends the description.
      return unexpected(std::move(names).error());
    }
    // An activity that is missing, or has no names at all, is shown by its id.
    m.activity_label = label.empty() ? move.activity : label;
    // A move may lack either end; the fields of a missing end keep their defaults.
    if (move.from) {
      m.from_day = move.from->day;
      m.from_period = move.from->period;
    }
    if (move.to) {
      m.to_day = move.to->day;
      m.to_period = move.to->period;
    }
    cascade.moves.push_back(std::move(m));
  }
  return cascade;
}

// Writes the placements as rows of an emptied timetable, with ids taken from their positions. The
// engine's placements are not asked about locks: a row is locked when its activity, day and period
// match an entry of the list. The preview passes an empty list, since its copy is only evaluated
// and then undone.
Result<void> insert_repaired_sessions(const Connection& conn, std::string_view schedule_id,
                                      const std::vector<RepairSessionPlacement>& placements,
                                      const std::vector<relocate::LockedPlacement>& locked) {
  VESTRANO_ASSIGN(db::Statement insert,
                  conn.prepare("INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id, room_id, "
                               "locked, source, supports_json) VALUES (?1,?2,?3,?4,?5,?6,?7,'manual',?8)"));
  for (size_t i = 0; i < placements.size(); ++i) {
    const RepairSessionPlacement& p = placements[i];
    // The room is not compared, so a locked session stays locked when its room changes.
    const bool is_locked = std::any_of(locked.begin(), locked.end(), [&](const relocate::LockedPlacement& l) {
      return l.activity_id == p.activity && l.day_id == p.day && l.period_id == p.period;
    });
    // An empty list of supports is stored as NULL, not as an empty JSON list.
    std::optional<std::string> supports;
    if (!p.supports.empty()) supports = write_string_list_json(p.supports);
    VESTRANO_TRY(insert.bind_all(
        {repaired_session_id(schedule_id, i), schedule_id, p.activity, p.day, p.period, p.room, is_locked, supports}));
    VESTRANO_TRY(insert.run());
    // SQLite refuses new bindings on a statement that has run and has not been reset, so this must
    // come before the next round.
    insert.reset();
  }
  return {};
}

// Turns the engine's answer into what the user is shown: a refusal with its reason, or the moves
// with the warnings the new week would have. Nothing it writes lasts.
Result<RelocateResult> build_repair_preview(const Connection& conn, std::string_view source_schedule_id,
                                            const EngineResult& result) {
  switch (result.status) {
    case EngineStatus::Infeasible: {
      const json::Value* summary = nullptr;
      // The engine's own summary is preferred as the reason; the general sentence stands in when
      // there is none.
      if (result.diagnosis && result.diagnosis->is_object()) summary = result.diagnosis->find("summary");
      if (summary && summary->is_string()) return blocked_preview(std::string(summary->as_string()));
      return blocked_preview(std::string(kInfeasible));
    }
    case EngineStatus::Error:
    case EngineStatus::Unknown:
      // The first warning, if any, serves as the reason.
      return blocked_preview(result.warnings.empty() ? std::string(kNoAnswerInTime) : result.warnings.front());
    case EngineStatus::Optimal:
    case EngineStatus::Feasible:
      break;
  }
  // A positive status without sessions contradicts itself, so it is an error and not a blocker
  // shown to the user.
  if (!result.sessions) return unexpected(CoreError::invalid_input("el motor devolvió FEASIBLE sin sessions"));
  std::vector<RepairMove> moves;
  int64_t changes = 0;
  // Without a diff the cascade is empty and counts 0 changes, but the placements are still
  // evaluated and offered.
  if (result.repair_diff) {
    moves = result.repair_diff->moves;
    changes = result.repair_diff->changes;
  }
  VESTRANO_ASSIGN(RepairCascade cascade, describe_repair_moves(conn, moves, changes));
  VESTRANO_ASSIGN(PreferenceSet preferences, crud::load_preference_set(conn));
  const std::vector<RepairSessionPlacement> placements = relocate::collect_repair_placements(*result.sessions);

  std::vector<std::string> soft;
  {
    // The timetable as it would be, on a copy that only this transaction
    // ever sees: the guard rolls it back however the block ends.
    VESTRANO_ASSIGN(db::Transaction throwaway, db::Transaction::begin(conn));
    // The fork supplies a timetable row with its own id; its sessions are then replaced with the
    // proposed ones, so the evaluator reads the new week through its ordinary queries.
    VESTRANO_ASSIGN(std::string copy, schedule::insert_fork(conn, source_schedule_id));
    VESTRANO_TRY(conn.execute("DELETE FROM schedule_session WHERE schedule_id=?1", {copy}));
    VESTRANO_TRY(insert_repaired_sessions(conn, copy, placements, {}));
    relocate::Db db(conn);
    VESTRANO_ASSIGN(soft, relocate::recompute_schedule_violations(db, copy, preferences));
    // The helper lets go of what it holds on the connection before the transaction it read in is
    // undone. The sentences in soft are owned strings and outlast both.
    db.clear();
    throwaway.rollback();
  }

  RelocateResult preview;
  // The preview carries all that the apply needs: the placements, the warnings, the cascade and
  // the timetable they were computed for.
  preview.report.soft_warnings = std::move(soft);
  preview.report.cascade = std::move(cascade);
  preview.repair_sessions = placements;
  preview.source_schedule_id = std::string(source_schedule_id);
  return preview;
}

// Evaluates the answer against the data it was solved with: the project itself, or a working copy
// when the timetable has a stored context. The timetable has the same id in both.
Result<RelocateResult> preview_repair(const Connection& project, std::string_view source_schedule_id,
                                      const EngineResult& result) {
  VESTRANO_TRY(ensure_active_schedule(project, source_schedule_id));
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, context::load_schedule_context(project, source_schedule_id));
  if (!ctx) return build_repair_preview(project, source_schedule_id, result);
  VESTRANO_ASSIGN(db::Connection copy, context::open_schedule_context(project, source_schedule_id));
  return build_repair_preview(copy, source_schedule_id, result);
}

Result<std::string> load_schedule_source(const Connection& conn, std::string_view schedule_id) {
  return conn.query_row("SELECT source FROM schedule WHERE id=?1", {schedule_id},
                        [](const db::Row& row) { return row.text(0); });
}

Result<std::vector<relocate::LockedPlacement>> locked_placements(const Connection& conn, std::string_view schedule_id) {
  return conn.query_list<relocate::LockedPlacement>(
      "SELECT activity_id, day_id, period_id FROM schedule_session WHERE schedule_id=?1 AND locked=1", {schedule_id},
      relocate::locked_placement_row);
}

// Replaces the sessions of the active timetable with the placements and stores the new warnings.
// The checks come before the transaction; after it begins, an early return on any failure destroys
// the guard, which rolls everything back.
Result<RelocateResult> apply_repair(const Connection& conn, const std::vector<RepairSessionPlacement>& placements,
                                    std::string_view source_schedule_id, const std::vector<std::string>& soft_warnings,
                                    const std::optional<RepairCascade>& cascade) {
  // The old sessions are deleted further down, so an empty list would leave an empty timetable.
  if (placements.empty()) return unexpected(CoreError::invalid_input("repair sin sessions"));
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  if (!project.active_schedule_id) return unexpected(CoreError::invalid_input("no hay horario activo"));
  const std::string active = *project.active_schedule_id;
  VESTRANO_TRY(context::ensure_schedule_editable(conn, active));
  if (active != source_schedule_id) {
    return unexpected(CoreError::invalid_input(std::string(kActiveChangedSincePreview)));
  }

  VESTRANO_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  std::string target = active;
  VESTRANO_ASSIGN(std::string source, load_schedule_source(conn, active));
  // A timetable made by the solver is kept as it is: the repair goes into a fork, which becomes
  // the active one. A timetable from another source is rewritten in place.
  if (source == "solver") {
    VESTRANO_ASSIGN(target, schedule::insert_fork(conn, active));
    VESTRANO_TRY(schedule::set_active_schedule(conn, target));
  }
  // The locks exist only in the rows the next statement deletes, so they are read first and
  // matched again during the insert.
  VESTRANO_ASSIGN(std::vector<relocate::LockedPlacement> locked, locked_placements(conn, target));
  // Ids repeat for the same timetable and position, so a second repair in place would collide with
  // the "-r0" of the first if the old rows were still there.
  VESTRANO_TRY(conn.execute("DELETE FROM schedule_session WHERE schedule_id=?1", {target}));
  VESTRANO_TRY(insert_repaired_sessions(conn, target, placements, locked));
  // Runs after the insert, because it inspects the stored rows, and before the evaluation, which
  // silently skips sessions whose activity does not exist.
  VESTRANO_TRY(ensure_rows_exist(conn, target));
  VESTRANO_ASSIGN(PreferenceSet preferences, crud::load_preference_set(conn));
  std::vector<std::string> merged;
  {
    relocate::Db db(conn);
    VESTRANO_ASSIGN(merged, relocate::recompute_schedule_violations(db, target, preferences));
  }
  // The fresh warnings come first, and those of the preview that are not among them follow. With A
  // and C recomputed and B and C from the preview, the list is A, C, B, so the result is not
  // sorted as a whole.
  for (const std::string& w : soft_warnings) {
    if (std::find(merged.begin(), merged.end(), w) == merged.end()) merged.push_back(w);
  }
  VESTRANO_TRY(conn.execute("UPDATE schedule SET violations_json=?1 WHERE id=?2",
                            {relocate::violations_text(merged), target}));
  VESTRANO_TRY(tx.commit());

  // Filled only after the commit, so an applied result means the rows are stored. The id is the
  // fork's when one was made, and callers must use it instead of the source's.
  RelocateResult r;
  r.applied = true;
  r.schedule_id = target;
  r.report.soft_warnings = std::move(merged);
  r.report.cascade = cascade;
  return r;
}

// Applies a previewed repair, in the project directly or, when the timetable has a stored context,
// in a working copy whose result is then carried back. The active timetable is checked in the
// project first, and apply_repair checks it again on the connection it writes to.
Result<RelocateResult> commit_repair(const Connection& project, const std::vector<RepairSessionPlacement>& placements,
                                     std::string_view source_schedule_id, const std::vector<std::string>& soft_warnings,
                                     const std::optional<RepairCascade>& cascade) {
  VESTRANO_TRY(ensure_active_schedule(project, source_schedule_id));
  VESTRANO_ASSIGN(std::optional<GenerationContext> ctx, context::load_schedule_context(project, source_schedule_id));
  if (!ctx) return apply_repair(project, placements, source_schedule_id, soft_warnings, cascade);
  // The copy is made before any transaction: a connection cannot be copied
  // while it writes.
  VESTRANO_ASSIGN(db::Connection copy, context::open_schedule_context(project, source_schedule_id));
  // The transaction inside commits to the working copy only; the project receives the change in
  // the next step.
  VESTRANO_ASSIGN(RelocateResult result, apply_repair(copy, placements, source_schedule_id, soft_warnings, cascade));
  if (result.applied) VESTRANO_TRY(relocate::commit_relocation(project, copy, result));
  return result;
}

// Preview and commit in one call. A blocked preview is returned as it is, with nothing applied, so
// callers must look at the blockers as well as at the error.
Result<RelocateResult> repair_and_apply(const Connection& project, std::string_view source_schedule_id,
                                        const EngineResult& result) {
  VESTRANO_ASSIGN(RelocateResult preview, preview_repair(project, source_schedule_id, result));
  if (!preview.report.hard_blockers.empty()) return preview;
  if (!preview.repair_sessions) return unexpected(CoreError::invalid_input("repair sin sessions"));
  return commit_repair(project, *preview.repair_sessions, source_schedule_id, preview.report.soft_warnings,
                       preview.report.cascade);
}

}  // namespace vestrano::repair
