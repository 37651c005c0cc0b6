// Turning the solver's solutions into timetables of the portfolio: one
// streamed solution at a time in its own transaction, or a whole final
// result in one transaction that also makes its first timetable active.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/engine_records.h"
#include "core/error.h"
#include "core/records/portfolio.h"

namespace vestrano::schedule {

// "Optimal", "Feasible", "Infeasible", "Error" or "Unknown"; the stored
// status of a timetable is this name in upper case.
std::string_view engine_status_label(EngineStatus status);

// One placed session per engine session, in order: no id yet (the insert
// gives each a new one), not locked, source solver.
std::vector<ScheduleSession> engine_sessions_to_rows(const std::vector<EngineSession>& sessions);

// Stores one streamed solution as a timetable of `batch_id` under `label`,
// in its own transaction. Returns the new timetable id.
Result<std::string> store_streamed_solution(const db::Connection& conn, const std::string& batch_id,
                                            const EngineSolution& solution, const std::string& label);

// Stores the solutions of a final OPTIMAL or FEASIBLE result and makes the
// first one active, all in one transaction; any other status stores nothing.
Result<void> store_engine_result(const db::Connection& conn, const std::string& batch_id,
                                 const EngineResult& result);

// Inside the caller's transaction: one timetable per element of `solutions`
// ("Horario" alone, else "Horario 1", "Horario 2", ...), or, without
// solutions, one "Horario" from the result's own sessions. Returns the id of
// the first timetable stored.
Result<std::optional<std::string>> store_engine_solutions(const db::Connection& conn,
                                                          const std::string& batch_id,
                                                          const EngineResult& result);

}  // namespace vestrano::schedule
