// Storing solver solutions as timetables: the rows built from engine
// records, the streamed store and the final store of a generation.
#include "core/repository/schedule/store_solutions.h"

#include <utility>

#include "core/records/portfolio.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::schedule {

namespace {

// ASCII only and locale-free: the shell runs under the user's C locale.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes outside 'a' to 'z' pass through unchanged. For "Optimal", 'p' is 112, and 112 - 97 +
    // 65 gives 80, which is 'P', so the stored status becomes "OPTIMAL".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// An absent map stays absent instead of turning into the JSON of an empty one, so the timetable
// keeps the difference between no quality and a quality without entries.
std::optional<json::Value> quality_json(const std::optional<QualityMap>& quality) {
  if (!quality) return std::nullopt;
  return quality_map_to_json(*quality);
}

// One timetable of a solver solution (or of a result that reports a single
// timetable itself) inserted into `batch_id`.
Result<std::string> insert_solver_timetable(const db::Connection& conn, const std::string& batch_id,
                                            const std::string& label, EngineStatus status,
                                            std::optional<double> objective,
                                            const EngineStatistics& statistics,
                                            const std::optional<QualityMap>& quality,
                                            const std::vector<EngineSession>& sessions) {
  // No parent and fork = false, so the row gets the source 'solver'. Nothing here opens a
  // transaction: both callers run it inside one, which keeps the timetable and its sessions
  // together.
  return insert_schedule(conn, batch_id, std::nullopt, false, std::optional<std::string>(label),
                         std::optional<std::string>(upper(engine_status_label(status))), objective,
                         quality_json(quality), std::optional<json::Value>(engine_statistics_to_json(statistics)),
                         engine_sessions_to_rows(sessions));
}

}  // namespace

std::string_view engine_status_label(EngineStatus status) {
  switch (status) {
    case EngineStatus::Optimal: return "Optimal";
    case EngineStatus::Feasible: return "Feasible";
    case EngineStatus::Infeasible: return "Infeasible";
    case EngineStatus::Error: return "Error";
    case EngineStatus::Unknown: return "Unknown";
  }
  // The switch has no default, so a compiler can warn when a new status lacks a case; this return
  // covers a value outside the enumerators.
  return "Unknown";
}

std::vector<ScheduleSession> engine_sessions_to_rows(const std::vector<EngineSession>& sessions) {
  std::vector<ScheduleSession> rows;
  rows.reserve(sessions.size());
  for (const EngineSession& s : sessions) {
    ScheduleSession row;
    row.activity_id = s.activity;
    row.day_id = s.day;
    row.period_id = s.period;
    row.room_id = s.room;
    row.supports = s.supports;
    // Only the starting value: insert_schedule afterwards locks the sessions whose activity, day
    // and period match a lock frozen in the batch's context.
    row.locked = false;
    row.source = SessionSource::Solver;
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::string> store_streamed_solution(const db::Connection& conn, const std::string& batch_id,
                                            const EngineSolution& solution, const std::string& label) {
  // Each streamed solution commits by itself, so a later failure does not undo it. The active
  // timetable is left as it was.
  return db::in_transaction(conn, [&]() -> Result<std::string> {
    return insert_solver_timetable(conn, batch_id, label, solution.status, solution.objective_value,
                                   solution.statistics, solution.quality, solution.sessions);
  });
}

Result<std::optional<std::string>> store_engine_solutions(const db::Connection& conn,
                                                          const std::string& batch_id,
                                                          const EngineResult& result) {
  // A missing list and an empty one are treated alike: both fall through to the sessions held by
  // the result itself.
  if (result.solutions && !result.solutions->empty()) {
    const auto& solutions = *result.solutions;
    std::optional<std::string> first;
    for (std::size_t p = 0; p < solutions.size(); ++p) {
      const EngineSolution& s = solutions[p];
      // The number is the position in the list plus one: three solutions give "Horario 1" to
      // "Horario 3", while a single one carries no number.
      std::string label = solutions.size() == 1 ? std::string("Horario") : "Horario " + std::to_string(p + 1);
      // A failure returns at once with the earlier timetables already inserted, so the caller's
      // transaction has to roll them back.
      VESTRANO_ASSIGN(std::string id, insert_solver_timetable(conn, batch_id, label, s.status, s.objective_value,
                                                              s.statistics, s.quality, s.sessions));
      if (!first) first = std::move(id);
    }
    return first;
  }
  // Only an absent list is an error. A list that is present but empty passes and stores a
  // timetable without sessions.
  if (!result.sessions) {
    return unexpected(CoreError::invalid_input("el motor devolvió una solución sin sesiones"));
  }
  VESTRANO_ASSIGN(std::string id, insert_solver_timetable(conn, batch_id, "Horario", result.status,
                                                          result.objective_value, result.statistics,
                                                          result.quality, *result.sessions));
  return std::optional<std::string>(std::move(id));
}

Result<void> store_engine_result(const db::Connection& conn, const std::string& batch_id,
                                 const EngineResult& result) {
  // Returns success before a transaction is opened, so an infeasible or failed run leaves both the
  // portfolio and the active timetable unchanged.
  if (result.status != EngineStatus::Optimal && result.status != EngineStatus::Feasible) return {};
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_ASSIGN(std::optional<std::string> first, store_engine_solutions(conn, batch_id, result));
    // Runs in the same transaction as the inserts, so the active id cannot be committed without
    // the timetable it names.
    if (first) VESTRANO_TRY(set_active_schedule(conn, *first));
    return {};
  });
}

}  // namespace vestrano::schedule
