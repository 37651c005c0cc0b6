// Option normalisation for generate.
#include "app/commands/solve_options.h"

#include <algorithm>
#include <cmath>

#include "app/platform/system_info.h"

namespace vestrano::commands {

CoreCounts machine_core_counts() { return CoreCounts{platform::physical_core_count(), platform::logical_core_count()}; }

SolveOptions normalize_solve_options(const SolveOptions& opts, const CoreCounts& cores) {
  SolveOptions out = opts;

  const double t = opts.time_limit_seconds;
  // NaN must be caught before the clamp, which would let it through because its comparisons are
  // all false.
  if (std::isnan(t) || std::isinf(t) || t < 0.0) out.time_limit_seconds = 30.0;
  else if (t == 0.0) out.time_limit_seconds = 0.0;  // also turns -0.0 into 0
  else out.time_limit_seconds = std::clamp(t, 1.0, 600.0);

  out.portfolio = std::clamp<int64_t>(opts.portfolio, 1, 20);

  // Physical cores win when known: 8 physical and 16 logical count as 8.
  const std::optional<unsigned> known = cores.physical ? cores.physical : cores.logical;
  if (opts.workers <= 0) {
    const int64_t n = known ? static_cast<int64_t>(*known) : 4;
    // With 4 cores this gives 3, with 5 also 3, and with 16 it gives 14, cut to 12. A single core
    // gives 0, raised to 1.
    const int64_t spare = n < 5 ? n - 1 : n - 2;
    out.workers = std::clamp<int64_t>(std::max<int64_t>(spare, 0), 1, 12);
  } else {
    const int64_t cap = known ? std::min<int64_t>(*known, 12) : 4;
    // A request for 8 workers becomes 4 when neither count is known.
    out.workers = std::min<int64_t>(opts.workers, cap);
  }

  const double g = opts.relative_gap_limit;
  out.relative_gap_limit = (std::isfinite(g) && g > 0.0) ? std::min(g, 1.0) : 0.0;
  return out;
}

}  // namespace vestrano::commands
