// The repair run, beside the generation run: either the apply of placements
// previewed earlier (no solver), or a solver search that takes the one
// solver-job slot, asks the resident solver for a short reorganisation and
// turns its answer into a preview or an applied repair.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_error.h"
#include "app/state/app_state.h"
#include "core/records/results.h"

namespace vestrano::generation {

// What the repair command received, after reading its arguments.
struct RepairRequest {
  std::string session_id;
  std::string day_id;
  std::string period_id;
  bool commit = false;
  std::optional<int64_t> max_changes;
  std::optional<std::vector<RepairSessionPlacement>> sessions;
  std::optional<std::string> source_schedule_id;
  std::optional<std::vector<std::string>> soft_warnings;
};

// How long a search waits for the solver once it is ready.
inline constexpr std::chrono::seconds kRepairDeadline{45};

// Absent: 6; given: clamped to 0..30.
int64_t settle_max_changes(std::optional<int64_t> max_changes);

// The body of repair_relocate. `deadline` is the wait for the solver's answer
// (tests shorten it).
Expected<RelocateResult, state::AppError> run_repair(const state::AppHandle& app, const state::AppState& state,
                                                     const RepairRequest& request,
                                                     std::chrono::nanoseconds deadline = kRepairDeadline);

}  // namespace vestrano::generation
