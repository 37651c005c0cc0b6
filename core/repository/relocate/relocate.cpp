// The relocation of one session: outcomes in the order they are decided
// (read-only, locked, same cell, partner locked, hard blockers, check only,
// committed), the write with its fork of a solver timetable, and the copy-back
// of a working copy. Every write of a move is one transaction.
#include "core/repository/relocate/relocate.h"

#include <algorithm>

#include "core/records/setup.h"
#include "core/repository/context/context.h"
#include "core/repository/crud/reads.h"
#include "core/repository/relocate/checks.h"
#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/shared_records.h"
#include "core/repository/relocate/statement_cache.h"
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

// The row of `target` that stands for a session of `source`: the session
// itself when the target is its own timetable; in a fresh fork, its copy
// (same activity, cell, room, source and supports), never another session
// of that activity that happens to share the cell.
Result<std::string> refind(const db::Connection& conn, const std::string& source_schedule, const std::string& target,
                           std::string_view session_id, const std::string& activity_id, const std::string& day_id,
                           const std::string& period_id) {
  auto not_found = [&] {
    return CoreError::not_found("sesión de " + activity_id + " en " + day_id + "/" + period_id +
                                " no encontrada en el horario destino");
  };
  if (target == source_schedule) return std::string(session_id);
  VESTRANO_ASSIGN(std::vector<ScheduleSession> originals, schedule::load_sessions(conn, source_schedule));
  auto original = std::find_if(originals.begin(), originals.end(),
                               [&](const ScheduleSession& s) { return s.id == session_id; });
  if (original == originals.end()) return unexpected(not_found());
  VESTRANO_ASSIGN(std::vector<ScheduleSession> copies, schedule::load_sessions(conn, target));
  for (const ScheduleSession& c : copies) {
    if (c.activity_id == activity_id && c.day_id == day_id && c.period_id == period_id &&
        c.room_id == original->room_id && c.source == original->source && c.supports == original->supports) {
      return c.id;
    }
  }
  return unexpected(not_found());
}

// Writes an allowed move: fork a solver timetable first, move the rows,
// recompute and merge the stored warnings. One transaction.
Result<std::string> write_move(Db& db, const MovedSession& moved, std::string_view session_id,
                               const std::optional<Side>& partner, std::string_view day_id,
                               std::string_view period_id, const PreferenceSet& preferences,
                               const std::vector<std::string>& soft_warnings) {
  const db::Connection& conn = db.conn();
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  if (project.active_schedule_id && *project.active_schedule_id != moved.schedule_id) {
    return unexpected(CoreError::invalid_input("la sesión no pertenece al horario activo (sesión en " +
                                               moved.schedule_id + ", activo " + *project.active_schedule_id + ")"));
  }
  VESTRANO_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  std::string target = moved.schedule_id;
  if (project.active_schedule_id) {
    VESTRANO_ASSIGN(std::string source, conn.query_row("SELECT source FROM schedule WHERE id=?1",
                                                       {*project.active_schedule_id},
                                                       [](const db::Row& row) { return row.text(0); }));
    if (source == "solver") {
      VESTRANO_ASSIGN(target, schedule::insert_fork(conn, *project.active_schedule_id));
      VESTRANO_TRY(schedule::set_active_schedule(conn, target));
    } else {
      target = *project.active_schedule_id;
    }
  }
  VESTRANO_ASSIGN(std::string moved_row, refind(conn, moved.schedule_id, target, session_id, moved.activity_id,
                                                moved.day_id, moved.period_id));
  std::optional<std::string> partner_row;
  if (partner) {
    VESTRANO_ASSIGN(partner_row, refind(conn, moved.schedule_id, target, partner->id, partner->activity_id,
                                        std::string(day_id), std::string(period_id)));
  }
  VESTRANO_TRY(conn.execute("UPDATE schedule_session SET day_id=?1, period_id=?2, source='manual' WHERE id=?3",
                            {day_id, period_id, moved_row}));
  if (partner_row) {
    VESTRANO_TRY(conn.execute("UPDATE schedule_session SET day_id=?1, period_id=?2, source='manual' WHERE id=?3",
                              {moved.day_id, moved.period_id, *partner_row}));
  }
  VESTRANO_ASSIGN(std::vector<std::string> recomputed, recompute_schedule_violations(db, target, preferences));
  auto stored = conn.query_row("SELECT violations_json FROM schedule WHERE id=?1", {target},
                               [](const db::Row& row) { return row.opt_text(0); });
  std::vector<std::string> merged =
      collect_names_in_list(stored_violation_labels(stored ? *stored : std::nullopt), recomputed);
  for (const std::string& w : soft_warnings) {
    if (std::find(merged.begin(), merged.end(), w) == merged.end()) merged.push_back(w);
  }
  VESTRANO_TRY(conn.execute("UPDATE schedule SET violations_json=?1 WHERE id=?2", {violations_text(merged), target}));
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

Result<RelocateResult> move_or_swap_session(const db::Connection& conn, std::string_view session_id,
                                            std::string_view day_id, std::string_view period_id, bool commit,
                                            const std::optional<std::string>& swap_with) {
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

  std::vector<std::string> excluded{std::string(session_id)};
  if (partner) excluded.push_back(partner->id);

  VESTRANO_ASSIGN(PreferenceSet preferences, crud::load_preference_set(conn));
  VESTRANO_ASSIGN(std::vector<Rule> rules, crud::list_entity_rules(conn));
  VESTRANO_ASSIGN(TeachingPeriodIndex target_index, teaching_periods_of_day(db, day_id));
  VESTRANO_ASSIGN(TeachingPeriodIndex origin_index, teaching_periods_of_day(db, moved.day_id));

  VESTRANO_ASSIGN(Violations own,
                  evaluate_soft_violations(db, placement_of(moved.schedule_id, self, day_id, period_id, excluded,
                                                            moved.day_id),
                                           preferences, rules, target_index));
  Violations other;
  if (partner) {
    VESTRANO_ASSIGN(other, evaluate_soft_violations(db,
                                                    placement_of(moved.schedule_id, *partner, moved.day_id,
                                                                 moved.period_id, excluded, day_id),
                                                    preferences, rules, origin_index));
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
  extend_records(result.report.soft_warnings, std::move(other.soft));
  if (!commit) return result;

  VESTRANO_ASSIGN(std::string target, write_move(db, moved, session_id, partner, day_id, period_id, preferences,
                                                 result.report.soft_warnings));
  result.applied = true;
  result.schedule_id = std::move(target);
  return result;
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

  // A timetable whose captured setup is the current one is checked and moved
  // on the project itself: a working copy would hold the very same setup, and
  // copying the whole project (every batch of timetables) for each drag and
  // each drop, then the moved timetable back, would make every answer slow.
  VESTRANO_ASSIGN(std::string current, context::current_setup_hash(conn));
  if (current == context->setup_hash) {
    return move_or_swap_session(conn, session_id, day_id, period_id, commit, swap_with);
  }

  // Otherwise on a working copy with the captured setup, holding that one
  // timetable: nothing of the move reads the other timetables.
  VESTRANO_ASSIGN(db::Connection copy, context::open_timetable_working_copy(conn, schedule_id));
  VESTRANO_ASSIGN(RelocateResult result, move_or_swap_session(copy, session_id, day_id, period_id, commit, swap_with));
  if (commit && result.applied) VESTRANO_TRY(commit_relocation(conn, copy, result));
  return result;
}

}  // namespace vestrano::relocate
