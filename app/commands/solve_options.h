// The normalisation of a generation's options as the user sent them: bounded
// time limit, portfolio, gap, and a worker count fitted to this machine.
#pragma once

#include <optional>

#include "core/records/arguments.h"

namespace vestrano::commands {

// The machine as the worker count sees it; either count may be unknown.
struct CoreCounts {
  std::optional<unsigned> physical;
  std::optional<unsigned> logical;
};

// This machine's counts, from the platform layer.
CoreCounts machine_core_counts();

// Time limit: NaN, infinite or negative gives 30, zero stays 0 (no limit),
// anything else is clamped to [1, 600]. Portfolio to [1, 20]. Workers 0 or
// less: cores minus 1 below 5 cores, minus 2 from 5 on, within [1, 12];
// workers above 0: at most min(cores, 12). Relative gap: finite and above 0
// gives min(gap, 1), anything else 0. The seed passes unchanged.
SolveOptions normalize_solve_options(const SolveOptions& opts, const CoreCounts& cores);

}  // namespace vestrano::commands
