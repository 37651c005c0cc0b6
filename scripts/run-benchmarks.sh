#!/usr/bin/env bash
# Runs every benchmark executable of a benchmark build folder.
set -euo pipefail
build="${1:-build-bench}"
for b in "$build"/bin/*_bench; do
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done

# The desktop window, timed in its page, when the build has its probe.
if [ -x "$build/bin/vestrano-window-probe" ] && [ -x "$build/bin/vestrano-bench-school" ]; then
  echo "== window (scripts/bench-window.sh)"
  bash scripts/bench-window.sh "$build"
fi
