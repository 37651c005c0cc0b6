// Repair: the solver is asked for a short reorganisation of the active
// timetable that puts one session in a chosen cell. Here the request is built
// (problem document and repair object), the answer turned into a preview
// that writes nothing, and a previewed answer applied to the timetable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/engine_records.h"
#include "core/json/value.h"
#include "core/records/results.h"
#include "core/repository/relocate/shared_records.h"

namespace vestrano::repair {

using db::Connection;

// What a repair hands to the solver.
struct RepairJob {
  std::string source_schedule_id;
  json::Value problem;
  json::Value repair;
};

// Fixed texts of the repair flow.
inline constexpr std::string_view kSessionLocked = "La sesión está bloqueada; desbloquéala para reorganizar.";
inline constexpr std::string_view kNotActive = "la sesión no pertenece al horario activo";
inline constexpr std::string_view kActiveChanged =
    "el horario activo cambió durante la reorganización; vuelve a intentarlo.";
inline constexpr std::string_view kActiveChangedSincePreview =
    "el horario activo cambió desde la previsualización; vuelve a buscar la reorganización.";
inline constexpr std::string_view kInfeasible =
    "No hay reorganización corta que permita ese cambio respetando las restricciones obligatorias.";
inline constexpr std::string_view kNoAnswerInTime = "No se encontró reorganización en el tiempo límite.";

// ---- request ----

Result<RepairJob> prepare_repair_job(const Connection& project, std::string_view session_id, std::string_view day_id,
                                     std::string_view period_id, int64_t max_changes);
// The session's timetable and the repair object, on the project or a working copy.
Result<std::pair<std::string, json::Value>> build_repair_request(const Connection& conn, std::string_view session_id,
                                                                 std::string_view day_id, std::string_view period_id,
                                                                 int64_t max_changes);
// Sets "locks" of `problem` to the locked sessions of the timetable.
Result<void> replace_problem_locks(const Connection& conn, std::string_view schedule_id, json::Value& problem);

// ---- the dragged session ----

// The force item tells the solver which session the user dragged by its
// origin cell ("from"), since the request otherwise names only the activity:
// a solver may ignore it, so the answer is checked against it.
struct DraggedMove {
  std::string activity;
  std::string day, period;                                    // the target cell
  std::optional<std::pair<std::string, std::string>> origin;  // (day, period)
  int64_t block_size = 1;
  std::vector<std::pair<std::string, std::string>> baseline;  // the activity's cells before
};
DraggedMove dragged_move(const RepairJob& job);
// True only when a proposed answer puts the activity in the target and frees
// the dragged session's cell (a sibling that held the target may move
// elsewhere, never into that cell); an answer that moves nothing fails. A
// block may shift within its day and keep the origin taken by its other half,
// and may cover the target from either side (the solver says which).
bool answer_moves_dragged(const DraggedMove& move, const EngineResult& result);
// An answer that fails the check is no reorganisation of what was asked: it
// is shown as one the solver could not find.
void refuse_unless_dragged_moves(const DraggedMove& move, EngineResult& result);

// ---- preview ----

Result<void> ensure_active_schedule(const Connection& conn, std::string_view schedule_id);
Result<RelocateResult> preview_repair(const Connection& project, std::string_view source_schedule_id,
                                      const EngineResult& result);
Result<RelocateResult> build_repair_preview(const Connection& conn, std::string_view source_schedule_id,
                                            const EngineResult& result);
Result<RepairCascade> describe_repair_moves(const Connection& conn, const std::vector<RepairMove>& moves,
                                            int64_t changes);

// Writes the placements into the timetable as new sessions: ids are the
// timetable's whole id, "-r" and the position; `locked` exactly for a
// placement in the (activity, day, period) of one of `locked`.
Result<void> insert_repaired_sessions(const Connection& conn, std::string_view schedule_id,
                                      const std::vector<RepairSessionPlacement>& placements,
                                      const std::vector<relocate::LockedPlacement>& locked);
// The id of the repaired session at `position` of a timetable.
std::string repaired_session_id(std::string_view schedule_id, size_t position);

// ---- apply ----

Result<RelocateResult> commit_repair(const Connection& project, const std::vector<RepairSessionPlacement>& placements,
                                     std::string_view source_schedule_id, const std::vector<std::string>& soft_warnings,
                                     const std::optional<RepairCascade>& cascade);
Result<RelocateResult> apply_repair(const Connection& conn, const std::vector<RepairSessionPlacement>& placements,
                                    std::string_view source_schedule_id, const std::vector<std::string>& soft_warnings,
                                    const std::optional<RepairCascade>& cascade);
Result<RelocateResult> repair_and_apply(const Connection& project, std::string_view source_schedule_id,
                                        const EngineResult& result);
Result<std::string> load_schedule_source(const Connection& conn, std::string_view schedule_id);
Result<std::vector<relocate::LockedPlacement>> locked_placements(const Connection& conn, std::string_view schedule_id);

}  // namespace vestrano::repair
