#!/usr/bin/env bash
# Benchmark of the stand-in solver on a generated mid-size secondary school
# (about 60 teachers, 30 groups, 5 days of 7 periods, about 1,000 weekly
# sessions): 5 seeds with 2 workers, reporting for each the time to the first
# timetable with no hard violation, the time to the first streamed timetable
# and its penalty. Goal: a valid timetable within 60 s on 2 cores.
# Usage: scripts/bench-solver.sh [TIME_LIMIT_SECONDS] (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
LIMIT="${1:-60}"
BUILD="${BUILD:-build-bench-solver}"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target vestrano-solver-bench > /dev/null
BIN="$BUILD/bin/vestrano-solver-bench"
PROBLEM="$(mktemp --suffix=.json)"
trap 'rm -f "$PROBLEM"' EXIT
python3 scripts/gen-school-problem.py 1 > "$PROBLEM"
for seed in 1 2 3 4 5; do
  echo "seed $seed: $("$BIN" "$PROBLEM" --seed "$seed" --workers 2 --time "$LIMIT" --portfolio 1 --feasibility 1 | tr '\n' ' ')"
done
